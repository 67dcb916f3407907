/*
 * Preloads 80 samples of a scene's sound through the audio cache, reads them back and compares
 * each one with the number it should hold. The fixture places one object whose sound counts its
 * own samples, starts a live render worker on the same edit data, and names the scene by a star
 * followed by its id. The preload runs inside a read scope; the read follows outside it, with no
 * wait in the test between the two.
 */
#include "../timeline/TimelineFixture.h"
#include "core/IniFile.h"
#include "effect/BuiltinEffect.h"
#include "media/CacheBuffers.h"
#include "render/CacheAudio.h"
#include "render/OutputAudioEffect.h"
#include "render/RenderAudioWorker.h"
#include "timeline/LayerObjectManager.h"

#include <gtest/gtest.h>
#include <memory>

// The audio cache reading scene blocks that a real audio render worker renders.
namespace {

// Sample k of the object is k on both channels.
class CountingInput : public Effect::BuiltinEffect<CountingInput> {
public:
    ZELTO_EFFECT_HEAD(u"音声ファイル", 0x0201, 2, u"テスト")

    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override {
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(render.sampleCount, 1);
        // Counting from samplePosition keeps the numbers running on from one request to the next,
        // so a block joined at the wrong place shows as a jump.
        for (uint32_t i = 0; i < render.sampleCount; ++i)
            sound->getChannel(0)[i] = static_cast<float>(render.samplePosition + i);
        return sound;
    }
};

class PlainOutput : public Effect::BuiltinEffect<PlainOutput> {
public:
    ZELTO_EFFECT_HEAD(u"音声再生", 0x0202, 2, u"テスト")

    void outputAudio(Render::RenderObject& render, Media::AudioBuffer& mix,
                     Media::AudioBufferPtr audio) override {
        Effect::OutputAudioEffect::mixAudio(render, mix, *audio);
    }
};

class SceneAudioWorkerCacheTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        scene().audioRate = 100;
        Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), 0, 0, 44);
        object->effects = {std::make_shared<CountingInput>(), std::make_shared<PlainOutput>()};
        scene().updateLayerObjects();
        worker = std::make_unique<Render::RenderAudioWorker>(*edit);
        const std::string id = std::to_string(scene().id);
        path = u"*" + std::u16string(id.begin(), id.end());
    }
    void TearDown() override {
        // The worker was built on the fixture's edit data, so it has to go first.
        worker.reset();
        TimelineFixture::TearDown();
    }

    // Declared above audio, which takes it in its constructor.
    System::IniFile settings;
    Cache::AudioCache audio{settings};
    std::unique_ptr<Render::RenderAudioWorker> worker;
    std::u16string path;
};

// 45 frames at 30 fps are 1.5 s: 150 samples of sound, then silence.
TEST_F(SceneAudioWorkerCacheTest, PreloadedBlocksComeFromTheWorkerAndReadAcrossTheirBorder) {
    {
        const Edit::ReadSection read(*edit);
        audio.preloadAudio(path, 0, {90, 100}, 80, 0, 1.0);
    }
    const auto got = audio.getAudio(path, 0, {90, 100}, 80, 0, 1.0);
    ASSERT_TRUE(got);
    // Samples 90 to 169 are read: 10 from block 0 and 70 from block 1. From i = 60, which is
    // sample 150, the object has ended.
    for (uint32_t i = 0; i < 80; ++i) {
        const float expected = 90 + i < 150 ? float(90 + i) : 0.0f;
        ASSERT_EQ(got->getChannel(0)[i], expected) << i;
        ASSERT_EQ(got->getChannel(1)[i], expected) << i;
    }
    EXPECT_TRUE(audio.cache().contains({path, 0}));
    EXPECT_TRUE(audio.cache().contains({path, 1}));
}

} // namespace
