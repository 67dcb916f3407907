/*
 * Checks the level meter at three depths: the pixel sizes worked out from a control's size and
 * thresholds, the coloured bands made from those sizes and a channel's values, and the pixels that
 * a control paints. Heights count rows up from the bottom over a range of −60 to 0 dB, so a height
 * is scale × (dB + 60) / 60, rounded. The geometry tests need no window; the control tests build a
 * meter in a test pane, hand it values and read back its state or its picture.
 */
#include "panes/LevelMeter.h"

#include "TimelinePaneFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace TestSupport;
using Component::LevelBand;
using Component::LevelMeterGeometry;
using Component::LevelMeterValue;
using Window::BrushSlot;

TEST(LevelMeterGeometryTest, SizesFollowTheControlAndThresholds) {
    struct Case {
        int32_t width, height, red, yellow;
        int32_t barWidth, rightBar, scale, marker, yellowHeight, redHeight;
    };
    // In the first case the bars are (20 − 6) / 2 = 7 wide and the right one starts at 2 + 7 + 2 =
    // 11. Yellow is 200 × 40 / 60 = 133.3, rounded to 133, and red is 200 × 57 / 60 = 190. In the
    // second a height of 0 still gives a scale of 1, so both thresholds round up to row 1.
    for (const Case& c : {
             Case{20, 200, -3, -20, 7, 11, 200, 3, 133, 190},
             Case{5, 0, -3, -20, 1, 5, 1, 3, 1, 1},            // (−1) / 2 is 0: at least one pixel
             Case{26, 1000, 5, -80, 10, 14, 1000, 5, 0, 1000}, // thresholds held to −60 … 0
             Case{26, 90, -6, -15, 10, 14, 90, 3, 68, 81},     // 67.5 rounds away from zero
         }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const LevelMeterGeometry g(c.width, c.height, {c.red, c.yellow});
        EXPECT_EQ(g.leftBar, 2);
        EXPECT_EQ(g.barWidth, c.barWidth);
        EXPECT_EQ(g.rightBar, c.rightBar);
        EXPECT_EQ(g.bottom, c.height);
        EXPECT_EQ(g.scale, c.scale);
        EXPECT_EQ(g.marker, c.marker);
        EXPECT_EQ(g.yellow, c.yellowHeight);
        EXPECT_EQ(g.red, c.redHeight);
    }
}

TEST(LevelMeterGeometryTest, HeightsOfDecibelValues) {
    const LevelMeterGeometry g(20, 200, {});
    struct Case {
        float decibels;
        int32_t height;
    };
    // −10 dB gives 200 × 50 / 60 = 166.7, so 167. Values outside the range are held to its ends,
    // and −59.85 lands on half a row, which rounds up to 1.
    for (const Case& c : {Case{-60, 0}, Case{-75, 0}, Case{0, 200}, Case{12, 200}, Case{-10, 167},
                          Case{-30, 100}, Case{-59.85f, 1}}) {
        EXPECT_EQ(g.heightOf(c.decibels), c.height) << c.decibels;
    }
}

TEST(LevelMeterGeometryTest, BarBandsByZone) {
    const LevelMeterGeometry g(20, 200, {-3, -20}); // yellow from 133, red from 190
    struct Case {
        float level;
        std::vector<LevelBand> bar;
    };
    // The slot ending in 0 is the lit shade and the one ending in 1 the unlit. The zone that holds
    // the level is split there, so −10 dB cuts yellow at 167. At 0 dB the split falls on the top
    // edge and leaves an empty red band, 200 to 200, in the list.
    for (const Case& c : {
             Case{-10,
                  {{0, 133, BrushSlot::LevelMeterGreen0},
                   {133, 167, BrushSlot::LevelMeterYellow0},
                   {167, 190, BrushSlot::LevelMeterYellow1},
                   {190, 200, BrushSlot::LevelMeterRed1}}},
             Case{-30,
                  {{0, 100, BrushSlot::LevelMeterGreen0},
                   {100, 133, BrushSlot::LevelMeterGreen1},
                   {133, 190, BrushSlot::LevelMeterYellow1},
                   {190, 200, BrushSlot::LevelMeterRed1}}},
             Case{0,
                  {{0, 133, BrushSlot::LevelMeterGreen0},
                   {133, 190, BrushSlot::LevelMeterYellow0},
                   {190, 200, BrushSlot::LevelMeterRed0},
                   {200, 200, BrushSlot::LevelMeterRed1}}},
         }) {
        SCOPED_TRACE(c.level);
        LevelMeterValue::Channel channel;
        channel.level = c.level;
        const std::vector<LevelBand> bands = Component::channelBands(g, channel);
        // Ticks and marks follow the bar in the list, so only the first four bands are compared.
        // The size check must end the test first, as begin() + 4 would run past a shorter list.
        ASSERT_GE(bands.size(), 4u);
        EXPECT_EQ(std::vector<LevelBand>(bands.begin(), bands.begin() + 4), c.bar);
    }
}

TEST(LevelMeterGeometryTest, TicksAndMarksFollowTheBar) {
    const LevelMeterGeometry g(20, 200, {-3, -20});
    LevelMeterValue::Channel channel;
    channel.level = -10;
    channel.peakHold = -1.5f; // red zone: 195
    channel.average = -59;    // 3 rows up: the mark stops at the bottom
    const std::vector<LevelBand> bands = Component::channelBands(g, channel);
    // Four bar bands, one tick for each 5 dB from −5 to −55, then the peak-hold mark and the
    // average mark. The indexes below rely on this order.
    ASSERT_EQ(bands.size(), 4u + 11u + 2u);
    for (int i = 0; i < 11; ++i) {
        const int32_t at = g.heightOf(-5.0f * float(i + 1));
        EXPECT_EQ(bands[4 + i], (LevelBand{at, at + 1, BrushSlot::Background})) << i;
    }
    // A mark reaches down from its height by the marker size, here 3 rows: 195 − 3 = 192. Its
    // colour is the lit shade of the zone that the peak itself falls in, not that of the level.
    EXPECT_EQ(bands[15], (LevelBand{192, 195, BrushSlot::LevelMeterRed0}));
    EXPECT_EQ(bands[16], (LevelBand{0, 3, BrushSlot::Background}));

    channel.peakHold = -25; // green zone
    EXPECT_EQ(Component::channelBands(g, channel)[15].brush, BrushSlot::LevelMeterGreen0);
    channel.peakHold = -20; // the yellow edge is yellow
    EXPECT_EQ(Component::channelBands(g, channel)[15].brush, BrushSlot::LevelMeterYellow0);
}

// The meter in a pane, fed through the preview's interface.
class LevelMeterControlTest : public TimelinePaneTest {
protected:
    void SetUp() override {
        TimelinePaneTest::SetUp();
        folder.writeFile("install/style.conf", std::string("[Font]\nControl=12\nLevelMeter=8\n[Color]\n") +
                                                   kRangeColours +
                                                   "LevelMeterGreen=00ff00,004000\n"
                                                   "LevelMeterYellow=ffff00,404000\n"
                                                   "LevelMeterRed=ff0000,400000\n[Layout]\n" +
                                                   kTimelineLayout);
        // The settings are built afresh to take in the style file just written. The old service
        // goes first, so the two never exist together.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
        host = std::make_unique<TestPane>();
        host->updateRect(false);
        meter = std::make_unique<Component::LevelMeterControl>(host->controls, 0, 0, 30, 100,
                                                               formats[Resource::TextFormatList::LevelMeter],
                                                               *edit, Component::LevelMeterThresholds{});
    }
    void TearDown() override {
        // The meter was built on the host's controls, so it has to go before the host.
        meter.reset();
        host.reset();
        TimelinePaneTest::TearDown();
    }
    std::unique_ptr<TestPane> host;
    std::unique_ptr<Component::LevelMeterControl> meter;
};

TEST_F(LevelMeterControlTest, TakesThePreviewsValuesAndLabelsOnlyWhilePlaying) {
    // The meter is found by its interface while it lives; the lookup at the end finds nothing once
    // it is gone.
    Component::PreviewLevelMeter* found = System::findService<Component::PreviewLevelMeter>();
    ASSERT_EQ(found, meter.get());
    LevelMeterValue value;
    value.frame = 12;
    value.setChannel(0, 0.5f, 0.25f);
    found->showLevels(value);
    EXPECT_EQ(meter->value().frame, 12);
    EXPECT_FLOAT_EQ(meter->value().channels[0].level, LevelMeterValue::decibels(0.5f));
    EXPECT_EQ(meter->geometry().barWidth, 12);

    struct Case {
        bool hovered, playing, labels;
    };
    // Labels need both the pointer and playback. Each state is painted too, which checks only that
    // painting gets through.
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, true}}) {
        meter->hovered = c.hovered;
        scene().playing = c.playing;
        EXPECT_EQ(meter->showsLabels(), c.labels) << c.hovered << c.playing;
        meter->procPaint();
    }
    scene().playing = false;

    meter.reset();
    EXPECT_EQ(System::findService<Component::PreviewLevelMeter>(), nullptr);
}

TEST_F(LevelMeterControlTest, PaintsBothBarsFromTheBottom) {
    // 30 x 100: bars at 2 and 16, 12 wide; yellow from row 67, red from 95.
    LevelMeterValue value;
    value.channels[0].level = -10; // 83 rows lit
    meter->showLevels(value);
    struct Case {
        uint32_t x, row;
        uint32_t colour;
    };
    // Apart from row 83, the sampled rows keep clear of the ticks, which sit at 8, 17, 25, 33 and
    // so on. Columns 0, 15 and 29 lie outside the bars, which cover 2 to 13 and 16 to 27. The
    // right channel was given no level, so its green is the unlit shade.
    for (const Case& c : {Case{0, 30, 0x000000}, Case{15, 30, 0x000000}, Case{2, 0, 0x00ff00},
                          Case{8, 30, 0x00ff00}, Case{13, 70, 0xffff00}, Case{8, 88, 0x404000},
                          Case{8, 97, 0x400000}, Case{8, 83, 0x000000}, // the −10 tick
                          Case{20, 30, 0x004000}, Case{27, 97, 0x400000}, Case{29, 30, 0x000000}}) {
        expectColour(pixel(c.x, 99 - c.row), rgb(c.colour),
                     "x " + std::to_string(c.x) + " row " + std::to_string(c.row));
    }
}

} // namespace
