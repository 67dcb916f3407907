#include "objects/PartEffect.h"

#include "ObjectSceneFixture.h"
#include "filters/BlurFilters.h"
#include "filters/ColorFilters.h"
#include "objects/FigureLoad.h"
#include "objects/InputPicture.h"
#include "objects/OutputEffects.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// A white frame of 64 × 48 below a partial filter whose filter turns the picture red.
class PartEffectTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        // The soft edge borrows the registry's blur, which the timeline's stand-in effects would shadow.
        registry.reset();
        registry = std::make_unique<EffectService>(
            [](EffectService& service) { service.registerEffect<BokashiFilter>(); });
        scene().width = 64;
        scene().height = 48;
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    // Layer 0 white; layer 1 the partial filter, with the red filter when asked.
    std::vector<Pixel> renderWith(std::shared_ptr<PartEffect> part, bool filtered) {
        auto white = std::make_shared<FigureLoad>();
        white->figure.value = 0;
        auto output = std::make_shared<VideoOutput>();
        output->createCommonResource();
        Edit::ObjectHandle below = Edit::LayerObjectManager::addObject(scene(), 0, 0, 100);
        below->effects = {white, output};
        part->createCommonResource();
        Edit::ObjectHandle control = Edit::LayerObjectManager::addObject(scene(), 1, 0, 100);
        control->effects = {part};
        if (filtered) {
            auto red = std::make_shared<MonochromeFilter>();
            red->createCommonResource();
            red->keepLuminance.value = false;
            red->color.green = red->color.blue = 0;
            control->effects.push_back(red);
        }
        scene().updateLayerObjects();
        return render(10);
    }
};

// How much of each pixel the filter reaches, from the pixel centre's place relative to the frame centre:
// 1 inside, 0 outside, negative where the edge makes it uncertain.
using Coverage = std::function<double(double dx, double dy)>;

// An ellipse of the given half axes; pixels within a pixel of its edge are not judged.
Coverage ellipse(double cx, double a, double b) {
    return [=](double dx, double dy) {
        const double r = std::hypot((dx - cx) / a, dy / b);
        const double margin = 1.2 / std::min(a, b);
        if (r < 1 - margin)
            return 1.0;
        return r > 1 + margin ? 0.0 : -1.0;
    };
}

TEST_F(PartEffectTest, TheFilteredCopyReplacesTheFrameInsideTheMask) {
    struct Case {
        const char* name;
        std::function<void(PartEffect&)> setup;
        bool filtered;
        Coverage coverage;
    };
    const auto everywhere = [](double, double) { return 1.0; };
    const auto nowhere = [](double, double) { return 0.0; };
    const Case cases[] = {
        {"a disc of 20 at the centre", [](PartEffect& p) { p.size.storeValue(20, 0); }, true,
         ellipse(0, 10, 10)},
        {"inverted",
         [](PartEffect& p) {
             p.size.storeValue(20, 0);
             p.invert.value = true;
         },
         true,
         [](double dx, double dy) {
             const double c = ellipse(0, 10, 10)(dx, dy);
             return c < 0 ? c : 1 - c;
         }},
        {"moved 10 right",
         [](PartEffect& p) {
             p.size.storeValue(20, 0);
             p.x.storeValue(10, 0);
         },
         true, ellipse(10, 10, 10)},
        {"縦横比 50",
         [](PartEffect& p) {
             p.size.storeValue(20, 0);
             p.aspect.storeValue(50, 0);
         },
         true, ellipse(0, 5, 10)},
        {"縦横比 -50",
         [](PartEffect& p) {
             p.size.storeValue(20, 0);
             p.aspect.storeValue(-50, 0);
         },
         true, ellipse(0, 10, 5)},
        {"背景", [](PartEffect& p) { p.mask.figure = 0; }, true, everywhere},
        {"背景 inverted",
         [](PartEffect& p) {
             p.mask.figure = 0;
             p.invert.value = true;
         },
         true, nowhere},
        {"size 0", [](PartEffect& p) { p.size.storeValue(0, 0); }, true, nowhere},
        {"size 0 inverted",
         [](PartEffect& p) {
             p.size.storeValue(0, 0);
             p.invert.value = true;
         },
         true, everywhere},
        {"縦横比 100", [](PartEffect& p) { p.aspect.storeValue(100, 0); }, true, nowhere},
        {"no filters", [](PartEffect& p) { p.size.storeValue(20, 0); }, false, nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t layer : {0, 1}) {
            Edit::LayerSlot& slot = scene().getLayer(layer);
            while (!slot.objects.empty()) {
                const Edit::ObjectHandle object = slot.objects.front();
                Edit::LayerObjectManager::removeObject(slot, object);
            }
        }
        auto part = std::make_shared<PartEffect>();
        part->mask.figure = 1; // 円
        c.setup(*part);
        const std::vector<Pixel> frame = renderWith(part, c.filtered);
        int judged = 0;
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const double m = c.coverage(x + 0.5 - 32, y + 0.5 - 24);
                if (m < 0)
                    continue;
                ++judged;
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                const Pixel& p = frame[y * 64 + x];
                const Pixel expected = m > 0 ? Pixel{1, 0, 0, 1} : Pixel{1, 1, 1, 1};
                MediaGpu::expectPixel(p, expected, 0.01f);
                if (::testing::Test::HasFailure())
                    return;
            }
        EXPECT_GT(judged, 64 * 48 / 2);
    }
}

// ぼかし 4 on a disc of 20: full inside the shape's inner part, a soft edge that reaches past the disc
// by the blur's margin, untouched farther out.
TEST_F(PartEffectTest, ABlurredMaskFadesOverItsMargin) {
    auto part = std::make_shared<PartEffect>();
    part->mask.figure = 1;
    part->size.storeValue(20, 0);
    part->blur.storeValue(4, 0);
    const std::vector<Pixel> frame = renderWith(part, true);
    // Row 24 from the centre outwards: green is 1 − the mask's coverage.
    auto green = [&](uint32_t x) { return frame[24 * 64 + x].g; };
    EXPECT_NEAR(green(32), 0.0f, 0.01f);
    EXPECT_GT(green(32 + 10), 0.1f);
    EXPECT_LT(green(32 + 10), 0.9f);
    EXPECT_LT(green(32 + 12), 0.99f);
    EXPECT_NEAR(green(32 + 20), 1.0f, 0.01f);
    for (uint32_t x = 33; x < 63; ++x)
        EXPECT_GE(green(x) + 0.01f, green(x - 1)) << x;
}

// A mask whose luminance is not a number (as a soft edge of 0 over 0 gives) leaves the frame as it was.
TEST_F(PartEffectTest, AMaskValueThatIsNotANumberCountsAsNoMask) {
    PartResource resource;
    auto frame = MediaGpu::frame(4, 4);
    frame->createRenderTargetView();
    const float white[4] = {1, 1, 1, 1};
    {
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->clearRenderTarget(*frame->renderTargetView, white);
    }
    Media::RenderBufferPtr copy = toRenderBuffer(MediaGpu::filled(4, 4, {1, 0, 0, 1}));
    const float nan = std::nanf("");
    Media::RenderBufferPtr mask = toRenderBuffer(MediaGpu::filled(4, 4, {nan, nan, nan, nan}));
    {
        Media::Direct3DService::DrawScope scope;
        resource.constants.staging = {{0, 0}, {-2, -2}, {0.25f, 0.25f}, 0, 1};
        bindSampler(0);
        drawStep(resource.program, *frame, {copy.get(), mask.get()}, &resource.constants.upload(),
                 static_cast<FilterBlend>(6));
    }
    for (const Pixel& p : MediaGpu::read(*frame))
        MediaGpu::expectPixel(p, {1, 1, 1, 1}, 0.01f);
}

} // namespace
