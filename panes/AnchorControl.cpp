/*
 * Shows the newest frame's anchors on the video surface and turns mouse and key input on them into
 * events for the effects that own them. A list crosses from the render thread through
 * AnchorHandOver into takeAnchors; updateLayout then computes screen positions and rebuilds the
 * hit candidates that hovering and presses rely on. A press goes through startDrag, which fills
 * dragEvents_ and opens the undo recording; dragTo sends those records again with each new offset,
 * and endDrag commits. The pointers in candidates_ and hovered_ point into anchors_, so they hold
 * only until that list is replaced.
 */
#include "panes/AnchorControl.h"

#include "core/Error.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "media/RenderTarget.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>

namespace Anchor {

namespace {

using Window::BrushSlot;

// The edge is stroked first and the inner stroke over it, so (2.8 - 2.2) / 2 = 0.3 of the edge
// shows on each side.
constexpr float kEdgeWidth = 2.8f;
constexpr float kInnerWidth = 2.2f;
constexpr float kNormalWidth = 1.2f;
constexpr float kHoverWidth = 2.2f;

// Strokes and fills on the surface's pixels, in the control's coordinates.
class Pen {
public:
    // Keeps references to the painter and the style, so both must outlive the pen; the callers
    // pass static styles for that reason.
    Pen(Media::RenderTarget& target, const Canvas::StrokeStyle& style)
        : painter_(target.target->painter()), ox_(float(target.originX)), oy_(float(target.originY)),
          style_(style) {}

    void line(const Point2& a, const Point2& b, const Media::Brush& brush, float width) {
        painter_.drawLine(at(a), at(b), brush.brush, width, style_);
    }
    void circle(const Point2& c, float radius, const Media::Brush& brush, float width) {
        painter_.drawPath(circlePath(c, radius), brush.brush, width, style_);
    }
    void fillCircle(const Point2& c, float radius, const Media::Brush& brush) {
        painter_.fillPath(circlePath(c, radius), brush.brush);
    }
    void polygon(const std::vector<Point2>& points, const Media::Brush& brush, float width) {
        // front() on an empty vector is undefined, so an empty outline ends here.
        if (points.empty())
            return;
        Canvas::Path path;
        path.beginFigure(at(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(at(points[i]));
        path.endFigure(true);
        painter_.drawPath(path, brush.brush, width, style_);
    }
    void square(const Point2& c, float half, const Media::Brush& brush, float width) {
        painter_.drawRectangle(rect(c, half), brush.brush, width, style_);
    }
    void fillSquare(const Point2& c, float half, const Media::Brush& brush) {
        painter_.fillRectangle(rect(c, half), brush.brush);
    }
    void rectangle(const Point2& a, const Point2& b, const Media::Brush& brush, float width) {
        painter_.drawRectangle(box(a, b), brush.brush, width, style_);
    }
    void bitmap(const Media::Bitmap& bitmap, const Point2& a, const Point2& b) {
        painter_.drawSurface(bitmap.surface, box(a, b), 1.0f, Canvas::Interpolation::Linear);
    }

private:
    // Adds the target's origin; rect and box do the same, so callers pass plain control
    // coordinates and must not add it themselves.
    Canvas::Point at(const Point2& p) const { return {p[0] + ox_, p[1] + oy_}; }
    Canvas::Rect rect(const Point2& c, float half) const {
        return {c[0] - half + ox_, c[1] - half + oy_, c[0] + half + ox_, c[1] + half + oy_};
    }
    // Sorts the corners, so they may come in any order: (10, 5) and (2, 9) give left 2, top 5,
    // right 10, bottom 9 before the origin is added.
    Canvas::Rect box(const Point2& a, const Point2& b) const {
        return {std::min(a[0], b[0]) + ox_, std::min(a[1], b[1]) + oy_, std::max(a[0], b[0]) + ox_,
                std::max(a[1], b[1]) + oy_};
    }
    // Built from two half turns, because a single arc whose start and end coincide does not
    // determine a circle.
    Canvas::Path circlePath(const Point2& c, float radius) const {
        Canvas::Path path;
        const Canvas::Point centre = at(c);
        path.beginFigure({centre.x + radius, centre.y});
        path.arcTo({centre.x - radius, centre.y}, radius, radius, 0, true, false);
        path.arcTo({centre.x + radius, centre.y}, radius, radius, 0, true, false);
        path.endFigure(true);
        return path;
    }

    Canvas::Painter& painter_;
    float ox_, oy_;
    const Canvas::StrokeStyle& style_;
};

// How one anchor is painted: its colour, the edge under it, the stroke width and whether it is hovered.
struct Look {
    // The brushes are references, so a Look must not outlive the call it is built for.
    const Media::Brush& colour;
    const Media::Brush& edge;
    float width;
    bool hovered;
};

// Picks between three sources: the in and out markers take their resource brush, None takes the
// anchor's own four components from `colour`, and every other marker takes the fallback. `color`
// is the marker and `colour` the components. std::get throws if a brush used here holds something
// other than a plain colour.
Media::SolidColorBrush ownColour(const AnchorItem& anchor, const Media::Brush& fallback,
                                 Window::WindowResourceSet& resources) {
    if (anchor.color == MarkerColor::AnchorIn || anchor.color == MarkerColor::AnchorOut) {
        const BrushSlot slot =
            anchor.color == MarkerColor::AnchorIn ? BrushSlot::AnchorIn : BrushSlot::AnchorOut;
        return Media::SolidColorBrush(std::get<Canvas::Color>(resources.brush(slot).brush));
    }
    if (anchor.color != MarkerColor::None)
        return Media::SolidColorBrush(std::get<Canvas::Color>(fallback.brush));
    const auto& c = anchor.colour;
    return Media::SolidColorBrush(Canvas::Color{c[0], c[1], c[2], c[3]});
}

float pointRadius(int32_t kind) {
    switch (kind) {
    case kKindPointMedium:
        return 20.0f;
    case kKindPointSmall:
        return 10.0f;
    default:
        return 36.0f;
    }
}

// Edge and colour alternate per segment, so at a joint the next segment's edge covers the end of
// the colour before it. Fewer than two points draw nothing.
void paintSegments(Pen& pen, const std::vector<Point2>& p, const Media::Brush& edge, float edgeWidth,
                   const Media::Brush& colour, float width) {
    for (size_t i = 1; i < p.size(); ++i) {
        pen.line(p[i - 1], p[i], edge, edgeWidth);
        pen.line(p[i - 1], p[i], colour, width);
    }
}

// Draws edge strokes before colour strokes throughout, since the reverse order would bury the
// colour. Anchors must have been laid out first, as only screenPoints is read for positions.
void paintShape(Pen& pen, const AnchorItem& anchor, const Look& look, Window::WindowResourceSet& resources) {
    const std::vector<Point2>& p = anchor.screenPoints;
    if (p.empty())
        return;
    // Keeps the same 0.3 rim at any width: 1.2 gives an outline of 1.8, and the hover width 2.2
    // gives 2.8, which equals kEdgeWidth.
    const float outline = look.width + 0.6f;
    switch (anchor.kind) {
    case kKindRectangle:
        // Hover draws just a frame here. The picture below it comes from the ordinary pass of
        // paintAnchors, which passes hovered as false.
        if (look.hovered) {
            pen.rectangle(p.front(), p.back(), look.edge, kEdgeWidth);
            pen.rectangle(p.front(), p.back(), look.colour, kInnerWidth);
        } else {
            // imageBitmap throws for a picture number outside 0 to 4, and that exception leaves
            // the whole paint.
            pen.bitmap(resources.bitmap(imageBitmap(anchor.image)), p.front(), p.back());
        }
        return;
    case kKindMarker:
        // All three edge strokes go first and all three colour strokes second; finishing one shape
        // at a time would let a later edge cut through the colour of the cross.
        for (const auto& [brush, width] : {std::pair{&look.edge, kEdgeWidth}, {&look.colour, kInnerWidth}}) {
            pen.line({p[0][0] - 8, p[0][1]}, {p[0][0] + 8, p[0][1]}, *brush, width);
            pen.line({p[0][0], p[0][1] - 8}, {p[0][0], p[0][1] + 8}, *brush, width);
            pen.circle(p[0], 4, *brush, width);
        }
        return;
    case kKindColorMarker:
        pen.circle(p[0], 4, look.edge, kEdgeWidth);
        pen.circle(p[0], 4, ownColour(anchor, look.colour, resources), kInnerWidth);
        return;
    case kKindAxisEnd:
        // p[1] is read below, and the check at the top only guarantees one point.
        if (p.size() < 2)
            return;
        pen.line(p[0], p[1], look.edge, kEdgeWidth);
        pen.fillCircle(p[1], 5.3f, look.edge);
        pen.line(p[0], p[1], look.colour, kInnerWidth);
        pen.fillCircle(p[1], 5.0f, look.colour);
        return;
    case kKindCorner:
        pen.square(p[0], 6, look.edge, outline);
        pen.square(p[0], 6, look.colour, look.width);
        if (look.hovered)
            pen.fillSquare(p[0], 6, look.colour);
        return;
    case kKindPointMedium:
    case kKindPointSmall:
    case kKindPointLarge:
        pen.circle(p[0], pointRadius(anchor.kind), look.edge, outline);
        pen.circle(p[0], pointRadius(anchor.kind), look.colour, look.width);
        return;
    case kKindPolygon:
        pen.polygon(p, look.edge, outline);
        pen.polygon(p, look.colour, look.width);
        return;
    // The look's colour is just the fallback of ownColour here, so an anchor with its own colour
    // keeps it under hover and changes in width alone.
    case kKindPath:
        paintSegments(pen, p, look.edge, outline, ownColour(anchor, look.colour, resources), look.width);
        return;
    // Colour and widths are fixed, so hovering does not change how a trajectory looks.
    case kKindTrajectory:
        paintSegments(pen, p, look.edge, kEdgeWidth, resources.brush(BrushSlot::AnchorLine), kInnerWidth);
        return;
    case kKindDot:
        pen.fillCircle(p[0], 3.3f, look.edge);
        pen.fillCircle(p[0], 3.0f, look.colour);
        return;
    case kKindGridLine:
        if (p.size() >= 2)
            pen.line(p[0], p[1], resources.brush(BrushSlot::GridLine), 1.0f);
        return;
    default:
        return;
    }
}

// The flags are tested in the order X, Y, Z, so the first one set decides; a handle without an
// axis flag gets the general anchor brushes.
BrushSlot handleBrush(uint32_t flags, bool hovered) {
    if (flags & kFlagAxisX)
        return hovered ? BrushSlot::HandleXHover : BrushSlot::HandleX;
    if (flags & kFlagAxisY)
        return hovered ? BrushSlot::HandleYHover : BrushSlot::HandleY;
    if (flags & kFlagAxisZ)
        return hovered ? BrushSlot::HandleZHover : BrushSlot::HandleZ;
    return hovered ? BrushSlot::AnchorHover : BrushSlot::Anchor;
}

bool isObjectAnchor(const AnchorItem& anchor) {
    return anchor.id == kObjectAnchorId;
}

// The object pointer is checked before its selected state is read, as an anchor may have no
// object.
bool isSelectedObjectAnchor(const AnchorItem& anchor) {
    return isObjectAnchor(anchor) && (anchor.flags & kFlagCurrent) && anchor.object &&
           anchor.object->selected;
}

const Canvas::StrokeStyle& strokeFor(const AnchorItem& anchor) {
    // Static because Pen keeps a reference to the style after this function has returned.
    static const Canvas::StrokeStyle solid;
    // Dashes and gaps of 3 stroke widths.
    static const Canvas::StrokeStyle dashed{Canvas::Cap::Flat, Canvas::Join::Miter, 10.0f, {3.0f, 3.0f}};
    return isObjectAnchor(anchor) ? solid : dashed;
}

} // namespace

Window::BitmapSlot imageBitmap(int32_t image) {
    switch (image) {
    case 0:
        return Window::BitmapSlot::CameraOff;
    case 1:
        return Window::BitmapSlot::CameraGreen;
    case 2:
        return Window::BitmapSlot::CameraOn;
    case 3:
        return Window::BitmapSlot::ClippingOn;
    case 4:
        return Window::BitmapSlot::ClippingOff;
    default:
        throw System::Error::withNote("Anchor::AnchorItem::getImageBitmap", "invalid anchor image");
    }
}

// After two offers without a take between them, the second puts its own list in the slot and
// returns the first through `rendered`. After a take the slot is empty, so the caller gets an
// empty list back.
void AnchorHandOver::offer(AnchorList& rendered) {
    std::lock_guard lock(mutex_);
    std::swap(slot_, rendered);
    pending_ = true;
}

bool AnchorHandOver::take(AnchorList& shown) {
    // Declared outside the locked block, so its destructor runs after the mutex is released and a
    // long clean-up cannot hold up offer.
    AnchorList replaced;
    {
        std::lock_guard lock(mutex_);
        // The flag is needed besides the slot, since a newly rendered list may itself be empty and
        // must still replace the shown one.
        if (!pending_)
            return false;
        std::swap(slot_, shown);
        // The slot now holds the shown list; it goes on this thread, after the lock.
        std::swap(slot_, replaced);
        pending_ = false;
    }
    return true;
}

// hoverKey_ is kept on purpose, while the pointers are cleared even when no new list came. So
// updateLayout is needed after either result before anything can be hit.
bool AnchorControl::takeAnchors(AnchorHandOver& handOver) {
    // The hovered pointer would dangle; its identity finds it again in updateLayout.
    hovered_ = nullptr;
    candidates_.clear();
    return handOver.take(anchors_);
}

// Stacks buttons downwards along the right edge, with points[1] holding width and height. At a
// right edge of 760 and stackTop 10, a 32 by 24 button covers (728, 10) to (760, 34) with its
// centre at (744, 22), and the next one starts at 34.
void AnchorControl::layoutButton(AnchorItem& anchor, int32_t controlWidth, float& stackTop) const {
    assert(anchor.points.size() >= 2);
    const float right = static_cast<float>(std::min(controlWidth, frame_.right));
    const float width = anchor.points[1][0];
    const float height = anchor.points[1][1];
    anchor.screenPoints = {{right - width, stackTop}, {right, stackTop + height}};
    anchor.centre = {right - width * 0.5f, stackTop + height * 0.5f};
    anchor.radius = 0.0f;
    stackTop += height;
}

// Must run again whenever the list, the surface width or the frame rectangle changes, since hits
// and painting use the positions stored here.
void AnchorControl::updateLayout(int32_t controlWidth, const FrameRect& frame) {
    frame_ = frame;
    // Effects map drag offsets through the frame of the list their events carry.
    anchors_.paneState().frame = frame;
    const ScreenMapping m = screenMapping(frame);
    // A frame that starts above the surface has a negative top; clamping to 0 keeps the first
    // button visible.
    float stackTop = static_cast<float>(std::max(frame.top, 0));
    candidates_.clear();
    snapPoints_.clear();
    for (const auto& item : anchors_.items()) {
        AnchorItem& anchor = *item;
        if (anchor.flags & kFlagButton)
            layoutButton(anchor, controlWidth, stackTop);
        else
            anchor.updateScreenPoints(m.cx, m.cy, m.hx, m.hy);
        // Anchors without an effect are still painted but cannot be hovered or pressed, as there
        // is nobody to receive their events.
        if (anchor.effect)
            candidates_.push_back(&anchor);
        if (anchor.flags & kFlagSnapMoving)
            for (const Point2& point : anchor.snapPoints)
                snapPoints_.push_back({anchor.object.get(), point});
    }
    // The frame's two opposite corners, in the same units as the anchors' snap points; the null
    // object marks them as belonging to no object.
    snapPoints_.push_back({nullptr, {1, 1}});
    snapPoints_.push_back({nullptr, {-1, -1}});
    hovered_ = nullptr;
    if (!hoverKey_)
        return;
    // The key holds a shared handle to the effect, so its address cannot be reused by a new effect
    // and match by accident. A change of flags counts as a different anchor and ends the hover.
    for (AnchorItem* anchor : candidates_) {
        if (anchor->effect == hoverKey_->effect && anchor->id == hoverKey_->id &&
            anchor->flags == hoverKey_->flags) {
            hovered_ = anchor;
            return;
        }
    }
    // Forgotten for good: the hover does not come back if the anchor reappears in a later list.
    hoverKey_.reset();
}

// Stores pointer and key together, because the pointer serves the current list and the key finds
// the anchor in the next one.
bool AnchorControl::setHoverAnchor(AnchorItem* anchor) {
    if (anchor == hovered_)
        return false;
    hovered_ = anchor;
    if (anchor)
        hoverKey_ = HoverKey{anchor->effect, anchor->id, anchor->flags};
    else
        hoverKey_.reset();
    return true;
}

// With section 3 selected and view mode 2, anchor 3 gets AnchorIn and anchor 4 gets AnchorOut; in
// other modes just anchor 3 is marked. Ids from kObjectAnchorId upwards are not sections and skip
// this test.
BrushSlot AnchorControl::getAnchorBrush(const AnchorItem& anchor) const {
    if ((anchor.kind == kKindPointLarge || anchor.kind == kKindPolygon) && anchor.id < kObjectAnchorId) {
        const auto* pane = System::findService<SettingSectionState>();
        const std::optional<int32_t> section = pane ? pane->selectedSection() : std::nullopt;
        const int32_t viewMode = pane ? pane->sectionViewMode() : 2;
        if (section && anchor.id == *section)
            return BrushSlot::AnchorIn;
        if (section && viewMode == 2 && anchor.id == *section + 1)
            return BrushSlot::AnchorOut;
    }
    if (anchor.kind == kKindAxisEnd)
        return handleBrush(anchor.flags, false);
    return BrushSlot::Anchor;
}

// Paints the ordinary pass by kind and then the hovered anchor once more, so that it lies over
// everything else.
void AnchorControl::paintAnchors(Media::RenderTarget& target, Window::WindowResourceSet& resources) const {
    if (anchors_.items().empty())
        return;
    std::vector<const AnchorItem*> order;
    for (const auto& item : anchors_.items())
        if (!(item->flags & kFlagNeverDrawn))
            order.push_back(item.get());
    // Largest kind first, so that buttons end on top.
    std::stable_sort(order.begin(), order.end(),
                     [](const AnchorItem* a, const AnchorItem* b) { return a->kind > b->kind; });
    const Media::Brush& edge = resources.brush(BrushSlot::AnchorEdge);
    const bool hideOthers = hideOtherAnchorsOnHover && hovered_;
    for (const AnchorItem* anchor : order) {
        // Tested before the hidden flag and the hover setting, so the anchor of a selected object
        // stays visible under both.
        if (isSelectedObjectAnchor(*anchor)) {
            static const Canvas::StrokeStyle solid;
            Pen pen(target, solid);
            paintShape(pen, *anchor, {resources.brush(BrushSlot::AnchorSelect), edge, kHoverWidth, false},
                       resources);
            continue;
        }
        if (anchor->flags & kFlagHidden)
            continue;
        // Compares keys and not pointers, so anchors sharing the hovered one's key stay visible
        // with it. hovered_ is not null here, as hideOthers includes that check.
        if (hideOthers && anchor->key != hovered_->key && !(anchor->flags & kFlagButton))
            continue;
        Pen pen(target, strokeFor(*anchor));
        paintShape(pen, *anchor, {resources.brush(getAnchorBrush(*anchor)), edge, kNormalWidth, false},
                   resources);
    }
    if (!hovered_)
        return;
    // An axis handle keeps its axis colour under hover; the selection brush applies to the object
    // anchor of a selected object.
    BrushSlot hover = BrushSlot::AnchorHover;
    if (hovered_->kind == kKindAxisEnd)
        hover = handleBrush(hovered_->flags, true);
    else if (isSelectedObjectAnchor(*hovered_))
        hover = BrushSlot::AnchorSelect;
    Pen pen(target, strokeFor(*hovered_));
    paintShape(pen, *hovered_, {resources.brush(hover), edge, kHoverWidth, true}, resources);
}

namespace {

constexpr uint32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// The assert vanishes in release builds, so callers need a live service. hitTest and hoverTip can
// run without one and therefore ask for the instance themselves.
Edit::EditService& editService() {
    auto* edit = Edit::EditService::instance();
    assert(edit && "anchors edit the current scene");
    return *edit;
}

} // namespace

void AnchorEditCommands::moveCursorToFrame(int32_t frame) {
    editService().setCurrentFrame(frame);
}

// Works as a toggle by setting the opposite of the current switch. Without a switch provider the
// view counts as hidden and gets turned on.
void AnchorEditCommands::setVisibleClippingObjectView() {
    const auto* switches = System::findService<Edit::ViewSwitches>();
    const bool shown = switches && switches->viewSwitch(Edit::ViewSwitches::Switch::VisibleClippingObject);
    Edit::EditCommand::setVisibleClippingObjectView(!shown);
}

namespace {

// Kind, then nearness (a polygon's radius counts twice), then the focused object, then id.
struct HitOrder {
    float x, y;
    const Edit::Object* focus;

    // The radius is added to a squared distance: a point (3, 4) off a centre with radius 36 scores
    // 25 + 72 = 97 and loses to an anchor of the same kind 9 pixels away with radius 0, which
    // scores 81.
    float distance(const AnchorItem& a) const {
        const float dx = a.centre[0] - x, dy = a.centre[1] - y;
        return dx * dx + dy * dy + 2.0f * a.radius;
    }
    bool operator()(const AnchorItem* a, const AnchorItem* b) const {
        if (a->kind != b->kind)
            return a->kind < b->kind;
        const float da = distance(*a), db = distance(*b);
        if (da != db)
            return da < db;
        const bool fa = focus && a->object.get() == focus, fb = focus && b->object.get() == focus;
        if (fa != fb)
            return fa;
        return a->id < b->id;
    }
};

// Leaves the new kind in the record, so a caller that reuses the record must set it again. An
// anchor without an effect counts as not handled.
bool sendEvent(AnchorEventRecord& record, int32_t kind) {
    record.kind = kind;
    return record.effect && record.effect->anchorEvent(record);
}

} // namespace

// Keeps the best hit in one pass. On a full tie the earlier candidate stays, because order must be
// strictly true to replace it.
AnchorItem* AnchorControl::hitTest(int32_t x, int32_t y) const {
    const auto* edit = Edit::EditService::instance();
    const Edit::Object* focus = edit ? edit->currentScene()->focusObject.get() : nullptr;
    const HitOrder order{float(x), float(y), focus};
    AnchorItem* best = nullptr;
    for (AnchorItem* anchor : candidates_) {
        if ((anchor->flags & kFlagNeverHit) || !anchor->hitTest(float(x), float(y)))
            continue;
        if (!best || order(anchor, best))
            best = anchor;
    }
    return best;
}

AnchorItem* AnchorControl::findFrameAnchor() const {
    for (AnchorItem* anchor : candidates_)
        if (anchor->kind == kKindFrame)
            return anchor;
    return nullptr;
}

AnchorItem* AnchorControl::findObjectAnchor(const AnchorItem& anchor) const {
    for (AnchorItem* other : candidates_)
        if (other->id == kObjectAnchorId && other->object == anchor.object && other->effect == anchor.effect)
            return other;
    return nullptr;
}

bool AnchorControl::hoverAt(int32_t x, int32_t y) {
    return setHoverAnchor(hitTest(x, y));
}

// The checks run from special to general: the two clipping marker ids, then scale handles, then a
// name made of layer and effect. A negative layer means the object lies on none, so it has no tip.
std::optional<std::u16string> AnchorControl::hoverTip() const {
    const AnchorItem* anchor = hovered_;
    if (!anchor || !(anchor->flags & kFlagProjected) || !anchor->effect || !anchor->object ||
        anchor->object->layer < 0)
        return std::nullopt;
    if (anchor->id == kClippingMarkerId)
        return u"クリッピングオブジェクトの視覚化";
    if (anchor->id == kClippingMarkerId + 1)
        return u"カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:"
               u"編集用視点(自由移動)";
    if (anchor->flags & kFlagScale)
        return (anchor->flags & kFlagInputSize) ? u"サイズの変更" : u"拡大率の変更";
    const Edit::Object& object = *anchor->object;
    const auto* edit = Edit::EditService::instance();
    const Edit::Layer* layer = edit ? edit->currentScene()->getLayer(object.layer).layer.get() : nullptr;
    // Layers count from 0 but are shown from 1, so an unnamed layer 2 reads as the word for
    // "Layer" followed by 3.
    std::u16string name =
        layer && !layer->name.empty()
            ? layer->name
            : Translate::translateText(u"Layer") + System::toWideString(std::to_string(object.layer + 1));
    // The output's anchors are named after the object's first effect.
    const Effect::EffectBase& named = anchor->effect->kind() == Effect::kKindOutput && !object.effects.empty()
                                          ? *object.effects.front()
                                          : *anchor->effect;
    return name + u" : " + named.getDisplayName();
}

// Control aims at the whole object: ids below kObjectAnchorId are redirected to the object anchor
// if there is one, and ids above it are dropped. A dropped target then behaves like a press on
// empty space, where a double click focuses the frame anchor's object and starts no drag.
bool AnchorControl::pressLeft(const PressKeys& keys) {
    AnchorItem* target = hovered_;
    if (target && keys.control && target->id != kObjectAnchorId) {
        if (target->id > kObjectAnchorId)
            target = nullptr;
        else if (AnchorItem* object = findObjectAnchor(*target))
            target = object;
    }
    if (target)
        return startDrag(1, *target, keys);
    if (keys.doubleClick)
        if (const AnchorItem* frame = findFrameAnchor())
            editService().setFocusObject(frame->object);
    return false;
}

bool AnchorControl::pressRight() {
    AnchorItem* frame = findFrameAnchor();
    return frame && startDrag(2, *frame, {});
}

// A right drag skips focus, selection and press events. A left press may change focus and
// selection and sends its event before the drag is set up, so the drag sees the resulting
// selection.
bool AnchorControl::startDrag(int32_t button, AnchorItem& anchor, const PressKeys& keys) {
    assert(button == 1 || button == 2);
    // A second button pressed during a drag is refused, which keeps dragEvents_ and the undo
    // recording of the first one intact.
    if (dragState_ != DragState::Idle)
        return false;
    dragOffset_ = {0, 0};
    AnchorEventRecord event = AnchorEventRecord::fromItem(anchor, anchors_, AnchorEventRecord::kDrag);
    if (button == 2) {
        event.kind = kRightDragEvent;
        dragEvents_ = {std::move(event)};
        // Set before beginUndo, which reads the state to decide whether the input's size is
        // recorded too.
        dragState_ = DragState::Right;
        beginUndo(anchor);
        return true;
    }
    // Returns before focus and selection are touched: such an anchor just receives the press.
    if (anchor.flags & kFlagClickOnly) {
        sendEvent(event, AnchorEventRecord::kPress);
        return false;
    }
    Edit::EditService& edit = editService();
    // By default a double click focuses and a single click does not; the setting swaps that.
    if (!keys.control && keys.doubleClick != (edit.options.singleClickFocusAnchorObject != 0))
        edit.setFocusObject(anchor.object);
    if (keys.doubleClick) {
        // An effect that handles the double click ends the press here, so no drag or undo
        // recording begins.
        if (sendEvent(event, AnchorEventRecord::kDoubleClick))
            return false;
    } else {
        if ((anchor.flags & kFlagCurrent) && anchor.object)
            edit.addSelectObject(owner, anchor.object, edit.options.clickAnchorObjectSelectGroup != 0);
        sendEvent(event, AnchorEventRecord::kPress);
    }
    // sendEvent has overwritten the kind, and dragTo sends the stored record as it is, so it must
    // be a drag event again.
    event.kind = AnchorEventRecord::kDrag;
    if (!edit.currentScene()->selection.empty() && (anchor.flags & kFlagCurrent))
        collectGroupDrag();
    else
        dragEvents_ = {std::move(event)};
    // A group drag finds nothing when no selected object has an object anchor in the list.
    // Stopping here keeps dragEvents_ non-empty during every drag, which dragTo relies on.
    if (dragEvents_.empty())
        return false;
    dragState_ = DragState::Left;
    beginUndo(anchor);
    return true;
}

// Takes the object anchor of each selected object, whichever anchor was pressed, so all of them
// receive the same offsets.
void AnchorControl::collectGroupDrag() {
    dragEvents_.clear();
    for (const AnchorItem* candidate : candidates_)
        if ((candidate->flags & kFlagCurrent) && candidate->id == kObjectAnchorId && candidate->object &&
            candidate->object->selected)
            dragEvents_.push_back(
                AnchorEventRecord::fromItem(*candidate, anchors_, AnchorEventRecord::kDrag));
}

// Recorded across the steps' scopes, committed when the drag ends: one undo step per drag.
void AnchorControl::beginUndo(const AnchorItem& anchor) {
    // Needs dragEvents_ and dragState_ already set, and must run before the first dragTo so that
    // the effects are recorded in their state before the drag.
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo)
        return;
    undo->recording = true;
    undo->pending.clear();
    for (const AnchorEventRecord& event : dragEvents_)
        if (event.effect)
            undo->add<Effect::EffectUndoUpdate>(event.effect);
    // A size handle of the output edits the input's size too.
    const bool outputSize = dragState_ == DragState::Left && dragEvents_.size() == 1 &&
                            (anchor.flags & kFlagInputSize) && anchor.effect &&
                            anchor.effect->kind() == Effect::kKindOutput && anchor.object &&
                            !anchor.object->effects.empty();
    if (outputSize)
        undo->add<Effect::EffectUndoUpdate>(anchor.object->effects.front());
}

// Offsets are totals from the drag origin, not steps, so a missed mouse move does no harm: the
// next call makes up the difference.
void AnchorControl::dragTo(int32_t dx, int32_t dy, bool shift) {
    if (dragState_ == DragState::Idle)
        return;
    // Stores the offset before the shift lock, so releasing shift brings the other axis back.
    dragOffset_ = {dx, dy};
    std::array<int32_t, 2> locked = dragOffset_;
    // The shorter axis is zeroed: (5, -12) becomes (0, -12). On a tie the horizontal one stays, so
    // (7, 7) becomes (7, 0).
    if (shift) {
        if (std::abs(dx) < std::abs(dy))
            locked[0] = 0;
        else
            locked[1] = 0;
    }
    Edit::UpdateSection scope = editService().beginUpdate();
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
    scope.object = dragEvents_.front().object;
    for (AnchorEventRecord& event : dragEvents_) {
        // Anchors with kFlagRawOffset ignore the shift lock and get both axes.
        const std::array<int32_t, 2> offset = (event.flags & kFlagRawOffset) ? dragOffset_ : locked;
        // The step must be taken before event.offset is overwritten: going from (10, 0) to (14, 3)
        // gives a step of (4, 3).
        event.stepOffset = {offset[0] - event.offset[0], offset[1] - event.offset[1]};
        event.offset = offset;
        if (event.effect)
            event.effect->anchorEvent(event);
    }
    scope.end();
}

// Counts on from the stored, unlocked offset: at (10, 4), Down with shift stores (10, 5) but sends
// (10, 0).
bool AnchorControl::dragKey(uint32_t key, bool shift) {
    if (dragState_ == DragState::Idle)
        return false;
    std::array<int32_t, 2> offset = dragOffset_;
    switch (key) {
    case kKeyLeft:
        --offset[0];
        break;
    case kKeyUp:
        --offset[1];
        break;
    case kKeyRight:
        ++offset[0];
        break;
    case kKeyDown:
        ++offset[1];
        break;
    default:
        return false;
    }
    dragTo(offset[0], offset[1], shift);
    return true;
}

// Does nothing while idle, so it can be called without a running drag and commits no step then.
// The records are dropped first, which releases what they hold before the commit.
void AnchorControl::endDrag() {
    if (dragState_ == DragState::Idle)
        return;
    dragEvents_.clear();
    dragState_ = DragState::Idle;
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->commit();
}

} // namespace Anchor
