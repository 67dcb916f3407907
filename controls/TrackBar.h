#pragma once

#include "controls/ThumbMouse.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Control {

// A position bar with a thumb and two marked ranges. It never moves itself: a press or a drag asks the
// owner's change callback for a value; the owner stores it in `value` and calls updateGeometry.
// UI thread only.
class TrackBarControl : public Window::WindowControlRenderTarget {
public:
    using ChangeCallback = std::function<void(TrackBarControl&, int32_t value)>;

    struct Range {
        int32_t start = 0;
        int32_t end = 0;
        float startRatio = 0.0f;
        float endRatio = 0.0f;
        float startPixel = 0.0f;
        float endPixel = 0.0f;
    };

    TrackBarControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h);
    TrackBarControl(Window::WindowControl& parent, int32_t x, int32_t y, int32_t w, int32_t h);
    ~TrackBarControl() override;

    // The range becomes [min(n, 0), max(n, 0)]; the value and both marked ranges are held inside it.
    void setRange(int32_t n);
    // An empty range (start equal to end) is not drawn.
    void setMarkRangeA(int32_t start, int32_t end);
    void setMarkRangeB(int32_t start, int32_t end);
    // Asks the owner for this value, held to the range; nothing when it is the current value.
    void setValue(int64_t value);
    // Recomputes the pixel positions from the size and the ratios, and places the thumb.
    void updateGeometry();

    void onLButtonDown(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override { updateGeometry(); }

    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    const Range& rangeA() const { return rangeA_; }
    const Range& rangeB() const { return rangeB_; }
    int32_t trackLength() const { return trackLength_; }
    float thumbRadius() const { return r_; }
    float valuePosition() const { return valuePosition_; }
    Window::WindowMouse& thumb();

    int32_t value = 0; // stored by the owner, then updateGeometry
    ChangeCallback onChange = [](TrackBarControl&, int32_t) {};

private:
    void initialize();
    void setMarkRange(Range& range, int32_t start, int32_t end);
    float ratioOf(int32_t position) const;
    void dragThumb(int32_t dx);

    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    Range rangeA_;
    Range rangeB_;
    int32_t trackLength_ = 0;
    float r_ = 3.0f;
    float q_ = 0.0f;
    float valueRatio_ = 0.0f;
    float valuePosition_ = 0.0f;
    int32_t dragBase_ = 0;
    std::unique_ptr<ThumbMouse> thumb_;
};

} // namespace Control
