#include "render/MoviePlayer.h"

#include "../media/MediaGpu.h"
#include "../timeline/TimelineFixture.h"
#include "media/AudioBuffer.h"
#include "render/PlaybackCursor.h"
#include "render/RenderWorkerBase.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int64_t Frequency = 1000000; // microseconds

// A counter only the test moves. A player that waits on it for a frame would wait forever, so many reads
// without a move fail the step that made them.
class FakeClock : public Render::PlaybackClock {
public:
    static constexpr int ReadsPerStep = 1000;

    int64_t counter() const override {
        if (++reads > ReadsPerStep)
            throw std::runtime_error("the player waits on the clock");
        return ticks;
    }
    int64_t frequency() const override { return Frequency; }
    void advance(double seconds) { moveTo(ticks + static_cast<int64_t>(std::lround(seconds * Frequency))); }
    void moveTo(int64_t at) {
        ticks = at;
        reads = 0;
    }

    int64_t ticks = 5 * Frequency;
    mutable int reads = 0;
};

// Requests wait until the test delivers them, as a render thread would.
template <typename Deliver> class FakeSource {
public:
    void queue(int32_t frame, Deliver deliver) {
        requested.push_back(frame);
        waiting.emplace_back(frame, std::move(deliver));
    }
    int32_t count() const { return static_cast<int32_t>(waiting.size()); }
    // The first waiting request is the one running: it still delivers, when the test says.
    void cancel() {
        ++cancels;
        if (!waiting.empty())
            late.push_back(std::move(waiting.front()));
        waiting.clear();
    }
    void cancelAndWait() {
        ++waits;
        waiting.clear();
        late.clear();
    }
    std::vector<int32_t> requested;
    std::vector<std::pair<int32_t, Deliver>> waiting;
    std::vector<std::pair<int32_t, Deliver>> late; // cancelled while running
    int cancels = 0;
    int waits = 0;
};

class FakeVideo : public Render::PlaybackVideoSource {
public:
    void request(int32_t frame, Deliver deliver) override { source.queue(frame, std::move(deliver)); }
    int32_t pending() const override { return source.count(); }
    void cancel() override { source.cancel(); }
    void cancelAndWait() override { source.cancelAndWait(); }
    void setNewestFrame(int32_t frame) override { newest = frame; }
    void deliverAll() {
        auto waiting = std::move(source.waiting);
        source.waiting.clear();
        for (auto& [frame, deliver] : waiting)
            deliver(frame, nullptr);
    }
    FakeSource<Deliver> source;
    int32_t newest = -1;
};

class FakeAudio : public Render::PlaybackAudioSource {
public:
    void request(int32_t frame, Deliver deliver) override { source.queue(frame, std::move(deliver)); }
    int32_t pending() const override { return source.count(); }
    void cancel() override { source.cancel(); }
    void cancelAndWait() override { source.cancelAndWait(); }
    // Each block is 1600 samples of one channel holding the frame number.
    void deliverAll() {
        auto waiting = std::move(source.waiting);
        source.waiting.clear();
        for (auto& [frame, deliver] : waiting) {
            Media::AudioBuffer block;
            block.allocate(1600, 1);
            std::fill_n(block.getChannel(0), 1600, static_cast<float>(frame));
            deliver(frame, block);
        }
    }
    FakeSource<Deliver> source;
};

// A render worker whose frames take a fixed time on each of its lanes, the same on all or one of each
// lane's own: a request starts on the lane free soonest (the first of those free) once the clock has
// reached its asking, and deliveries come in the order asked.
class TimedVideo : public Render::PlaybackVideoSource {
public:
    TimedVideo(const FakeClock& clock, int32_t lanes, double frameSeconds)
        : TimedVideo(clock, std::vector<double>(static_cast<std::size_t>(lanes), frameSeconds)) {}
    TimedVideo(const FakeClock& clock, const std::vector<double>& laneSeconds)
        : clock_(clock), freeAt_(laneSeconds.size(), 0) {
        for (double seconds : laneSeconds)
            durations_.push_back(std::lround(seconds * Frequency));
    }
    void request(int32_t frame, Deliver deliver) override {
        const auto lane = std::min_element(freeAt_.begin(), freeAt_.end());
        *lane = std::max(*lane, clock_.ticks) + durations_[static_cast<std::size_t>(lane - freeAt_.begin())];
        const int64_t done = waiting_.empty() ? *lane : std::max(*lane, waiting_.back().done);
        waiting_.push_back({frame, done, std::move(deliver)});
    }
    int32_t pending() const override { return static_cast<int32_t>(waiting_.size()); }
    void cancel() override { waiting_.clear(); }
    void cancelAndWait() override { waiting_.clear(); }
    void setNewestFrame(int32_t) override {}
    int32_t lanes() const override { return static_cast<int32_t>(freeAt_.size()); }
    // When the next delivery is due; far ahead when nothing is asked for.
    int64_t nextDone() const { return waiting_.empty() ? INT64_MAX : waiting_.front().done; }
    void deliverDone() {
        while (!waiting_.empty() && waiting_.front().done <= clock_.ticks) {
            Waiting next = std::move(waiting_.front());
            waiting_.erase(waiting_.begin());
            next.deliver(next.frame, nullptr);
        }
    }

private:
    struct Waiting {
        int32_t frame;
        int64_t done;
        Deliver deliver;
    };
    const FakeClock& clock_;
    std::vector<int64_t> freeAt_;
    std::vector<int64_t> durations_;
    std::vector<Waiting> waiting_;
};

// A voice that holds what was submitted until the test says it has played.
class FakeSound : public Render::PlaybackSound {
public:
    void createPlayer(uint32_t sampleRate) override { rate = sampleRate; }
    bool opening() override { return stillOpening; }
    void setVolume(int32_t percent) override { volume = percent; }
    // Without a voice yet, as the service does.
    void play() override {
        if (failPlay)
            throw std::runtime_error("sourceVoice->Start failed.");
        isPlaying = hasPlayer();
    }
    void stop() override { isPlaying = false; }
    bool playing() const override { return isPlaying; }
    bool hasPlayer() const override { return rate != 0 && !stillOpening; }
    uint32_t releasePlayedBuffers() override {
        voice.erase(voice.begin(),
                    voice.begin() + static_cast<std::ptrdiff_t>(std::min(played, voice.size())));
        played = 0;
        return static_cast<uint32_t>(voice.size());
    }
    std::size_t queueLength() const override { return voice.size(); }
    uint32_t queuedBytes() const override {
        uint32_t bytes = 0;
        for (const auto& block : voice)
            bytes += block->size();
        return bytes;
    }
    void submitBuffer(std::unique_ptr<System::AlignedBuffer> block) override {
        submitted.push_back(reinterpret_cast<const float*>(block->data())[1]);
        voice.push_back(std::move(block));
    }
    void clearBuffer() override {
        voice.clear();
        ++clears;
    }

    uint32_t rate = 0;
    int32_t volume = -1;
    bool isPlaying = false;
    bool failPlay = false;
    bool stillOpening = false; // the device is being opened elsewhere
    std::size_t played = 0;
    int clears = 0;
    std::vector<std::unique_ptr<System::AlignedBuffer>> voice;
    std::vector<float> submitted; // the right sample of each block, which carries its frame
};

// The UI loop's timer table on the fake clock.
class FakeTimers : public System::UiTimers {
public:
    struct Armed {
        int interval;
        int64_t due;
    };

    explicit FakeTimers(const FakeClock& clock) : clock_(clock) {}
    unsigned setTimer(unsigned id, int intervalMs, TimerProc) override {
        id = id != 0 ? id : nextId_++;
        armed[id] = {intervalMs, clock_.ticks + int64_t{intervalMs} * Frequency / 1000};
        return id;
    }
    bool killTimer(unsigned id) override { return armed.erase(id) > 0; }

    // The playback tick; the player's other timer only runs for less than a tick.
    unsigned tickId() const {
        unsigned found = 0;
        for (const auto& [id, timer] : armed) {
            if (timer.interval != Render::MoviePlayer::TickMs)
                continue;
            EXPECT_EQ(found, 0u) << "one playback tick";
            found = id;
        }
        return found;
    }
    // The earliest timer due by the time, or 0.
    unsigned dueBy(int64_t at) const {
        unsigned first = 0;
        for (const auto& [id, timer] : armed) {
            if (timer.due <= at && (first == 0 || timer.due < armed.at(first).due))
                first = id;
        }
        return first;
    }
    // Fires the timer as the loop does, then schedules its next period.
    void fire(unsigned id) {
        const int64_t due = armed.at(id).due;
        System::Timer::timerProc(id);
        auto found = armed.find(id);
        if (found != armed.end() && found->second.due == due)
            found->second.due += int64_t{found->second.interval} * Frequency / 1000;
    }

    std::map<unsigned, Armed> armed;
    System::Provider<System::UiTimers> provider{*this};

private:
    const FakeClock& clock_;
    unsigned nextId_ = 1;
};

// The mouse service's side of the cursor switch.
class FakeCursor : public Render::PlaybackCursor {
public:
    void showPlaying(bool playing) override { shown.push_back(playing); }
    std::vector<bool> shown;
    System::Provider<Render::PlaybackCursor> provider{*this};
};

// What the player bar and the volume button see of the player.
struct PlayerUser : Render::MoviePlayerInstance {
    static Render::MoviePlayer* player() { return moviePlayer(); }
};

class MoviePlayerTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        scene().lastFrame = 9;
        events->videoRenderedListeners.add(this, [this](Render::RenderTaskType kind, int frame) {
            EXPECT_EQ(kind, Render::RenderTaskType::Playback);
            presented.push_back(frame);
        });
        events->playStateListeners.add(this, [this](bool playing) { states.push_back(playing); });
    }
    void TearDown() override {
        player.reset();
        events->removeListeners(this);
        TimelineFixture::TearDown();
    }

    Render::MoviePlayer& make(Render::PlayerSettings settings = {}) {
        player = std::make_unique<Render::MoviePlayer>(
            *edit, Render::MoviePlayer::Sources{clock, video, audio, sound}, settings);
        return *player;
    }
    // One tick of the UI loop, the render threads having delivered everything asked for before it.
    void tick(double seconds = 0.012) {
        clock.advance(seconds);
        video.deliverAll();
        audio.deliverAll();
        fireTick();
    }
    void fireTick() {
        const unsigned id = timers.tickId();
        ASSERT_NE(id, 0u);
        clock.moveTo(clock.ticks);
        System::Timer::timerProc(id);
    }
    // The loop for a while: every timer fires at its time, the render threads deliver before each.
    void run(double seconds) {
        const int64_t end = clock.ticks + std::lround(seconds * Frequency);
        for (unsigned id = timers.dueBy(end); id != 0; id = timers.dueBy(end)) {
            clock.moveTo(std::max(clock.ticks, timers.armed.at(id).due));
            video.deliverAll();
            audio.deliverAll();
            timers.fire(id);
        }
        clock.moveTo(end);
    }
    void runUntilStopped() {
        for (int i = 0; i < 200 && scene().playing; ++i)
            tick();
        ASSERT_FALSE(scene().playing);
    }

    // Plays the scene from frame 0 through the timed source for 8 s of the clock; the frames shown and the
    // playback clock at each.
    std::vector<std::pair<int32_t, double>> playTimed(TimedVideo& timed) {
        scene().lastFrame = 400;
        scene().cursorFrame = 0;
        player = std::make_unique<Render::MoviePlayer>(
            *edit, Render::MoviePlayer::Sources{clock, timed, audio, sound}, Render::PlayerSettings{});
        std::vector<std::pair<int32_t, double>> shown;
        events->videoRenderedListeners.add(
            &shown, [&](Render::RenderTaskType, int frame) { shown.emplace_back(frame, player->now()); });
        player->play(false);
        const int64_t end = clock.ticks + 8 * Frequency;
        while (clock.ticks < end) {
            int64_t next = timed.nextDone();
            for (const auto& [id, timer] : timers.armed)
                next = std::min(next, timer.due);
            clock.moveTo(std::max(clock.ticks, next));
            timed.deliverDone();
            audio.deliverAll();
            if (const unsigned id = timers.dueBy(clock.ticks))
                timers.fire(id);
        }
        player->stop(true);
        events->removeListeners(&shown);
        player.reset(); // before the video source it renders through goes
        return shown;
    }

    FakeClock clock;
    FakeVideo video;
    FakeAudio audio;
    FakeSound sound;
    FakeTimers timers{clock};
    FakeCursor cursor;
    std::unique_ptr<Render::MoviePlayer> player;
    std::vector<int> presented;
    std::vector<bool> states;
};

TEST_F(MoviePlayerTest, PlaysEveryFrameOnTimeAndStopsAfterTheEndFrame) {
    scene().cursorFrame = 6;
    make().play(false);
    EXPECT_TRUE(scene().playing);
    EXPECT_TRUE(player->currentScenePlaying());
    EXPECT_NE(timers.tickId(), 0u);
    EXPECT_EQ(sound.rate, static_cast<uint32_t>(scene().audioRate));
    EXPECT_EQ(sound.volume, 100);
    EXPECT_EQ(video.newest, 0);

    runUntilStopped();
    EXPECT_EQ(presented, (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(video.source.requested, (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_EQ(scene().cursorFrame, 9);
    EXPECT_EQ(scene().playFrame, 9);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(timers.armed.empty());
    EXPECT_FALSE(sound.isPlaying);
    // Stopped after the end frame's time and the margin, not before.
    EXPECT_GT(player->now(), 9.0 / 30 + 0.05);
    EXPECT_LT(player->now(), 9.0 / 30 + 0.05 + 0.013);
}

TEST_F(MoviePlayerTest, TheMixInReachesTheLivingPlayer) {
    EXPECT_EQ(PlayerUser::player(), nullptr);
    make();
    EXPECT_EQ(PlayerUser::player(), player.get());
    player.reset();
    EXPECT_EQ(PlayerUser::player(), nullptr);
}

TEST_F(MoviePlayerTest, VolumeIsClampedAndReachesTheSoundAtOnceAndAtPlay) {
    struct Case {
        int32_t stored, set, kept;
    };
    const Case cases[] = {{100, 40, 40}, {100, -5, 0}, {100, 130, 100}, {250, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.set);
        make({c.stored});
        EXPECT_EQ(player->volume(), std::min(c.stored, 100)) << "a stored value out of range is clamped";
        player->setVolume(c.set);
        EXPECT_EQ(player->volume(), c.kept);
        EXPECT_EQ(sound.volume, c.kept);
        sound.volume = -1;
        player->play(false);
        EXPECT_EQ(sound.volume, c.kept);
        player->stop(true);
    }
}

TEST_F(MoviePlayerTest, PlayingFromTheLastFramePresentsIt) {
    scene().cursorFrame = 9;
    make().play(false);
    runUntilStopped();
    EXPECT_EQ(presented, std::vector<int>{9});
    EXPECT_EQ(scene().cursorFrame, 9);
}

TEST_F(MoviePlayerTest, StopReturnsToTheStartAndPauseStaysOnTheFrameShown) {
    struct Case {
        bool returnToStart;
        int32_t cursor;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 4}}) {
        SCOPED_TRACE(c.returnToStart);
        scene().cursorFrame = 2;
        presented.clear();
        make().play(false);
        while (presented.empty() || presented.back() < 4)
            tick();
        player->stop(c.returnToStart);
        EXPECT_FALSE(scene().playing);
        EXPECT_EQ(scene().cursorFrame, c.cursor);
        EXPECT_GE(video.source.cancels, 1);
        EXPECT_GE(audio.source.cancels, 1);
        EXPECT_TRUE(timers.armed.empty());
        EXPECT_TRUE(sound.voice.empty());
    }
}

TEST_F(MoviePlayerTest, PlayWhilePlayingAndStopWhileStoppedChangeNothing) {
    scene().cursorFrame = 3;
    make().stop(true);
    EXPECT_EQ(scene().cursorFrame, 3);
    EXPECT_TRUE(states.empty());

    player->play(false);
    tick();
    const double before = player->now();
    player->play(true);
    EXPECT_EQ(player->now(), before);
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_EQ(cursor.shown, std::vector<bool>{true});
}

TEST_F(MoviePlayerTest, LateFramesAreSkippedAtPresentationAndOnArrival) {
    scene().lastFrame = 30;
    make().play(false);
    fireTick(); // asks for frame 0 alone
    video.deliverAll();
    fireTick();                              // it tells how long frames take: asks for frames 1 … 4
    clock.advance(0.333 + 2.0 / 30 + 0.001); // frame 2 is due, frame 3 not yet
    video.deliverAll();
    fireTick();
    EXPECT_EQ(presented, std::vector<int>{2});
    EXPECT_EQ(video.newest, 2);

    // Frame 3 waits in the ring; frame 7 arrives after frame 8 is due. It is the newest there is: frame
    // 3 makes way for it.
    clock.advance(7.0 / 30);
    auto& waiting = video.source.waiting;
    auto late =
        std::find_if(waiting.begin(), waiting.end(), [](const auto& entry) { return entry.first == 7; });
    ASSERT_NE(late, waiting.end());
    late->second(7, nullptr);
    waiting.erase(late);
    EXPECT_EQ(video.newest, 9);
    fireTick();
    EXPECT_EQ(presented, (std::vector<int>{2, 7}));
}

TEST_F(MoviePlayerTest, AfterFillWaitsForFullRingsAndStartsAtTheStartFrame) {
    scene().lastFrame = 100;
    scene().cursorFrame = 10;
    make({100, 200}).play(true); // a ring of six frames
    ASSERT_EQ(player->videoRingSize(), 6);
    fireTick(); // the start frame alone, which tells how long frames take
    video.deliverAll();
    clock.advance(0.012);
    fireTick();
    clock.advance(0.012);
    fireTick();
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(video.source.count(), 5);
    EXPECT_LT(player->now(), 0.0);

    video.deliverAll();
    fireTick(); // six in the ring, audio still in flight
    EXPECT_TRUE(presented.empty());
    EXPECT_FALSE(sound.isPlaying);

    audio.deliverAll();
    fireTick();
    EXPECT_EQ(presented, std::vector<int>{10});
    EXPECT_TRUE(sound.isPlaying);
    // The clock jumped to the start frame, which was shown at once.
    EXPECT_NEAR(player->now(), 10.0 / 30, 1e-5);
}

TEST_F(MoviePlayerTest, SoundBlocksGoOutInterleavedAndBoundedAndArePlayedOut) {
    scene().lastFrame = 200;
    make({100, 3000}).play(false);
    tick(); // asks for the first four blocks
    tick(0.4);
    EXPECT_TRUE(sound.isPlaying);
    ASSERT_FALSE(sound.submitted.empty());
    EXPECT_EQ(sound.submitted.front(), 0.0f);
    const float* first = reinterpret_cast<const float*>(sound.voice.front()->data());
    EXPECT_EQ(sound.voice.front()->size(), 1600u * 8);
    EXPECT_EQ(first[0], first[1]);

    // The voice never holds more than 64 blocks, however long the look-ahead.
    for (int i = 0; i < 40; ++i) {
        sound.played = 1;
        tick(0.0);
    }
    EXPECT_EQ(sound.voice.size(), Render::MoviePlayer::SoundQueueBlocks);
    for (std::size_t i = 1; i < sound.submitted.size(); ++i)
        ASSERT_EQ(sound.submitted[i], sound.submitted[i - 1] + 1) << "blocks go out in frame order";

    sound.played = 10;
    tick(0.0);
    EXPECT_EQ(sound.voice.size(), Render::MoviePlayer::SoundQueueBlocks) << "played blocks are replaced";
}

TEST_F(MoviePlayerTest, AVoiceThatRanDryRestartsOneSecondAhead) {
    scene().lastFrame = 300;
    make().play(false);
    tick();
    tick(0.4);
    ASSERT_TRUE(sound.isPlaying);
    ASSERT_FALSE(sound.voice.empty());
    const int cancels = audio.source.cancels;
    const int clears = sound.clears;

    sound.played = sound.voice.size();
    tick(0.0);
    const double restart = player->now() + 1.0;
    EXPECT_EQ(audio.source.cancels, cancels + 1);
    EXPECT_EQ(sound.clears, clears + 1);
    EXPECT_FALSE(sound.isPlaying);
    EXPECT_EQ(audio.source.waiting.front().first, std::lround(restart * 30));
    EXPECT_TRUE(scene().playing) << "the picture goes on";
    EXPECT_EQ(player->levels().queued(), 0u) << "the meter starts again with the sound";

    const double before = player->now();
    for (int i = 0; i < 40; ++i)
        tick(0.0125);
    EXPECT_FALSE(sound.isPlaying);
    // Half a second of ticks, plus the short waits for due frames; never the sound's second ahead.
    EXPECT_LT(player->now() - before, 1.0) << "the picture's clock does not jump with the sound";
    tick(0.5);
    EXPECT_TRUE(sound.isPlaying);
}

// The device opens while the rings fill; the start frame is not shown before the sound can start with it.
TEST_F(MoviePlayerTest, TheClockWaitsShortOfTheStartForASoundOutputStillOpening) {
    for (const bool afterFill : {false, true}) {
        SCOPED_TRACE(afterFill);
        scene().lastFrame = 100;
        scene().cursorFrame = 20;
        const double start = 20.0 / 30;
        presented.clear();
        sound = {};
        sound.stillOpening = true;
        make().play(afterFill);
        run(1.0);
        EXPECT_TRUE(presented.empty());
        EXPECT_FALSE(sound.isPlaying);
        EXPECT_LT(player->now(), start - 0.05);
        EXPECT_GT(player->now(), start - 0.2) << "the clock ran up to the hold";

        sound.stillOpening = false;
        run(0.2);
        ASSERT_FALSE(presented.empty());
        EXPECT_EQ(presented.front(), 20);
        EXPECT_TRUE(sound.isPlaying);
        ASSERT_FALSE(sound.submitted.empty());
        EXPECT_EQ(sound.submitted.front(), 20.0f) << "the sound starts with the start frame";
        player->stop(true);
    }
}

// A device that takes longer than the picture waits: the picture starts alone, the sound joins a
// second ahead of the clock once the voice is there, never with blocks already passed.
TEST_F(MoviePlayerTest, ASoundOutputOpenedAfterTheWaitJoinsASecondAhead) {
    scene().lastFrame = 300;
    sound.stillOpening = true;
    make().play(false);
    run(2.6);
    EXPECT_FALSE(presented.empty()) << "the picture waits two seconds at most";
    EXPECT_FALSE(sound.isPlaying);
    EXPECT_TRUE(sound.submitted.empty());

    sound.stillOpening = false;
    tick(0.0);
    const double restart = player->now() + 1.0;
    EXPECT_FALSE(sound.isPlaying);
    ASSERT_FALSE(audio.source.waiting.empty());
    EXPECT_EQ(audio.source.waiting.front().first, std::lround(restart * 30));
    run(1.1);
    EXPECT_TRUE(sound.isPlaying);
    ASSERT_FALSE(sound.submitted.empty());
    EXPECT_EQ(sound.submitted.front(), static_cast<float>(std::lround(restart * 30)));
}

TEST_F(MoviePlayerTest, RingSizesFollowTheLookAheadAndTheMemoryBound) {
    struct Case {
        int32_t bufferTime, rate, width, height, video, audio;
    };
    const Case cases[] = {
        {500, 30, 1920, 1080, 15, 30},      {0, 30, 1920, 1080, 2, 30}, // the least ring
        {30000, 60, 1920, 1080, 129, 1800},                             // 1800 frames would need 15 GB
        {30000, 60, 320, 180, 1800, 1800},  {500, 30, 16384, 16384, 2, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferTime << " ms " << c.width << "x" << c.height);
        scene().videoRate = c.rate;
        scene().width = c.width;
        scene().height = c.height;
        make({100, c.bufferTime}).play(false);
        EXPECT_EQ(player->videoRingSize(), c.video);
        EXPECT_EQ(player->audioRingSize(), c.audio);
        player->stop(true);
    }
}

TEST_F(MoviePlayerTest, AnErrorInTheTickIsLoggedAndPausesPlayback) {
    TestSupport::LogCapture log;
    sound.failPlay = true;
    scene().cursorFrame = 1;
    make().play(false);
    EXPECT_NO_THROW(tick(0.34));
    EXPECT_FALSE(scene().playing);
    EXPECT_TRUE(timers.armed.empty());
    EXPECT_EQ(scene().cursorFrame, 1);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(log.of(System::Log::Type::Error),
              std::vector<std::string>{"Render::MoviePlayer::onTimer: sourceVoice->Start failed."});
}

TEST_F(MoviePlayerTest, EditsAndSceneSwitchesPause) {
    struct Case {
        const char* what;
        std::function<void()> event;
    };
    const Case cases[] = {
        {"object updated", [this] { events->objectUpdatedListeners.notify(nullptr); }},
        {"scene switched", [this] { events->sceneListeners.notify(1); }},
        {"edit begun", [this] { edit->beginUpdate(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene().cursorFrame = 0;
        presented.clear();
        make().play(false);
        while (presented.size() < 3)
            tick();
        c.event();
        EXPECT_FALSE(scene().playing);
        EXPECT_EQ(scene().cursorFrame, presented.back());
    }
}

// The renders running at a stop deliver after it: before the next play, or while it plays.
TEST_F(MoviePlayerTest, StopReturnsAtOnceAndDropsWhatTheEndedPlaybackDelivers) {
    struct Case {
        const char* when;
        bool afterNextPlay;
    };
    for (const Case& c : {Case{"before the next play", false}, Case{"during the next play", true}}) {
        SCOPED_TRACE(c.when);
        scene().cursorFrame = 0;
        presented.clear();
        sound.submitted.clear();
        make().play(false);
        fireTick(); // frame 0 and blocks 0 … 3 asked for
        const int waits = video.source.waits + audio.source.waits;
        player->stop(true);
        EXPECT_EQ(video.source.waits + audio.source.waits, waits) << "stop waited for a render";
        ASSERT_EQ(video.source.late.size(), 1u);
        ASSERT_EQ(audio.source.late.size(), 1u);
        auto deliverLate = [this] {
            for (auto& [frame, deliver] : std::exchange(video.source.late, {}))
                deliver(frame, nullptr);
            for (auto& [frame, deliver] : std::exchange(audio.source.late, {})) {
                Media::AudioBuffer block;
                block.allocate(1600, 1);
                std::fill_n(block.getChannel(0), 1600, 1.0f);
                deliver(frame, block);
            }
        };
        if (!c.afterNextPlay)
            deliverLate();
        scene().cursorFrame = 5;
        player->play(false);
        fireTick();
        if (c.afterNextPlay)
            deliverLate();
        EXPECT_EQ(player->levels().queued(), 0u) << "the old block was not measured";
        EXPECT_EQ(video.source.count(), 1) << "the old render does not count against the new playback";
        run(1.0);
        EXPECT_EQ(presented, (std::vector<int>{5, 6, 7, 8, 9}));
        ASSERT_FALSE(sound.submitted.empty());
        EXPECT_EQ(sound.submitted.front(), 5.0f) << "the sound starts with the new start frame";
        player.reset();
    }
}

// The tick comes every 12 ms, a frame every 33 ms: each frame gets a timer for its own time.
TEST_F(MoviePlayerTest, FramesArePresentedAtTheirTimeWithoutWaitingInTheTick) {
    scene().lastFrame = 20;
    std::vector<double> lateBy;
    events->videoRenderedListeners.add(
        &lateBy, [&](Render::RenderTaskType, int frame) { lateBy.push_back(player->now() - frame / 30.0); });
    make().play(false);
    run(1.0);
    events->removeListeners(&lateBy);
    EXPECT_FALSE(scene().playing);
    EXPECT_EQ(presented.size(), 21u);
    for (std::size_t i = 0; i < lateBy.size(); ++i) {
        SCOPED_TRACE(i);
        // Within the timer's millisecond.
        EXPECT_GE(lateBy[i], -0.0006) << "shown early";
        EXPECT_LE(lateBy[i], 0.0006) << "shown late";
    }
    EXPECT_TRUE(timers.armed.empty());
}

// A machine slower than the frame rate shows what it can render, evenly: each picture some frames after
// the last, shown at its own time, never a run of frames that were all done at once and late.
TEST_F(MoviePlayerTest, APlaybackSlowerThanTheFrameRateShowsPicturesAtEvenSteps) {
    struct Case {
        int32_t lanes;
        double frameSeconds; // on one lane
        double step;         // frames from one picture to the next: what the lanes render in a frame time
    };
    const Case cases[] = {{1, 0.2, 6}, {4, 0.4, 3}, {6, 1.2, 6}, {4, 0.05, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lanes << " lanes, " << c.frameSeconds << " s a frame");
        TimedVideo timed(clock, c.lanes, c.frameSeconds);
        const std::vector<std::pair<int32_t, double>> shown = playTimed(timed);

        // After the first frames, which it took to learn how long a frame takes.
        std::vector<std::pair<int32_t, double>> settled;
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(settled),
                     [](const auto& entry) { return entry.second >= 3.0; });
        ASSERT_GE(settled.size(), 2u);
        const double seconds = settled.back().second - settled.front().second;
        const double perSecond = (settled.size() - 1) / seconds;
        EXPECT_NEAR(perSecond, 30.0 / c.step, 30.0 / c.step * 0.1) << "the rate the lanes render";
        for (std::size_t i = 1; i < settled.size(); ++i) {
            const auto [frame, at] = settled[i];
            SCOPED_TRACE(frame);
            const int32_t step = frame - settled[i - 1].first;
            EXPECT_GE(step, std::max(1.0, c.step - 1));
            EXPECT_LE(step, c.step + 1);
            EXPECT_NEAR(at, frame / 30.0, 0.034) << "shown at its time";
        }
    }
}

// A slow playback does not start stuck: the start frame shows once the lane it went to has rendered it,
// and from there on the pictures come aimed ahead, never a run of the first frames trickling in late from
// lanes slower than the first.
TEST_F(MoviePlayerTest, ASlowPlaybackShowsItsStartFrameFromOneLaneAndAimsAheadFromThere) {
    const std::vector<double> cases[] = {
        {1.8, 2.6, 3.4, 4.2, 4.7, 2.2}, // a loaded machine
        {1.2, 1.2, 1.2, 1.2, 1.2, 1.2},
    };
    for (const std::vector<double>& lanes : cases) {
        SCOPED_TRACE(testing::Message() << lanes.front() << " s on the first lane");
        TimedVideo timed(clock, lanes);
        const std::vector<std::pair<int32_t, double>> shown = playTimed(timed);
        ASSERT_GE(shown.size(), 3u);
        // Asked for at the first tick, a Lead before the start frame's time.
        EXPECT_EQ(shown.front().first, 0);
        EXPECT_NEAR(shown.front().second, -0.333 + 0.012 + lanes.front(), 0.013);
        // The lanes together render a frame every mean lane time / lanes.
        double mean = 0;
        for (double seconds : lanes)
            mean += seconds / double(lanes.size());
        const double step = 30.0 * mean / double(lanes.size());
        for (std::size_t i = 1; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i].first);
            EXPECT_GE(shown[i].first - shown[i - 1].first, step / 2) << "a frame asked for before aiming";
        }
    }
}

TEST_F(MoviePlayerTest, ListenersSeeTheImageOfThePresentedFrameNotTheNewestRendered) {
    MediaGpu::shared(); // an image holds the device
    scene().lastFrame = 20;
    std::map<int32_t, std::shared_ptr<Media::DisplayImage>> rendered;
    std::vector<int32_t> mismatched;
    events->videoRenderedListeners.add(&rendered, [&](Render::RenderTaskType, int frame) {
        if (player->presentedImage() != rendered.at(frame))
            mismatched.push_back(frame);
    });
    make().play(false);
    for (int i = 0; i < 200 && scene().playing; ++i) {
        clock.advance(0.012);
        // The ring runs ahead of the clock, so its newest frame is never the one due.
        for (auto& [frame, deliver] : std::exchange(video.source.waiting, {})) {
            auto image = std::make_shared<Media::DisplayImage>();
            rendered[frame] = image;
            deliver(frame, std::move(image));
        }
        audio.deliverAll();
        fireTick();
        EXPECT_EQ(player->presentedImage(), nullptr);
    }
    events->removeListeners(&rendered);
    EXPECT_FALSE(scene().playing);
    EXPECT_EQ(presented.size(), 21u);
    EXPECT_TRUE(mismatched.empty()) << mismatched.size() << " frames showed another frame's image";
}

// What the preview prepares of a frame is made when the frame is delivered, not when it is presented, and
// comes back with that very frame; a delivery without an image prepares nothing.
TEST_F(MoviePlayerTest, EachFrameComesWithWhatWasPreparedOfItsImage) {
    MediaGpu::shared(); // an image holds the device
    scene().lastFrame = 12;
    std::map<const Media::ImageBuffer*, int32_t> frameOf;
    std::vector<int32_t> preparedFrames, mismatched;
    make().setFramePreparer([&](const Media::ImageBuffer& image) -> std::shared_ptr<const void> {
        preparedFrames.push_back(frameOf.at(&image));
        return std::make_shared<int32_t>(frameOf.at(&image));
    });
    events->videoRenderedListeners.add(&frameOf, [&](Render::RenderTaskType, int frame) {
        const auto prepared = std::static_pointer_cast<const int32_t>(player->presentedPrepared());
        if (frame % 4 == 3 ? prepared != nullptr : !prepared || *prepared != frame)
            mismatched.push_back(frame);
    });
    player->play(false);
    for (int i = 0; i < 200 && scene().playing; ++i) {
        clock.advance(0.012);
        for (auto& [frame, deliver] : std::exchange(video.source.waiting, {})) {
            if (frame % 4 == 3) {
                deliver(frame, nullptr);
                continue;
            }
            auto image = std::make_shared<Media::DisplayImage>();
            frameOf[&image->image] = frame;
            deliver(frame, std::move(image));
        }
        audio.deliverAll();
        fireTick();
        EXPECT_EQ(player->presentedPrepared(), nullptr);
    }
    events->removeListeners(&frameOf);
    EXPECT_EQ(presented.size(), 13u);
    EXPECT_EQ(preparedFrames, (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 8, 9, 10, 12}));
    EXPECT_TRUE(mismatched.empty()) << mismatched.size() << " frames came with another frame's preparation";
}

TEST_F(MoviePlayerTest, TheCursorShowsBackgroundWorkWhilePlaying) {
    make().play(false);
    EXPECT_EQ(cursor.shown, std::vector<bool>{true});
    runUntilStopped();
    EXPECT_EQ(cursor.shown, (std::vector<bool>{true, false}));
    player->stop(true);
    EXPECT_EQ(cursor.shown, (std::vector<bool>{true, false})) << "nothing played, nothing switched";
}

// The fake audio's blocks hold their frame number: frame 0 is silent, frame 1 full scale.
TEST_F(MoviePlayerTest, EachRenderedBlockIsMeasuredForThePreviewUntilPlaybackStops) {
    struct Case {
        int32_t visible;
        std::optional<bool> switched; // the meter switched before playing
        bool measured;
    };
    for (const Case& c :
         {Case{1, {}, true}, Case{0, {}, false}, Case{1, false, false}, Case{0, true, true}}) {
        SCOPED_TRACE(c.visible);
        SCOPED_TRACE(c.switched ? int(*c.switched) : -1);
        make({100, 500, c.visible});
        if (c.switched)
            player->setVisibleLevelMeter(*c.switched);
        player->play(false);
        tick();
        tick();
        ASSERT_GE(audio.source.requested.size(), 2u);
        EXPECT_EQ(player->levels().queued() > 0, c.measured);
        const Render::LevelRecord record = player->levels().advance(1);
        EXPECT_EQ(record.frame, c.measured ? 1 : 0);
        EXPECT_NEAR(record.left.peak, c.measured ? 0.0f : Render::LevelMeter::Floor, 1e-4);
        EXPECT_NEAR(record.right.held, c.measured ? 0.0f : Render::LevelMeter::Floor, 1e-4);

        player->stop(true);
        EXPECT_EQ(player->levels().queued(), 0u);
        EXPECT_EQ(player->levels().current().left.peak, Render::LevelMeter::Floor);
        audio.source.requested.clear();
    }
}

} // namespace
