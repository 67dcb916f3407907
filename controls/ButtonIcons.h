#pragma once

#include "media/RenderTarget.h"

namespace Control {

// The vector icons of buttons, bars, title bars and panes, in units of the icon box. Constant for the
// whole run; made before main.
extern const Media::IconShape IconTriangleRight;
extern const Media::IconShape IconBarTriangleRight;
extern const Media::IconShape IconTriangleLeftBar;
extern const Media::IconShape IconChevronsRight;
extern const Media::IconShape IconChevronsLeft;
extern const Media::IconShape IconArrowToEnd;
extern const Media::IconShape IconArrowToStart;
extern const Media::IconShape IconFolder;
extern const Media::IconShape IconArrowUp;
extern const Media::IconShape IconArrowRight;
extern const Media::IconShape IconArrowLeft;
extern const Media::IconShape IconList;
extern const Media::IconShape IconDash;
extern const Media::IconShape IconPlusWide;
extern const Media::IconShape IconPause;
extern const Media::IconShape IconPlus;
extern const Media::IconShape IconTriangleUp;
extern const Media::IconShape IconTriangleLeft;
extern const Media::IconShape IconCross;
extern const Media::IconShape IconTriangleDown;

// The round caps and joins of icon lines, so that a line without length is a dot: the drawing resources'
// round style, kept here so that controls draw icons without the GPU resources.
const Media::StrokeStyle& iconStroke();

} // namespace Control
