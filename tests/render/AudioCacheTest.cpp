#include "../timeline/TimelineFixture.h"
#include "core/IniFile.h"
#include "media/CacheBuffers.h"
#include "render/CacheAudio.h"
#include "render/CacheHooks.h"
#include "render/InputService.h"
#include "render/SceneAudioRenderer.h"
#include "timeline/Scene.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sample k of a source: k on the left, -k on the right (one channel of k when mono).
std::shared_ptr<Media::AudioBlockBuffer> rampBlock(uint32_t rate, int32_t block, uint32_t channels,
                                                   uint32_t samples) {
    // The numbering runs on across blocks: at rate 100, sample 5 of block 1 is 105. A wrong block,
    // offset or order therefore shows in the value itself. The indexes used here stay far below
    // 2^24, so a float holds them exactly. `block` must not be negative, as it is converted to
    // unsigned.
    auto made = std::make_shared<Media::AudioBlockBuffer>();
    made->allocate(samples, channels);
    for (uint32_t i = 0; i < samples; ++i) {
        const float k = float(uint64_t(block) * rate + i);
        made->getChannel(0)[i] = k;
        if (channels == 2)
            made->getChannel(1)[i] = -k;
    }
    return made;
}

// Audio files of ramps that exist only in memory, `blocks` seconds long. Counts the reads of each block.
class RampInput : public Plugin::InputService {
public:
    // The tests fill this by position, so the member order matters: {100, 2, 2, 3} is rate 100,
    // two blocks, stereo, with block 0 three samples short.
    struct Source {
        uint32_t rate = 100;
        int32_t blocks = 2;
        uint32_t channels = 2;
        uint32_t shortBy = 0; // samples missing from the end of block 0
    };

    // Holds a reference to its owner, which has to outlive it, but a copy of the Source, so a
    // later change to `sources` does not reach a file that is already open.
    class File : public Plugin::InputFile {
    public:
        File(RampInput& owner, std::u16string path, Source source)
            : owner_(owner), path_(path), source_(source) {
            info_.flags = Plugin::MediaInfo::kHasAudio;
            info_.sampleRate = static_cast<int32_t>(source.rate);
            info_.channels = static_cast<int32_t>(source.channels);
            info_.audioSamples = uint64_t(source.blocks) * source.rate;
        }
        const Plugin::MediaInfo& mediaInfo() const override { return info_; }
        const std::u16string& readerName() const override { return path_; }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override { return nullptr; }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
            // Counted before the range check, so attempts to read a block that does not exist are
            // counted too.
            owner_.countRead(path_, block);
            if (block < 0 || block >= source_.blocks)
                return nullptr;
            // The shortened block 0 does not shift what follows: with 3 of 100 samples missing it
            // ends at 96, and block 1 still starts at 100.
            return rampBlock(source_.rate, block, source_.channels,
                             block == 0 ? source_.rate - source_.shortBy : source_.rate);
        }
        int32_t timeToFrame(double) const override { return 0; }

    private:
        RampInput& owner_;
        const std::u16string path_;
        const Source source_;
        Plugin::MediaInfo info_;
    };

    // Makes a new File on each call, which is why the read counts live in the owner, keyed by path
    // and block. Unknown paths and requests for anything but audio get null.
    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        auto found = sources.find(path);
        if (kind != kAudio || found == sources.end())
            return nullptr;
        return std::make_shared<File>(*this, path, found->second);
    }
    void closeAllFiles() override {}

    void countRead(const std::u16string& path, int32_t block) {
        // Loads can run on several threads at once, so the map is only touched under the lock.
        std::lock_guard lock(mutex);
        ++reads[{path, block}];
    }
    int readsOf(const std::u16string& path, int32_t block) {
        std::lock_guard lock(mutex);
        // A block that was never read gets an entry of 0 here, so the result needs no separate
        // check.
        return reads[{path, block}];
    }

    std::map<std::u16string, Source> sources; // set before the reads start
    std::mutex mutex;
    std::map<std::pair<std::u16string, int32_t>, int> reads; // guarded by mutex

private:
    // The cache is constructed from the settings alone; this member is what offers the object as
    // the InputService.
    System::Provider<Plugin::InputService> provider_{*this};
};

// Keeps the scene block requests; the test completes them.
class HeldRenderer : public Render::SceneAudioRenderer {
public:
    void createSceneAudioBlock(const Edit::Scene& scene, uint32_t block, BlockCallback done) override {
        // Thrown before anything is recorded, so a failed call leaves neither a request nor a
        // pending callback behind.
        if (throws)
            throw std::runtime_error("render failed");
        std::lock_guard lock(mutex);
        requests.push_back({scene.id, static_cast<int32_t>(block)});
        pending.emplace(static_cast<int32_t>(block), std::move(done));
    }
    // Delivers a ramp block at the scene's rate, or cancels it.
    void complete(int32_t block, uint32_t rate, bool deliver = true) {
        // The callback is taken out under the lock but called after its release. It runs cache
        // code, and if that came back into this renderer, the non-recursive mutex would block the
        // thread on itself.
        BlockCallback done;
        {
            std::lock_guard lock(mutex);
            auto found = pending.find(block);
            ASSERT_NE(found, pending.end()) << block;
            done = std::move(found->second);
            pending.erase(found);
        }
        done(deliver ? rampBlock(rate, block, 2, rate) : nullptr);
    }
    std::vector<std::pair<int32_t, int32_t>> takeRequests() {
        std::lock_guard lock(mutex);
        // Empties the list, so each check sees only the requests made since the previous one.
        return std::exchange(requests, {});
    }

    bool throws = false;
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> requests; // guarded by mutex: (scene id, block)
    // Keyed by block alone, without the scene id. A block asked for twice keeps both callbacks,
    // and complete() finishes one of them per call.
    std::multimap<int32_t, BlockCallback> pending;     // guarded by mutex

private:
    System::Provider<Render::SceneAudioRenderer> provider_{*this};
};

void expectSamples(const Media::AudioBuffer& buffer, const std::vector<float>& left,
                   const std::vector<float>& right, float tolerance) {
    // Both checks are fatal because the loop reads two channels and left.size() samples without
    // further tests.
    ASSERT_EQ(buffer.channels(), 2u);
    ASSERT_EQ(buffer.samples(), left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_NEAR(buffer.getChannel(0)[i], left[i], tolerance) << "left " << i;
        EXPECT_NEAR(buffer.getChannel(1)[i], right[i], tolerance) << "right " << i;
    }
}

std::vector<float> negated(std::vector<float> values) {
    for (float& value : values)
        value = value == 0.0f ? 0.0f : -value;
    return values;
}

TEST(AudioReadPosition, StepBlockOffsetAndPhaseFollowTheRequest) {
    struct Row {
        const char* name;
        uint64_t start;
        uint32_t outputRate;
        uint32_t sourceRate;
        double offset;
        double speed;
        Cache::AudioReadPosition expected;
    };
    // The expected values are block, block length, offset in the block, phase, output rate, step
    // and direction. The phase counts in units of 1 / outputRate of a source sample: output sample
    // 100 lies at 100 * 44100 / 48000, which is 91 with 42000 left over. The start is scaled by
    // the speed as well, so at speed 0 even start 500 stays at the beginning.
    const Row rows[] = {
        {"speed 1 steps at the source rate", 0, 48000, 44100, 0, 1.0, {0, 44100, 0, 0, 48000, 44100, false}},
        {"start sample in source samples and phase",
         100,
         48000,
         44100,
         0,
         1.0,
         {0, 44100, 91, 42000, 48000, 44100, false}},
        {"offset in seconds", 0, 100, 100, 2.5, 1.0, {2, 100, 50, 0, 100, 100, false}},
        {"offset and start add", 7, 100, 100, 1.0, 1.0, {1, 100, 7, 0, 100, 100, false}},
        {"negative speed steps by its size", 0, 48000, 44100, 0, -0.5, {0, 44100, 0, 0, 48000, 22050, true}},
        {"step rounds half away from zero", 0, 100, 44101, 0, 1.5, {0, 44101, 0, 0, 100, 66152, false}},
        {"a negative start clamps to 0", 10, 100, 100, -1.0, 1.0, {0, 100, 0, 0, 100, 100, false}},
        {"speed 0 does not step", 500, 100, 100, 0, 0.0, {0, 100, 0, 0, 100, 0, false}},
    };
    for (const Row& row : rows) {
        const auto got =
            Cache::AudioReadPosition::at(row.start, row.outputRate, row.sourceRate, row.offset, row.speed);
        EXPECT_EQ(got.block, row.expected.block) << row.name;
        EXPECT_EQ(got.length, row.expected.length) << row.name;
        EXPECT_EQ(got.offset, row.expected.offset) << row.name;
        EXPECT_EQ(got.rem, row.expected.rem) << row.name;
        EXPECT_EQ(got.outputRate, row.expected.outputRate) << row.name;
        EXPECT_EQ(got.step, row.expected.step) << row.name;
        EXPECT_EQ(got.reverse, row.expected.reverse) << row.name;
    }
}

class AudioCacheTest : public TestSupport::TimelineFixture {
protected:
    Cache::AudioCache& cache() { return *audio; }

    // Declared before the cache, so it is built first and destroyed last.
    RampInput input;
    System::IniFile settings;
    std::unique_ptr<Cache::AudioCache> audio = std::make_unique<Cache::AudioCache>(settings);
};

TEST_F(AudioCacheTest, FileReadsCopyResampleReverseAndEndInSilence) {
    struct Row {
        const char* name;
        RampInput::Source source;
        uint32_t outputRate;
        uint64_t start;
        double offset;
        double speed;
        std::vector<float> left; // the right channel is its negation
    };
    // When the step is longer than one source sample, the output averages what it spans: a quarter
    // sample in, 96 to 48 kHz gives (0.75 * 0 + 1 + 0.25 * 2) / 2 = 0.75. Reversed reads cover the
    // same source samples as forward ones and then turn them round. Interpolation needs the
    // following sample as well, so in the missing block case position 99 is already silent, while
    // a plain copy still delivers the last sample.
    const Row rows[] = {
        {"copy from the start sample", {100, 2}, 100, 3, 0, 1.0, {3, 4, 5}},
        {"copy across a block", {100, 2}, 100, 0, 0.98, 1.0, {98, 99, 100, 101, 102}},
        {"44.1 to 48 kHz interpolates",
         {44100, 2},
         48000,
         0,
         0,
         1.0,
         {0, 0.91875f, 1.8375f, 2.75625f, 3.675f}},
        {"44.1 to 48 kHz across a block",
         {44100, 2},
         48000,
         0,
         44098.0 / 44100,
         1.0,
         {44098, 44098.91875f, 44099.8375f, 44100.75625f, 44101.675f}},
        {"96 to 48 kHz averages, a quarter sample in",
         {96000, 1},
         48000,
         0,
         0.25 / 96000,
         1.0,
         {0.75f, 2.75f, 4.75f}},
        {"96 to 48 kHz across a block",
         {96000, 2},
         48000,
         0,
         95998.0 / 96000,
         1.0,
         {95998.5f, 96000.5f, 96002.5f}},
        {"double speed averages pairs", {100, 2}, 100, 0, 0, 2.0, {0.5f, 2.5f, 4.5f}},
        {"half speed interpolates", {100, 2}, 100, 0, 0, 0.5, {0, 0.5f, 1, 1.5f}},
        {"reverse", {100, 2}, 100, 0, 1.0, -1.0, {103, 102, 101, 100}},
        {"reverse at half speed", {100, 2}, 100, 0, 0, -0.5, {1.5f, 1, 0.5f, 0}},
        {"speed 0 is silence", {100, 2}, 100, 40, 0, 0.0, {0, 0, 0}},
        {"zeros past the end", {100, 2}, 100, 0, 1.98, 1.0, {198, 199, 0, 0}},
        {"a short block is silent up to the next",
         {100, 2, 2, 3},
         100,
         0,
         0.95,
         1.0,
         {95, 96, 0, 0, 0, 100, 101}},
        {"reverse turns only the samples read", {100, 2}, 100, 0, 1.98, -1.0, {199, 198, 0, 0}},
        {"averaging stops at a missing block", {200, 1}, 100, 0, 0.98, 1.0, {196.5f, 198.5f, 0}},
        {"interpolation stops at a missing block", {100, 1}, 200, 0, 0.98, 1.0, {98, 98.5f, 0, 0, 0}},
        {"a start past the end is silence", {100, 2}, 100, 0, 5.0, 1.0, {0, 0}},
    };
    for (const Row& row : rows) {
        input.sources[u"/ramp.wav"] = row.source;
        // Each row puts a different source under the same path, so a cache kept from the previous
        // row would answer with that row's blocks.
        audio = std::make_unique<Cache::AudioCache>(settings);
        const auto count = static_cast<uint32_t>(row.left.size());
        const auto got =
            cache().getAudio(u"/ramp.wav", 0, {row.start, row.outputRate}, count, row.offset, row.speed);
        ASSERT_TRUE(got) << row.name;
        SCOPED_TRACE(row.name);
        // The tolerance has to leave room for float spacing, which is 1/256 near 44100 and 1/128
        // near 96000; a value such as 44098.91875 cannot be held exactly.
        expectSamples(*got, row.left, negated(row.left), 0.01f);
    }
}

TEST_F(AudioCacheTest, AMonoFileGivesTwoEqualChannels) {
    input.sources[u"/mono.wav"] = {100, 1, 1};
    const auto got = cache().getAudio(u"/mono.wav", 0, {0, 100}, 4, 0.5, 1.0);
    ASSERT_TRUE(got);
    // Equal rates at speed 1 copy samples without arithmetic, so the tolerance can be 0. The first
    // one is 0.5 * 100 = 50.
    expectSamples(*got, {50, 51, 52, 53}, {50, 51, 52, 53}, 0);
}

TEST_F(AudioCacheTest, UnknownSourcesGiveNoBufferAndLoadNothing) {
    EXPECT_FALSE(cache().getAudio(u"/missing.wav", 0, {0, 48000}, 10, 0, 1.0));
    cache().preloadAudio(u"/missing.wav", 0, {0, 48000}, 10, 0, 1.0);
    EXPECT_FALSE(cache().getAudio(u"*999", 0, {0, 48000}, 10, 0, 1.0));
    EXPECT_EQ(cache().getSampleRate(u"*999"), 0u);
    // A load queued by mistake would finish here and show up in the keys below.
    cache().cache().waitLoads();
    EXPECT_TRUE(cache().cache().keys().empty());
}

TEST_F(AudioCacheTest, TracksReadTheirOwnCachePath) {
    // Track 2 is looked up as ":2" in front of the file path, and the source exists only under
    // that name, so a read that ignored the track would find nothing.
    input.sources[u":2/movie.avi"] = {100, 2, 2};
    const auto got = cache().getAudio(u"/movie.avi", 2, {0, 100}, 2, 0, 1.0);
    ASSERT_TRUE(got);
    expectSamples(*got, {0, 1}, {0, -1}, 0);
    EXPECT_EQ(input.readsOf(u":2/movie.avi", 0), 1);
}

TEST_F(AudioCacheTest, PreloadQueuesEveryBlockTheReadNeedsOnce) {
    input.sources[u"/song.wav"] = {100, 4, 2};
    // From 1.5 s for 100 samples: blocks 1 and 2.
    cache().preloadAudio(u"/song.wav", 0, {50, 100}, 100, 1.0, 1.0);
    // The preload only queues the file reads; without this wait the checks below would race with
    // them.
    cache().cache().waitLoads();
    EXPECT_TRUE(cache().cache().contains({u"/song.wav", 1}));
    EXPECT_TRUE(cache().cache().contains({u"/song.wav", 2}));
    EXPECT_FALSE(cache().cache().contains({u"/song.wav", 0}));
    EXPECT_FALSE(cache().cache().contains({u"/song.wav", 3}));
    const auto got = cache().getAudio(u"/song.wav", 0, {50, 100}, 100, 1.0, 1.0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->getChannel(0)[0], 150.0f);
    EXPECT_EQ(got->getChannel(0)[99], 249.0f);
    // Still 1 after preload and read together: getAudio was served from the cache.
    EXPECT_EQ(input.readsOf(u"/song.wav", 1), 1);
    EXPECT_EQ(input.readsOf(u"/song.wav", 2), 1);
}

TEST_F(AudioCacheTest, ConcurrentReadsShareOneLoadPerBlock) {
    input.sources[u"/shared.wav"] = {1000, 3, 2};
    std::vector<std::thread> readers;
    // Even threads read forwards and odd ones backwards over the same ranges, so all of them
    // compete for the same blocks.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([this, t] {
            for (uint64_t start = 0; start < 2000; start += 250) {
                cache().preloadAudio(u"/shared.wav", 0, {start, 1000}, 250, 0, t % 2 ? -1.0 : 1.0);
                const auto got =
                    cache().getAudio(u"/shared.wav", 0, {start, 1000}, 250, 0, t % 2 ? -1.0 : 1.0);
                ASSERT_TRUE(got);
                // A reversed buffer has its earliest source sample at the end, index 249, so both
                // directions can be checked against `start`.
                const float first = got->getChannel(0)[t % 2 ? 249 : 0];
                EXPECT_EQ(first, float(start));
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    // The last preloads may still be reading ahead.
    cache().cache().waitLoads();
    // Block 2 is expected although the last read ends at sample 1999: the preload from 1750 for
    // 250 samples reaches up to position 2000, the first sample of block 2.
    for (int32_t block = 0; block < 3; ++block)
        EXPECT_EQ(input.readsOf(u"/shared.wav", block), 1) << block;
}

class SceneAudioCacheTest : public AudioCacheTest {
protected:
    void SetUp() override {
        AudioCacheTest::SetUp();
        // At rate 100 a scene block is 100 samples long, like the file blocks in the tests above.
        scene().audioRate = 100;
        const std::string id = std::to_string(scene().id);
        // A scene is addressed as "*" followed by its id. The digits are plain ASCII, so widening
        // them one by one gives valid UTF-16.
        path = u"*" + std::u16string(id.begin(), id.end());
    }

    // Exists only in this fixture; the file tests run without it. As a member of the derived class
    // it is destroyed before the cache, along with any callbacks it still holds.
    HeldRenderer renderer;
    std::u16string path;
};

TEST_F(SceneAudioCacheTest, PreloadAsksTheRendererOncePerBlockAndReadsWhatItDelivers) {
    ASSERT_EQ(cache().getSampleRate(path), 100u);
    // Samples 50 to 150 at the scene rate: blocks 0 and 1.
    cache().preloadAudio(path, 0, {50, 100}, 100, 0, 1.0);
    const std::vector<std::pair<int32_t, int32_t>> both = {{scene().id, 0}, {scene().id, 1}};
    EXPECT_EQ(renderer.takeRequests(), both);
    // A second preload while block 1 renders waits for it; block 0 is cached by then.
    renderer.complete(0, 100);
    // On its own thread because the call may wait for block 1, which only this thread delivers;
    // made here directly, it would never return. If block 1 is completed before the new thread
    // gets going, the preload finds it cached, so the outcome does not depend on timing.
    std::thread second([this] { cache().preloadAudio(path, 0, {50, 100}, 100, 0, 1.0); });
    renderer.complete(1, 100);
    second.join();
    cache().preloadAudio(path, 0, {50, 100}, 100, 0, 1.0);
    // Covers the second and third preload together: neither may ask for a block that is rendering
    // or already cached.
    EXPECT_TRUE(renderer.takeRequests().empty());
    const auto got = cache().getAudio(path, 0, {50, 100}, 100, 0, 1.0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->getChannel(0)[0], 50.0f);
    EXPECT_EQ(got->getChannel(1)[99], -149.0f);
}

TEST_F(SceneAudioCacheTest, ACancelledOrFailedRenderLeavesTheBlockToAskForAgain) {
    cache().preloadAudio(path, 0, {0, 100}, 10, 0, 1.0);
    // Delivers null, which counts as a cancelled render and must not be stored as an empty block.
    renderer.complete(0, 100, false);
    EXPECT_FALSE(cache().cache().contains({path, 0}));
    renderer.throws = true;
    // The renderer's exception reaches the caller, and the entry for the block has to go with it.
    // If it stayed, the next preload would wait for a render that nobody is doing.
    EXPECT_THROW(cache().preloadAudio(path, 0, {0, 100}, 10, 0, 1.0), std::runtime_error);
    EXPECT_FALSE(cache().cache().contains({path, 0}));
    renderer.throws = false;
    cache().preloadAudio(path, 0, {0, 100}, 10, 0, 1.0);
    const std::vector<std::pair<int32_t, int32_t>> twice = {{scene().id, 0}, {scene().id, 0}};
    // Two requests from three preloads, because the throwing call was never recorded.
    EXPECT_EQ(renderer.takeRequests(), twice);
    renderer.complete(0, 100);
    EXPECT_TRUE(cache().cache().contains({path, 0}));
}

TEST_F(SceneAudioCacheTest, AReadOfABlockNobodyRendersIsSilentAndLeavesNothingBehind) {
    // The scene is known, so the read returns a buffer of zeros, not null as for an unknown
    // source, and it does not wait for a render.
    const auto got = cache().getAudio(path, 0, {0, 100}, 3, 0, 1.0);
    ASSERT_TRUE(got);
    expectSamples(*got, {0, 0, 0}, {0, 0, 0}, 0);
    EXPECT_FALSE(cache().cache().contains({path, 0}));
    // The next preload is not held up by a leftover entry.
    cache().preloadAudio(path, 0, {0, 100}, 3, 0, 1.0);
    // Nothing was taken from the list before, so a count of 1 also shows that getAudio itself
    // asked for no render.
    EXPECT_EQ(renderer.takeRequests().size(), 1u);
    renderer.complete(0, 100);
}

} // namespace
