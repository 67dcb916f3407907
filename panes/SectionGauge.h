#pragma once

#include "controls/ButtonControl.h"
#include "controls/LayoutControl.h"
#include "controls/WindowRenderTarget.h"
#include "media/TextFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}

namespace Window {
class PopupMenu;
}

namespace Component {

class SettingComponent;

// The section gauge's track: the shown object's frames spread over `width` pixels that start `marginX`
// pixels into the gauge. All arithmetic runs in 64 bits: a long object on a wide gauge overflows 32.
struct GaugeTrack {
    int32_t start = 0;
    int32_t length = 1; // end - start + 1
    int32_t width = 0;  // W, the track width
    int32_t marginX = 0;

    // The track pixel of a frame, -1 outside the object; 0 when there is nothing to spread.
    int32_t frameToPixel(int32_t frame) const;
    // The frame under a gauge pixel (margin included), not clamped to the object.
    int32_t pixelToFrame(int32_t x) const;
    // The frame under a gauge pixel, held inside the object.
    int32_t clampedFrame(int32_t x) const;
};

// Point 0 is the object's start, point k (1..n) its k-th section point, point n + 1 the frame after its
// end; section k runs from point k to point k + 1.
int32_t gaugePointFrame(int32_t start, int32_t end, const std::vector<int32_t>& offsets, int32_t point);
// The section holding a frame, frames outside the object falling into the first or last section.
int32_t gaugeSectionAt(int32_t start, const std::vector<int32_t>& offsets, int32_t frame);
// The point under gauge pixel x: the nearer end of the section under it (the start on a tie), when that
// lies within 8 pixels either way; else -1.
int32_t gaugeHitPoint(const GaugeTrack& track, int32_t end, const std::vector<int32_t>& offsets, int32_t x);

// The offsets that space `points` section points evenly over an object of `length` frames.
std::vector<int32_t> evenSectionOffsets(int64_t length, int32_t points);

// "h:mm:ss.cc" of the scene time and "mm:ss.cc" from the object's start, each signed, as the gauge's
// tooltip shows them: "%s ( %s )".
std::u16string gaugePointToolTip(int32_t frame, int32_t start, int32_t rate, int32_t scale);
// "mm:ss.cc" of a frame count, as the gauge's texts show it.
std::u16string gaugeDuration(int64_t frames, int32_t rate, int32_t scale);

// The state the section menu greys its items by.
struct SectionMenuState {
    bool canCreate = false;
    bool canDelete = false;
    bool canSpaceEvenly = false;
    int32_t selectedSection = -1; // the section whose length may change, -1 for none
};
SectionMenuState sectionMenuState(const Edit::Object& object, int32_t cursor, int32_t currentPoint,
                                  int32_t sectionCount, int32_t hoveredSection, int32_t sectionViewMode);

// The section menu of the pane's shown object (nothing without one), the pane's own items behind it.
void appendSectionMenu(Window::PopupMenu& menu, SettingComponent& pane, int32_t cursor,
                       int32_t hoveredSection);

// Spreads the object's section points evenly over its frames as one undo step.
void changeSectionSpaceEvenly(const std::shared_ptr<Edit::Object>& object);

} // namespace Component

namespace Control {

// The shown object's range with its section points, the cursor and the selected section; a press or
// drag moves the cursor frame (to a point's frame when it is hit), the pointer resting on a point shows
// its time. Section points are never moved here. UI thread only.
class SettingHeaderGaugeControl : public Window::WindowControlRenderTarget {
public:
    SettingHeaderGaugeControl(Component::SettingComponent& pane, Window::WindowControl& parent, int32_t x,
                              int32_t y, int32_t w, int32_t h);

    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void onMouseHover() override;
    void procPaint() override;
    void procMove() override;

    // The track as the gauge's size gives it now.
    Component::GaugeTrack track() const;
    // Starts from a clean hover when the object changes.
    void setObject(const std::shared_ptr<Edit::Object>& shown);

    std::shared_ptr<Edit::Object> object;
    int32_t length = 0;
    int32_t start = 0;
    int32_t cursor = 0;
    int32_t hoveredPoint = -1;
    int32_t hoveredSection = -1;
    int32_t barHeight = 0; // B
    int32_t marginX = 0;
    int32_t marginTop = 0;

private:
    int32_t trackHeight() const;
    int32_t pointFrame(int32_t point) const;
    // The x of a point on the track, the end point and those past the sections at W - 1; -1 when invalid.
    int32_t pointX(int32_t point, int32_t width) const;
    void moveCursor(int32_t frame);
    void paintTrack(int32_t width, int32_t height);
    void paintMark(int32_t x, int32_t height, const Media::Brush& brush);
    void paintCurrent(int32_t point, int32_t width, const Media::Brush& brush);
    void paintTexts(int32_t width, int32_t height);

    Component::SettingComponent& pane_;
    // The controls' text format, made from the style on first use.
    mutable Resource::TextFormat textFormat_{[](std::shared_ptr<Media::WriteTextFormat>& result) {
        Resource::TextFormat::createFromSetting("Control", result);
    }};
    int32_t pressX_ = 0;
};

} // namespace Control

namespace Component {

// The fixed strip at the top of the setting pane: the section gauge and the add-filter button. The wheel
// steps the cursor through the object, the right button opens the section menu. UI thread only.
class SettingHeader : public Window::WindowControlRenderTarget {
public:
    SettingHeader(SettingComponent& pane, Window::ControlHost& host, int32_t x, int32_t y, int32_t w,
                  int32_t h);

    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;

    // Gives the gauge the pane's object and repaints it; the add button works while there is one.
    void update();
    // The section menu at the pointer.
    void showSectionMenu();

    Control::SettingHeaderGaugeControl& gauge() { return gauge_; }
    Control::IconButtonControl& addButton() { return addButton_; }

private:
    SettingComponent& pane_;
    Control::SettingHeaderGaugeControl gauge_;
    Control::LayoutControl buttonArea_;
    Control::IconButtonControl addButton_;
};

} // namespace Component
