/*
 * Checks how the fade and the wipe turn a frame number into a gain and what they do with it: the
 * fade lowers the alpha of the view and hands the picture through, while the wipe multiplies the
 * picture by a mask. Timing supplies the clock for both, and at() comes before each filter run
 * because it sets the frame and resets the alpha. The wipe tests also need the resource holder and
 * a registry with the clipping filters, which SetUp builds and TearDown drops in reverse order.
 */
#include "filters/TransitionFilters.h"

#include "../effect/RegistryFixture.h"
#include "ClipReference.h"
#include "FilterPictures.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "media/Direct2DService.h"
#include "media/ResourceHolder.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace FilterTest {

using namespace Effect;

namespace {

// Frames of 1/10 s; the object runs from frame 20 to 120.
struct Timing {
    Timing() {
        scene->videoRate = 10;
        scene->videoScale = 1;
        render.scene = scene.get();
        render.objectFrames.start = 20;
        render.objectFrames.end = 120;
    }
    Render::RenderObject& at(double frame, int32_t offset = 0) {
        render.time = frame;
        render.frame = int32_t(frame);
        render.frameOffset = offset;
        // The fade leaves its gain in this view, so the alpha starts from 1 again for each run.
        render.view.alpha = 1;
        return render;
    }

    std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    Render::RenderObject render;
};

} // namespace

TEST(FadeFilterTest, AlphaFollowsTheSmallerOfTheTwoGains) {
    MediaGpu::shared();
    struct Case {
        double in, out, frame;
        int32_t end, offset;
        float alpha;
    };
    // At 10 frames a second the fade-in gain is (frame - 20 - offset) / (10 * in) and, without an
    // offset, the fade-out gain is (end - frame) / (10 * out). For {2, 2, 34, 40} they are 14 / 20
    // = 0.7 and 6 / 20 = 0.3, so 0.3 wins; offset 3 at frame 25 leaves 2 / 10. A length of 0 means
    // no fade, and frame 10, before the start, is held at 0.
    const Case cases[] = {
        {0, 0, 20, 120, 0, 1},    {0, 0, 120, 120, 0, 1},  {1, 1, 20, 120, 0, 0},
        {1, 1, 25, 120, 0, 0.5f}, {1, 1, 70, 120, 0, 1},   {1, 1, 115, 120, 0, 0.5f},
        {1, 0.5, 120, 120, 0, 0}, {2, 2, 30, 40, 0, 0.5f}, {2, 2, 34, 40, 0, 0.3f},
        {1, 0, 25, 120, 3, 0.2f}, {0.5, 0, 10, 120, 0, 0}, {1, 2, 119, 120, 0, 0.05f},
    };
    Timing timing;
    FadeFilter fade;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out << " frame " << c.frame);
        fade.fadeIn.storeValue(c.in, 0);
        fade.fadeOut.storeValue(c.out, 0);
        timing.render.objectFrames.end = c.end;
        auto& render = timing.at(c.frame, c.offset);
        auto picture = std::make_unique<Media::RenderBuffer>();
        // Noted before the move, to check that the filter returns the very same buffer.
        auto* const given = picture.get();
        EXPECT_EQ(fade.filterVideo(render, std::move(picture)).get(), given);
        EXPECT_NEAR(render.view.alpha, c.alpha, 1e-6f);
    }
}

TEST(FadeProgressTest, NotesWhichPhaseSetTheGain) {
    Timing timing;
    auto progress = fadeProgress(timing.at(25), 1, 1);
    EXPECT_TRUE(progress.fadingIn);
    EXPECT_FALSE(progress.fadingOut);
    progress = fadeProgress(timing.at(115), 1, 1);
    EXPECT_FALSE(progress.fadingIn);
    EXPECT_TRUE(progress.fadingOut);
    progress = fadeProgress(timing.at(70), 1, 1);
    EXPECT_EQ(progress.gain, 1);
    EXPECT_FALSE(progress.fadingIn || progress.fadingOut);
}

// The wipes of the drawing resources' list, with the registry's clipping filters.
class WipeFilterTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        MediaGpu::shared();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settingService = std::make_unique<Setting::SettingService>();
        holder = std::make_unique<Resource::ResourceHolder>();
        registry = std::make_unique<EffectService>([](EffectService& service) {
            service.registerEffect<LineClipFilter>();
            service.registerEffect<AngleClipFilter>();
            service.registerEffect<BokashiFilter>();
        });
        wipe.kind.value = 3; // ワイプ(横)
        wipe.blur.storeValue(0, 0);
        // One second is ten frames: the fade-in fills frames 20 to 30, the fade-out 110 to 120.
        wipe.fadeIn.storeValue(1, 0);
        wipe.fadeOut.storeValue(1, 0);
    }
    void TearDown() override {
        registry.reset();
        holder.reset();
        settingService.reset();
    }

    std::vector<Pixel> run(double frame) {
        auto out = wipe.filterVideo(timing.at(frame), objectPicture(kWidth, kHeight, pixels));
        return MediaGpu::read(*out);
    }

    // The picture multiplied by the horizontal wipe's mask at progress g, or by its inverse.
    std::vector<Pixel> expected(float g, bool inverse) const {
        std::vector<Pixel> out;
        for (int32_t y = 0; y < int32_t(kHeight); ++y)
            for (int32_t x = 0; x < int32_t(kWidth); ++x) {
                // The edge lies (g - 0.5) * 40 from the centre: g = 0.3 gives -8, so columns 0 to
                // 11 stay opaque.
                float m = ClipReference::lineMask(kWidth, kHeight, x, y, -90, 0, (g - 0.5f) * kWidth, 0, 0);
                if (inverse)
                    m = 1 - m;
                const Pixel& p = pixels[size_t(y) * kWidth + size_t(x)];
                out.push_back({p.r * m, p.g * m, p.b * m, p.a * m});
            }
        return out;
    }

    static constexpr uint32_t kWidth = 40;
    static constexpr uint32_t kHeight = 24;
    Media::Direct2DService direct2d;
    std::unique_ptr<Setting::SettingService> settingService;
    std::unique_ptr<Resource::ResourceHolder> holder;
    std::unique_ptr<EffectService> registry;
    Timing timing;
    WipeFilter wipe;
    const std::vector<Pixel> pixels = distinctPixels(kWidth, kHeight);
};

// With 反転(アウト) alone, the fade-in reveals with the mask and the fade-out hides with its inverse.
TEST_F(WipeFilterTest, EachPhaseMasksWithItsOwnInversion) {
    wipe.invertOut.value = true;
    struct Case {
        double frame;
        float g;
        bool inverse;
    };
    // Frame 113 is 7 frames before the end, a gain of 0.7; inverted, it takes the mask at 1 - 0.7
    // = 0.3 and shows the 28 columns which that mask leaves clear.
    for (const Case& c :
         {Case{23, 0.3f, false}, Case{28, 0.8f, false}, Case{113, 0.3f, true}, Case{118, 0.8f, true}}) {
        SCOPED_TRACE(c.frame);
        expectPictures(run(c.frame), expected(c.g, c.inverse), kWidth, 4e-3f);
    }
    wipe.invertOut.value = false;
    wipe.invertIn.value = true;
    // Inverted, 0.3 of the fade-in asks for the mask at 0.7.
    expectPictures(run(23), expected(0.7f, true), kWidth, 4e-3f);
}

TEST_F(WipeFilterTest, OutsideThePhasesOrTheListThePicturePasses) {
    auto input = objectPicture(kWidth, kHeight, pixels);
    auto* const given = input.get();
    // Frame 70 is 50 frames from both ends, so neither phase is active and the same buffer comes
    // back.
    EXPECT_EQ(wipe.filterVideo(timing.at(70), std::move(input)).get(), given);
    expectPictures(run(70), pixels, kWidth);
    // Frame 25 is halfway through the fade-in, where a kind from the list would mask the picture.
    for (int32_t kind : {-1, 7, 100}) {
        wipe.kind.value = kind;
        expectPictures(run(25), pixels, kWidth);
    }
    // Even a valid kind passes the picture through once the resource holder is gone; the reset in
    // TearDown then finds an empty pointer and does nothing.
    holder.reset();
    wipe.kind.value = 3;
    expectPictures(run(25), pixels, kWidth);
}

} // namespace FilterTest
