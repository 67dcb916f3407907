#include "render/MaskSelect.h"

#include "RenderFixture.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItems.h"
#include "media/RenderBuffer.h"
#include "render/CacheService.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace RenderTest {

namespace {

using MediaGpu::Pixel;

const Pixel red{1, 0, 0, 1};

// The mask item of an effect that asks for its mask in the object's pre-input and input steps.
struct MaskOwner : Effect::BuiltinEffect<MaskOwner> {
    ZELTO_EFFECT_HEAD(u"マスク試験", 0x103, 1, u"テスト")
    Effect::EffectItemCheck fit{itemList(), u"シーンの長さを合わせる", false};
    Effect::EffectItemMaskSelect mask{itemList(), u"マスクの種類", &fit};
};

} // namespace

class MaskSelectTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        caches = std::make_unique<Cache::CacheService>(settings);
        other = edit->project.findOrCreateScene(7);
        other->width = 3;
        other->height = 2;
        maskScene = solid(0, red, 0, 0xFFFFFFFF, other.get());
        other->lastFrame = 199;
        inputOf(maskScene).onPreInput = [this](Render::RenderObject& render) {
            sceneFrames.push_back(render.frame);
        };
    }
    void TearDown() override {
        worker.reset();
        caches.reset();
        RenderFixture::TearDown();
    }

    // Renders frame 10 of the root scene, whose object fetches the mask at `size`.
    std::vector<Pixel> fetch(int32_t size = 5) {
        fetched.reset();
        auto& reader = inputOf(solid(1));
        reader.onPreInput = [this](Render::RenderObject& render) { Effect::prepareMask(owner.mask, render); };
        reader.onInput = [this, size](Render::RenderObject& render) {
            fetched = Effect::getMaskImage(owner.mask, render, size, size);
        };
        // An edit frame renders on the first device, the test thread's, which reads the mask.
        EXPECT_FALSE(render(Render::RenderTaskType::Edit).failed);
        return fetched ? MediaGpu::read(*fetched) : std::vector<Pixel>{};
    }

    void useScene() {
        owner.mask.figure = -1;
        owner.mask.scene = 7;
    }

    std::unique_ptr<Cache::CacheService> caches;
    std::shared_ptr<Edit::Scene> other;
    Edit::ObjectHandle maskScene;
    MaskOwner owner;
    std::vector<int32_t> sceneFrames;
    Media::RenderBufferPtr fetched;
};

TEST_F(MaskSelectTest, ASceneMaskIsItsFrameAtTheObjectsTime) {
    useScene();
    const auto pixels = fetch();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->width, 3u);
    EXPECT_EQ(fetched->height, 2u);
    for (const Pixel& p : pixels)
        MediaGpu::expectPixel(p, red);
    EXPECT_EQ(sceneFrames, std::vector<int32_t>{10});
}

// Scene 7 lasts 200 frames, the object 101: frame 10 of the object shows frame 20 of the scene.
TEST_F(MaskSelectTest, TheLengthCheckPlaysTheWholeSceneOverTheObject) {
    useScene();
    owner.fit.value = true;
    fetch();
    EXPECT_TRUE(fetched);
    EXPECT_EQ(sceneFrames, std::vector<int32_t>{20});
}

TEST_F(MaskSelectTest, TheRootSceneAndNothingGiveNoMask) {
    owner.mask.scene = 0;
    owner.mask.figure = -1;
    fetch();
    EXPECT_FALSE(fetched);
    owner.mask.scene = -1;
    owner.mask.path.clear();
    fetch();
    EXPECT_FALSE(fetched);
    EXPECT_TRUE(sceneFrames.empty());
}

// Scene 7 masks its object with itself: the frame is the recursion guard's transparent one, at once.
TEST_F(MaskSelectTest, ASceneMaskingItselfGetsATransparentFrame) {
    useScene();
    std::vector<Pixel> inner;
    auto& self = inputOf(maskScene);
    self.onPreInput = [this](Render::RenderObject& render) {
        sceneFrames.push_back(render.frame);
        Effect::prepareMask(owner.mask, render);
    };
    self.onInput = [&](Render::RenderObject& render) {
        auto mask = Effect::getMaskImage(owner.mask, render, 4, 4);
        if (mask)
            inner = MediaGpu::read(*mask);
    };
    const auto outer = fetch();
    ASSERT_EQ(inner.size(), 6u);
    for (const Pixel& p : inner)
        MediaGpu::expectPixel(p, {0, 0, 0, 0});
    for (const Pixel& p : outer)
        MediaGpu::expectPixel(p, red);
    EXPECT_EQ(sceneFrames, std::vector<int32_t>{10});
}

} // namespace RenderTest
