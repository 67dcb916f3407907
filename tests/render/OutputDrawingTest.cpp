#include "../media/MediaGpu.h"
#include "effect/RenderMath.h"
#include "media/VertexList.h"
#include "render/ControlSources.h"
#include "render/ObjectPasses.h"
#include "render/OutputShaderEffect.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using MediaGpu::Pixel;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

class Drawer : public Effect::OutputShaderEffect {
public:
    // The flat pass with the list's own program, which carries every blend mode (mode 0 to 19 as
    // given) and filters its samples: what the specialised programs must agree with.
    void drawGeneral(const Render::RenderObject& render, const Effect::OutputView& view,
                     Media::RenderBuffer& frame, Media::RenderBuffer* picture) {
        Media::Direct3DService::DrawScope scope(*service);
        const Render::FoundControls controls(view);
        Effect::ObjectConstants block;
        block.projection =
            (Effect::objectWorld(view, controls) *
             Render::getViewProjection(view, controls.view(), float(frame.width), float(frame.height)))
                .transposed();
        block.alpha = view.alpha;
        block.blend = view.blend;
        updateConstants(block);
        bindStates(view.sampler, view.hideBackFace, render.vertexList != nullptr);
        // The modes other than 0 read the frame as it was.
        std::unique_ptr<Media::ResourceBuffer> before;
        if (view.blend != 0) {
            before = frame.toResourceBuffer(true);
            before->createShaderResourceView();
            service->context->setShaderResource(Gpu::ShaderStage::Pixel, 1, before->shaderResourceView);
        }
        const Media::VertexList& list =
            render.vertexList
                ? *render.vertexList
                : *Media::VertexListQuadPosUv::makeCenteredQuad(picture->width, picture->height);
        service->setRenderTarget(frame);
        list.bindFlatShader();
        drawVertexList(picture, list);
    }
    bool solidPassBound() {
        Media::Direct3DService::DrawScope scope(*service);
        return service->cache().currentPixelShader == &shaderList->flatSolidPixelShader;
    }
};

// A render buffer holding the given pixels, row by row.
Media::RenderBufferPtr renderPicture(uint32_t width, uint32_t height, const std::vector<Pixel>& pixels) {
    auto source = MediaGpu::picture(width, height, pixels);
    auto buffer = MediaGpu::frame(width, height);
    Media::Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(buffer->texture, source->texture);
    return buffer;
}

Media::RenderBufferPtr uniform(uint32_t width, uint32_t height, Pixel p) {
    return renderPicture(width, height, std::vector<Pixel>(size_t(width) * height, p));
}

// Each column its own red level, so that a read-back shows which column landed where.
Media::RenderBufferPtr columns(uint32_t width, uint32_t height) {
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.push_back({float(x + 1) / 128.0f, 0, 0, 1});
    return renderPicture(width, height, pixels);
}

Pixel at(const std::vector<Pixel>& pixels, uint32_t x, uint32_t y) {
    return pixels[size_t(y) * kWidth + x];
}

// The blend formulas of the object drawing on premultiplied colours, k the object's alpha, followed by
// the premultiplied-over composition into the frame.
Pixel blendReference(int32_t mode, float k, Pixel S, Pixel D) {
    const float s[3] = {S.r, S.g, S.b}, d[3] = {D.r, D.g, D.b};
    const float a = S.a;
    float c[3];
    auto luma = [](const float* v) { return 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2]; };
    auto cb = [](const float* v) { return -0.169f * v[0] - 0.331f * v[1] + 0.5f * v[2]; };
    auto cr = [](const float* v) { return 0.5f * v[0] - 0.419f * v[1] - 0.081f * v[2]; };
    auto fromYCbCr = [&](float y, float b, float r) {
        c[0] = y + 1.402f * r;
        c[1] = y - 0.344f * b - 0.714f * r;
        c[2] = y + 1.772f * b;
    };
    const float ad[3] = {a * d[0], a * d[1], a * d[2]};
    for (int i = 0; i < 3; ++i) {
        switch (mode) {
        case 1:
            c[i] = d[i] * a + s[i];
            break;
        case 2:
            c[i] = d[i] * a - s[i];
            break;
        case 3:
            c[i] = d[i] * s[i];
            break;
        case 4:
            c[i] = d[i] * (a - s[i]) + s[i];
            break;
        case 5:
            c[i] = d[i] < 0.5f ? 2 * d[i] * s[i] : 2 * (d[i] * (a - s[i]) + s[i]) - a;
            break;
        case 6:
            c[i] = std::max(s[i], a * d[i]);
            break;
        case 7:
            c[i] = std::min(s[i], a * d[i]);
            break;
        case 10:
            c[i] = std::min(a, std::max(d[i] * a + s[i] - a, 0.0f));
            break;
        case 11:
            c[i] = std::min(a, std::max(d[i] * a + 2 * s[i] - a, 0.0f));
            break;
        case 12:
            c[i] = std::fabs(d[i] * a - s[i]);
            break;
        default:
            c[i] = s[i];
            break;
        }
    }
    if (mode == 8)
        fromYCbCr(luma(s), cb(ad), cr(ad));
    if (mode == 9)
        fromYCbCr(luma(ad), cb(s), cr(s));
    const Pixel out{k * c[0], k * c[1], k * c[2], k * a};
    const float keep = 1 - out.a;
    return {out.r + D.r * keep, out.g + D.g * keep, out.b + D.b * keep, out.a + D.a * keep};
}

class OutputDrawingTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        drawer.emplace(); // after the device: the mix-in finds it when it is made
    }

    // The object drawn by drawObject onto a frame of edge pixels gives the general pass's pixels.
    void expectGeneralPassPixels(Render::RenderObject& object, const Effect::OutputView& view,
                                 Media::RenderBuffer& picture);

    Render::RenderObject render;
    std::optional<Drawer> drawer;
};

TEST_F(OutputDrawingTest, EveryBlendModeMatchesTheFormulasOverAKnownBackground) {
    const Pixel source{0.3f, 0.45f, 0.1f, 0.6f};
    const Pixel background{0.6f, 0.2f, 0.45f, 0.8f}; // red above one half, green below: both overlay sides
    const float alpha = 0.8f;
    // Modes from 20 on belong to the script drawing; the object drawing draws them as mode 0.
    const std::pair<int32_t, int32_t> modes[] = {{0, 0},   {1, 1},  {2, 2},  {3, 3},  {4, 4},   {5, 5},
                                                 {6, 6},   {7, 7},  {8, 8},  {9, 9},  {10, 10}, {11, 11},
                                                 {12, 12}, {20, 0}, {21, 0}, {22, 0}, {23, 0}};
    auto picture = uniform(16, 16, source);
    for (const auto& [mode, drawnAs] : modes) {
        SCOPED_TRACE(mode);
        auto frame = uniform(kWidth, kHeight, background);
        Effect::OutputView view;
        view.alpha = alpha;
        view.blend = mode;
        drawer->drawObject(render, view, *frame, picture.get());
        const auto pixels = MediaGpu::read(*frame);
        MediaGpu::expectPixel(at(pixels, 32, 24), blendReference(drawnAs, alpha, source, background), 4e-3f);
        MediaGpu::expectPixel(at(pixels, 10, 10), background);
    }
}

TEST_F(OutputDrawingTest, NothingIsDrawnWithoutAlpha) {
    const Pixel background{0.25f, 0.25f, 0.25f, 0.5f};
    auto picture = uniform(16, 16, {1, 1, 1, 1});
    for (const int32_t blend : {0, 3}) {
        SCOPED_TRACE(blend);
        auto frame = uniform(kWidth, kHeight, background);
        Effect::OutputView view;
        view.alpha = 0;
        view.blend = blend;
        drawer->drawObject(render, view, *frame, picture.get());
        drawer->drawSimple(render, view, *frame, picture.get());
        MediaGpu::expectPixel(at(MediaGpu::read(*frame), 32, 24), background);
    }
}

// Edge values side by side, premultiplied: empty, full, the smallest steps, half transparent, beyond 1.
Pixel edgeValue(uint32_t x, uint32_t y, uint32_t salt) {
    static const Pixel values[] = {{0, 0, 0, 0},
                                   {1, 1, 1, 1},
                                   {1.0f / 1024, 0, 1.0f / 512, 1.0f / 256},
                                   {0, 1, 0, 1},
                                   {0.25f, 0.5f, 0.125f, 0.5f},
                                   {2, 1.5f, 0.75f, 1},
                                   {1, 0, 0.5f, 1},
                                   {0.0625f, 0.0625f, 0, 0.0625f}};
    return values[(x * 3 + y * 5 + salt) % std::size(values)];
}

std::vector<Pixel> edgePixels(uint32_t width, uint32_t height, uint32_t salt) {
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.push_back(edgeValue(x, y, salt));
    return pixels;
}

// Blend mode 0 runs a program without the other modes, and a picture laid texel on pixel one that
// loads its texels: over edge values on a frame of edge values, both give the general pass's pixels
// within half-float rounding, at and beside the placements that take them.
void OutputDrawingTest::expectGeneralPassPixels(Render::RenderObject& object, const Effect::OutputView& view,
                                                Media::RenderBuffer& picture) {
    auto expected = renderPicture(kWidth, kHeight, edgePixels(kWidth, kHeight, 1));
    auto actual = renderPicture(kWidth, kHeight, edgePixels(kWidth, kHeight, 1));
    drawer->drawGeneral(object, view, *expected, &picture);
    drawer->drawObject(object, view, *actual, &picture);
    const auto want = MediaGpu::read(*expected), got = MediaGpu::read(*actual);
    // The first differing pixel tells enough.
    for (uint32_t y = 0; y < kHeight && !HasFailure(); ++y)
        for (uint32_t x = 0; x < kWidth && !HasFailure(); ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            MediaGpu::expectPixel(at(got, x, y), at(want, x, y), 2e-3f);
        }
}

TEST_F(OutputDrawingTest, SpecialisedPassesGiveTheGeneralPassPixels) {
    struct Case {
        const char* name;
        std::function<void(Effect::OutputView&)> change;
        uint32_t width, height;
        bool coloured = false;
    };
    const Case cases[] = {
        {"in place, opaque", [](auto&) {}, 16, 12},
        {"in place, half transparent", [](auto& v) { v.alpha = 0.5f; }, 16, 12},
        {"in place, fully transparent", [](auto& v) { v.alpha = 0; }, 16, 12},
        {"moved a pixel", [](auto& v) { v.x = 1, v.y = -1; }, 16, 12},
        {"frame-sized", [](auto&) {}, kWidth, kHeight},
        {"odd width, half a pixel off", [](auto&) {}, 15, 12},
        {"moved a third of a pixel", [](auto& v) { v.x = 1.0f / 3; }, 16, 12},
        {"zoomed", [](auto& v) { v.scaleX = v.scaleY = 1.5f; }, 16, 12},
        {"zoomed a fifth and turned", [](auto& v) { v.scaleX = v.scaleY = 1.2f, v.rotationZ = 15; }, 16, 12},
        {"shrunk", [](auto& v) { v.scaleX = v.scaleY = 0.5f; }, 16, 12},
        {"turned and faded", [](auto& v) { v.rotationZ = 15, v.alpha = 0.8f; }, 16, 12},
        {"coloured vertices", [](auto& v) { v.alpha = 0.7f; }, 16, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = renderPicture(c.width, c.height, edgePixels(c.width, c.height, 0));
        Render::RenderObject object;
        if (c.coloured) {
            auto list = std::make_shared<Media::VertexListQuadPosColor>();
            const Pixel p[] = {{1, 0.5f, 0, 1}, {0, 0, 1, 0.25f}, {2, 1, 1, 1}, {0, 0, 0, 0}};
            const float x[] = {-10, 10, 10, -10}, y[] = {-6, -6, 6, 6};
            for (int i = 0; i < 4; ++i)
                list->vertices.push_back({x[i], y[i], 0, p[i].r, p[i].g, p[i].b, p[i].a});
            object.vertexList = list;
        }
        Effect::OutputView view;
        c.change(view);
        expectGeneralPassPixels(object, view, *picture);
    }
}

// A frame cleared to one colour and marked so, as a frame starts.
Media::RenderBufferPtr clearedFrame(const Pixel& p) {
    auto frame = MediaGpu::frame(kWidth, kHeight);
    frame->createRenderTargetView();
    const float rgba[4] = {p.r, p.g, p.b, p.a};
    Media::Direct3DService::DrawScope scope;
    MediaGpu::service().context->clearRenderTarget(*frame->renderTargetView, rgba);
    frame->markOneColour({p.r, p.g, p.b, p.a});
    return frame;
}

// A picture of one colour marked so is drawn without its texture: cleared into a frame it covers whole
// and hides, drawn by the one-colour pass where it is laid texel on pixel or sampled once with the
// default sampler, and by the texture passes otherwise; each gives the pixels of the texture passes.
TEST_F(OutputDrawingTest, OneColourPicturesGiveTheTexturePassesPixels) {
    enum class Route { Clear, Solid, General };
    const Pixel colour{0.125f, 0.125f, 0.25f, 1}, halfColour{0.1f, 0.3f, 0.2f, 0.5f};
    const Pixel empty{0, 0, 0, 0}, grey{0.3f, 0.3f, 0.3f, 0.6f};
    struct Case {
        const char* name;
        std::function<void(Effect::OutputView&)> change;
        uint32_t width, height;
        Pixel picture;
        std::optional<Pixel> frame; // a marked frame of one colour; edge values otherwise
        Route route;
    };
    const Case cases[] = {
        {"frame-sized on an empty frame", [](auto&) {}, kWidth, kHeight, colour, empty, Route::Clear},
        {"larger on an empty frame", [](auto&) {}, kWidth + 6, kHeight + 4, colour, empty, Route::Clear},
        {"half alpha on an empty frame", [](auto& v) { v.alpha = 0.5f; }, kWidth, kHeight, colour, empty,
         Route::Clear},
        {"half transparent on an empty frame", [](auto&) {}, kWidth, kHeight, halfColour, empty,
         Route::Clear},
        {"opaque over a marked colour", [](auto&) {}, kWidth, kHeight, colour, grey, Route::Clear},
        {"half alpha over a marked colour", [](auto& v) { v.alpha = 0.5f; }, kWidth, kHeight, colour, grey,
         Route::Solid},
        {"frame-sized over other pixels", [](auto&) {}, kWidth, kHeight, colour, std::nullopt, Route::Solid},
        {"partly covering", [](auto& v) { v.x = 3, v.y = -2; }, 20, 14, colour, empty, Route::Solid},
        {"moved off the frame's edge", [](auto& v) { v.x = 5; }, kWidth, kHeight, colour, empty,
         Route::Solid},
        {"half alpha, partly covering", [](auto& v) { v.alpha = 0.5f; }, 20, 14, halfColour, std::nullopt,
         Route::Solid},
        {"moved a third of a pixel", [](auto& v) { v.x = 1.0f / 3; }, 20, 14, colour, std::nullopt,
         Route::Solid},
        {"zoomed and turned", [](auto& v) { v.scaleX = v.scaleY = 1.2f, v.rotationZ = 15; }, 20, 14, colour,
         std::nullopt, Route::Solid},
        {"frame-sized, zoomed and turned", [](auto& v) { v.scaleX = v.scaleY = 1.2f, v.rotationZ = 15; },
         kWidth, kHeight, halfColour, empty, Route::Solid},
        {"shrunk", [](auto& v) { v.scaleX = v.scaleY = 0.5f; }, 20, 14, colour, empty, Route::General},
        {"multiplied", [](auto& v) { v.blend = 3; }, kWidth, kHeight, colour, empty, Route::General},
        {"screened, partly covering", [](auto& v) { v.blend = 4; }, 20, 14, halfColour, std::nullopt,
         Route::General},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Today's route: the same picture and frame without their marks.
        auto plain = uniform(c.width, c.height, c.picture);
        auto picture = uniform(c.width, c.height, c.picture);
        picture->markOneColour({c.picture.r, c.picture.g, c.picture.b, c.picture.a});
        const auto makeFrame = [&] {
            return c.frame ? clearedFrame(*c.frame)
                           : renderPicture(kWidth, kHeight, edgePixels(kWidth, kHeight, 1));
        };
        Effect::OutputView view;
        c.change(view);
        auto expected = makeFrame(), actual = makeFrame();
        expected->dropOneColour();
        drawer->drawObject(render, view, *expected, plain.get());
        drawer->drawObject(render, view, *actual, picture.get());
        const Route route = actual->oneColour()        ? Route::Clear
                            : drawer->solidPassBound() ? Route::Solid
                                                       : Route::General;
        EXPECT_EQ(route, c.route);
        const auto want = MediaGpu::read(*expected), got = MediaGpu::read(*actual);
        for (uint32_t y = 0; y < kHeight && !HasFailure(); ++y)
            for (uint32_t x = 0; x < kWidth && !HasFailure(); ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                MediaGpu::expectPixel(at(got, x, y), at(want, x, y), 2e-3f);
            }
        if (route == Route::Clear) {
            const auto& mark = *actual->oneColour();
            MediaGpu::expectPixel({mark[0], mark[1], mark[2], mark[3]}, at(want, 0, 0), 0);
        }
    }
}

// The mark holds the colour as the picture stores it and goes with anything that may write the picture.
TEST_F(OutputDrawingTest, OneColourMarkGoesWithWrites) {
    auto picture = clearedFrame({0.1f, 1.0f / 3, 70000, -0.2f});
    const std::array<float, 4> stored = *picture->oneColour();
    EXPECT_EQ(stored[0], 0.0999755859375f);
    EXPECT_EQ(stored[1], 0.333251953125f);
    EXPECT_EQ(stored[2], INFINITY);
    EXPECT_EQ(stored[3], -0.199951171875f);
    const std::pair<const char*, std::function<void(Media::RenderBuffer&)>> writes[] = {
        {"bound as the target", [](auto& b) { MediaGpu::service().setRenderTarget(b); }},
        {"bound with storage views",
         [](auto& b) { MediaGpu::service().setRenderTargetAndUnorderedAccessViews(b, 0, nullptr); }},
        {"a storage view made", [](auto& b) { b.createUnorderedAccessView(); }},
        {"a target view made", [](auto& b) { b.createRenderTargetView(); }},
        {"views released", [](auto& b) { b.releaseViews(); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        auto frame = clearedFrame({0, 0, 0, 0});
        Media::Direct3DService::DrawScope scope;
        write(*frame);
        EXPECT_FALSE(frame->oneColour());
        MediaGpu::service().context->setRenderTargets({}, {}, 0, 0);
    }
}

// A textured list whose triangles all sample once is drawn by the one-sample program of blend mode 0:
// with per-vertex alpha, odd sizes, fractional places and overlaps it gives the general pass's pixels,
// and lists it must not take (shrunk, turned, another blend mode) still do.
TEST_F(OutputDrawingTest, VertexListsGiveTheGeneralPassPixels) {
    struct Quad {
        float x, y, zoom, degrees;
        float alpha[4];
    };
    struct Case {
        const char* name;
        std::vector<Quad> quads;
        uint32_t width, height;
        int32_t blend = 0;
    };
    const Quad opaque{0, 0, 1, 0, {1, 1, 1, 1}};
    const Case cases[] = {
        {"one quad, alpha per corner", {{0, 0, 1, 0, {0, 0.5f, 1, 0.5f}}}, 16, 12},
        {"odd sizes, a third of a pixel off", {{1.0f / 3, 0.5f, 1, 0, {1, 1, 0.5f, 0.5f}}, opaque}, 15, 11},
        {"overlapping, each its own alpha",
         {{-3.25f, 2, 1, 0, {0.5f, 0.5f, 0.5f, 0.5f}},
          {0, 0, 1.5f, 0, {1, 0, 1, 0}},
          {4, -2.5f, 1, 0, {0, 0, 0, 0}}},
         13,
         9},
        {"zoomed and turned a little", {{2, 1, 1.2f, 15, {1, 0.5f, 1, 0.5f}}, opaque}, 16, 12},
        {"one shrunk: the general program", {{10, 5, 0.4f, 0, {1, 1, 1, 1}}, opaque}, 16, 12},
        {"one turned: the general program", {{-8, 3, 1, 30, {0.5f, 1, 0.5f, 1}}, opaque}, 16, 12},
        {"blend mode 3: the general program", {{0, 0, 1, 0, {0, 0.5f, 1, 0.5f}}, opaque}, 16, 12, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = renderPicture(c.width, c.height, edgePixels(c.width, c.height, 0));
        auto list = std::make_shared<Media::VertexListQuadPosUv>();
        for (const Quad& q : c.quads) {
            const float cosine = std::cos(q.degrees * 3.14159265f / 180);
            const float sine = std::sin(q.degrees * 3.14159265f / 180);
            const float u[] = {0, 1, 1, 0}, v[] = {0, 0, 1, 1};
            for (int i = 0; i < 4; ++i) {
                const float px = (u[i] - 0.5f) * float(c.width) * q.zoom;
                const float py = (v[i] - 0.5f) * float(c.height) * q.zoom;
                list->vertices.push_back({q.x + px * cosine - py * sine, q.y + px * sine + py * cosine, 0,
                                          u[i], v[i], q.alpha[i], 0});
            }
        }
        Render::RenderObject object;
        object.vertexList = list;
        Effect::OutputView view;
        view.alpha = 0.9f;
        view.blend = c.blend;
        expectGeneralPassPixels(object, view, *picture);
    }
}

// Without camera and group an object at z = 0 lands on whole pixels; each case names two pixels that
// must be covered (inside the filtered edge where the picture is scaled) and two just outside.
TEST_F(OutputDrawingTest, PlacesThePictureByTheView) {
    using Probes = std::array<uint32_t, 4>; // (x, y) of two pixels
    struct Case {
        const char* name;
        std::function<void(Effect::OutputView&)> change;
        uint32_t width, height;
        Probes inside, outside;
        float alpha = 1;
    };
    const auto moved = [](auto& v) { v.x = 10, v.y = -5; };
    const auto zoomed = [](auto& v) { v.scaleX = v.scaleY = 2; };
    const auto narrowed = [](auto& v) { v.scaleX = 0.5f; };
    const auto turned = [](auto& v) { v.rotationZ = 90; };
    const auto pivoted = [](auto& v) { v.centerX = 4; };
    const auto faded = [](auto& v) { v.alpha = 0.5f; };
    const Case cases[] = {
        {"centred", [](auto&) {}, 8, 8, {28, 20, 35, 27}, {27, 20, 36, 27}},
        {"moved", moved, 8, 8, {38, 15, 45, 22}, {37, 15, 46, 23}},
        {"zoomed", zoomed, 8, 8, {25, 17, 38, 30}, {23, 16, 40, 32}},
        {"narrowed", narrowed, 8, 8, {31, 21, 32, 26}, {29, 21, 34, 26}},
        {"turned a quarter", turned, 8, 4, {30, 20, 33, 27}, {29, 20, 34, 27}},
        {"pivot moved", pivoted, 8, 8, {24, 20, 31, 27}, {23, 20, 32, 27}},
        {"half transparent", faded, 8, 8, {28, 20, 35, 27}, {27, 20, 36, 27}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = uniform(kWidth, kHeight, {0, 0, 0, 0});
        auto picture = uniform(c.width, c.height, {1, 1, 1, 1});
        Effect::OutputView view;
        c.change(view);
        drawer->drawObject(render, view, *frame, picture.get());
        const auto pixels = MediaGpu::read(*frame);
        for (size_t i = 0; i < 4; i += 2) {
            MediaGpu::expectPixel(at(pixels, c.inside[i], c.inside[i + 1]),
                                  {c.alpha, c.alpha, c.alpha, c.alpha});
            MediaGpu::expectPixel(at(pixels, c.outside[i], c.outside[i + 1]), {0, 0, 0, 0});
        }
    }
}

// The colour at texel coordinates (x, y) of a picture through a linear filter whose border is transparent.
Pixel filtered(const std::vector<Pixel>& pixels, uint32_t width, uint32_t height, float x, float y) {
    const auto texel = [&](int32_t i, int32_t j) {
        if (i < 0 || j < 0 || i >= int32_t(width) || j >= int32_t(height))
            return Pixel{0, 0, 0, 0};
        return pixels[size_t(j) * width + size_t(i)];
    };
    const float left = std::floor(x - 0.5f), top = std::floor(y - 0.5f);
    const float fx = x - 0.5f - left, fy = y - 0.5f - top;
    const auto i = int32_t(left), j = int32_t(top);
    const auto mix = [](Pixel a, Pixel b, float t) {
        return Pixel{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                     a.a + (b.a - a.a) * t};
    };
    return mix(mix(texel(i, j), texel(i + 1, j), fx), mix(texel(i, j + 1), texel(i + 1, j + 1), fx), fy);
}

// A turned picture takes, at each pixel, the mean of a grid of filtered samples over the pixel's footprint,
// n samples along each picture axis from the reach there, size × (|d/dx| + |d/dy|), or one sample where
// both reaches are below 1.05 texels. Turned 30° at its own size a pixel reaches over 1.37 texels: 2 × 2.
TEST_F(OutputDrawingTest, TurnedPicturesAverageAGridOverEachPixelsFootprint) {
    constexpr uint32_t side = 24;
    std::vector<Pixel> texels;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float r = float((x * 73856093u ^ y * 19349663u) % 251u) / 250.0f;
            const float g = float((x * 83492791u ^ y * 2654435761u) % 241u) / 240.0f;
            texels.push_back({r, g, 1 - r, 1});
        }
    const auto picture = renderPicture(side, side, texels);
    struct Case {
        const char* name;
        float degrees, scaleX, scaleY;
        int32_t columns, rows; // of the grid
    };
    const Case cases[] = {
        {"30° at its own size", 30, 1, 1, 2, 2},
        {"10° at its own size", 10, 1, 1, 2, 2},
        {"30° and enlarged past the reach of a texel", 30, 1.4f, 1.4f, 1, 1},
        {"45° and halved", 45, 0.5f, 0.5f, 2, 2},
        {"60° and narrowed", 60, 0.4f, 1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = uniform(kWidth, kHeight, {0, 0, 0, 0});
        Effect::OutputView view;
        view.rotationZ = c.degrees;
        view.scaleX = c.scaleX;
        view.scaleY = c.scaleY;
        drawer->drawObject(render, view, *frame, picture.get());
        const auto pixels = MediaGpu::read(*frame);

        const float angle = c.degrees * std::numbers::pi_v<float> / 180, cosine = std::cos(angle),
                    sine = std::sin(angle);
        // Texels a pixel reaches along each picture axis.
        const float reachX = (std::fabs(cosine) + std::fabs(sine)) / c.scaleX;
        const float reachY = (std::fabs(cosine) + std::fabs(sine)) / c.scaleY;
        const bool once = reachX < 1.05f && reachY < 1.05f;
        const int32_t columns = once ? 1 : int32_t(std::min(reachX * 0.5f + 1.5f, 16.0f));
        const int32_t rows = once ? 1 : int32_t(std::min(reachY * 0.5f + 1.5f, 16.0f));
        ASSERT_EQ(columns, c.columns);
        ASSERT_EQ(rows, c.rows);
        int32_t compared = 0;
        for (uint32_t py = 0; py < kHeight; ++py)
            for (uint32_t px = 0; px < kWidth; ++px) {
                // The pixel centre in the picture's texels, the frame centre on the picture's centre.
                const float X = float(px) + 0.5f - kWidth / 2.0f, Y = float(py) + 0.5f - kHeight / 2.0f;
                const float x = (X * cosine + Y * sine) / c.scaleX + side / 2.0f;
                const float y = (-X * sine + Y * cosine) / c.scaleY + side / 2.0f;
                if (x < 1 || y < 1 || x > side - 1 || y > side - 1)
                    continue;
                Pixel sum{0, 0, 0, 0};
                for (int32_t j = 0; j < rows; ++j)
                    for (int32_t i = 0; i < columns; ++i) {
                        const float sx = x - reachX / 2 + reachX * (float(i) + 0.5f) / float(columns);
                        const float sy = y - reachY / 2 + reachY * (float(j) + 0.5f) / float(rows);
                        const Pixel p = filtered(texels, side, side, sx, sy);
                        sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b, sum.a + p.a};
                    }
                const float n = float(columns * rows);
                SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
                MediaGpu::expectPixel(at(pixels, px, py), {sum.r / n, sum.g / n, sum.b / n, sum.a / n});
                ++compared;
                if (HasFailure())
                    return;
            }
        EXPECT_GT(compared, 100);
    }
}

// The simple draw copies texels unscaled; a half-pixel offset from an odd size difference rounds away
// from zero.
TEST_F(OutputDrawingTest, SimpleDrawRoundsHalfPixelOffsetsAwayFromZero) {
    struct Case {
        uint32_t pictureWidth;
        float x;
        int32_t blend;
        uint32_t column;
        int32_t texel; // the picture column found there, -1 for none
    };
    const Case cases[] = {
        {63, 0, 0, 0, -1}, {63, 0, 0, 1, 0},   // offset -0.5 gives -1
        {65, 0, 0, 0, 1},                      // 0.5 gives 1
        {9, 0, 0, 27, -1}, {9, 0, 0, 28, 0},   // -27.5 gives -28
        {9, 10, 0, 38, 0}, {9, -10, 0, 18, 0}, // whole positions add whole pixels
        {9, 0, 1, 27, -1}, {9, 0, 1, 28, 0},   // the blending path takes the same offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pictureWidth << " at " << c.x << " blend " << c.blend << " column " << c.column);
        auto frame = uniform(kWidth, kHeight, {0, 0, 0, 0});
        auto picture = columns(c.pictureWidth, kHeight);
        render.view.x = c.x;
        Effect::OutputView view = render.view;
        view.blend = c.blend;
        drawer->drawSimple(render, view, *frame, picture.get());
        const Pixel expected = c.texel < 0 ? Pixel{0, 0, 0, 0} : Pixel{float(c.texel + 1) / 128.0f, 0, 0, 1};
        MediaGpu::expectPixel(at(MediaGpu::read(*frame), c.column, 5), expected);
    }
}

TEST(OutputMatrices, LookToTurnsTheDirectionOntoDepth) {
    struct Case {
        std::array<float, 3> eye, direction, point, expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 2, 3}, {1, 2, 3}}, {{0, 0, -10}, {0, 0, 1}, {1, 2, 3}, {1, 2, 13}},
        {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {0, 0, 5}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 5}, {-5, 0, 0}},
        {{0, 0, 0}, {0, 0, 3}, {0, 1, 0}, {0, 1, 0}}, // the direction is normalised
    };
    for (const Case& c : cases) {
        const Effect::Matrix m = Effect::lookToMatrix(c.eye, c.direction, {0, 1, 0});
        const auto p = m.transform({c.point[0], c.point[1], c.point[2], 1});
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.expected[i], 1e-5f) << i;
        EXPECT_FLOAT_EQ(p[3], 1);
    }
}

TEST(OutputMatrices, ProductAppliesTheLeftMatrixFirst) {
    const Effect::Matrix both =
        Effect::multiplyMatrix(Effect::Matrix::scaling(2, 2, 2), Effect::Matrix::translation(1, 0, 0));
    const auto p = both.transform({1, 1, 1, 1});
    EXPECT_FLOAT_EQ(p[0], 3);
    EXPECT_FLOAT_EQ(p[1], 2);
}

} // namespace
