#pragma once

#include "controls/WindowClient.h"
#include "controls/WindowControl.h"
#include "controls/WindowResourceSet.h"
#include "media/RenderTarget.h"

#include <cstdint>
#include <string>

namespace Window {

// A pane that draws into the picture of the window hosting it (its floating frame's, else the main
// window's); it owns no picture of its own. UI thread only.
class WindowClientRenderTarget : public WindowClient, public Media::RenderTarget {
public:
    WindowClientRenderTarget(std::u16string title, const char* section, const DefaultLayout& layout,
                             uint32_t flags);

protected:
    // A drawing scope over the whole pane.
    [[nodiscard]] DrawScope beginClientDraw();
};

// A control that draws into the picture of the window hosting its pane. UI thread only.
class WindowControlRenderTarget : public WindowControl, public Media::RenderTarget {
public:
    WindowControlRenderTarget(ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    WindowControlRenderTarget(WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);

    // The style brushes and icons of the window hosting the control's pane.
    WindowResourceSet& resources() const;
};

} // namespace Window
