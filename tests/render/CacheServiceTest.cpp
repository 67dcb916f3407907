/*
 * Exercises the caches for images, audio, waveforms and textures together, along with the pool
 * that recycles image memory. An in-memory input service stands in for files and counts its reads,
 * so a test can tell a cached result from a fresh load. Scenes are cached beside files under names
 * that begin with a star, and a preload has to start their rendering before a read can find them.
 * Loads may run in the background, so tests wait for them before they look at the entries. The
 * pool tests work on the pool alone, comparing addresses and byte counts to see what was reused.
 */
#include "render/CacheService.h"

#include "RenderFixture.h"
#include "core/IniFile.h"
#include "media/CacheBuffers.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/CacheHooks.h"
#include "render/InputService.h"
#include "render/SceneAudioRenderer.h"
#include "support/ThrownText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <map>
#include <thread>

namespace {

using MediaGpu::Pixel;
using testing::HasSubstr;

const Pixel green{0, 1, 0, 1};

// The sizes must match first, because the loop indexes both vectors by the length of one.
void expectPixels(const std::vector<Pixel>& actual, const std::vector<Pixel>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        MediaGpu::expectPixel(actual[i], expected[i]);
}

// Files that exist only in memory: images of format 28 and audio files of one channel. Counts reads.
class FakeInput : public Plugin::InputService {
public:
    // Refers back to the service for its pictures and counters, so it must not outlive it.
    class File : public Plugin::InputFile {
    public:
        File(FakeInput& owner, std::u16string path, Plugin::MediaInfo info)
            : owner_(owner), path_(std::move(path)), info_(info) {}
        const Plugin::MediaInfo& mediaInfo() const override { return info_; }
        const std::u16string& readerName() const override { return name_; }
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t) override {
            // The frame number is ignored: every frame of a path is the same picture.
            ++owner_.videoReads;
            return owner_.images.at(path_);
        }
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t) override {
            // Counted before the gate, so a test can see that a read has begun while it is still
            // blocked.
            ++owner_.audioReads;
            if (owner_.audioGate.valid())
                owner_.audioGate.wait();
            auto block = std::make_shared<Media::AudioBlockBuffer>();
            // Eight mono samples for whichever block is asked, although the file reports 100
            // samples a second; the waveform test relies on the eight.
            block->allocate(8, 1);
            std::fill_n(block->getChannel(0), 8, 0.5f);
            return block;
        }
        int32_t timeToFrame(double seconds) const override { return static_cast<int32_t>(seconds * 10); }

    private:
        FakeInput& owner_;
        const std::u16string path_;
        const std::u16string name_ = u"fake";
        Plugin::MediaInfo info_;
    };

    std::shared_ptr<Plugin::InputFile> getInputFile(const std::u16string& path, int32_t kind) override {
        Plugin::MediaInfo info;
        // The path must be known under the kind asked for: an image opened as audio falls through
        // to the null at the end, like a file that does not exist.
        if (kind == kVideo && images.count(path)) {
            info.flags = Plugin::MediaInfo::kHasVideo;
            info.width = static_cast<int32_t>(images.at(path)->width);
            info.height = static_cast<int32_t>(images.at(path)->height);
            return std::make_shared<File>(*this, path, info);
        }
        if (kind == kAudio && audioSeconds.count(path)) {
            info.flags = Plugin::MediaInfo::kHasAudio;
            info.sampleRate = 100;
            // Widened before the multiplication; 3 seconds make 300 samples.
            info.audioSamples = uint64_t(audioSeconds.at(path)) * 100;
            return std::make_shared<File>(*this, path, info);
        }
        return nullptr;
    }
    void closeAllFiles() override { ++closes; }

    // A straight RGBA8 picture of one colour.
    void addImage(const std::u16string& path, uint32_t width, uint32_t height,
                  std::array<uint8_t, 4> rgba = {255, 0, 0, 128}) {
        auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, width, height);
        // Each row is addressed through row(y), since rows may be padded; within a row a pixel
        // takes 4 bytes.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                std::copy(rgba.begin(), rgba.end(), image->row(y) + x * 4);
        images[path] = image;
    }

    std::map<std::u16string, std::shared_ptr<Media::ImageBuffer>> images;
    std::map<std::u16string, int32_t> audioSeconds;
    std::atomic<int> videoReads{0};
    std::atomic<int> audioReads{0};
    std::shared_future<void> audioGate; // audio reads wait for it when set
    int closes = 0;

private:
    // The last member: it registers the service once all the others exist and is the first to be
    // destroyed.
    System::Provider<Plugin::InputService> provider_{*this};
};

class CacheServiceTest : public RenderTest::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // The sizes must be loaded before the service is built. Audio is left out on purpose of
        // this text, and its cache then falls back to 64.
        settings.loadMemory("[Cache]\nImageCacheSize=100\nVramCacheSize=1\n");
        caches = std::make_unique<Cache::CacheService>(settings);
    }
    void TearDown() override {
        // Released while the base fixture's state is still there.
        caches.reset();
        RenderFixture::TearDown();
    }

    Cache::ImageCache& images() { return caches->imageCache(); }
    Cache::VramCache& vram() { return caches->vramCache(); }

    FakeInput input;
    std::unique_ptr<Cache::CacheService> caches;
};

TEST(MultiTrackNames, TracksBecomeOneCharacterBeforeThePath) {
    // Track 0 leaves the path as it is. The other cases fit a character code of 48 plus the track:
    // 48 + 1 is the digit 1, and 48 + 50 = 98 is the letter b, the last one accepted.
    EXPECT_EQ(Plugin::InputService::MakeMultiTrackFileName(u"/m.avi", 0), u"/m.avi");
    EXPECT_EQ(Plugin::InputService::MakeMultiTrackFileName(u"/m.avi", 1), u":1/m.avi");
    EXPECT_EQ(Plugin::InputService::MakeMultiTrackFileName(u"/m.avi", 50), u":b/m.avi");
    EXPECT_THAT(TestSupport::thrownText([] { Plugin::InputService::MakeMultiTrackFileName(u"/m.avi", 51); }),
                HasSubstr("invalid track index"));
    EXPECT_EQ(Cache::ImageCache::makeMemoryName(12), u"*12");
    EXPECT_EQ(Cache::ImageCache::makeMemoryName(-3), u"*-3");
}

TEST_F(CacheServiceTest, ASceneFrameIsRenderedOnceAndReadAfterItsPreload) {
    Edit::Scene& other = *edit->project.findOrCreateScene(7);
    other.width = 4;
    other.height = 1;
    // Counts the renders of the inner scene through its pre-input step, which a cache hit does not
    // reach.
    std::atomic<int> renders{0};
    inputOf(solid(0, green, 0, 4, &other)).onPreInput = [&](Render::RenderObject&) { ++renders; };
    const std::u16string name = Cache::ImageCache::makeMemoryName(7);
    std::shared_ptr<Media::ImageBuffer> seen;
    auto& reader = inputOf(solid(0, {0, 0, 1, 1}, 0, 1));
    // The preload in the pre-input step starts the inner scene's rendering; the read in the later
    // input step picks up the result. The time 10 / 30.0 stands for frame 10.
    reader.onPreInput = [&](Render::RenderObject&) { images().preloadVideoFrames(name, 0, 10 / 30.0); };
    reader.onInput = [&](Render::RenderObject&) { seen = images().getVideoFrame(name, 0, 10 / 30.0); };
    EXPECT_FALSE(render().failed);
    ASSERT_TRUE(seen);
    expectPixels(MediaGpu::pixelsOf(*seen), {green, green, green, green});
    // Dropped so that the second render has to supply the image again. The count staying at 1
    // shows that it came from the cache.
    seen.reset();
    EXPECT_FALSE(render().failed);
    EXPECT_TRUE(seen);
    EXPECT_EQ(renders, 1);
}

TEST_F(CacheServiceTest, SceneReadsWithoutARenderLeaveNothingAndFailedRendersReleaseTheirKey) {
    Edit::Scene& other = *edit->project.findOrCreateScene(7);
    other.width = 4;
    other.height = 1;
    // The key that scene 7 gets for the time 10 / 30.0 at 30 frames a second.
    const Cache::ImageCacheKey frame10{u"*7", 10};
    // Neither cached nor rendering: empty at once and no entry left to wait on.
    EXPECT_FALSE(images().getVideoFrame(u"*7", 0, 10 / 30.0));
    // A leftover reservation would make a later reader wait for a render that nobody started.
    EXPECT_FALSE(images().cache().contains(frame10));
    EXPECT_FALSE(images().getVideoFrame(u"*99", 0, 0));
    inputOf(solid(0, green, 0, 4, &other)).onPreInput = [](Render::RenderObject&) {
        throw std::runtime_error("broken scene");
    };
    inputOf(solid(0)).onPreInput = [&](Render::RenderObject&) {
        images().preloadVideoFrames(u"*7", 0, 10 / 30.0);
    };
    // The failure of the inner scene also fails the frame that asked for it.
    EXPECT_TRUE(render().failed);
    // The key can be released by work still queued on the object thread, so that must finish
    // before the entry is checked.
    worker->objectThread().waitAll();
    EXPECT_FALSE(images().cache().contains(frame10));
    EXPECT_FALSE(images().getVideoFrame(u"*7", 0, 10 / 30.0));
}

TEST_F(CacheServiceTest, FileImagesLoadOnceAndTexturesArePremultiplied) {
    input.addImage(u"/a.png", 4, 2);
    const auto first = vram().getResource(u"/a.png");
    const auto second = vram().getResource(u"/a.png");
    ASSERT_TRUE(first && second);
    // Each call returns a texture of its own, while the image is read once and a single texture
    // entry is cached.
    EXPECT_NE(first->texture, second->texture);
    EXPECT_EQ(input.videoReads, 1);
    EXPECT_EQ(vram().cache().keys().size(), 1u);
    // The stored picture is full red at alpha 128 with straight colour, so premultiplied red
    // equals alpha, 128 / 255.
    const float alpha = 128 / 255.0f;
    for (const Pixel& pixel : MediaGpu::read(*second))
        MediaGpu::expectPixel(pixel, {alpha, 0, 0, alpha});
    // Two textures of 4 x 2 pixels at 8 bytes each, 128 bytes: the second request counts too,
    // although it was served from the cache.
    EXPECT_EQ(vram().currentFrameBytes(), 2u * 4 * 2 * 8);
    EXPECT_FALSE(vram().getResource(u"/missing.png"));
    EXPECT_FALSE(images().getImage(u"/missing.png"));
    // A failed load leaves no empty entry behind.
    EXPECT_FALSE(images().cache().contains({u"/missing.png", 0}));
}

TEST_F(CacheServiceTest, AFrameThatOverflowedBypassesTheGpuCacheNextFrame) {
    input.addImage(u"/small.png", 64, 64); // 32 KiB as a texture; 33 of them pass the 1 MiB limit
    input.addImage(u"/next.png", 8, 8);
    for (int i = 0; i < 33; ++i)
        ASSERT_TRUE(vram().getResource(u"/small.png"));
    // Turns the bytes of the frame just ended into the previous frame's figure, which decides
    // whether the next frame uses the texture cache: 33 x 32 KiB = 1056 KiB against 1024.
    caches->startNewFrame();
    EXPECT_GT(vram().previousFrameBytes(), uint64_t(1) << 20);
    // Still delivers a texture; it just is not stored.
    ASSERT_TRUE(vram().getResource(u"/next.png"));
    EXPECT_FALSE(vram().cache().contains({u"/next.png", 0}));
    // The frame now ended used one 8 x 8 texture, 512 bytes, so caching is back on.
    caches->startNewFrame();
    ASSERT_TRUE(vram().getResource(u"/next.png"));
    EXPECT_TRUE(vram().cache().contains({u"/next.png", 0}));
}

TEST_F(CacheServiceTest, WithVramCacheSizeZeroEveryFrameUploadsFromTheImageCache) {
    // The sizes are given in the order image, audio, waveform, model, VRAM.
    caches->setCacheSizes({100, 64, 64, 64, 0});
    input.addImage(u"/a.png", 4, 2);
    for (int frame = 0; frame < 3; ++frame) {
        caches->startNewFrame();
        ASSERT_TRUE(vram().getFrame(u"/a.png"));
        ASSERT_TRUE(vram().getSharedResource(u"/a.png"));
    }
    EXPECT_TRUE(vram().cache().keys().empty());
    // Three frames of two requests each still cost one file read, as the image cache holds the
    // picture.
    EXPECT_EQ(input.videoReads, 1);
    // The preload reads the image ahead, not the texture.
    vram().preloadResource(u"/b.png");
    images().cache().waitLoads();
    EXPECT_FALSE(vram().cache().contains({u"/b.png", 0}));
}

TEST_F(CacheServiceTest, SwitchingScenesDropsOnlySceneEntries) {
    auto block = std::make_shared<Media::AudioBlockBuffer>();
    // One scene name, one plain file and one file with a track prefix, stored in both the image
    // and the audio cache.
    for (const char16_t* path : {u"*1", u"/file.png", u":1/movie.avi"}) {
        images().cache().store({path, 0}, Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, 1, 1), 32);
        caches->audioCache().cache().store({path, 0}, block, 8);
    }
    // Reserves a scene frame as if its rendering were still under way. The purge must leave it, or
    // the renderer would finish into a key that is gone.
    ASSERT_TRUE(images().cache().reserve({u"*2", 3}));
    caches->purgeSceneEntries();
    // The entry stored last comes first. The reserved key is not listed here, though contains()
    // reports it.
    const std::vector<Cache::ImageCacheKey> kept = {{u":1/movie.avi", 0}, {u"/file.png", 0}};
    EXPECT_EQ(images().cache().keys(), kept);
    EXPECT_EQ(caches->audioCache().cache().keys(), kept);
    EXPECT_TRUE(images().cache().contains({u"*2", 3}));
    // Gives back the reservation made above, since nothing will fill it.
    images().cache().abandon({u"*2", 3});
}

// Renders every scene audio block at once as silence of the scene's rate.
struct SilentSceneAudio : Render::SceneAudioRenderer {
    void createSceneAudioBlock(const Edit::Scene& scene, uint32_t block, BlockCallback done) override {
        // Kept in order, so a test sees both which blocks were asked for and how often.
        requested.push_back(static_cast<int32_t>(block));
        auto made = std::make_shared<Media::AudioBlockBuffer>();
        // One second of sound, the length of a scene block.
        made->allocate(static_cast<uint32_t>(scene.audioRate), 2);
        made->clear();
        // Called before the function returns, so a preload has its block at once and the tests
        // need no wait.
        done(made);
    }
    std::vector<int32_t> requested;
    System::Provider<Render::SceneAudioRenderer> provider{*this};
};

TEST_F(CacheServiceTest, SwitchingScenesMakesTheNextPreloadRenderSceneAudioAgain) {
    SilentSceneAudio renderer;
    scene().audioRate = 8;
    const std::string id = std::to_string(scene().id);
    const std::u16string path = u"*" + std::u16string(id.begin(), id.end());
    auto& audio = caches->audioCache();
    audio.preloadAudio(path, 0, {0, 8}, 4, 0, 1.0);
    // The same range again: block 0 is already there, and the renderer is not asked a second time.
    audio.preloadAudio(path, 0, {0, 8}, 4, 0, 1.0);
    EXPECT_EQ(renderer.requested, std::vector<int32_t>{0});
    // Drops the scene's block, so the next preload has to request block 0 once more.
    caches->purgeSceneEntries();
    EXPECT_FALSE(audio.cache().contains({path, 0}));
    audio.preloadAudio(path, 0, {0, 8}, 4, 0, 1.0);
    EXPECT_EQ(renderer.requested, (std::vector<int32_t>{0, 0}));
}

TEST_F(CacheServiceTest, ClearingEveryCacheClosesFilesAndMovesTheGeneration) {
    input.addImage(u"/a.png", 4, 2);
    ASSERT_TRUE(vram().getResource(u"/a.png"));
    // Read just before the clearing and compared as a difference, because the counter is global
    // and its value depends on what ran earlier.
    const uint32_t generation = Cache::mediaGeneration().load();
    caches->clearAllCaches();
    EXPECT_TRUE(images().cache().keys().empty());
    EXPECT_TRUE(vram().cache().keys().empty());
    EXPECT_EQ(images().cache().used(), 0u);
    EXPECT_EQ(input.closes, 1);
    EXPECT_EQ(Cache::mediaGeneration().load(), generation + 1);
}

// Reports playback for as long as the object lives; its scope in the test is the playing time.
struct Playing : Cache::PlaybackState {
    bool currentScenePlaying() const override { return true; }
    System::Provider<Cache::PlaybackState> provider{*this};
};

TEST_F(CacheServiceTest, WaveformsLoadInTheBackgroundAndGiveUpDuringPlayback) {
    input.audioSeconds[u"/song.wav"] = 3;
    auto& waveforms = caches->waveformCache();
    {
        Playing playing;
        EXPECT_FALSE(waveforms.getWaveform(u"/song.wav", 0));
        // Lets the queued load run while playback is still reported. It must give up without
        // reading audio or leaving an entry that would block a later try.
        waveforms.cache().waitLoads();
        EXPECT_FALSE(waveforms.cache().contains({u"/song.wav", 0}));
        EXPECT_EQ(input.audioReads, 0);
    }
    // The first request only queues the load and returns nothing; the second one, after the wait,
    // finds the result.
    EXPECT_FALSE(waveforms.getWaveform(u"/song.wav", 0));
    waveforms.cache().waitLoads();
    const auto waveform = waveforms.getWaveform(u"/song.wav", 0);
    ASSERT_TRUE(waveform);
    // Each of the 3 seconds gives 128 entries, and an entry takes two bytes, hence 256 bytes a
    // second.
    EXPECT_EQ(waveform->entries, 3 * 128);
    EXPECT_EQ(waveform->data.size(), 3u * 256);
    // Eight samples at 0.5 a block: every 16th pair holds one of them, the others none.
    for (size_t block = 0; block < 3; ++block) {
        // With 8 samples spread over 128 entries, the first one falls into entry 15. Silence is
        // stored as 128, and 0.5 as 128 + 0.5 x 128 = 192.
        EXPECT_EQ(waveform->data[block * 256 + 2 * 15], 128) << block;
        EXPECT_EQ(waveform->data[block * 256 + 2 * 15 + 1], 192) << block;
        EXPECT_EQ(waveform->data[block * 256 + 1], 128) << block;
    }
    // One read for each second; the blocks also stay in the audio cache for later use.
    EXPECT_EQ(input.audioReads, 3);
    EXPECT_EQ(caches->audioCache().cache().keys().size(), 3u);
}

TEST_F(CacheServiceTest, AFullWaveformQueueQueuesNothingAndNeverWaits) {
    std::promise<void> opener;
    // Set before the first request, so the loader blocks inside its first audio read.
    input.audioGate = opener.get_future().share();
    for (const char16_t* path : {u"/busy.wav", u"/a.wav", u"/b.wav", u"/c.wav"})
        input.audioSeconds[path] = 1;
    auto& waveforms = caches->waveformCache();
    EXPECT_FALSE(waveforms.getWaveform(u"/busy.wav", 0));
    // Waits up to about two seconds until the loader has taken the first file off the queue.
    // Before that, the busy file might still occupy a place in it.
    for (int i = 0; i < 2000 && input.audioReads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(input.audioReads, 1);
    EXPECT_FALSE(waveforms.getWaveform(u"/a.wav", 0));
    EXPECT_FALSE(waveforms.getWaveform(u"/b.wav", 0));
    // The files a and b fill the queue, so c is turned away, and the call returns although the
    // gate is still closed.
    EXPECT_FALSE(waveforms.getWaveform(u"/c.wav", 0));
    EXPECT_TRUE(waveforms.cache().contains({u"/b.wav", 0}));
    // No entry is made for the refused file, so a later request can try it afresh.
    EXPECT_FALSE(waveforms.cache().contains({u"/c.wav", 0}));
    opener.set_value();
    waveforms.cache().waitLoads();
    EXPECT_TRUE(waveforms.getWaveform(u"/b.wav", 0));
    // Still nothing after all loads have ended, which shows that the earlier request was refused
    // and not just late.
    EXPECT_FALSE(waveforms.getWaveform(u"/c.wav", 0));
}

TEST_F(CacheServiceTest, SizesComeFromTheSettingsAndGoBackAtRelease) {
    // The settings give megabytes; the limits are in bytes, hence the shift by 20.
    EXPECT_EQ(images().cache().limit(), uint64_t(100) << 20);
    EXPECT_EQ(caches->audioCache().cache().limit(), uint64_t(64) << 20);
    // The work buffers are reachable through global pointers while the service lives, and these
    // must be null again after its release.
    EXPECT_EQ(Cache::inputVideoWorkBuffer.load() != nullptr, true);
    caches->setCacheSizes({200, 10, 11, 12, 13});
    EXPECT_EQ(vram().cache().limit(), uint64_t(13) << 20);
    // Releasing the service writes the sizes in use back to the settings, which is why the checks
    // below find the changed values and not the loaded ones.
    caches.reset();
    EXPECT_EQ(Cache::inputVideoWorkBuffer.load(), nullptr);
    EXPECT_EQ(Cache::outputAudioWorkBuffer.load(), nullptr);
    const auto& section = settings.findSection("Cache");
    const std::pair<const char*, int> expected[] = {{"ImageCacheSize", 200},
                                                    {"AudioCacheSize", 10},
                                                    {"WaveformCacheSize", 11},
                                                    {"ModelCacheSize", 12},
                                                    {"VramCacheSize", 13}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(section.findValue(key).toInt(), value) << key;
}

} // namespace

namespace PoolTests {

constexpr uint32_t kFormat = Media::Dxgi::B8G8R8A8_UNORM;
// 64 x 16 four-byte pixels: rows of 256 bytes.
constexpr uint64_t kBytes = 64 * 4 * 16;

std::shared_ptr<Cache::ImageBufferPool> poolOf(uint64_t limit) {
    auto pool = std::make_shared<Cache::ImageBufferPool>();
    pool->setLimit(limit);
    return pool;
}

// A dropped image's memory comes back for the next image of the same byte size, whatever its format
// or shape, and only for that size.
TEST(ImageBufferPool, TheNextImageOfTheSameSizeTakesTheFreedMemory) {
    // Sizes behind the cases: 32 x 32 x 4 and 128 x 2 x 16 are both 4096 bytes like the first
    // image, 64 x 17 x 4 is 4352 and 56 x 16 x 4 is 3584.
    struct Case {
        const char* name;
        uint32_t format, width, height;
        bool reused;
    };
    const Case cases[] = {
        {"same image", kFormat, 64, 16, true},
        {"rows split differently", kFormat, 32, 32, true},
        {"two-byte pixels, twice as wide", Media::Dxgi::YUY2, 128, 16, true},
        {"one row more", kFormat, 64, 17, false},
        {"narrower", kFormat, 56, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pool = poolOf(1 << 20);
        // The image is dropped at the end of this statement. The address is kept for comparison
        // and is not read through.
        const uint8_t* freed = pool->make(kFormat, 64, 16)->row(0);
        EXPECT_EQ(pool->freeBytes(), kBytes);
        const auto image = pool->make(c.format, c.width, c.height);
        // When the memory is not reused the pool still holds it, so the new image cannot have the
        // same address by chance.
        EXPECT_EQ(image->row(0) == freed, c.reused);
        EXPECT_EQ(pool->freeBytes(), c.reused ? 0 : kBytes);
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->pitch, Media::ImageBuffer::getDefaultPitchSize(c.format, c.width));
        // Every row is writable to the end (ASan sees an overrun).
        std::fill_n(image->row(0), image->dataSize(), uint8_t(7));
    }
}

// Free memory never passes the limit: the oldest goes first, memory larger than the limit is not kept,
// and lowering the limit or clearing lets go at once.
TEST(ImageBufferPool, FreeMemoryStaysWithinTheLimit) {
    // Room for two of the three images made below.
    const auto pool = poolOf(2 * kBytes);
    std::vector<std::shared_ptr<Media::ImageBuffer>> images;
    for (int i = 0; i < 3; ++i)
        images.push_back(pool->make(kFormat, 64, 16));
    const uint8_t* newest = images.back()->row(0);
    images.clear();
    EXPECT_EQ(pool->freeBytes(), 2 * kBytes);
    // The memory freed last is handed out first. This image too is dropped at once, so the pool is
    // back at two blocks for the next check.
    EXPECT_EQ(pool->make(kFormat, 64, 16)->row(0), newest);

    pool->make(kFormat, 64, 48); // three times the size: above the limit, freed at once
    // The oversized block is let go without pushing out the two smaller ones.
    EXPECT_EQ(pool->freeBytes(), 2 * kBytes);

    pool->setLimit(kBytes);
    EXPECT_EQ(pool->freeBytes(), kBytes);
    pool->clear();
    EXPECT_EQ(pool->freeBytes(), 0u);
    // A limit of zero turns the reuse off: images can still be made, but nothing is kept.
    pool->setLimit(0);
    pool->make(kFormat, 64, 16);
    EXPECT_EQ(pool->freeBytes(), 0u);
}

// An image that outlives its pool frees its own memory (ASan sees a leak or a use after free).
TEST(ImageBufferPool, AnImageMayOutliveThePool) {
    auto pool = poolOf(1 << 20);
    auto image = pool->make(kFormat, 64, 16);
    pool.reset();
    // The last byte of the image, 15 x 256 + 255 = 4095, is still writable with the pool gone.
    image->row(15)[255] = 1;
    image.reset();
}

// Threads making and dropping images of two sizes at once; TSan checks the locking, the rows that each
// thread fills must read back unchanged until it drops them.
TEST(ImageBufferPool, ThreadsShareThePool) {
    const auto pool = poolOf(4 * kBytes);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (uint8_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Even threads use 16 rows and odd ones 32, so two threads compete for each size.
                const auto image = pool->make(kFormat, 64, uint32_t(16 + 16 * (t % 2)));
                // Each thread writes its own number, so memory handed to two images at once shows
                // up as foreign bytes.
                std::fill_n(image->row(0), image->dataSize(), t);
                // Gives the other threads a chance to make or drop images between the writing and
                // the check.
                std::this_thread::yield();
                if (std::count(image->row(0), image->row(0) + image->dataSize(), t) !=
                    std::ptrdiff_t(image->dataSize()))
                    wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(pool->freeBytes(), 4 * kBytes);
}

} // namespace PoolTests

// The image cache keeps free memory within its own size, and a size change or a clearing applies to it.
TEST_F(CacheServiceTest, TheImagePoolFollowsTheCacheSize) {
    const uint32_t side = 1024; // 4 MiB an image
    std::vector<std::shared_ptr<Media::ImageBuffer>> held;
    // All 30 are held together, 120 MiB in all, so none can take the memory of another and the
    // pool receives every one when they are dropped.
    for (int i = 0; i < 30; ++i)
        held.push_back(images().makeImage(Media::Dxgi::B8G8R8A8_UNORM, side, side));
    held.clear();
    EXPECT_EQ(images().pool().freeBytes(), 100u << 20) << "25 images of the 100 MB";
    // The new image size of 8 applies to the free memory at once, leaving two of the 4 MiB blocks.
    caches->setCacheSizes({8, 1, 1, 1, 1});
    EXPECT_EQ(images().pool().freeBytes(), 8u << 20);
    caches->clearAllCaches();
    EXPECT_EQ(images().pool().freeBytes(), 0u);
}
