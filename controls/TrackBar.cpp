/*
 * Maps a value to a thumb position and back, and draws the bar with its two marked ranges. Input
 * flows one way: a press or drag becomes a requested value, setValue clamps it and calls onChange,
 * and the owner writes value and calls updateGeometry, which moves the thumb. Ratios depend on the
 * range alone and pixels on ratio and size, so a range change must refresh both, while a move or
 * resize refreshes just the pixels.
 */
#include "controls/TrackBar.h"

#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Window::BrushSlot;
using Window::Rect;

TrackBarControl::TrackBarControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(host, x, y, w, h) {
    initialize();
}

TrackBarControl::TrackBarControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h) {
    initialize();
}

TrackBarControl::~TrackBarControl() = default;

void TrackBarControl::initialize() {
    // The press callback stores the value the drag starts from; dragThumb then works from that
    // base.
    thumb_ = std::make_unique<ThumbMouse>(
        *this, window(), [this] { dragBase_ = value; }, [this](int32_t dx, int32_t dy) { dragThumb(dx); });
    updateGeometry();
}

Window::WindowMouse& TrackBarControl::thumb() {
    return *thumb_;
}

float TrackBarControl::ratioOf(int32_t position) const {
    // The added 1 keeps the divisor above zero for an empty range and the ratio below 1: in 0 to
    // 99, position 99 gives 0.99. The 64-bit step keeps the difference and the 1 from overflowing.
    return float(double(int64_t(position) - minimum_) / double(int64_t(maximum_) - minimum_ + 1));
}

void TrackBarControl::setRange(int32_t n) {
    minimum_ = std::min(n, 0);
    maximum_ = std::max(n, 0);
    value = std::clamp(value, minimum_, maximum_);
    // Marks that still fit are set again too, since their ratios were computed for the old range.
    setMarkRange(rangeA_, rangeA_.start, rangeA_.end);
    setMarkRange(rangeB_, rangeB_.start, rangeB_.end);
    updateGeometry();
}

void TrackBarControl::setMarkRangeA(int32_t start, int32_t end) {
    setMarkRange(rangeA_, start, end);
    updateGeometry();
}

void TrackBarControl::setMarkRangeB(int32_t start, int32_t end) {
    setMarkRange(rangeB_, start, end);
    updateGeometry();
}

void TrackBarControl::setMarkRange(Range& range, int32_t start, int32_t end) {
    range.start = std::clamp(start, minimum_, maximum_);
    // The end cannot fall below the start, so a reversed pair becomes empty: 8 and 3 are stored as
    // 8 and 8.
    range.end = std::clamp(end, range.start, maximum_);
    range.startRatio = ratioOf(range.start);
    range.endRatio = ratioOf(range.end);
}

void TrackBarControl::setValue(int64_t requested) {
    // Clamped while still 64 bits wide, so the narrowing cannot lose anything.
    const int32_t clamped = int32_t(std::clamp<int64_t>(requested, minimum_, maximum_));
    if (clamped != value)
        onChange(*this, clamped);
}

void TrackBarControl::updateGeometry() {
    const Rect& f = fullRect();
    // A bar 212 wide and 40 high gives q_ 5, r_ 6, a thumb 12 wide and a track of 200. In the
    // range 0 to 99 the value 50 has ratio 0.5, so the thumb's left edge lies at 100.
    q_ = float(f.height) * 0.125f;
    r_ = std::max((float(f.height) - 2 * q_) * 0.2f, 3.0f);
    const int32_t thumbWidth = int32_t(std::lround(2 * r_));
    trackLength_ = f.width - thumbWidth;
    // Clamped again because the owner writes value directly.
    valueRatio_ = ratioOf(std::clamp(value, minimum_, maximum_));
    valuePosition_ = float(trackLength_) * valueRatio_;
    for (Range* range : {&rangeA_, &rangeB_}) {
        // Adding r_ lines a mark up with the thumb's centre, as valuePosition_ is its left edge.
        range->startPixel = float(trackLength_) * range->startRatio + r_;
        range->endPixel = float(trackLength_) * range->endRatio + r_;
    }
    thumb_->area = {f.x + int32_t(std::lround(valuePosition_)), f.y, thumbWidth, f.height};
}

void TrackBarControl::onLButtonDown(int32_t x, int32_t y) {
    // The point comes relative to the visible part, but the track is measured from the full
    // rectangle.
    const int32_t px = x + visibleRect().x - fullRect().x;
    if (trackLength_ > 0) {
        // From the minimum, in doubles: a long range times a wide bar passes 32 bits.
        const double range = double(int64_t(maximum_) - minimum_);
        // On that same bar, a press at 106 gives 99 * 100 / 200 = 49.5, cut to 49. A press left of
        // r_ gives a value below the minimum, which setValue clamps.
        setValue(minimum_ + int64_t(std::trunc(range * (double(px) - r_) / trackLength_)));
    }
    Window::WindowMouseService& router = mouseService();
    if (router.pressTarget != this)
        return;
    // Jumps there and drags on: the thumb, now under the point, takes the press.
    router.pressTarget = thumb_.get();
    const Rect& at = thumb_->rect();
    // Runs after setValue, so the drag base is the value the owner has stored for the jump and the
    // thumb's rectangle is the moved one.
    thumb_->onLButtonDown(x + visibleRect().x - at.x, y + visibleRect().y - at.y);
}

void TrackBarControl::dragThumb(int32_t dx) {
    if (trackLength_ < 1)
        return;
    // Counts from the value at the press, not from the last move, so rounding does not add up.
    // From 10 in the range 0 to 99, a dx of 50 on a track of 200 asks for 34.
    setValue(dragBase_ + (int64_t(maximum_) - minimum_) * dx / trackLength_);
}

void TrackBarControl::procPaint() {
    const Rect& area = visibleRect();
    if (area.width <= 0 || area.height <= 0)
        return;
    Window::WindowResourceSet& set = host().owner->owner().windowResources(window());
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    // The drawing origin is the visible corner; these offsets are negative when the left or top is
    // cut off.
    const float ox = float(fullRect().x - area.x), oy = float(fullRect().y - area.y);
    const float w = float(fullRect().width), h = float(fullRect().height);
    auto fill = [&](float left, float top, float right, float bottom, BrushSlot slot) {
        fillRect(int32_t(std::lround(ox + left)), int32_t(std::lround(oy + top)),
                 int32_t(std::lround(ox + right)), int32_t(std::lround(oy + bottom)), set.brush(slot));
    };
    fill(0, 0, w, h, BrushSlot::Background);

    if (rangeA_.start != rangeA_.end) {
        fill(rangeA_.startPixel, 1, rangeA_.endPixel, h - 1, BrushSlot::TrackBarRange);
        const Media::Brush& edge = set.brush(BrushSlot::ButtonBodyDisable);
        for (float pos : {rangeA_.startPixel, rangeA_.endPixel}) {
            fill(pos, 0, pos + 1, h, BrushSlot::ButtonBodyDisable);
            if (q_ <= 1)
                continue;
            const Canvas::Point top[3] = {{ox + pos - q_, oy}, {ox + pos + q_, oy}, {ox + pos, oy + q_}};
            const Canvas::Point bottom[3] = {
                {ox + pos - q_, oy + h}, {ox + pos + q_, oy + h}, {ox + pos, oy + h - q_}};
            fillPath(top, edge);
            fillPath(bottom, edge);
        }
    }

    const float bandTop = (h - r_) / 2, bandBottom = (h + r_) / 2;
    fill(r_, bandTop, w - r_, bandBottom, BrushSlot::ButtonBodyDisable);
    if (rangeB_.start != rangeB_.end)
        fill(rangeB_.startPixel, bandTop, rangeB_.endPixel, bandBottom, BrushSlot::FrameRangeSelect);

    BrushSlot thumbSlot = BrushSlot::ButtonBody;
    if (!thumb_->enabled)
        thumbSlot = BrushSlot::ButtonBodyDisable;
    else if (thumb_->pressed)
        thumbSlot = BrushSlot::ButtonBodyPress;
    else if (thumb_->hovered)
        thumbSlot = BrushSlot::ButtonBodyHover;
    // Drawn last, so the thumb covers the band and the marks.
    fill(valuePosition_, q_ - 1, valuePosition_ + 2 * r_, h - q_ + 1, thumbSlot);
}

} // namespace Control
