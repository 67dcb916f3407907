#pragma once

#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"
#include "core/Provider.h"
#include "panes/LevelMeterValue.h"
#include "panes/PreviewPane.h"

#include <cstdint>
#include <vector>

namespace Edit {
class EditService;
}

namespace Resource {
class TextFormat;
}

namespace Component {

// The colour thresholds of the meter in dB: "Player" LevelMeterThresholdRed and ...Yellow.
struct LevelMeterThresholds {
    int32_t red = -3;
    int32_t yellow = -20;
};

// The meter's sizes for its control size; heights count rows up from the bottom.
struct LevelMeterGeometry {
    LevelMeterGeometry(int32_t width, int32_t height, LevelMeterThresholds thresholds);
    // Rows lit by a dB value.
    int32_t heightOf(float decibels) const;

    int32_t leftBar = 2;
    int32_t rightBar = 0;
    int32_t barWidth = 1;
    int32_t bottom = 0;
    int32_t scale = 1;
    int32_t marker = 3;
    int32_t yellow = 0;
    int32_t red = 0;
};

// Rows [from, to) of a bar in one colour: a level key's lit or unlit brush, or the background.
struct LevelBand {
    int32_t from;
    int32_t to;
    Window::BrushSlot brush;
    bool operator==(const LevelBand&) const = default;
};

// The bar of one channel bottom up, then the peak-hold and average marks, drawn in that order.
std::vector<LevelBand> channelBands(const LevelMeterGeometry& geometry,
                                    const LevelMeterValue::Channel& channel);

// The audio level of both channels beside the preview; the labels show while the pointer is over it during
// playback. It takes the preview's values while it lives. UI thread only.
class LevelMeterControl : public Window::WindowControlRenderTarget, public PreviewLevelMeter {
public:
    LevelMeterControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                      Resource::TextFormat& labelFormat, Edit::EditService& edit,
                      LevelMeterThresholds thresholds);

    // Ignored while the meter is not shown.
    void showLevels(const LevelMeterValue& value) override;
    void onMouseEnter() override { procPaint(); }
    void onMouseLeave() override { procPaint(); }
    void procPaint() override;
    void procMove() override;

    // Whether the pane keeps a column for the meter ("Player" VisibleLevelMeter).
    bool shown() const { return shown_; }
    void setShown(bool shown) { shown_ = shown; }
    // Taken into the geometry at the next procMove.
    void setThresholds(LevelMeterThresholds thresholds) { thresholds_ = thresholds; }
    const LevelMeterValue& value() const { return value_; }
    const LevelMeterGeometry& geometry() const { return geometry_; }
    bool showsLabels() const;

private:
    void paintChannel(int32_t left, const LevelMeterValue::Channel& channel);
    void paintLabels();

    Resource::TextFormat& labelFormat_;
    Edit::EditService& edit_;
    LevelMeterThresholds thresholds_;
    LevelMeterGeometry geometry_{0, 0, {}};
    LevelMeterValue value_;
    bool shown_ = true;
    System::Provider<PreviewLevelMeter> provider_{*this};
};

} // namespace Component
