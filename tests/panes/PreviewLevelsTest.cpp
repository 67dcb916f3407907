#include "PreviewFixture.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "panes/LevelMeterValue.h"
#include "render/RenderWorkerBase.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Component::LevelMeterValue;
using namespace PaneTest;

// What the meter was given.
class RecordingMeter : public Component::PreviewLevelMeter {
public:
    void showLevels(const LevelMeterValue& value) override { shown.push_back(value); }
    std::vector<LevelMeterValue> shown;

private:
    System::Provider<Component::PreviewLevelMeter> provider_{*this};
};

Media::AudioBuffer block(const std::vector<std::vector<float>>& channels) {
    Media::AudioBuffer buffer;
    if (channels.empty())
        return buffer;
    buffer.allocate(uint32_t(channels[0].size()), uint32_t(channels.size()));
    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < channels[c].size(); ++i)
            buffer.getChannel(uint32_t(c))[i] = channels[c][i];
    return buffer;
}

class PreviewLevelsTest : public PreviewFixture {
protected:
    PreviewLevelsTest() { makePane(); }

    void setOnlyPlayback(bool on) {
        Setting::getSettingDocument()->getValue("Player", "LevelMeterOnlyPlayback").text = on ? "1" : "0";
    }

    RecordingMeter meter;
};

struct LevelCase {
    const char* name;
    std::vector<std::vector<float>> channels;
    float left[4]; // level, average, peak hold, spare
    float right[4];
};

TEST_F(PreviewLevelsTest, TheEditBlockIsMeasuredPerChannelInDecibels) {
    const float minus6 = 20.0f * std::log10(0.5f);
    const float floor = LevelMeterValue::kFloor;
    const LevelCase cases[] = {
        {"Silent", {{0, 0, 0}, {0, 0, 0}}, {floor, floor, floor, floor}, {floor, floor, floor, floor}},
        {"NoChannels", {}, {floor, floor, floor, floor}, {floor, floor, floor, floor}},
        {"MonoShowsTwice",
         {{0.5f, 0.5f}},
         {minus6, minus6, minus6, minus6},
         {minus6, minus6, minus6, minus6}},
        // The peak is the largest value, not the largest magnitude.
        {"AllNegative",
         {{-0.5f, -0.5f}, {0.5f, -0.5f}},
         {floor, minus6, floor, minus6},
         {minus6, minus6, minus6, minus6}},
        {"LouderThanTheTopIsHeld", {{2000.0f}, {1.0f}}, {60, 60, 60, 60}, {0, 0, 0, 0}},
    };
    for (const LevelCase& c : cases) {
        renderer.audioRequests.clear();
        meter.shown.clear();
        preview->requestFrame(3);
        ASSERT_EQ(renderer.audioRequests.size(), 1u) << c.name;
        EXPECT_EQ(renderer.audioRequests[0].frame, 3) << c.name;
        renderer.renderAudio(0, block(c.channels));
        EXPECT_EQ(ui.pump(), 1u) << c.name;
        ASSERT_EQ(meter.shown.size(), 1u) << c.name;
        const LevelMeterValue& shown = meter.shown[0];
        for (size_t side = 0; side < 2; ++side) {
            const float* expected = side == 0 ? c.left : c.right;
            const LevelMeterValue::Channel& got = shown.channels[side];
            const float values[4] = {got.level, got.average, got.peakHold, got.spare};
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(values[i], expected[i], 1e-3) << c.name << " channel " << side << " value " << i;
        }
    }
}

TEST_F(PreviewLevelsTest, LevelsOnlyWhilePlayingLeavesTheMeterAloneWhileEditing) {
    setOnlyPlayback(true);
    preview->requestFrame(3);
    EXPECT_EQ(renderer.requests.size(), 1u);
    EXPECT_TRUE(renderer.audioRequests.empty());
    events.audioRenderedListeners.notify(Render::RenderTaskType::Edit, 3);
    EXPECT_TRUE(meter.shown.empty());
}

TEST_F(PreviewLevelsTest, StoppingPlaybackResetsTheMeter) {
    preview->requestFrame(3);
    renderer.renderAudio(0, block({{0.5f}}));
    ui.pump();
    meter.shown.clear();
    events.playStateListeners.notify(true);
    EXPECT_TRUE(meter.shown.empty());
    events.playStateListeners.notify(false);
    ASSERT_EQ(meter.shown.size(), 1u);
    for (const auto& channel : meter.shown[0].channels)
        EXPECT_EQ(channel.level, LevelMeterValue::kFloor);
    EXPECT_EQ(preview->levels().channels[0].average, LevelMeterValue::kFloor);
}

TEST_F(PreviewLevelsTest, ABurstOfBlocksPostsOneCommand) {
    preview->requestFrame(1);
    preview->requestFrame(2);
    renderer.renderAudio(0, block({{0.5f}}));
    renderer.renderAudio(1, block({{1.0f}}));
    EXPECT_EQ(ui.pump(), 1u);
    ASSERT_EQ(meter.shown.size(), 1u);
    EXPECT_NEAR(meter.shown[0].channels[0].level, 0.0f, 1e-4) << "the newest block";
}

} // namespace
