/*
 * Turns arrow clicks, wheel turns, track presses and thumb drags into requests for a new start,
 * and draws the bar. Gestures end in scrollTo, which clamps the wish and calls onChange without
 * touching start_. The owner answers with setPosition, which stores the range as ratios and has
 * updateThumb turn them into pixels. procMove supplies the arrow size and track length that this
 * conversion, the arrows' places and the painting share.
 */
#include "controls/ScrollBar.h"

#include "controls/ButtonIcons.h"
#include "controls/ButtonRepeat.h"
#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Control {

using Window::BrushSlot;
using Window::Rect;

namespace {

// How far the thumb reaches past the visible part at each end.
constexpr float kThumbOverhang = 3.0f;

// Rectangles that do not meet give a width or height of 0, not a negative one.
Rect intersect(const Rect& a, const Rect& b) {
    const int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

} // namespace

// One step button at an end of the bar, pointing away from the track; its place comes from the bar.
class ScrollBarControl::Arrow : public RepeatClickButtonControl {
public:
    Arrow(ScrollBarControl& bar, bool back)
        : RepeatClickButtonControl(bar, 0, 0, 1, 1, shapeFor(bar.vertical(), back)), bar(bar), back(back) {
        // The bar's own background, so that a repaint leaves no trace of the last state's icon.
        backgroundBrush = &bar.resources().brush(BrushSlot::Background);
        clickCallback = [this](ButtonControl&) { step(); };
    }

    void updateRect() override { bar.placeArrow(*this, back); }

private:
    static const Media::IconShape* shapeFor(bool vertical, bool back) {
        if (vertical)
            return back ? &IconTriangleUp : &IconTriangleDown;
        return back ? &IconTriangleLeft : &IconTriangleRight;
    }
    void step() {
        // Widened to 64 bits first, so that a step near the int32_t limits cannot wrap before
        // scrollTo clamps it.
        bar.scrollTo(int64_t(bar.start()) + (back ? -int64_t(bar.lineStep) : int64_t(bar.lineStep)));
    }

    ScrollBarControl& bar;
    bool back;
};

ScrollBarControl::ScrollBarControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h) {
    initialize();
}

ScrollBarControl::ScrollBarControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h) {
    initialize();
}

ScrollBarControl::~ScrollBarControl() = default;

void ScrollBarControl::initialize() {
    // A bar that is neither stretched nor flat lies along its longer side.
    vertical_ = layout.height < 1 || (layout.width >= 1 && layout.height > layout.width);
    receivesWheel = true;
    back_ = std::make_unique<Arrow>(*this, true);
    forward_ = std::make_unique<Arrow>(*this, false);
    // The first callback records the start at which the drag begins. dragThumb adds the whole
    // distance to that base, so positions applied by the owner during the drag do not add up.
    thumb_ = std::make_unique<ThumbMouse>(
        *this, window(), [this] { dragBase_ = start_; },
        [this](int32_t dx, int32_t dy) { dragThumb(vertical_ ? dy : dx); });
    // Must come last: it lays out the arrows and the thumb through the three pointers set above.
    procMove();
}

Window::WindowMouse& ScrollBarControl::thumb() {
    return *thumb_;
}

Window::WindowResourceSet& ScrollBarControl::resources() {
    return host().owner->owner().windowResources(window());
}

// Both ends are inclusive, hence the added 1. With a range of 0 to 99 and a visible part of 10 to
// 29, count is 100 and the ratios are 0.10 and 0.30. The 64-bit step keeps the widest int32_t
// range from overflowing.
void ScrollBarControl::setPosition(int32_t start, int32_t end) {
    assert(minimum <= maximum);
    start_ = std::clamp(start, minimum, maximum);
    end_ = std::clamp(end, start_, maximum);
    const double count = double(int64_t(maximum) - minimum + 1);
    startRatio_ = float(double(int64_t(start_) - minimum) / count);
    endRatio_ = float(double(int64_t(end_) - minimum + 1) / count);
    updateThumb();
}

// The last start still shows a full visible part: for 0 to 99 with 10 to 29 visible, the span is
// 19 and the last start 80, so a wish for 95 asks for 80. A visible part as long as the range
// leaves only minimum.
void ScrollBarControl::scrollTo(int64_t position) {
    const int64_t last = std::max<int64_t>(minimum, int64_t(maximum) - (int64_t(end_) - start_));
    const int32_t requested = int32_t(std::clamp<int64_t>(position, minimum, last));
    if (requested != start_)
        onChange(*this, requested);
}

// For 0 to 99 with a span of 19, ratio 0.5 gives 50 - 9.5 = 40.5, rounded to 41, so 41 to 60
// becomes visible. Does nothing when the visible part already covers the range.
void ScrollBarControl::scrollToRatio(float ratio) {
    const int64_t span = int64_t(end_) - start_;
    const int64_t range = int64_t(maximum) - minimum;
    if (range <= span)
        return;
    const int64_t centred = minimum + std::llround(double(range + 1) * ratio - double(span) * 0.5);
    const int64_t start = std::clamp<int64_t>(centred, minimum, maximum - span);
    setPosition(int32_t(start), int32_t(start + span));
}

// Adds what is clipped off the near end: with the full rectangle at 0 and the visible one at 40, a
// point at 5 lies 45 along the bar.
int32_t ScrollBarControl::along(int32_t x, int32_t y) const {
    return vertical_ ? y + visibleRect().y - fullRect().y : x + visibleRect().x - fullRect().x;
}

// Pages towards the pressed side of the thumb's middle and keeps one position in common. From 50
// to 69, a press beyond the middle asks for 69 and one before it for 31. The arrow size is taken
// off because the thumb's ends count from the track's start.
void ScrollBarControl::onLButtonDown(int32_t x, int32_t y) {
    const int32_t p = along(x, y) - arrowSize_;
    if (p >= int32_t((thumbStart_ + thumbEnd_) / 2))
        scrollTo(end_);
    else
        scrollTo(2 * int64_t(start_) - end_);
}

// Only the sign of delta counts; its size does not change the step.
void ScrollBarControl::onMouseWheel(int32_t, int32_t, int32_t delta) {
    scrollTo(delta > 0 ? int64_t(start_) - lineStep : int64_t(start_) + lineStep);
}

// Scales pixels to positions: over a range of 0 to 99 and a track of 200, a drag of 50 moves the
// start by 24, the fraction being dropped. The guard avoids dividing by an empty track.
void ScrollBarControl::dragThumb(int32_t distance) {
    if (trackLength_ < 1)
        return;
    scrollTo(dragBase_ + (int64_t(maximum) - minimum) * distance / trackLength_);
}

void ScrollBarControl::procMove() {
    const Rect& full = fullRect();
    const int32_t length = vertical_ ? full.height : full.width;
    const int32_t thickness = vertical_ ? full.width : full.height;
    // Arrows are square until the bar gets short, then shrink to leave room for the track. At
    // thickness 16, a length of 200 gives arrows of 16 and a track of 168; a length of 20 gives 7
    // and 6.
    arrowSize_ = std::max(std::min(thickness, length / 2 - 3), 0);
    trackLength_ = std::max(length - 2 * arrowSize_, 0);
    updateThumb();
    back_->updateRect();
    forward_->updateRect();
}

void ScrollBarControl::placeArrow(Arrow& arrow, bool back) {
    const Rect& f = fullRect();
    if (vertical_) {
        const int32_t top = back ? f.y : f.y + f.height - arrowSize_;
        arrow.setRect(f.x, top, f.x + f.width, top + arrowSize_);
        return;
    }
    const int32_t left = back ? f.x : f.x + f.width - arrowSize_;
    arrow.setRect(left, f.y, left + arrowSize_, f.y + f.height);
}

// Thumb ends count from the track's start. With a track of 168 and ratios 0.10 and 0.30 they are
// 13.8 and 53.4. The overhang keeps the thumb at least 6 long however small the visible share is.
void ScrollBarControl::updateThumb() {
    thumbStart_ = float(trackLength_) * startRatio_ - kThumbOverhang;
    thumbEnd_ = float(trackLength_) * endRatio_ + kThumbOverhang;
    const Rect& f = fullRect();
    const int32_t offset = arrowSize_ + int32_t(std::lround(thumbStart_));
    const int32_t length = int32_t(std::lround(thumbEnd_ - thumbStart_)) + 1;
    const Rect thumb =
        vertical_ ? Rect{f.x, f.y + offset, f.width, length} : Rect{f.x + offset, f.y, length, f.height};
    // Kept inside the bar's visible part, so that a bar clipped away takes no press through its thumb.
    thumb_->area = intersect(thumb, visibleRect());
}

void ScrollBarControl::setBackground(BrushSlot slot) {
    background_ = slot;
    // The arrows hold brush pointers of their own, so changing background_ alone would leave them
    // on the old brush.
    for (Arrow* arrow : {back_.get(), forward_.get()})
        arrow->backgroundBrush = &resources().brush(slot);
}

void ScrollBarControl::procPaint() {
    const Rect& area = visibleRect();
    if (area.width <= 0 || area.height <= 0)
        return;
    Window::WindowResourceSet& set = resources();
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    fillRect(0, 0, area.width, area.height, set.brush(background_));
    back_->procPaint();
    forward_->procPaint();

    const Rect& f = fullRect();
    const Rect track = vertical_ ? Rect{f.x, f.y + arrowSize_, f.width, trackLength_}
                                 : Rect{f.x + arrowSize_, f.y, trackLength_, f.height};
    // With this scope on the track, thumbStart_ and thumbEnd_ serve directly as drawing
    // coordinates.
    auto trackScope = beginDraw(track.x, track.y, track.x + track.width, track.y + track.height, true);
    const int32_t thickness = vertical_ ? f.width : f.height;
    // A fifth of the thickness on each side, 3 for a bar of 16. The floor of 0.5 rounds up to 1,
    // so the inset is never 0.
    const int32_t inset = int32_t(std::lround(std::max(0.2f * float(thickness), 0.5f)));
    const int32_t from = int32_t(std::lround(thumbStart_)), to = int32_t(std::lround(thumbEnd_));
    const Media::Brush& brush = set.brush(stateBrush(*thumb_));
    if (vertical_)
        fillRect(inset, from, thickness - inset, to, brush);
    else
        fillRect(from, inset, to, thickness - inset, brush);
}

} // namespace Control
