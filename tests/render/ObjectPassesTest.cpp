/*
 * Checks the maths and the drawing behind the object passes. The first tests need no device: they
 * build light records or placements and compare the lighting block, the list of shadow casters,
 * the sampling shortcuts and the pixel-to-world matrix with values worked out by hand. The
 * fixture's tests then draw into a 4×4 frame and read it back, or watch the heap while lighting
 * repeats. Matrices act on row vectors here, so products read from left to right, with the
 * object's world before the camera.
 */
#include "render/ObjectPasses.h"

#include "../media/MediaGpu.h"
#include "effect/RenderMath.h"
#include "media/VertexList.h"
#include "render/ControlSources.h"
#include "render/OutputShaderEffect.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using Effect::Matrix;
using MediaGpu::Pixel;

// Packs a light by byte offset: type at 0, direction at 4, colour at 16, size at 32 and depth at
// 36. These offsets must match the fields that the lighting code reads.
Media::LightRecord record(int32_t type, std::array<float, 3> direction, std::array<float, 4> color,
                          float size = 0, float depth = 0) {
    // Zeroing first gives the bytes after 40 a known value; the lighting block test compares 48
    // bytes of a record.
    Media::LightRecord r{};
    std::memcpy(&r[0], &type, 4);
    std::memcpy(&r[4], direction.data(), 12);
    std::memcpy(&r[16], color.data(), 16);
    std::memcpy(&r[32], &size, 4);
    std::memcpy(&r[36], &depth, 4);
    return r;
}

// An object's matrix on a 320×240 frame.
Matrix worldViewProjection(const Effect::OutputView& view) {
    // The same view yields both the object's world matrix and, through the controls found in it,
    // the camera. The frame size used here must equal the 320 and 240 that callers pass to the
    // sampling checks.
    const Render::FoundControls controls(view);
    return Effect::objectWorld(view, controls) *
           Render::getViewProjection(view, controls.view(), 320.0f, 240.0f);
}

Matrix stored(const float (&m)[4][4]) {
    Matrix out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.m[row][column] = m[row][column];
    return out;
}

// The tolerance is absolute, which suits the small entries compared here; the message gives the
// row and column that differ.
void expectNear(const Matrix& actual, const Matrix& expected) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], 1e-5f) << row << ", " << column;
}

TEST(ObjectPasses, LightingBlockTakesTheFirstEightLights) {
    // The fourth colour component is the unlit level. The expected ambient is the product of these
    // levels, starting at 1, plus the colour of type 0 records: two plain lights give 0.5 · 0.5 =
    // 0.25, while the ambient record's level of 0 leaves just its own colour, 0 · 0.5 + 0.125 in
    // red.
    const Media::LightRecord plain = record(1, {0, 0, -1}, {1, 1, 1, 0.5f});
    struct Case {
        const char* name;
        std::vector<Media::LightRecord> lights;
        std::array<float, 3> ambient;
        int32_t lightNum;
    } cases[] = {
        {"no light leaves white", {}, {1, 1, 1}, 0},
        {"a light leaves its unlit level",
         {record(1, {0, 0, 1}, {1, 1, 1, 0.25f})},
         {0.25f, 0.25f, 0.25f},
         1},
        {"unlit levels multiply", {plain, plain}, {0.25f, 0.25f, 0.25f}, 2},
        {"an ambient light adds its colour and clears the unlit level",
         {record(0, {}, {0.125f, 0.25f, 0.5f, 0}), plain},
         {0.125f, 0.25f, 0.5f},
         2},
        {"the ninth light is left out", std::vector(9, plain), std::array<float, 3>{}, 8},
    };
    // Eight levels of 0.5 multiply to 0.00390625; a ninth would halve that again. The index ties
    // this line to the last case, so a case inserted before it must move the index too.
    cases[4].ambient.fill(std::pow(0.5f, 8.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = Effect::makeLightingBlock(
            c.lights, Matrix::identity(), [](const Effect::LightFields&) { return Matrix::identity(); });
        EXPECT_EQ(block.lightNum, c.lightNum);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(block.ambient[i], c.ambient[i]);
        // Compares the leading 48 bytes of each kept record, which also shows that the lights stay
        // in their given order.
        for (int32_t i = 0; i < c.lightNum; ++i)
            EXPECT_EQ(std::memcmp(block.source[i], c.lights[i].data(), 48), 0) << "record " << i;
    }
}

TEST(ObjectPasses, ShadowedLightsGetTheirProjection) {
    // Moving and scaling together make the order of the product matter, so a swapped
    // multiplication shows up in the result.
    const Matrix toWorld = Matrix::translation(1, 2, 3) * Matrix::scaling(2, 2, 2);
    // The light's view-projection from its record, so that the test sees which fields reach it.
    auto lightViewProjection = [](const Effect::LightFields& light) {
        return Matrix::scaling(light.size, light.depth, 1) * Matrix::translation(light.direction[0], 0, 0);
    };
    // The type 1 light has a size and depth too, so a projection computed for it by mistake would
    // differ from the default matrix expected at its index.
    const std::vector<Media::LightRecord> lights = {record(1, {0, 0, 1}, {1, 1, 1, 1}, 5, 6),
                                                    record(2, {0.5f, 0, 1}, {1, 1, 1, 1}, 3, 4)};
    const auto block = Effect::makeLightingBlock(lights, toWorld, lightViewProjection);
    expectNear(stored(block.projection[0]), Matrix{});
    // The chain runs from pixel to world, through the light's view-projection, then flips y. The
    // block holds the transposed product, hence the final transpose.
    const Matrix expected =
        (toWorld * Matrix::scaling(3, 4, 1) * Matrix::translation(0.5f, 0, 0) * Matrix::scaling(1, -1, 1))
            .transposed();
    expectNear(stored(block.projection[1]), expected);
}

TEST(ObjectPasses, ShadowCastersAreTheShadowedLightsAmongTheFirstEight) {
    std::vector<Media::LightRecord> lights;
    // Type 2 stands at indices 0, 2, 7 and 8. The last is the ninth light and so is dropped,
    // although its type would qualify; the result holds indices into the light list, not records.
    for (int32_t type : {2, 1, 2, 0, 3, 1, 1, 2, 2})
        lights.push_back(record(type, {0, 0, 1}, {1, 1, 1, 1}));
    EXPECT_EQ(Effect::shadowCasters(lights), (std::vector<size_t>{0, 2, 7}));
}

// Only a placement whose every covered pixel centre falls on a texel centre may take the texel copy.
TEST(ObjectPasses, TexelOnPixelOnlyForWholeUnturnedPlacements) {
    struct Case {
        const char* name;
        std::function<void(Effect::OutputView&)> change;
        uint32_t width, height;
        bool lands;
    };
    // A centred picture 64 wide starts at 160 − 32 = 128, a whole pixel, while one 63 wide starts
    // at 128.5 and misses the centres. Mirroring or turning by a half can still put centres on
    // centres, but under different texels, so a straight copy would show the wrong picture.
    const Case cases[] = {
        {"centred", [](auto&) {}, 64, 48, true},
        {"moved a pixel", [](auto& v) { v.x = 1, v.y = -3; }, 64, 48, true},
        {"pivot moved a pixel", [](auto& v) { v.centerX = 2; }, 64, 48, true},
        {"odd size, half a pixel off", [](auto&) {}, 63, 48, false},
        {"moved half a pixel", [](auto& v) { v.x = 0.5f; }, 64, 48, false},
        {"moved a hundredth", [](auto& v) { v.y = 0.01f; }, 64, 48, false},
        {"zoomed", [](auto& v) { v.scaleX = v.scaleY = 2; }, 64, 48, false},
        {"mirrored", [](auto& v) { v.scaleX = -1; }, 64, 48, false},
        {"turned a half", [](auto& v) { v.rotationZ = 180; }, 64, 48, false},
        {"turned a quarter, square", [](auto& v) { v.rotationZ = 90; }, 32, 32, false},
        {"tilted", [](auto& v) { v.rotationY = 10; }, 64, 48, false},
        {"nearer", [](auto& v) { v.z = -100; }, 64, 48, false},
        {"behind the eye", [](auto& v) { v.z = -2000; }, 64, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::OutputView view;
        c.change(view);
        const Matrix m = worldViewProjection(view);
        EXPECT_EQ(Effect::landsTexelOnPixel(m, c.width, c.height, 320, 240), c.lands);
    }
}

// One filtered sample a pixel only where the sampling would not average over a larger footprint.
TEST(ObjectPasses, SamplesOnceOnlyWhereNoPixelCoversMoreThanTheLimit) {
    struct Case {
        const char* name;
        std::function<void(Effect::OutputView&)> change;
        bool once;
    };
    // Returns a function that captures both numbers by value, because it is called long after this
    // one has returned.
    const auto zoomedAndTurned = [](float zoom, float degrees) {
        return [=](Effect::OutputView& v) { v.scaleX = v.scaleY = zoom, v.rotationZ = degrees; };
    };
    // The expectations fit a footprint of (|cos| + |sin|) / zoom texels a pixel, with a limit
    // between 1.048 and 1.052. At 15° the sum is about 1.225, too much at zoom 1 but 1.02 at zoom
    // 1.2. At 45° it is 1.414, and even zoom 1.2 leaves 1.18. Narrowing one axis is enough to
    // fail.
    const Case cases[] = {
        {"in place", [](auto&) {}, true},
        {"zoomed", zoomedAndTurned(2, 0), true},
        {"zoomed a fifth, turned 15°", zoomedAndTurned(1.2f, 15), true},
        {"turned 15°", zoomedAndTurned(1, 15), false},
        {"zoomed a fifth, turned 45°", zoomedAndTurned(1.2f, 45), false},
        {"just below the limit", zoomedAndTurned(1 / 1.048f, 0), true},
        {"just above the limit", zoomedAndTurned(1 / 1.052f, 0), false},
        {"narrowed", [](auto& v) { v.scaleY = 0.5f; }, false},
        {"tilted", [](auto& v) { v.rotationX = 20; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::OutputView view;
        c.change(view);
        const Matrix m = worldViewProjection(view);
        EXPECT_EQ(Effect::samplesOnce(m, 64, 48, 320, 240), c.once);
    }
}

namespace {

// A quad list of a 16 x 12 picture: each quad's corners from (x, y) scaled by `zoom` and turned by `degrees`
// about its centre, with the picture's whole uv square; a zero zoom leaves it without area.
struct ListQuad {
    float x, y, zoom = 1, degrees = 0;
};
std::shared_ptr<Media::VertexListQuadPosUv> quadList(const std::vector<ListQuad>& quads) {
    auto list = std::make_shared<Media::VertexListQuadPosUv>();
    for (const ListQuad& q : quads) {
        const float c = std::cos(q.degrees * 3.14159265f / 180), s = std::sin(q.degrees * 3.14159265f / 180);
        // The corners run round the quad from uv (0, 0), so neighbours in the list share an edge.
        const float u[] = {0, 1, 1, 0}, v[] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            // The uv less a half gives the corner's offset from the centre, before the turn: the
            // first corner is (−8, −6) at zoom 1 and (−16, −12) at zoom 2. The 16 and 12 must
            // match the picture size passed to listSamplesOnce.
            const float px = (u[i] - 0.5f) * 16 * q.zoom, py = (v[i] - 0.5f) * 12 * q.zoom;
            list->vertices.push_back({q.x + px * c - py * s, q.y + px * s + py * c, 0, u[i], v[i], 0.5f, 0});
        }
    }
    return list;
}

} // namespace

// A list samples once only when each of its triangles does on its own; those without area draw nothing.
TEST(ObjectPasses, ListSamplesOnceOnlyWhereEveryTriangleDoes) {
    struct Case {
        const char* name;
        std::vector<ListQuad> quads;
        std::function<void(Effect::OutputView&)> change;
        bool once;
    };
    const auto none = [](Effect::OutputView&) {};
    // Quads may differ in zoom and turn as long as each stays within the limit, and one beyond it
    // decides for the whole list. The view's own scale counts as well: at 0.9 a pixel covers about
    // 1.11 texels. The quad with zero zoom collapses to a point and must not spoil the answer.
    const Case cases[] = {
        {"one quad in place (a strip)", {{0, 0}}, none, true},
        {"quads apart and overlapping", {{0, 0}, {5.5f, 3.25f}, {-40, 30}}, none, true},
        {"one quad zoomed, one turned with it", {{0, 0, 2}, {20, 0, 1.2f, 15}}, none, true},
        {"one quad of many turned", {{0, 0}, {20, 0}, {-20, 0, 1, 15}}, none, false},
        {"one quad of many shrunk", {{0, 0}, {20, 0, 0.5f}}, none, false},
        {"a quad without area among plain ones", {{0, 0}, {20, 0, 0}}, none, true},
        {"the view shrinks them", {{0, 0}, {20, 0}}, [](auto& v) { v.scaleX = v.scaleY = 0.9f; }, false},
        {"the view tilts them", {{0, 0}, {20, 0}}, [](auto& v) { v.rotationX = 20; }, false},
        {"the view zooms them", {{0, 0}, {20, 0}}, [](auto& v) { v.scaleX = v.scaleY = 3; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::OutputView view;
        c.change(view);
        const Matrix m = worldViewProjection(view);
        EXPECT_EQ(Effect::listSamplesOnce(m, *quadList(c.quads), 16, 12, 320, 240), c.once);
    }
}

TEST(ObjectPasses, PixelsMapToTheWorldThroughTheInverseCamera) {
    // Unequal scales on x and y reveal swapped axes. Pixel (0, 0) of the 8×4 target is (−1, 1) in
    // clip space, and the inverse camera stretches that to (−2, 4); depth passes through
    // unchanged.
    const Matrix camera = Matrix::scaling(0.5f, 0.25f, 1);
    const auto toWorld = Effect::pixelToWorld(camera, 8, 4);
    ASSERT_TRUE(toWorld);
    struct Case {
        std::array<float, 4> pixel, world;
    } cases[] = {
        {{0, 0, 0.5f, 1}, {-2, 4, 0.5f, 1}},
        {{8, 4, 0.25f, 1}, {2, -4, 0.25f, 1}},
        {{4, 2, 1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto world = toWorld->transform(c.pixel);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(world[i], c.world[i], 1e-5f) << "pixel " << c.pixel[0] << ", " << c.pixel[1];
    }
    // A camera that flattens x has no inverse, so the result is empty and callers must test it
    // before use.
    EXPECT_FALSE(Effect::pixelToWorld(Matrix::scaling(0, 1, 1), 8, 4));
}

// Gives each test a fresh small frame and helpers to fill its buffers, bind the object block and
// build geometry covering the whole target.
class ObjectPassesGpu : public MediaGpu::Test {
protected:
    static constexpr uint32_t size = 4;

    void SetUp() override {
        MediaGpu::Test::SetUp();
        resetFrame();
    }

    // Replacing the frame also drops the lights and shadow maps a previous case added to it. The
    // render target view is made at once because clearFrame dereferences it.
    void resetFrame() {
        frame = MediaGpu::frame(size, size);
        frame->createRenderTargetView();
    }

    // Clears through the buffer's own method, or through an unordered access view when asked. That
    // view is created on first need and kept by the buffer for later clears.
    void clear(Media::ResourceBuffer& buffer, const Pixel& value, bool unorderedAccess) {
        const float v[4] = {value.r, value.g, value.b, value.a};
        if (!unorderedAccess) {
            buffer.clear(v);
            return;
        }
        if (!buffer.unorderedAccessView)
            buffer.createUnorderedAccessView();
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->clearUnorderedAccess(*buffer.unorderedAccessView, v);
    }

    void clearFrame(const Pixel& value) {
        const float v[4] = {value.r, value.g, value.b, value.a};
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->clearRenderTarget(*frame->renderTargetView, v);
    }

    // Binds the object block with `alpha` and the identity projection for the vertex shaders.
    static void bindObjectBlock(float alpha) {
        // The drawing helpers take no alpha of their own, so this block is how a test sets the
        // object's alpha.
        Effect::ObjectConstants block;
        block.projection = Matrix::identity();
        block.alpha = alpha;
        auto& constants = MediaGpu::shaders().objectConstants;
        Media::Direct3DService::DrawScope scope;
        constants.update(&block);
        // Both stages read the same block, so one buffer is bound to slot 0 of each.
        MediaGpu::service().context->setConstantBuffer(Gpu::ShaderStage::Vertex, 0, constants.buffer);
        MediaGpu::service().context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants.buffer);
    }

    // With the identity projection these corners are already in clip space: they span the target
    // from −1 to 1, and `z` becomes the depth as it stands. The uv origin lies at the top left.
    static std::shared_ptr<Media::VertexListQuadPosUv> fullQuad(float z) {
        auto list = std::make_shared<Media::VertexListQuadPosUv>();
        list->vertices = {
            {-1, 1, z, 0, 0, 1, 0}, {1, 1, z, 1, 0, 1, 0}, {1, -1, z, 1, 1, 1, 0}, {-1, -1, z, 0, 1, 1, 0}};
        return list;
    }

    std::unique_ptr<Media::RenderBuffer> frame;
};

TEST_F(ObjectPassesGpu, LightingMultipliesBothLayersAndFollowsTheShadowMap) {
    const Pixel frameColor{0.75f, 0.75f, 0.75f, 1}, layerColor{0.5f, 0.5f, 0.5f, 0.5f};
    const Pixel facing{0, 0, -1, 0}; // a matte surface facing the light and the eye
    // Specular (Fresnel 0.04 at normal incidence) plus the diffuse rest.
    const float term = 0.5f / (2 + 1e-5f) * 0.04f + 0.96f;
    const float lightLevel = 0.5f;
    // The opaque case follows the Chebyshev bound used by variance shadow maps, variance /
    // (variance + distance²). With a variance of 0.0001 and a distance of 0.5 − 0.25 = 0.25, about
    // 0.0016 of the light remains. The faint case shows that an alpha of 0.4 is too low to cast.
    struct Case {
        const char* name;
        float occluderAlpha; // 0: nothing drawn into the map
        float shadow;
    } cases[] = {
        {"nothing casts", 0, 1},
        // The occluder at 0.25 in front of the receiver at 0.5, without spread.
        {"an opaque occluder", 1, 0.0001f / (0.0001f + 0.0625f)},
        {"a faint occluder casts nothing", 0.4f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new frame, the map pushed below would land behind the previous case's map and
        // index 0 would still hold the old one.
        resetFrame();
        clearFrame(frameColor);
        // Both layers get the receiver's depth of 0.5, so the one occluder at 0.25 shadows them
        // alike.
        clear(frame->getDepthBuffer(), {0.5f, 0, 0, 0}, true);
        clear(frame->getTransparentDepthBuffer(), {0.5f, 0, 0, 0}, true);
        clear(frame->getNormalBuffer(), facing, false);
        clear(frame->getNormalTransparentBuffer(), facing, false);
        clear(frame->getTransparentBuffer(), layerColor, false);
        // Type 2 is the kind that looks up a shadow map. Its unlit level is 0, so no ambient light
        // hides the shadow.
        frame->lights = {record(2, {0, 0, -1}, {lightLevel, lightLevel, lightLevel, 0})};
        // A map larger than the filter around its middle, where every pixel looks.
        frame->shadowBuffers.push_back(Media::ResourceBuffer::makeUnique(16, 16, Media::Dxgi::R32G32_FLOAT));
        // Starts the map at the far depth of 1, so that nothing casts until an occluder is drawn.
        clear(*frame->shadowBuffers[0], {1, 1, 1, 1}, true);
        if (c.occluderAlpha > 0) {
            // The picture is fully opaque, so the alpha in the block alone decides whether the
            // occluder casts.
            bindObjectBlock(c.occluderAlpha);
            auto picture = MediaGpu::filled(2, 2, {1, 1, 1, 1});
            picture->createShaderResourceView();
            auto& sampler = *(*MediaGpu::shared().samplers)[1].createResource();
            Effect::drawShadowPass(Matrix::identity(), sampler, *frame->shadowBuffers[0],
                                   picture->shaderResourceView, *fullQuad(0.25f));
        }
        // Zeroing the x and y scales sends each pixel to the middle of the map while keeping its
        // depth. The expected shadow is then the same across the frame.
        Matrix flatten = Matrix::identity();
        flatten.m[0][0] = flatten.m[1][1] = 0;
        const auto block =
            Effect::makeLightingBlock(frame->lights, *Effect::pixelToWorld(Matrix::identity(), size, size),
                                      [&](const Effect::LightFields&) { return flatten; });
        // One ray for the four corners makes the view direction constant, so the specular term
        // does not vary between pixels.
        const std::array<float, 3> ray{0, 0, -1};
        Effect::drawLighting(*frame, block, {ray, ray, ray, ray});

        // With nothing casting, this is 0.5 · 0.97 = 0.485, which takes the frame from 0.75 to
        // about 0.364 and the layer from 0.5 to about 0.243. Alpha is left as it was in both.
        const float lit = lightLevel * term * c.shadow;
        for (const Pixel& p : MediaGpu::read(*frame))
            MediaGpu::expectPixel(p, {frameColor.r * lit, frameColor.g * lit, frameColor.b * lit, 1}, 5e-3f);
        for (const Pixel& p : MediaGpu::read(frame->getTransparentBuffer()))
            MediaGpu::expectPixel(p, {layerColor.r * lit, layerColor.g * lit, layerColor.b * lit, 0.5f},
                                  5e-3f);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime counts the heap it hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The heap in use, the driver's included.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped outside the arenas and counted separately, so both figures are
    // needed.
    return info.uordblks + info.hblkhd;
#endif
}

// Every frame binds new lighting constants; nothing the device makes for a pass may stay behind it.
TEST_F(ObjectPassesGpu, LightingFrameAfterFrameHoldsNoMoreMemory) {
    const Pixel facing{0, 0, -1, 0};
    frame->lights = {record(1, {0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}),
                     record(2, {0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}, 100, 100)};
    // Makes one empty entry per light, so the shadowed light is drawn without a map.
    frame->shadowBuffers.resize(frame->lights.size());
    clear(frame->getNormalBuffer(), facing, false);
    clear(frame->getNormalTransparentBuffer(), facing, false);
    const std::array<float, 3> ray{0, 0, -1};
    // Builds the block anew on each call, as a real frame would, so that constants are uploaded
    // each time.
    const auto light = [&] {
        const auto block =
            Effect::makeLightingBlock(frame->lights, *Effect::pixelToWorld(Matrix::identity(), size, size),
                                      [](const Effect::LightFields&) { return Matrix::identity(); });
        Effect::drawLighting(*frame, block, {ray, ray, ray, ray});
        // Waits for the device, which builds what it needs as it runs the pass.
        MediaGpu::read(*frame);
    };
    // The first passes may create things that are rightly kept, so they run before the heap is
    // measured.
    for (int i = 0; i < 4; ++i)
        light();
    const size_t before = heapInUse();
    // Repeating 24 times lifts a leak above the noise: one megabyte kept per pass would add 24 MB
    // and break the 16 MB allowance. The allowance is added to the earlier figure rather than
    // subtracting the two, which would wrap if the heap had shrunk.
    for (int i = 0; i < 24; ++i)
        light();
    // A few megabytes a frame when the device keeps something per pass.
    EXPECT_LT(heapInUse(), before + (size_t(16) << 20));
}

TEST_F(ObjectPassesGpu, TransparentLayerResolvesInFrontOfTheOpaqueDepth) {
    // One is opaque and the other half transparent; the draw helper sets the same state for both,
    // so the picture's alpha is what separates them.
    const Pixel red{1, 0, 0, 1}, green{0, 0.5f, 0, 0.5f};
    // An empty frame lets the resolved green come out exactly as drawn, with nothing behind it to
    // mix in.
    clearFrame({0, 0, 0, 0});
    bindObjectBlock(1);
    auto draw = [&](const Media::VertexList& list, const Pixel& color) {
        auto picture = MediaGpu::filled(2, 2, color);
        picture->createShaderResourceView();
        Media::Direct3DService::DrawScope scope;
        auto& context = *MediaGpu::service().context;
        auto& lists = MediaGpu::shared();
        auto& blend = *(*lists.blends)[0].createResource();
        context.setBlendState(blend.desc, nullptr);
        // The state was set straight on the context, so the cache is updated by hand to keep it in
        // step with what is bound. The rasterizer and sampler below need the same.
        MediaGpu::service().cache().currentBlendState = &blend;
        auto& rasterizer = *(*lists.rasterizers)[0].createResource();
        context.setRasterizerState(rasterizer.desc);
        MediaGpu::service().cache().currentRasterizerState = &rasterizer;
        auto& clamp = *(*lists.samplers)[1].createResource();
        context.setSampler(Gpu::ShaderStage::Pixel, 0, clamp.sampler);
        MediaGpu::service().cache().currentSampler = &clamp;
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture->shaderResourceView);
        Effect::bindCameraTargets(*frame, false);
        list.bindDepthShader();
        list.draw();
        // Unbinds the picture before it goes out of scope, and then the targets, because a texture
        // cannot be written as a target and read by a shader at once, and the resolve comes next.
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
        context.setRenderTargets({}, {}, 0, 0);
    };
    // Green waits in the layer at depth 0.5; red in front of it on the left hides it there.
    draw(*fullQuad(0.5f), green);
    // In this pass the larger depth is the nearer one, so 0.75 lies in front of 0.5; in the shadow
    // map above, the smaller depth was in front.
    auto left = fullQuad(0.75f);
    // Pulling the two right-hand corners in to x = 0 leaves the quad over columns 0 and 1 of the
    // four.
    left->vertices[1].x = left->vertices[2].x = 0;
    draw(*left, red);
    // Runs after both draws, since it needs the finished opaque depth to decide where the layer
    // shows.
    Effect::resolveTransparentLayer(*frame);
    const auto pixels = MediaGpu::read(*frame);
    for (uint32_t i = 0; i < pixels.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pixel " << i);
        // Pixels come row by row, so the remainder is the column: pixel 5 is in column 1 and red,
        // pixel 6 in column 2 and green.
        MediaGpu::expectPixel(pixels[i], i % size < 2 ? red : green);
    }
}

} // namespace
