/*
 * Paints a two-channel audio level meter as stacked rows of colour. A new value is stored and
 * painted at once; painting turns each channel into bands of rows counted up from the bottom edge,
 * which are flipped into drawing coordinates only when they are filled. The row heights come from
 * a geometry that procMove rebuilds, so painting works from the size and thresholds of the last
 * move. Later bands cover earlier ones, which is how the ticks and marks end up on top of the bar.
 */
#include "panes/LevelMeter.h"

#include "core/Text.h"
#include "media/TextFormat.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Component {

using Window::BrushSlot;

namespace {

constexpr float Floor = LevelMeterValue::kFloor;
// The step in dB of both the notches in the bar and the labels, so the two line up.
constexpr int32_t TickStep = 5;

int32_t scaled(int32_t scale, float fraction) {
    return static_cast<int32_t>(std::round(scale * std::clamp(fraction, 0.0f, 1.0f)));
}

// Holding the threshold to -60..0 keeps the zone border inside the bar. With a scale of 300, -20
// dB gives 40/60 of it, row 200, and -3 dB gives row 285.
int32_t thresholdHeight(int32_t scale, int32_t decibels) {
    const float held = static_cast<float>(std::clamp(decibels, -60, 0));
    return scaled(scale, (held - Floor) / -Floor);
}

// The lit brush of the colour zone a height falls in.
BrushSlot litZone(const LevelMeterGeometry& g, int32_t height) {
    // A height equal to a threshold belongs to the zone above it, the same rule by which
    // channelBands splits the bar.
    if (height < g.yellow)
        return BrushSlot::LevelMeterGreen0;
    return height < g.red ? BrushSlot::LevelMeterYellow0 : BrushSlot::LevelMeterRed0;
}

} // namespace

// The 6 taken off the width are 2 at each side and 2 between the bars: a width of 46 gives bars of
// 20 at 2..22 and 24..44. The lower bounds keep a tiny or empty control from giving a zero scale
// or a negative bar width.
LevelMeterGeometry::LevelMeterGeometry(int32_t width, int32_t height, LevelMeterThresholds thresholds)
    : barWidth(std::max((width - 6) / 2, 1)), bottom(height), scale(std::max(height, 1)),
      marker(std::max(height / 200, 3)) {
    rightBar = barWidth + 4;
    yellow = thresholdHeight(scale, thresholds.yellow);
    red = thresholdHeight(scale, thresholds.red);
}

// 0 dB already fills the scale; values above it are clamped to the full height.
int32_t LevelMeterGeometry::heightOf(float decibels) const {
    return scaled(scale, (decibels - Floor) / -Floor);
}

// With yellow not above red, the first four bands cover 0..scale without a gap. For y = 200, r =
// 285, s = 300 and a level of -10 dB (row 250): green lit to 200, yellow lit to 250, yellow unlit
// to 285, red unlit to 300.
std::vector<LevelBand> channelBands(const LevelMeterGeometry& g, const LevelMeterValue::Channel& channel) {
    const int32_t level = g.heightOf(channel.level), y = g.yellow, r = g.red, s = g.scale;
    std::vector<LevelBand> bands;
    if (level < y) {
        bands = {{0, level, BrushSlot::LevelMeterGreen0},
                 {level, y, BrushSlot::LevelMeterGreen1},
                 {y, r, BrushSlot::LevelMeterYellow1},
                 {r, s, BrushSlot::LevelMeterRed1}};
    } else if (level < r) {
        bands = {{0, y, BrushSlot::LevelMeterGreen0},
                 {y, level, BrushSlot::LevelMeterYellow0},
                 {level, r, BrushSlot::LevelMeterYellow1},
                 {r, s, BrushSlot::LevelMeterRed1}};
    } else {
        bands = {{0, y, BrushSlot::LevelMeterGreen0},
                 {y, r, BrushSlot::LevelMeterYellow0},
                 {r, level, BrushSlot::LevelMeterRed0},
                 {level, s, BrushSlot::LevelMeterRed1}};
    }
    // Runs from -5 to -55, so neither end of the bar gets a notch.
    for (int32_t tick = -TickStep; tick > Floor; tick -= TickStep) {
        const int32_t at = g.heightOf(static_cast<float>(tick));
        bands.push_back({at, at + 1, BrushSlot::Background});
    }
    // The mark hangs below its height. At the floor it becomes the empty band 0..0, which
    // paintChannel drops.
    const int32_t peak = g.heightOf(channel.peakHold);
    bands.push_back({std::max(peak - g.marker, 0), peak, litZone(g, peak)});
    const int32_t average = g.heightOf(channel.average);
    bands.push_back({std::max(average - g.marker, 0), average, BrushSlot::Background});
    return bands;
}

LevelMeterControl::LevelMeterControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                     Resource::TextFormat& labelFormat, Edit::EditService& edit,
                                     LevelMeterThresholds thresholds)
    : WindowControlRenderTarget(host, x, y, w, h), labelFormat_(labelFormat), edit_(edit),
      thresholds_(thresholds) {
    // Computes the geometry from the real size and thresholds, replacing the zero-size default
    // before the first paint.
    procMove();
}

void LevelMeterControl::showLevels(const LevelMeterValue& value) {
    // A value that arrives while hidden is dropped, not kept for later.
    if (!shown_)
        return;
    value_ = value;
    procPaint();
}

void LevelMeterControl::procMove() {
    geometry_ = LevelMeterGeometry(fullRect().width, fullRect().height, thresholds_);
}

bool LevelMeterControl::showsLabels() const {
    const Edit::SceneHandle& scene = edit_.currentScene();
    return hovered && scene && scene->playing;
}

void LevelMeterControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    // Both scopes are named so that they last until the labels are drawn. The inner one spans the
    // full rectangle, which the geometry is measured in, even when only a part is visible.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    fillRectangle(resources().brush(BrushSlot::Background));
    paintChannel(geometry_.leftBar, value_.channels[0]);
    paintChannel(geometry_.rightBar, value_.channels[1]);
    if (showsLabels())
        paintLabels();
}

void LevelMeterControl::paintChannel(int32_t left, const LevelMeterValue::Channel& channel) {
    const int32_t right = left + geometry_.barWidth, bottom = geometry_.bottom;
    for (const LevelBand& band : channelBands(geometry_, channel)) {
        // Flips the rows: with a bottom of 300, the band 0..200 fills y 100 to 300.
        if (band.to > band.from)
            fillRect(left, bottom - band.to, right, bottom - band.from, resources().brush(band.brush));
    }
}

void LevelMeterControl::paintLabels() {
    const Media::Brush& outline = resources().brush(BrushSlot::Background);
    const Media::Brush& text = resources().brush(BrushSlot::Text);
    const float right = static_cast<float>(fullRect().width - 1);
    for (int32_t decibels = 0; decibels > Floor; decibels -= TickStep) {
        const std::u16string label = System::toWideString(std::to_string(decibels));
        auto layout = Resource::TextLayout::create(labelFormat_, label);
        const float x = right - Resource::TextLayout::getMetrics(*layout).width;
        const float y =
            static_cast<float>(geometry_.bottom - geometry_.heightOf(static_cast<float>(decibels)));
        // Four copies shifted by one unit in the background colour make an outline, so the text
        // drawn last stays readable over the lit bar.
        for (const auto& [dx, dy] : {std::pair{0.0f, -1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}})
            drawTextLayout(*layout, x + dx, y + dy, outline);
        drawTextLayout(*layout, x, y, text);
    }
}

} // namespace Component
