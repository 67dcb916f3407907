#pragma once

#include "controls/ThumbMouse.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Control {

// A scroll bar with two arrow buttons and a draggable thumb. It never moves itself: a gesture asks the
// owner's change callback for a start, and the owner applies it through setPosition. UI thread only.
class ScrollBarControl : public Window::WindowControlRenderTarget {
public:
    using ChangeCallback = std::function<void(ScrollBarControl&, int32_t start)>;

    // A height below 1 makes a vertical bar, else a width below 1 a horizontal one.
    ScrollBarControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    ScrollBarControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);
    ~ScrollBarControl() override;

    // The owner sets minimum and maximum first; start is held to the range, end to [start, maximum].
    void setPosition(int32_t start, int32_t end);
    // Asks the owner for this start, held so that the visible part stays in the range; nothing when it
    // is the current start.
    void scrollTo(int64_t position);
    // Centres the visible part on the ratio of the range, without asking the owner.
    void scrollToRatio(float ratio);

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procPaint() override;
    void procMove() override;

    int32_t start() const { return start_; }
    int32_t end() const { return end_; }
    bool vertical() const { return vertical_; }
    int32_t arrowSize() const { return arrowSize_; }
    int32_t trackLength() const { return trackLength_; }
    float thumbStart() const { return thumbStart_; }
    float thumbEnd() const { return thumbEnd_; }
    // The thumb's own mouse rectangle and state.
    Window::WindowMouse& thumb();
    // The brush under the track and the arrows, "Background" unless the owner sets another.
    void setBackground(Window::BrushSlot slot);

    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t lineStep = 1; // one arrow click or wheel notch
    ChangeCallback onChange = [](ScrollBarControl&, int32_t) {};

private:
    class Arrow;

    void initialize();
    void updateThumb();
    void placeArrow(Arrow& arrow, bool back);
    void dragThumb(int32_t distance);
    Window::WindowResourceSet& resources();
    // Distance along the bar from its far-side start (full rectangle), for a point relative to the
    // visible rectangle.
    int32_t along(int32_t x, int32_t y) const;

    int32_t start_ = 0;
    int32_t end_ = 0;
    bool vertical_ = false;
    int32_t arrowSize_ = 0;
    int32_t trackLength_ = 0;
    float startRatio_ = 0.0f;
    float endRatio_ = 1.0f;
    float thumbStart_ = 0.0f;
    float thumbEnd_ = 0.0f;
    int32_t dragBase_ = 0;
    Window::BrushSlot background_ = Window::BrushSlot::Background;
    std::unique_ptr<Arrow> back_;
    std::unique_ptr<Arrow> forward_;
    std::unique_ptr<ThumbMouse> thumb_;
};

} // namespace Control
