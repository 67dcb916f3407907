/*
 * Checks how the output effects combine their own items with the view a render object already
 * carries: first as plain numbers, then as mixed sound samples, then as pixels drawn by the GPU.
 * The number tests pass value structs to the view functions or store values in the effects' items,
 * and mostly compare the result through expectView. The drawing tests share a fixture with a small
 * picture whose pixels all differ and a larger transparent frame. Those that draw in a loop take a
 * new frame and a default render object per pass, so nothing drawn or set earlier can satisfy a
 * later check.
 */
#include "objects/OutputEffects.h"

#include "../media/MediaGpu.h"
#include "core/Text.h"
#include "effect/RenderMath.h"
#include "render/ControlSources.h"
#include "render/RenderObject.h"
#include "timeline/Object.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// One row of the standard output's table. `expected` is applied to a copy of the view that
// `context` produced, so a row states just the fields that should differ from it.
struct ViewCase {
    const char* name;
    std::function<void(Render::RenderObject&)> context; // the render object as the filters left it
    BasicOutputValues values;
    std::function<void(OutputView&)> expected; // changes to the context's view
};

// Compares thirteen floats by position, so both arrays must list the fields in the same order. A
// failure names the index: "field 6" is scaleX, for example. The group and camera of the view are
// not compared.
void expectView(const OutputView& actual, const OutputView& expected) {
    const float a[] = {actual.x,         actual.y,       actual.z,      actual.rotationX, actual.rotationY,
                       actual.rotationZ, actual.scaleX,  actual.scaleY, actual.scaleZ,    actual.centerX,
                       actual.centerY,   actual.centerZ, actual.alpha};
    const float e[] = {expected.x,         expected.y,         expected.z,       expected.rotationX,
                       expected.rotationY, expected.rotationZ, expected.scaleX,  expected.scaleY,
                       expected.scaleZ,    expected.centerX,   expected.centerY, expected.centerZ,
                       expected.alpha};
    for (size_t i = 0; i < std::size(a); ++i)
        EXPECT_FLOAT_EQ(a[i], e[i]) << "field " << i;
    EXPECT_EQ(actual.blend, expected.blend);
}

// Starts from the default values so that a table row names just the items it changes, and can do
// so inside the array's initializer.
BasicOutputValues with(std::function<void(BasicOutputValues&)> change) {
    BasicOutputValues values;
    change(values);
    return values;
}

// Generic, so that it can stand for "no change" both to an OutputView and to a RenderObject.
const auto none = [](auto&) {};

TEST(OutputViews, StandardOutputAddsItsItemsToTheContextsView) {
    // The starting values are deliberately not neutral, so adding, multiplying and replacing give
    // different results: X 5 plus 1.5 is 6.5, while alpha 0.5 at transparency 40 is 0.5 × 0.6 =
    // 0.3.
    const auto placed = [](Render::RenderObject& r) {
        r.view.x = 5, r.view.rotationZ = 10, r.view.scaleX = 2, r.view.alpha = 0.5f, r.view.blend = 3;
    };
    // Zoom multiplies the scales, so 200 takes (2, 1, 1) to (4, 2, 2). A positive aspect shrinks
    // the width and a negative one the height: 50 gives 2 × 0.5 = 1 for scaleX, -50 gives 0.5 for
    // scaleY. For the blend, 0 keeps the context's 3, but -2 is clamped to 0 and does replace it.
    const ViewCase cases[] = {
        {"defaults keep the view", placed, {}, none},
        {"position, rotation and centre add", placed,
         with([](auto& v) { v.x = 1.5, v.y = -2, v.z = 3, v.angleX = 4, v.angleZ = 5, v.centerY = 6; }),
         [](auto& v) { v.x = 6.5f, v.y = -2, v.z = 3, v.rotationX = 4, v.rotationZ = 15, v.centerY = 6; }},
        {"zoom 200 doubles every axis", placed, with([](auto& v) { v.zoom = 200; }),
         [](auto& v) { v.scaleX = 4, v.scaleY = 2, v.scaleZ = 2; }},
        {"aspect 50 halves the width", placed, with([](auto& v) { v.aspect = 50; }),
         [](auto& v) { v.scaleX = 1; }},
        {"aspect -50 halves the height", placed, with([](auto& v) { v.aspect = -50; }),
         [](auto& v) { v.scaleY = 0.5f; }},
        {"transparency multiplies alpha", placed, with([](auto& v) { v.transparency = 40; }),
         [](auto& v) { v.alpha = 0.3f; }},
        {"blend 0 keeps the context's", placed, with([](auto& v) { v.blend = 0; }), none},
        {"a chosen blend replaces it", placed, with([](auto& v) { v.blend = 12; }),
         [](auto& v) { v.blend = 12; }},
        {"a blend above 23 is capped", placed, with([](auto& v) { v.blend = 40; }),
         [](auto& v) { v.blend = 23; }},
        {"a negative blend gives 0", placed, with([](auto& v) { v.blend = -2; }),
         [](auto& v) { v.blend = 0; }},
        {"fixed position leaves out X, Y and Z",
         [&](Render::RenderObject& r) { placed(r), r.positionFixed = true; },
         with([](auto& v) { v.x = 7, v.angleZ = 5, v.transparency = 50; }),
         [](auto& v) { v.rotationZ = 15, v.alpha = 0.25f; }},
        {"fixed transform leaves out turns, centre, zoom and aspect",
         [&](Render::RenderObject& r) { placed(r), r.transformFixed = true; }, with([](auto& v) {
             // X still counts here, 5 + 7 = 12, and so does transparency, 0.5 × 0.5 = 0.25; the
             // other four items must leave no trace.
             v.x = 7, v.angleZ = 5, v.centerX = 1, v.zoom = 50, v.aspect = 20, v.transparency = 50;
         }),
         [](auto& v) { v.x = 12, v.alpha = 0.25f; }},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        Render::RenderObject render;
        c.context(render);
        // Copied after the context has run, so a field the row leaves alone must come back exactly
        // as the context set it.
        OutputView expected = render.view;
        c.expected(expected);
        expectView(basicOutputView(render, c.values), expected);
    }
}

TEST(OutputViews, SimpleOutputRoundsItsPositionToWholePixels) {
    struct Case {
        SimpleOutputValues values;
        bool positionFixed;
        float x, y, scale, alpha;
        int32_t blend;
    };
    // The values are X, Y, zoom, transparency and blend. Halves round away from zero: -10.5 gives
    // -11, and 2.5 gives 3 where rounding to even would give 2. Zoom is not rounded, so 100.5
    // stays 1.005. Blend 0 keeps the 2 set below, and 30 is capped at 23.
    const Case cases[] = {
        {{10.5, -10.5, 100, 0, 0}, false, 11, -11, 1, 1, 2}, {{0.4, 2.5, 100, 0, 0}, false, 0, 3, 1, 1, 2},
        {{10.5, 1, 100, 0, 0}, true, 0, 0, 1, 1, 2},         {{0, 0, 100.5, 0, 0}, false, 0, 0, 1.005f, 1, 2},
        {{0, 0, 100, 25, 30}, false, 0, 0, 1, 0.75f, 23},
    };
    for (const Case& c : cases) {
        Render::RenderObject render;
        render.view.blend = 2;
        render.positionFixed = c.positionFixed;
        const OutputView view = simpleOutputView(render, c.values);
        EXPECT_FLOAT_EQ(view.x, c.x);
        EXPECT_FLOAT_EQ(view.y, c.y);
        EXPECT_FLOAT_EQ(view.scaleX, c.scale);
        EXPECT_FLOAT_EQ(view.scaleZ, c.scale);
        EXPECT_FLOAT_EQ(view.alpha, c.alpha);
        EXPECT_EQ(view.blend, c.blend);
    }
}

TEST(OutputViews, PixelExactNeedsWholePlacementWithoutZoomOrTurns) {
    // Each row breaks a single condition and leaves the rest at their defaults, so a condition
    // dropped from isPixelExact fails its own row.
    const std::pair<std::function<void(Render::RenderObject&)>, double> inexact[] = {
        {none, 100.5},
        {[](auto& r) { r.view.scaleY = 0.5f; }, 100},
        {[](auto& r) { r.view.rotationX = 1; }, 100},
        {[](auto& r) { r.view.x = 0.5f; }, 100},
        {[](auto& r) { r.view.centerZ = -0.25f; }, 100},
    };
    // Offsets may be negative or lie in the centre and still be exact, as long as they are whole.
    Render::RenderObject whole;
    whole.view.x = -12, whole.view.centerY = 3;
    EXPECT_TRUE(isPixelExact(whole, 100));
    for (const auto& [change, zoom] : inexact) {
        Render::RenderObject render;
        change(render);
        EXPECT_FALSE(isPixelExact(render, zoom));
    }
}

TEST(OutputViews, EachItemReachesItsOwnField) {
    VideoOutput video;
    // The items get 1 to 9 in this order, so two swapped fields show up as wrong numbers. The
    // order is position, centre, angle; the expected view below has to follow it.
    EffectItemNumber* items[] = {&video.x,       &video.y,      &video.z,      &video.centerX, &video.centerY,
                                 &video.centerZ, &video.angleX, &video.angleY, &video.angleZ};
    for (size_t i = 0; i < std::size(items); ++i)
        items[i]->storeValue(double(i + 1), 0);
    video.zoom.storeValue(200, 0);
    video.aspect.storeValue(-50, 0);
    video.transparency.storeValue(20, 0);
    video.blend.value = 4;
    Render::RenderObject render;
    OutputView expected;
    expected.x = 1, expected.y = 2, expected.z = 3, expected.centerX = 4, expected.centerY = 5;
    expected.centerZ = 6, expected.rotationX = 7, expected.rotationY = 8, expected.rotationZ = 9;
    // Zoom 200 doubles the three scales, then aspect -50 halves the height again: 2 × 0.5 = 1.
    expected.scaleX = 2, expected.scaleY = 1, expected.scaleZ = 2, expected.alpha = 0.8f, expected.blend = 4;
    expectView(video.getOutputView(render), expected);

    SimpleOutput simple;
    simple.x.storeValue(3, 0);
    simple.y.storeValue(-4, 0);
    simple.zoom.storeValue(50, 0);
    simple.transparency.storeValue(50, 0);
    simple.blend.value = 1;
    // Reset so that no value expected of the standard output carries over. `render` is reused as
    // it is, so the match below also needs the first getOutputView to have left its view alone.
    expected = {};
    expected.x = 3, expected.y = -4, expected.scaleX = expected.scaleY = expected.scaleZ = 0.5f;
    expected.alpha = 0.5f, expected.blend = 1;
    expectView(simple.getOutputView(render), expected);
}

// One sample in each of two channels, enough to read a gain directly.
Media::AudioBufferPtr stereo(float left, float right) {
    auto audio = std::make_unique<Media::AudioBuffer>();
    audio->allocate(1, 2);
    audio->getChannel(0)[0] = left;
    audio->getChannel(1)[0] = right;
    return audio;
}

TEST(OutputSound, SoundOutputsMixWithTheirOwnGains) {
    AudioOutput audio;
    audio.volume.storeValue(50, 0);
    audio.pan.storeValue(50, 0);
    MovieOutput movie;
    movie.volume.storeValue(0, 0);
    // The mix starts at 1, so adding can be told from overwriting. Volume 50 adds 0.5 on the
    // right, and pan 50 halves that on the left: 1 + 0.25 and 1 + 0.5. The movie at volume 0 adds
    // nothing.
    const std::pair<EffectBase*, std::pair<float, float>> cases[] = {{&audio, {1.25f, 1.5f}},
                                                                     {&movie, {1, 1}}};
    for (const auto& [effect, expected] : cases) {
        Render::RenderObject render;
        auto mix = stereo(1, 1);
        effect->outputAudio(render, *mix, stereo(1, 1));
        EXPECT_FLOAT_EQ(mix->getChannel(0)[0], expected.first) << System::toUtf8String(effect->name());
        EXPECT_FLOAT_EQ(mix->getChannel(1)[0], expected.second) << System::toUtf8String(effect->name());
    }
}

// A group control that would move its objects 20 pixels right.
class MovingGroup : public EffectBase, public Render::GroupSource {
public:
    MovingGroup() : EffectBase(u"グループ制御", 0x104, 1, u"") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<MovingGroup>(); }
    Matrix worldMatrix() const override { return Matrix::translation(20, 0, 0); }
    // The size is that of the frames emptyFrame makes; change the two together.
    Matrix viewProjection() const override { return Render::makeDefaultCamera({}, 64, 48); }
    int32_t enclosingGroupLayer() const override { return -1; }
    void setEnclosingGroupLayer(int32_t) override {}
};

class SimpleOutputTest : public MediaGpu::Test {
protected:
    // A picture of 8 x 8 whose pixels differ.
    void SetUp() override {
        MediaGpu::Test::SetUp();
        // Red encodes the column and green the row, from 1/16 to 8/16, so a shifted or flipped
        // copy is noticed. Counting from 1 keeps the first pixel's colour apart from the cleared
        // frame.
        std::vector<Pixel> pixels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pixels.push_back({float(x + 1) / 16.0f, float(y + 1) / 16.0f, 0, 1});
        auto source = MediaGpu::picture(8, 8, pixels);
        picture = MediaGpu::frame(8, 8);
        {
            // The braces end this scope before emptyFrame opens its own.
            Media::Direct3DService::DrawScope scope;
            MediaGpu::service().context->copyTexture(picture->texture, source->texture);
        }
        frame = emptyFrame();
        output.emplace(); // after the device: the effect finds it when it is made
    }

    // A frame of 64 x 48 transparent pixels.
    static Media::RenderBufferPtr emptyFrame() {
        auto frame = MediaGpu::frame(64, 48);
        const float clear[4] = {0, 0, 0, 0};
        Media::Direct3DService::DrawScope scope;
        // The view has to exist before the clear, which dereferences it. The clear matters because
        // the tests read alpha 0 as "not drawn here".
        frame->createRenderTargetView();
        MediaGpu::service().context->clearRenderTarget(*frame->renderTargetView, clear);
        return frame;
    }

    // Reads the whole frame back on each call. The 64 is the width emptyFrame uses.
    Pixel at(uint32_t x, uint32_t y) { return MediaGpu::read(*frame)[y * 64 + x]; }

    Media::RenderBufferPtr frame;
    Media::RenderBufferPtr picture;
    Render::RenderObject render;
    std::optional<SimpleOutput> output;
};

TEST_F(SimpleOutputTest, CopiesPixelForPixelAtRoundedPositions) {
    struct Case {
        double x;
        uint32_t left; // the frame column of the picture's first column
    };
    // At X 0 the 8 x 8 picture is centred in 64 x 48, so it starts at column 32 - 4 = 28 and row
    // 24 - 4 = 20. X 10.5 rounds to 11 and gives 39; -10.5 rounds to -11 and gives 17.
    for (const Case c : {Case{0, 28}, Case{10.5, 39}, Case{-10.5, 17}}) {
        SCOPED_TRACE(c.x);
        frame = emptyFrame();
        render = {};
        output->output(render, {c.x, 0, 100, 0, 0}, *frame, picture.get());
        MediaGpu::expectPixel(at(c.left, 20), {1 / 16.0f, 1 / 16.0f, 0, 1});
        MediaGpu::expectPixel(at(c.left + 7, 27), {8 / 16.0f, 8 / 16.0f, 0, 1});
        MediaGpu::expectPixel(at(c.left - 1, 20), {0, 0, 0, 0});
    }
}

TEST_F(SimpleOutputTest, ZoomedOutputTakesTheGeneralPathWithoutGroupOrCamera) {
    // The group would shift the picture by 20, from columns 28 to 35 to about 48 to 55, which is
    // why column 48 is probed below. The zoom of 100.5 is one that isPixelExact refuses.
    render.view.group = Edit::Object::create(0, 0, 10);
    render.view.group->effects.push_back(std::make_shared<MovingGroup>());
    render.view.camera = Edit::Object::create(1, 0, 10);
    // 8 x 1.005 pixels centred on the frame centre: columns 28 to 35 covered, 27 and 36 only by 0.02.
    output->output(render, {0, 0, 100.5, 0, 0}, *frame, picture.get());
    // The output drops both from the caller's own render object, not from a private copy.
    EXPECT_FALSE(render.view.group);
    EXPECT_FALSE(render.view.camera);
    EXPECT_NEAR(at(28, 24).a, 1, 0.01);
    EXPECT_NEAR(at(35, 24).a, 1, 0.01);
    EXPECT_LT(at(27, 24).a, 0.05);
    EXPECT_LT(at(48, 24).a, 0.05); // where the group would have moved it
}

// The simple draw copies the picture unscaled, the object drawing scales it.
TEST_F(SimpleOutputTest, StandardOutputDrawsSimplyOnlyWhenAsked) {
    VideoOutput video;
    video.createCommonResource();
    for (const bool alternate : {false, true}) {
        SCOPED_TRACE(alternate);
        frame = emptyFrame();
        render = {};
        // Doubled, the picture is 16 wide and covers columns 24 to 39; copied unscaled it covers
        // 28 to 35. Column 27 therefore tells the two draws apart, while column 28 is covered by
        // both and shows that something was drawn.
        render.view.scaleX = 2;
        render.alternateDraw = alternate;
        video.outputVideo(render, *frame, picture.get());
        EXPECT_EQ(at(27, 24).a, alternate ? 0 : 1);
        EXPECT_EQ(at(28, 24).a, 1);
    }
}

} // namespace
