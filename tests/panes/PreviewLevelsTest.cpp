/*
 * Tests how rendered audio turns into level meter values. While editing, the pane asks the fake
 * renderer for a frame's audio, the test delivers a block on a worker thread, and pumping the UI
 * queue brings the measured levels to the meter. During playback the levels come from the playback
 * source, asked as frames are presented. A recording meter registered as the service catches what
 * the pane sends. The last fixture replaces the fake playback with a real movie player driven by a
 * manual clock.
 */
#include "PlaybackDoubles.h"
#include "PreviewFixture.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "panes/LevelMeter.h"
#include "panes/LevelMeterValue.h"
#include "panes/PreviewSources.h"
#include "render/MoviePlayer.h"
#include "render/RenderWorkerBase.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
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
    // Registers this meter as the service while it lives. The latest provider wins, and destroying
    // the recorder brings the pane's own meter back into the lookup, which the test of the pane's
    // own meter relies on.
    System::Provider<Component::PreviewLevelMeter> provider_{*this};
};

// Builds a buffer from one sample list per channel. The first list sets the length of all
// channels, so no other list may be longer. {{0.5f, 0.5f}} gives one channel of two samples; an
// empty list returns the buffer unallocated.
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
    // The recorder comes after the pane, so that it shadows the pane's own meter.
    PreviewLevelsTest() {
        makePane();
        recorder = std::make_unique<RecordingMeter>();
    }

    // Writes the option into the settings document as text. No call tells the pane, so set it
    // before the request it should affect.
    void setOnlyPlayback(bool on) {
        Setting::getSettingDocument()->getValue("Player", "LevelMeterOnlyPlayback").text = on ? "1" : "0";
    }

    std::unique_ptr<RecordingMeter> recorder;
    RecordingMeter& meter() { return *recorder; }
};

// One table row: the block to deliver and the decibel values expected on each side of the meter.
struct LevelCase {
    const char* name;
    std::vector<std::vector<float>> channels;
    float left[4]; // level, average, peak hold, spare
    float right[4];
};

TEST_F(PreviewLevelsTest, TheEditBlockIsMeasuredPerChannelInDecibels) {
    // Half amplitude is 20 * log10(0.5), about -6.02 dB.
    const float minus6 = 20.0f * std::log10(0.5f);
    const float floor = LevelMeterValue::kFloor;
    // The average follows the root mean square: {-0.5, -0.5} gives 0.5 and so minus6, though its
    // largest sample is negative and leaves the level at the floor. 2000.0 would be about 66 dB
    // and is held at 60, while 1.0 is 0 dB.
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
    // Both lists are cleared first, so index 0 belongs to this case. The delivery itself shows
    // nothing; the meter gets its value from the one command that pump runs.
    for (const LevelCase& c : cases) {
        renderer.audioRequests.clear();
        meter().shown.clear();
        preview->requestFrame(3);
        ASSERT_EQ(renderer.audioRequests.size(), 1u) << c.name;
        EXPECT_EQ(renderer.audioRequests[0].frame, 3) << c.name;
        renderer.renderAudio(0, block(c.channels));
        EXPECT_EQ(ui.pump(), 1u) << c.name;
        ASSERT_EQ(meter().shown.size(), 1u) << c.name;
        const LevelMeterValue& shown = meter().shown[0];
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
    // A notice that edit audio was rendered must not reach the meter either.
    events.audioRenderedListeners.notify(Render::RenderTaskType::Edit, 3);
    EXPECT_TRUE(meter().shown.empty());
}

TEST_F(PreviewLevelsTest, StoppingPlaybackResetsTheMeter) {
    // Puts about -6 dB on the meter first, so that the reset has something to clear.
    preview->requestFrame(3);
    renderer.renderAudio(0, block({{0.5f}}));
    ui.pump();
    meter().shown.clear();
    events.playStateListeners.notify(true);
    EXPECT_TRUE(meter().shown.empty());
    // The reset runs within the notification, so no pump is needed before the check.
    events.playStateListeners.notify(false);
    ASSERT_EQ(meter().shown.size(), 1u);
    for (const auto& channel : meter().shown[0].channels)
        EXPECT_EQ(channel.level, LevelMeterValue::kFloor);
    EXPECT_EQ(preview->levels().channels[0].average, LevelMeterValue::kFloor);
}

TEST_F(PreviewLevelsTest, ABurstOfBlocksPostsOneCommand) {
    preview->requestFrame(1);
    preview->requestFrame(2);
    // Both blocks arrive before the UI queue runs. The single command then shows 0 dB from the 1.0
    // block and not -6 dB from the 0.5 one.
    renderer.renderAudio(0, block({{0.5f}}));
    renderer.renderAudio(1, block({{1.0f}}));
    EXPECT_EQ(ui.pump(), 1u);
    ASSERT_EQ(meter().shown.size(), 1u);
    EXPECT_NEAR(meter().shown[0].channels[0].level, 0.0f, 1e-4) << "the newest block";
}

TEST_F(PreviewLevelsTest, PlaybackFramesShowTheLevelsPlayedUpToTheirFrame) {
    // The 0.5 is a linear amplitude; the meter is expected to receive it as about -6 dB.
    playback.levels.setChannel(0, 0.5f, 0.25f);
    scene().playFrame = 5;
    events.videoRenderedListeners.notify(Render::RenderTaskType::Playback, 5);
    EXPECT_TRUE(playback.levelFrames.empty()) << "not playing: the frame is not shown";
    scene().playing = true;
    for (const int32_t frame : {5, 6, 9}) {
        scene().playFrame = frame;
        events.videoRenderedListeners.notify(Render::RenderTaskType::Playback, frame);
    }
    // An edit frame finished during playback asks for no levels, so the list stays at three
    // entries.
    events.videoRenderedListeners.notify(Render::RenderTaskType::Edit, 9);
    EXPECT_EQ(playback.levelFrames, (std::vector<int32_t>{5, 6, 9}));
    ASSERT_EQ(meter().shown.size(), 3u);
    EXPECT_EQ(meter().shown.back().frame, 9);
    EXPECT_NEAR(meter().shown.back().channels[0].level, LevelMeterValue::decibels(0.5f), 1e-4);
    preview->setShow(false);
    events.videoRenderedListeners.notify(Render::RenderTaskType::Playback, 10);
    EXPECT_EQ(playback.levelFrames.size(), 3u) << "a hidden pane shows no playback frame";
}

TEST_F(PreviewLevelsTest, ThePanesOwnMeterTakesTheLevelsOnlyWhileShown) {
    recorder.reset();
    Component::LevelMeterControl& own = preview->levelMeter();
    ASSERT_EQ(System::findService<Component::PreviewLevelMeter>(), &own);
    struct Case {
        const char* visible;
        float shownLevel;
    };
    const float loud = LevelMeterValue::decibels(0.5f);
    // The hidden case goes first, while the meter still holds the floor; after the shown case its
    // value would already be at -6 dB and a refused block could not be told apart.
    for (const Case& c : {Case{"0", LevelMeterValue::kFloor}, Case{"1", loud}}) {
        Setting::getSettingDocument()->getValue("Player", "VisibleLevelMeter").text = c.visible;
        // Laying the pane out again is what applies the changed visibility.
        preview->procMove();
        renderer.audioRequests.clear();
        preview->requestFrame(3);
        renderer.renderAudio(0, block({{0.5f}}));
        ui.pump();
        EXPECT_EQ(own.shown(), std::string(c.visible) == "1") << c.visible;
        EXPECT_NEAR(own.value().channels[0].level, c.shownLevel, 1e-4) << c.visible;
    }
}

TEST(PlayerLevels, ThePlayersRecordReachesTheMeterValueByMeaning) {
    // The player's displayed peak is the bar, its rms the average mark and its held peak the coloured mark.
    const Render::LevelRecord record{7, {-1.0f, -2.0f, -3.0f, -60.0f}, {-4.0f, -5.0f, -6.0f, -60.0f}};
    const LevelMeterValue value = Component::meterValueOf(record);
    EXPECT_EQ(value.frame, 7);
    const float expected[2][4] = {{-1, -2, -3, -60}, {-4, -5, -6, -60}};
    for (size_t side = 0; side < 2; ++side) {
        const LevelMeterValue::Channel& got = value.channels[side];
        const float values[4] = {got.level, got.average, got.peakHold, got.spare};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], expected[side][i]) << "channel " << side << " value " << i;
    }
}

// A pane on a movie player whose blocks get louder frame by frame: block f has every sample at (f + 1) / 100.
class PlayingLevelsTest : public PreviewFixture {
protected:
    PlayingLevelsTest() {
        scene().lastFrame = 30;
        // Frame 4, where the playing test starts, has every sample at 0.05, about -26 dB.
        audio.amplitude = [](int32_t frame) { return float(frame + 1) / 100.0f; };
        player = std::make_unique<Render::MoviePlayer>(
            *edit, Render::MoviePlayer::Sources{clock, video, audio, sound});
        playing.emplace(*player);
        makePane(&*playing);
        recorder = std::make_unique<RecordingMeter>();
    }
    // The members of this class die before the base destructor drops the pane, which holds a
    // pointer to the playback source. So the pane goes first, then the source, then the player
    // that the source refers to.
    ~PlayingLevelsTest() override {
        preview.reset();
        playing.reset();
        player.reset();
    }
    // One step of hand-driven time: the clock moves, the held video and audio are delivered, and
    // the timers fire last, so that they find the new time and the finished renders.
    void tick(double seconds) {
        clock.advance(seconds);
        video.deliverAll();
        audio.deliverAll();
        timers.fireAll();
    }

    ManualClock clock;
    HeldVideo video;
    HeldAudio audio;
    HoldingSound sound;
    std::unique_ptr<Render::MoviePlayer> player;
    std::optional<Component::PlayerPreviewPlayback> playing;
    std::unique_ptr<RecordingMeter> recorder;
};

TEST_F(PlayingLevelsTest, EachPresentedFrameShowsTheLevelOfItsOwnBlockInOrderAndStopDropsTheRest) {
    std::vector<int32_t> presented;
    events.videoRenderedListeners.add(this, [&](Render::RenderTaskType kind, int frame) {
        if (kind == Render::RenderTaskType::Playback)
            presented.push_back(frame);
    });
    edit->setCurrentFrame(4);
    player->play(false);
    // At most 200 ticks, about 3.3 seconds of clock time, so a player that stalls fails the next
    // check instead of hanging the test.
    for (int i = 0; i < 200 && presented.size() < 6; ++i)
        tick(1.0 / 60);
    ASSERT_GE(presented.size(), 6u);
    // A reference, so the value that stopping adds below is seen through it too.
    const std::vector<LevelMeterValue>& shown = recorder->shown;
    ASSERT_EQ(shown.size(), presented.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].frame, presented[i]) << i;
        // The player's bar falls slowly after a loud block but never lies below the block just played.
        EXPECT_GE(shown[i].channels[0].level,
                  LevelMeterValue::decibels(float(presented[i] + 1) / 100.0f) - 1e-3)
            << i;
        EXPECT_EQ(shown[i].channels[0].level, shown[i].channels[1].level) << "a mono block shows twice";
    }
    EXPECT_GT(player->levels().queued(), 0u) << "blocks beyond the frame on screen wait";

    player->stop(false);
    EXPECT_EQ(player->levels().queued(), 0u);
    ASSERT_EQ(shown.size(), presented.size() + 1);
    EXPECT_EQ(shown.back().channels[0].level, LevelMeterValue::kFloor) << "stopping resets the meter";
    // The listener writes to a local vector and must be gone before the test returns.
    events.removeListeners(this);
}

} // namespace
