/*
 * Builds small scenes out of test effects with known output, renders them through a live audio
 * worker and compares the mixed samples with values worked out by hand. Sound passes from an input
 * effect through filters to an output effect that adds it to the mix, while control objects change
 * the gain, time or filtering of the layers they govern. Pre-input steps run on the section's
 * thread, input and output steps on the per-object thread, and hooks let a test hold, fail or
 * observe either. Results arrive in callbacks and reach the test thread through promises.
 */
#include "../timeline/TimelineFixture.h"
#include "effect/BuiltinEffect.h"
#include "effect/EffectItems.h"
#include "media/CacheBuffers.h"
#include "render/FrameSampleRange.h"
#include "render/OutputAudioEffect.h"
#include "render/RenderAudioWorker.h"
#include "support/LogCapture.h"
#include "timeline/LayerObjectManager.h"

#include <array>
#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Scenes of test effects with known samples, mixed through a real audio render worker.
namespace {

using Render::RenderAudioWorker;
using Render::RenderTaskType;

// One sound per object: a constant level per channel, or a ramp that counts the object's samples, so a
// mixed sample tells which sample of the object it came from.
class ToneInput : public Effect::BuiltinEffect<ToneInput> {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x0201, 2, u"テスト")

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override {
        // The hook runs before anything is allocated, so it can hold the task or make it throw
        // with no sound produced.
        if (onInput)
            onInput(render);
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(render.sampleCount, channels);
        for (uint32_t c = 0; c < channels; ++c) {
            float* samples = sound->getChannel(c);
            for (uint32_t i = 0; i < render.sampleCount; ++i)
                samples[i] = ramp ? static_cast<float>(render.samplePosition + i) : level[c];
        }
        return sound;
    }
    void preInputAudio(Render::RenderObject& render) override {
        if (onPreInput)
            onPreInput(render);
    }

    uint32_t channels = 1;
    // Indexed by channel, so a constant tone can have at most two channels.
    std::array<float, 2> level{1.0f, 1.0f};
    // The counts used here stay far below 2^24, up to which a float holds every whole number
    // exactly.
    bool ramp = false;
    std::function<void(Render::RenderObject&)> onInput;    // per-object thread
    std::function<void(Render::RenderObject&)> onPreInput; // the section's thread
};

// Mixes with its own volume and pan, then lets a test look at the mix or change it.
class MixOutput : public Effect::BuiltinEffect<MixOutput> {
public:
    ZELTO_EFFECT_HEAD(u"音声再生", 0x0202, 2, u"テスト")

    void outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                     Media::AudioBufferPtr audio) override {
        // Sets the gains on render that mixAudio reads; in the other order volume and pan would
        // miss this mix.
        Effect::applyVolumeAndPan(render, volume, pan);
        Effect::OutputAudioEffect::mixAudio(render, mix, *audio);
        if (onMixed)
            onMixed(render, mix);
    }

    double volume = 100.0;
    double pan = 0.0;
    std::function<void(Render::RenderObject&, Media::AudioBuffer&)> onMixed; // per-object thread
};

// A picture output: its object has nothing to mix.
class PictureOutput : public Effect::BuiltinEffect<PictureOutput> {
public:
    ZELTO_EFFECT_HEAD(u"標準描画", 0x0102, 1, u"テスト")
};

// Control effect and gain source in one object: controlAudio works the gains out, and the mixing
// of governed objects reads them through the AudioGainSource side.
class GroupAudio : public Effect::BuiltinEffect<GroupAudio>, public Effect::AudioGainSource {
public:
    ZELTO_EFFECT_HEAD(u"グループ制御(音声)", 0x0204, 2, u"テスト")

    void controlAudio(Render::RenderObject& render) override {
        // Passing in the gains of the group around this one is what makes nested groups multiply.
        gains_ = Effect::groupAudioGains(volume, pan, render.groupAudio);
    }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }
    float leftGain() const override { return gains_.left; }
    float rightGain() const override { return gains_.right; }
    int32_t enclosingGroupLayer() const override { return enclosing; }
    void setEnclosingGroupLayer(int32_t layer) override { enclosing = layer; }

    // A value of 0 governs every layer after this one, a value of 1 just the next layer.
    Effect::EffectItemLayerRange range{itemList(), u"対象レイヤー数", 0, 0, 0, 100};
    double volume = 100.0;
    double pan = 0.0;
    // Neither a layer nor the -1 that stands for no group, so a test can tell whether the worker
    // has set it.
    int32_t enclosing = -2;

private:
    Effect::AudioGains gains_;
};

// x -> x * multiply + add on every sample, so the result tells the order of several such filters.
class StepFilter : public Effect::BuiltinEffect<StepFilter> {
public:
    ZELTO_EFFECT_HEAD(u"音量調整", 0x0203, 2, u"テスト")

    Media::AudioBufferPtr filterAudio(Render::RenderObject&, Media::AudioBufferPtr sound) override {
        for (uint32_t c = 0; c < sound->channels(); ++c)
            for (uint32_t i = 0; i < sound->samples(); ++i)
                sound->getChannel(c)[i] = sound->getChannel(c)[i] * multiply + add;
        // The samples were changed in place, and the same buffer goes on to the next filter.
        return sound;
    }

    float multiply = 1.0f;
    float add = 0.0f;
};

// Moves the layers it governs to a fixed frame.
class TimeControl : public Effect::BuiltinEffect<TimeControl> {
public:
    ZELTO_EFFECT_HEAD(u"時間制御(オブジェクト)", 0x0304, 5, u"テスト")

    void preInputAudio(Render::RenderObject& render) override {
        // Frame, time and sample start move together. The sample start is derived from the target
        // frame, so the governed inputs produce the samples of that frame: at 48 kHz and 30 fps,
        // frame 40 starts at sample 64000.
        render.frame = target;
        render.time = target;
        render.sampleStart = Render::sampleOfFrame(*render.scene, target);
    }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }

    Effect::EffectItemLayerRange range{itemList(), u"対象レイヤー数", 0, 0, 0, 100};
    int32_t target = 0;
};

// A plain control object whose pre-input step may fail on the section's thread.
class FailingControl : public Effect::BuiltinEffect<FailingControl> {
public:
    ZELTO_EFFECT_HEAD(u"部分フィルタ", 0x0204, 1, u"テスト")

    void preInputAudio(Render::RenderObject&) override { throw std::runtime_error("control failed"); }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }

    Effect::EffectItemLayerRange range{itemList(), u"対象レイヤー数", 0, 0, 0, 100};
};

// Holds the per-object thread inside a task until released: the first call blocks, later ones pass.
struct Latch {
    std::promise<void> entered;
    std::promise<void> release;
    // Taken from release, which therefore has to be declared above it.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> taken = false;

    void hold() {
        // The exchange lets exactly one caller through to the promise, which can be set only once.
        // Everyone after it returns at once, even while the first is still held.
        if (taken.exchange(true))
            return;
        // Tells the test that the thread is inside the task, so what the test does next happens
        // while the thread is held.
        entered.set_value();
        released.wait();
    }
};

struct Mixed {
    int32_t frame = -1;
    std::vector<float> left;
    std::vector<float> right;
};

// Takes its own copy of the samples while the callback still has the block. It reads channel 1
// unconditionally, so the block must be stereo.
Mixed copyOf(int32_t frame, const Media::AudioBuffer& block) {
    const uint32_t n = block.samples();
    return {frame,
            {block.getChannel(0), block.getChannel(0) + n},
            {block.getChannel(1), block.getChannel(1) + n}};
}

class AudioRenderTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        // 48000 samples over 30 frames is 1600 samples a frame, the number the tests below count
        // on.
        scene().videoRate = 30;
        scene().videoScale = 1;
        scene().audioRate = 48000;
        worker = std::make_unique<RenderAudioWorker>(*edit);
    }
    void TearDown() override {
        // Stops the rendering before the edit data it was built on is taken down.
        worker.reset();
        TimelineFixture::TearDown();
    }

    // Puts an object on frames 0 to end, both included, so with the default it sounds at frame 10
    // and at the other frames most tests ask for.
    Edit::ObjectHandle place(int32_t layer, Edit::EffectList effects, bool control = false,
                             int32_t end = 100) {
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), layer, 0, end);
        object->effects = std::move(effects);
        object->isControl = control;
        // Comes after the effects and the control flag are set, so the scene is brought up to date
        // with the finished object.
        scene().updateLayerObjects();
        return object;
    }

    struct Tone {
        std::shared_ptr<ToneInput> input;
        std::shared_ptr<MixOutput> output;
    };
    // Adds an object of constant level and hands back both effects, so a test can still set pan,
    // volume or hooks before it renders.
    Tone tone(int32_t layer, std::array<float, 2> level, uint32_t channels = 1) {
        Tone made{std::make_shared<ToneInput>(), std::make_shared<MixOutput>()};
        made.input->level = level;
        made.input->channels = channels;
        place(layer, {made.input, made.output});
        return made;
    }
    // Adds an object whose mixed samples tell their own position, for tests about time rather than
    // level.
    Tone ramp(int32_t layer, int32_t end = 100) {
        Tone made{std::make_shared<ToneInput>(), std::make_shared<MixOutput>()};
        made.input->ramp = true;
        place(layer, {made.input, made.output}, false, end);
        return made;
    }
    template <typename Control> std::shared_ptr<Control> control(int32_t layer, int32_t range) {
        auto effect = std::make_shared<Control>();
        effect->range.value = range;
        place(layer, {effect}, true);
        return effect;
    }

    std::future<Mixed> request(RenderTaskType kind, int32_t frame) {
        // A promise cannot be copied; holding it by shared pointer makes the lambda copyable and
        // keeps the promise alive after this function returns.
        auto promise = std::make_shared<std::promise<Mixed>>();
        auto future = promise->get_future();
        worker->requestRenderingAudio(kind, frame, [promise](int32_t f, Media::AudioBuffer& block) {
            promise->set_value(copyOf(f, block));
        });
        return future;
    }
    // Blocks until the callback has delivered the frame, so it must not be called while a latch
    // holds the thread that has to render it.
    Mixed render(int32_t frame = 10) { return request(RenderTaskType::Export, frame).get(); }

    // The block, or null when it was given up; the callback must come exactly once.
    std::future<std::shared_ptr<Media::AudioBlockBuffer>> sceneBlock(uint32_t index) {
        auto promise = std::make_shared<std::promise<std::shared_ptr<Media::AudioBlockBuffer>>>();
        auto future = promise->get_future();
        // The scope covers just the call. It ends on return, before the caller waits on the
        // future.
        const Edit::ReadSection read(*edit);
        worker->createSceneAudioBlock(*read.scene, index,
                                      [promise](std::shared_ptr<Media::AudioBlockBuffer> block) {
                                          // A second callback would make set_value throw, and a
                                          // missing one would leave the caller waiting.
                                          promise->set_value(std::move(block));
                                      });
        return future;
    }

    std::vector<std::string> errors() const { return log.of(System::Log::Type::Error); }
    std::vector<std::string> warnings() const { return log.of(System::Log::Type::Warn); }

    // Outlives the worker's threads.
    TestSupport::LogCapture log;
    std::unique_ptr<RenderAudioWorker> worker;
};

// At 48 kHz and 30 fps frame 10 holds samples 16000 to 17599.
TEST_F(AudioRenderTest, MixesEveryAudibleObjectWithItsGainsPanAndGroups) {
    // Layer 0 halves only layer 1; layer 3 sends everything below it right at half volume, and layer 5,
    // nested in it, doubles that.
    auto first = control<GroupAudio>(0, 1);
    first->volume = 50;
    Tone stereo = tone(1, {0.5f, 0.25f}, 2);
    stereo.output->pan = 50; // left x 0.5
    // A count doubled by volume and kept on the left, so every left sample also proves its
    // position in the mix.
    Tone loud = ramp(2);
    loud.output->volume = 200;
    loud.output->pan = -100; // left only, twice
    auto right = control<GroupAudio>(3, 0);
    right->volume = 50;
    right->pan = 100;
    tone(4, {1.0f, 1.0f});
    auto nested = control<GroupAudio>(5, 0);
    // The group on layer 3 has gains 0 and 0.5, so this one ends at left 0 x 2 = 0 and right 0.5 x
    // 2 = 1.
    nested->volume = 200;
    tone(6, {0.25f, 0.25f});
    // Left out: a picture-only object, a hidden layer, a disabled input.
    place(7, {std::make_shared<ToneInput>(), std::make_shared<PictureOutput>()});
    // Far louder than the rest, so a wrongly included object could not go unnoticed.
    tone(8, {100.0f, 100.0f});
    scene().getLayer(8).layer->hide = true;
    tone(9, {100.0f, 100.0f}).input->disabled = true;

    const Mixed mixed = render(10);

    // The loop below indexes both vectors to 1600, so the size is settled first.
    ASSERT_EQ(mixed.left.size(), 1600u);
    for (uint32_t i = 0; i < 1600; ++i) {
        SCOPED_TRACE(i);
        // Layer 1: 0.5 x 0.5 x 0.5 left, 0.25 x 1 x 0.5 right; layer 2: 2 x its sample 16000 + i, left;
        // layer 4: 1 x 0.5 right; layer 6: 0.25 x 1.0 right.
        ASSERT_EQ(mixed.left[i], 0.125f + 2.0f * static_cast<float>(16000 + i));
        ASSERT_EQ(mixed.right[i], 0.125f + 0.5f + 0.25f);
    }
    // The group on layer 0 reaches no further than layer 1, so layer 3 has no group around it
    // either; layer 5 lies within the open range of layer 3.
    EXPECT_EQ(first->enclosing, -1);
    EXPECT_EQ(right->enclosing, -1);
    EXPECT_EQ(nested->enclosing, 3);
    EXPECT_THAT(errors(), testing::IsEmpty());
}

// The expected level depends on the order. Running the outer group before the inner one would give
// (5 + 1) x 2 = 12 in place of 5 x 2 + 1 = 11.
TEST_F(AudioRenderTest, FiltersApplyOwnThenBelowThenGroupsFromTheInnermostOut) {
    auto step = [](float multiply, float add) {
        auto filter = std::make_shared<StepFilter>();
        filter->multiply = multiply;
        filter->add = add;
        return filter;
    };
    auto outer = std::make_shared<GroupAudio>();
    place(0, {outer, step(1, 1)}, true);
    auto inner = std::make_shared<GroupAudio>();
    place(1, {inner, step(2, 0)}, true);
    place(2, {std::make_shared<ToneInput>(), std::make_shared<MixOutput>(), step(1, -0.5f)});
    // An object with a filter and no input of its own: it works on the sound of the layer above it
    // in the list, before the groups do.
    place(3, {step(10, 0)});

    const Mixed mixed = render(10);

    // ((1 - 0.5) x 10 x 2) + 1
    EXPECT_THAT(mixed.left, testing::Each(11.0f));
    EXPECT_EQ(inner->enclosing, 0);
}

TEST_F(AudioRenderTest, TimeControlsMoveTheSoundOfTheirRangeOnly) {
    // Layer 0 moves layer 1 to frame 40; layer 2 plays at the requested frame; layer 3 moves every layer
    // after it to frame 5, starting again from the scene's frame rather than from frame 40.
    control<TimeControl>(0, 1)->target = 40;
    // Panning layers 1 and 2 to opposite sides keeps them apart in the result, while layer 4
    // sounds on both.
    ramp(1).output->pan = 100; // right only
    ramp(2).output->pan = -100;
    control<TimeControl>(3, 0)->target = 5;
    ramp(4);

    const Mixed mixed = render(10);

    // A frame is 1600 samples, so frames 5, 10 and 40 start at 8000, 16000 and 64000.
    ASSERT_EQ(mixed.left.size(), 1600u);
    for (uint32_t i = 0; i < 1600; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(mixed.left[i], static_cast<float>(16000 + i) + static_cast<float>(8000 + i));
        ASSERT_EQ(mixed.right[i], static_cast<float>(64000 + i) + static_cast<float>(8000 + i));
    }
}

TEST_F(AudioRenderTest, FramesAtNtscRateTileTheSamplesWithoutGapOrOverlap) {
    scene().videoRate = 30000;
    // A frame is now 48000 x 1001 / 30000 = 1601.6 samples long, so frames have to alternate
    // between 1601 and 1602.
    scene().videoScale = 1001;
    ramp(0);
    // The sample at which the coming frame must start, kept as the sum of the counts so far.
    int64_t next = 0;
    for (int32_t frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        const Mixed mixed = render(frame);
        const auto count = static_cast<int64_t>(mixed.left.size());
        ASSERT_TRUE(count == 1601 || count == 1602) << count;
        // Since the ramp gives sample numbers, a gap or overlap at the border shows in the first
        // sample, and a wrong length in the last.
        EXPECT_EQ(mixed.left.front(), static_cast<float>(next));
        EXPECT_EQ(mixed.left.back(), static_cast<float>(next + count - 1));
        next += count;
    }
    // Two seconds of 30000/1001 frames.
    EXPECT_EQ(next, 96096);
}

TEST_F(AudioRenderTest, SceneBlockOfSecondNStartsAtFrame30nAndIsSilentPastTheSceneEnd) {
    // One frame is 1470 samples, and the 101 frames of the ramp give 148470.
    scene().audioRate = 44100;
    ramp(0, 100); // frames 0 to 100: samples 0 to 148469
    struct Case {
        uint32_t block;
        int64_t soundEnd; // samples of the block from here on are silent
    };
    // Block 3 starts at sample 132300 and has 148470 - 132300 = 16170 samples of sound left. Block
    // 4 starts at 176400, wholly past the end, and is still delivered as a full silent block.
    for (const Case& c : {Case{0, 44100}, Case{1, 44100}, Case{3, 148470 - 3 * 44100}, Case{4, 0}}) {
        SCOPED_TRACE(c.block);
        const std::shared_ptr<Media::AudioBlockBuffer> block = sceneBlock(c.block).get();
        ASSERT_TRUE(block);
        ASSERT_EQ(block->samples(), 44100u);
        ASSERT_EQ(block->channels(), 2u);
        for (uint32_t i = 0; i < 44100; ++i) {
            // The scene's sample number, not the block's, so a block rendered from the wrong
            // second fails at its first sample.
            const float expected = i < c.soundEnd ? static_cast<float>(c.block * 44100 + i) : 0.0f;
            ASSERT_EQ(block->getChannel(0)[i], expected) << i;
            ASSERT_EQ(block->getChannel(1)[i], expected) << i;
        }
    }
    EXPECT_THAT(errors(), testing::IsEmpty());
}

TEST_F(AudioRenderTest, TheCallbackRunsWithTheEditLockReleased) {
    tone(0, {0.5f, 0.5f});
    std::promise<void> called;
    worker->requestRenderingAudio(RenderTaskType::Edit, 3, [this, &called](int32_t, Media::AudioBuffer&) {
        // A read scope asserts that its thread holds none yet.
        const Edit::ReadSection again(*edit);
        called.set_value();
    });
    // Waiting here also keeps the local promise alive until the callback has used it.
    called.get_future().get();
}

TEST_F(AudioRenderTest, EditRequestsReplaceTheWaitingOnesWhilePlaybackIsNeverDropped) {
    Latch latch;
    // Holds the object step of frame 0, so the requests that follow pile up behind it.
    tone(0, {1.0f, 1.0f}).input->onInput = [&latch](auto&) { latch.hold(); };
    std::mutex mutex;
    std::vector<int32_t> rendered;
    auto record = [&](int32_t frame, Media::AudioBuffer&) {
        std::lock_guard lock(mutex);
        rendered.push_back(frame);
    };
    worker->requestRenderingAudio(RenderTaskType::Export, 0, record);
    // Without this wait frame 0 might not have started yet, and the queue would not be known to be
    // waiting.
    latch.entered.get_future().wait();
    worker->requestRenderingAudio(RenderTaskType::Edit, 1, record);
    worker->requestRenderingAudio(RenderTaskType::Playback, 4, record);
    // Takes the place of the waiting edit request for frame 1, and is itself replaced by frame 3
    // further down.
    worker->requestRenderingAudio(RenderTaskType::Edit, 2, record);
    worker->requestRenderingAudio(RenderTaskType::Playback, 5, record);
    worker->requestRenderingAudio(RenderTaskType::Edit, 3, record);
    latch.release.set_value();
    // Queued behind the others, so when it completes they are done. It has its own callback and
    // does not appear in the record.
    request(RenderTaskType::Export, 6).get();
    std::lock_guard lock(mutex);
    // Both playback frames survive in their order; of the three edit requests just the last, asked
    // for after frame 5, is rendered.
    EXPECT_EQ(rendered, (std::vector<int32_t>{0, 4, 5, 3}));
}

TEST_F(AudioRenderTest, AThrowingObjectIsSilencedAndTheFrameStillCompletes) {
    tone(0, {0.5f, 0.5f}).input->onInput = [](auto&) { throw std::runtime_error("no sound"); };
    tone(1, {0.25f, 0.25f});

    const Mixed mixed = render(10);

    ASSERT_EQ(mixed.frame, 10);
    ASSERT_EQ(mixed.left.size(), 1600u);
    EXPECT_THAT(mixed.left, testing::Each(0.25f));
    EXPECT_THAT(mixed.right, testing::Each(0.25f));
    // One failure gives one log entry, with the layer and the frame that tell which object it was.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_THAT(errors()[0], testing::StartsWith("Render::RenderAudioWorker::renderObjectTask: object task "
                                                 "failed. layer=0 frame=10"));
}

TEST_F(AudioRenderTest, APreRenderWaitIsBoundedAndTheSoundArrivesLater) {
    Latch latch;
    tone(0, {0.5f, 0.5f}).input->onInput = [&latch](auto&) { latch.hold(); };
    // Occupies the per-object thread, so the pre-render requested next cannot finish in time.
    std::future<Mixed> held = request(RenderTaskType::Export, 0);
    latch.entered.get_future().wait();

    const std::shared_ptr<RenderAudioWorker::RenderingBuffer> rendering =
        worker->requestPreInput(scene(), 10);
    // The limit passes while the object thread is held: the caller gets null and a warning, but
    // the request itself is not cancelled.
    EXPECT_EQ(rendering->waitFilled(std::chrono::milliseconds(1)), nullptr);
    EXPECT_THAT(warnings(), testing::ElementsAre(testing::HasSubstr("audio pre-rendering did not finish")));

    latch.release.set_value();
    held.get();
    // The same rendering object that timed out before now delivers the finished sound.
    const Media::AudioBuffer* sound = rendering->waitFilled();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->samples(), 1600u);
    EXPECT_EQ(sound->getChannel(0)[0], 0.5f);
    EXPECT_EQ(sound->getChannel(1)[1599], 0.5f);
}

TEST_F(AudioRenderTest, ASceneInsideItselfIsRenderedSilentWithAWarning) {
    std::future<std::shared_ptr<Media::AudioBlockBuffer>> inner;
    Tone outer = tone(0, {0.5f, 0.5f});
    // Runs on the section's thread while the scene is being rendered, which is what makes the
    // request inside it a recursive one.
    outer.input->onPreInput = [this, &inner](Render::RenderObject& render) {
        // The hook may run again for another frame; one nested request is enough, and inner
        // becomes valid as soon as that request is set up.
        if (inner.valid())
            return;
        auto promise = std::make_shared<std::promise<std::shared_ptr<Media::AudioBlockBuffer>>>();
        inner = promise->get_future();
        worker->createSceneAudioBlock(*render.scene, 0, [promise](auto block) { promise->set_value(block); });
    };

    const Mixed mixed = render(10);

    EXPECT_THAT(mixed.left, testing::Each(0.5f));
    const std::shared_ptr<Media::AudioBlockBuffer> block = inner.get();
    ASSERT_TRUE(block);
    // The nested block has its full second of 48000 samples, and they are all zero, while the
    // outer frame keeps its sound.
    EXPECT_THAT(std::vector<float>(block->getChannel(0), block->getChannel(0) + 48000), testing::Each(0.0f));
    const std::string expected =
        "Render::RenderWorkerBase::RenderSection: recursive scene. index=" + std::to_string(scene().id) +
        " num=1";
    EXPECT_THAT(warnings(), testing::Contains(expected));
}

TEST_F(AudioRenderTest, ScenesInProgressAreKeptPerThread) {
    // A lower rate keeps the one-second block at 8000 samples.
    scene().audioRate = 8000;
    Latch latch;
    // The latch stops the render thread in its pre-input step. When this thread later reaches the
    // same hook for its own block, it passes, because the latch is already taken.
    tone(0, {0.5f, 0.5f}).input->onPreInput = [&latch](auto&) { latch.hold(); };
    std::future<Mixed> held = request(RenderTaskType::Export, 10);
    latch.entered.get_future().wait();

    // The render thread is inside the scene now; this thread is not.
    const std::shared_ptr<Media::AudioBlockBuffer> block = sceneBlock(0).get();
    latch.release.set_value();
    held.get();

    // Checked after the release, so an early return cannot skip it.
    ASSERT_TRUE(block);
    EXPECT_THAT(std::vector<float>(block->getChannel(0), block->getChannel(0) + 8000), testing::Each(0.5f));
    EXPECT_THAT(warnings(), testing::IsEmpty());
}

TEST_F(AudioRenderTest, AFrameWhoseMixChangedSizeIsLeftOutOfTheSceneBlock) {
    scene().audioRate = 8000;
    // Frame 3 holds samples 800 to 1066 of the first block.
    constexpr uint32_t first = 800, end = 1067;
    // At 8000 Hz a frame is 266.67 samples long, and frame 3 has 1067 - 800 = 267 of them. A
    // change of -267 therefore leaves an empty mix.
    struct Case {
        const char* name;
        int32_t change; // samples added to frame 3's mix
    };
    // Written by the test between blocks and read by the hook during one. Each block is waited for
    // before the next change, so the two do not overlap.
    int32_t change = 0;
    tone(0, {0.5f, 0.5f}).output->onMixed = [&change](Render::RenderObject& render, Media::AudioBuffer& mix) {
        // Resizing a single frame shows that the frames on both sides of it still land in their
        // places.
        if (render.frame == 3)
            mix.allocate(static_cast<uint32_t>(int64_t{mix.samples()} + change), 2);
    };
    for (const Case& c : {Case{"one sample fewer", -1}, Case{"one sample more", 1}, Case{"emptied", -267}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        change = c.change;

        const std::shared_ptr<Media::AudioBlockBuffer> block = sceneBlock(0).get();

        ASSERT_TRUE(block);
        // Just the range of frame 3 is silent. The neighbours keep 0.5 right up to its borders, so
        // nothing was shifted or written past them.
        for (uint32_t i = 0; i < block->samples(); ++i)
            ASSERT_EQ(block->getChannel(0)[i], i >= first && i < end ? 0.0f : 0.5f) << i;
        EXPECT_THAT(errors(),
                    testing::ElementsAre("Render::RenderAudioWorker::createSceneAudioBlock: invalid "
                                         "rendering sample num."));
    }
}

TEST_F(AudioRenderTest, EverySceneBlockEndsInTheBlockOrAGivenUpCall) {
    scene().audioRate = 8000;
    // The sound itself is sound enough; it is the control on layer 1 that fails, before the block
    // can be put together.
    tone(0, {0.5f, 0.5f});
    // A failing section: the error goes to the caller and the block is given up once the queued work ran.
    control<FailingControl>(1, 1);
    // Starts as a non-null pointer, so a null afterwards proves that the callback delivered it.
    std::shared_ptr<Media::AudioBlockBuffer> failed = std::make_shared<Media::AudioBlockBuffer>();
    std::atomic<int> calls = 0;
    {
        const Edit::ReadSection read(*edit);
        auto promise = std::make_shared<std::promise<void>>();
        auto given = [promise, &failed, &calls](auto block) {
            failed = std::move(block);
            ++calls;
            promise->set_value();
        };
        // The caller gets the exception from the section and, separately, the callback with null.
        // The callback captures local variables, so the wait below must come before they go away.
        EXPECT_THROW(worker->createSceneAudioBlock(*read.scene, 0, given), std::runtime_error);
        promise->get_future().wait();
    }
    EXPECT_EQ(failed, nullptr);

    // A stopped worker drops the work, and the block with it.
    scene().getLayer(1).layer->hide = true;
    // Layer 1 is hidden by now, so what ends this block is the stopped thread and not the failing
    // control.
    worker->objectThread().stop();
    std::shared_ptr<Media::AudioBlockBuffer> dropped = std::make_shared<Media::AudioBlockBuffer>();
    {
        const Edit::ReadSection read(*edit);
        worker->createSceneAudioBlock(*read.scene, 0, [&dropped, &calls](auto block) {
            dropped = std::move(block);
            ++calls;
        });
    }
    // Checked without a wait: with the object thread stopped, the callback has to come before
    // createSceneAudioBlock returns.
    EXPECT_EQ(dropped, nullptr);
    // One call for each of the two requests, so neither was reported twice.
    EXPECT_EQ(calls.load(), 2);
}

} // namespace
