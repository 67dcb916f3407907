/*
 * Draws small quads on a 4 x 4 frame with the object, shadow and lighting shaders, reads the
 * pixels back and compares them with values worked out on the CPU. One fixture owns the frame and
 * the steps around a draw: constants and states are bound, then pictures and targets, then the
 * list is drawn and the slots are emptied. Depth, transparent layer and normals belong to the
 * frame, so they build up over several draws until the frame is replaced. The lighting tests
 * derive from that fixture and multiply a full-screen pass onto the frame. The last test draws
 * nothing and compares constant block layouts with shader reflection.
 */
#include "MediaGpu.h"
#include "media/VertexList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

using namespace Media;
using MediaGpu::Pixel;

// The passes of the 3D object drawing on small frames, against their formulas computed here.
namespace {

// The object passes' constant block as the drawing code fills it (render/OutputShaderEffect.h holds
// the real one; its layout is checked against the shaders there).
struct ObjectBlock {
    // The one member without an initialiser: a block that is not made by `blockOf` holds an
    // indeterminate matrix until it is filled.
    float projection[4][4];
    float alpha = 1;
    int32_t blend = 0;
    // Fills the 16-byte row that `alpha` and `blend` begin, 4 + 4 + 8, so that `normalWorld`
    // starts at byte 80 on a row of its own.
    float padding0[2]{};
    float normalWorld[4][4]{};
    float shine = 0;
    float padding1[3]{};
};
// 64 for the projection, 16 for alpha, blend and padding, 64 for the normal matrix, 16 for shine
// and padding. A member added without adjusting the padding stops the build here.
static_assert(sizeof(ObjectBlock) == 160);

using Rows = std::array<std::array<float, 4>, 4>;

constexpr Rows identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// A test camera: the point (x, y, d) lands at (x / d, y / d) with depth 51.2 / d, so d is the
// distance. Stored transposed, as the drawing stores World x ViewProjection.
constexpr Rows camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 51.2f}, {0, 0, 1, 0}}};

// Both matrices are copied as 64 raw bytes, row by row, without transposing, so callers pass them
// in the stored order. The normal matrix starts as identity and `shine` as 0; the lit test
// overwrites both afterwards.
ObjectBlock blockOf(const Rows& projection, float alpha, int32_t blend) {
    ObjectBlock block;
    std::memcpy(block.projection, projection.data(), sizeof block.projection);
    std::memcpy(block.normalWorld, identity.data(), sizeof block.normalWorld);
    block.alpha = alpha;
    block.blend = blend;
    return block;
}

// Scales alpha together with the colour, which is how a premultiplied pixel fades: {0, 0.5, 0,
// 0.5} x 0.25 is {0, 0.125, 0, 0.125}.
Pixel operator*(const Pixel& p, float s) {
    return {p.r * s, p.g * s, p.b * s, p.a * s};
}
Pixel operator+(const Pixel& p, const Pixel& q) {
    return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a};
}
// Premultiplied `top` over `bottom`, as blend state 0 composites.
Pixel over(const Pixel& top, const Pixel& bottom) {
    // The top colour is not multiplied by its alpha again. For {0.125, 0.25, 0.0625, 0.25} over
    // {0.2, 0.4, 0.6, 0.8} the red is 0.125 + 0.2 x 0.75 = 0.275 and the alpha 0.25 + 0.8 x 0.75 =
    // 0.85.
    return top + bottom * (1 - top.a);
}

// A quad over the part [left, right] of the frame's width, at distance `d` under the test camera,
// with vertex alpha 1.
std::shared_ptr<VertexListQuadPosUv> quad(float d, float left = -1, float right = 1) {
    auto list = std::make_shared<VertexListQuadPosUv>();
    // The corners grow with `d`, so the camera's division by the distance brings them back to
    // `left`, `right` and +-1: at d = 100 the corner x = -100 lands at -1. Quads at different
    // distances therefore cover the same pixels and differ in depth alone.
    list->vertices = {{left * d, d, d, 0, 0, 1, 0},
                      {right * d, d, d, 1, 0, 1, 0},
                      {right * d, -d, d, 1, 1, 1, 0},
                      {left * d, -d, d, 0, 1, 1, 0}};
    return list;
}

// The whole frame in clip space at depth z, for the identity projection.
std::shared_ptr<VertexListQuadPosUv> fullQuad(float z = 0.5f) {
    auto list = std::make_shared<VertexListQuadPosUv>();
    // The corners run round the edge, from top left clockwise, the same order as in `quad` and
    // `colorQuad`.
    list->vertices = {
        {-1, 1, z, 0, 0, 1, 0}, {1, 1, z, 1, 0, 1, 0}, {1, -1, z, 1, 1, 1, 0}, {-1, -1, z, 0, 1, 1, 0}};
    return list;
}

// `straight` is a colour not yet multiplied by its alpha, unlike the `Pixel` values given to the
// picture draws.
std::shared_ptr<VertexListQuadPosColor> colorQuad(const Pixel& straight) {
    auto list = std::make_shared<VertexListQuadPosColor>();
    // Naming the type of the first corner is enough: the other braces convert to the same pair of
    // ints.
    for (auto [x, y] : {std::pair{-1, 1}, {1, 1}, {1, -1}, {-1, -1}})
        list->vertices.push_back({float(x), float(y), 0.5f, straight.r, straight.g, straight.b, straight.a});
    return list;
}

class ObjectShaderTest : public MediaGpu::Test {
protected:
    // With four columns the pixel centres lie at x = -0.75, -0.25, 0.25 and 0.75, so an edge at x
    // = 0 falls between pixels and `x < 2` is exactly the left half.
    static constexpr uint32_t size = 4;

    void SetUp() override {
        MediaGpu::Test::SetUp();
        frame = MediaGpu::frame(size, size);
        frame->createRenderTargetView();
    }

    // Clears the colour only. Depth, transparent layer and normals keep what earlier draws left
    // there, so cases that use them call `resetFrame` as well.
    void clearFrame(const Pixel& color) {
        Direct3DService::DrawScope scope;
        const float value[4] = {color.r, color.g, color.b, color.a};
        MediaGpu::service().context->clearRenderTarget(*frame->renderTargetView, value);
    }

    // Binds the block, the clamping sampler, blend state 0 and no culling, under the caller's scope.
    static void bindStates(const ObjectBlock& block) {
        auto& service = MediaGpu::service();
        auto& context = *service.context;
        auto& shaders = MediaGpu::shaders();
        // The block is uploaded once and the same buffer goes to slot 0 of both stages, since the
        // vertex stage needs the matrices and the pixel stage the alpha and blend mode.
        shaders.objectConstants.update(&block);
        context.setConstantBuffer(Gpu::ShaderStage::Vertex, 0, shaders.objectConstants.buffer);
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, shaders.objectConstants.buffer);
        auto& lists = MediaGpu::shared();
        auto& sampler = *(*lists.samplers)[1].createResource();
        context.setSampler(Gpu::ShaderStage::Pixel, 0, sampler.sampler);
        // The sampler was set directly on the context, so the service's record of the current one
        // is updated by hand to agree with it. The blend and rasterizer states below follow the
        // same pattern.
        service.cache().currentSampler = &sampler;
        auto& blend = *(*lists.blends)[0].createResource();
        context.setBlendState(blend.desc, nullptr);
        service.cache().currentBlendState = &blend;
        auto& rasterizer = *(*lists.rasterizers)[0].createResource();
        context.setRasterizerState(rasterizer.desc);
        service.cache().currentRasterizerState = &rasterizer;
    }

    // Draws `list` with the flat pass: `picture` in t0 and, for blend modes, a copy of the frame in t1.
    void drawFlat(const VertexList& list, ResourceBuffer* picture, const ObjectBlock& block) {
        Direct3DService::DrawScope scope;
        auto& service = MediaGpu::service();
        auto& context = *service.context;
        bindStates(block);
        // Declared outside the branch so that the copy lives through the draw and until its slot
        // is emptied.
        std::unique_ptr<ResourceBuffer> copy;
        // The shader needs the colour already in the frame, but a texture cannot be read while it
        // is the render target. The copy is therefore taken first, after the caller's clear, and
        // holds the backdrop as it was before this draw.
        if (block.blend != 0) {
            copy = frame->toResourceBuffer(true);
            copy->createShaderResourceView();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 1, copy->shaderResourceView);
        }
        // Lists with vertex colours pass null, and t0 then stays empty.
        if (picture) {
            picture->createShaderResourceView();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture->shaderResourceView);
        }
        service.setRenderTarget(*frame);
        list.bindFlatShader();
        list.draw();
        // Empties both picture slots and the target, so that the next step can read or copy the
        // frame and no slot refers to a picture that is about to be destroyed.
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
        context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
        context.setRenderTargets({}, {}, 0, 0);
    }

    // A new frame brings its own depth, transparent and normal buffers, so nothing stored by one
    // case can affect the next. References to the old frame's buffers end here.
    void resetFrame() {
        frame = MediaGpu::frame(size, size);
        frame->createRenderTargetView();
    }

    // The frame's depth and transparent layer, and with `lit` its normal pictures, as bound from u1.
    std::vector<std::shared_ptr<Gpu::View>> auxiliaryViews(bool lit) {
        // The order is the contract with the shaders: depth in u1, transparent layer in u2, its
        // depth in u3, then for the lit pass the normals in u4 and the transparent normals in u5.
        std::vector<ResourceBuffer*> buffers = {&frame->getDepthBuffer(), &frame->getTransparentBuffer(),
                                                &frame->getTransparentDepthBuffer()};
        if (lit) {
            buffers.push_back(&frame->getNormalBuffer());
            buffers.push_back(&frame->getNormalTransparentBuffer());
        }
        std::vector<std::shared_ptr<Gpu::View>> views;
        for (ResourceBuffer* buffer : buffers) {
            // A view is made on first use and then reused, so successive draws on one frame go to
            // the same buffers.
            if (!buffer->unorderedAccessView)
                buffer->createUnorderedAccessView();
            views.push_back(buffer->unorderedAccessView);
        }
        return views;
    }

    // Draws `list` with the depth pass, or with `lit` the lit pass, in `color` under the test camera.
    void drawWithDepth(const VertexList& list, const Pixel& color, bool lit = false,
                       const ObjectBlock& block = blockOf(camera, 1, 0)) {
        // A picture of one uniform, premultiplied colour: whatever texture coordinate a pixel
        // gets, it samples `color`.
        auto picture = MediaGpu::filled(2, 2, color);
        auto views = auxiliaryViews(lit);
        Direct3DService::DrawScope scope;
        auto& service = MediaGpu::service();
        auto& context = *service.context;
        bindStates(block);
        picture->createShaderResourceView();
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture->shaderResourceView);
        // Three views go in for the depth pass and five for the lit one, so `lit` has to choose
        // the views and the shader together.
        service.setRenderTargetAndUnorderedAccessViews(*frame, uint32_t(views.size()), views.data());
        if (lit) {
            // The lit shader goes with the draw that supplies normals; the depth shader takes the
            // plain one.
            list.bindLitShader();
            list.drawWithNormal();
        } else {
            list.bindDepthShader();
            list.draw();
        }
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
        context.setRenderTargets({}, {}, 0, 0);
    }

    // The transparent layer composited over the frame where it lies in front of the opaque depth.
    void resolveTransparent() {
        // The resolve takes the first three views alone, as it composites colour by depth and
        // leaves the normals out. Until this call, pixels held in the layer do not show in the
        // frame.
        auto views = auxiliaryViews(false);
        Direct3DService::DrawScope scope;
        auto& service = MediaGpu::service();
        service.setRenderTargetAndUnorderedAccessViews(*frame, uint32_t(views.size()), views.data());
        auto& resolve = MediaGpu::shaders().transparentResolvePixelShader;
        resolve.binder(resolve, (*MediaGpu::shared().blends)[0].createResource().get(), nullptr);
        service.context->setRenderTargets({}, {}, 0, 0);
    }

    // `expected` is asked for each pixel, so a test can give the two halves different colours. The
    // frame is read back once and indexed row by row: pixel (1, 2) is element 2 x 4 + 1 = 9.
    void expectFrame(const std::function<Pixel(uint32_t x, uint32_t y)>& expected, float tolerance = 4e-3f) {
        const std::vector<Pixel> pixels = MediaGpu::read(*frame);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                MediaGpu::expectPixel(pixels[y * size + x], expected(x, y), tolerance);
            }
    }

    std::unique_ptr<RenderBuffer> frame;
};

// In red, with 0.2 below, 0.25 in the source and alpha 0.5: normal gives 0.125 + 0.15 = 0.275,
// multiply 0.025 + 0.15 = 0.175, subtract -0.075 + 0.15 = 0.075. Subtract's output is negative
// before blending, so the expected result holds only if it is not clamped to 0 on the way.
TEST_F(ObjectShaderTest, FlatPassCompositesByBlendMode) {
    const Pixel below{0.2f, 0.4f, 0.6f, 0.8f};
    const Pixel source{0.25f, 0.5f, 0.125f, 0.5f}; // premultiplied
    const float alpha = 0.5f;
    struct Case {
        int32_t blend;
        Pixel output; // the shader's output before blend state 0
    } cases[] = {
        {0, source * alpha},
        // Multiply: (s x d, a) x alpha.
        {3, Pixel{source.r * below.r, source.g * below.g, source.b * below.b, source.a} * alpha},
        // Subtract: (d x a - s, a) x alpha.
        {2, Pixel{below.r * source.a - source.r, below.g * source.a - source.g, below.b * source.a - source.b,
                  source.a} *
                alpha},
    };
    auto picture = MediaGpu::filled(2, 2, source);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend);
        // Each case composites over the same colour again; without this clear the previous result
        // would be the backdrop.
        clearFrame(below);
        drawFlat(*fullQuad(), picture.get(), blockOf(identity, alpha, c.blend));
        expectFrame([&](uint32_t, uint32_t) { return over(c.output, below); });
    }
}

// {1, 0.5, 0, 0.5} premultiplied and halved is {0.25, 0.125, 0, 0.25}. Over opaque blue, normal
// leaves blue at 0.75, while add puts 0.25 of the backdrop into its output and so brings blue back
// to 1.
TEST_F(ObjectShaderTest, FlatPassPremultipliesVertexColours) {
    const Pixel below{0, 0, 1, 1};
    const Pixel straight{1, 0.5f, 0, 0.5f};
    const Pixel coloured =
        Pixel{straight.r * straight.a, straight.g * straight.a, straight.b * straight.a, straight.a} * 0.5f;
    struct Case {
        int32_t blend;
        Pixel output;
    } cases[] = {
        {0, coloured},
        // Add, with the colour's own alpha and no further factor: (s + d x a, a).
        {1, Pixel{coloured.r + below.r * coloured.a, coloured.g + below.g * coloured.a,
                  coloured.b + below.b * coloured.a, coloured.a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend);
        clearFrame(below);
        drawFlat(*colorQuad(straight), nullptr, blockOf(identity, 0.5f, c.blend));
        expectFrame([&](uint32_t, uint32_t) { return over(c.output, below); });
    }
}

TEST_F(ObjectShaderTest, FlatPassPlacesThroughTheProjection) {
    // The camera divides by the distance: a quad at distance 64 spanning x = -64 .. 0 fills the left half.
    clearFrame({0, 0, 0, 0});
    auto picture = MediaGpu::filled(2, 2, {1, 1, 1, 1});
    // x = -64 and x = 0 divided by 64 give -1 and 0, so columns 0 and 1 are covered. The depth is
    // 51.2 / 64 = 0.8, inside the 0 to 1 range.
    drawFlat(*quad(64, -1, 0), picture.get(), blockOf(camera, 1, 0));
    expectFrame([](uint32_t x, uint32_t) { return x < 2 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 0}; });
}

// The expected shares all fit 0.5 + (stored distance - new distance), limited to 0..1. A surface
// 0.2 behind gets 0.3, one 0.4 in front 0.9, one 0.6 behind nothing and one a whole unit in front
// everything. Green at 0.3 over red is then {0.7, 0.3, 0, 1}.
TEST_F(ObjectShaderTest, DepthPassTestsSoftlyAgainstTheStoredSurface) {
    const Pixel red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    struct Draw {
        float distance;
        Pixel color;
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        Pixel expected;
    } cases[] = {
        {"two units behind is discarded", {{100, red}, {102, green}}, red},
        {"0.2 behind fades to 0.3", {{100, red}, {100.2f, green}}, over(green * 0.3f, red)},
        {"one unit in front replaces", {{100, red}, {99, green}}, green},
        // The probe lies 0.6 behind the new surface (discarded) but 0.4 in front of the old one.
        {"the nearer surface is stored", {{100, red}, {99, green}, {99.6f, blue}}, green},
        {"the probe alone over the old surface", {{100, red}, {99.6f, blue}}, over(blue * 0.9f, red)},
        {"an empty pixel takes anything", {{1000, blue}}, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFrame();
        clearFrame({0, 0, 0, 0});
        // The order matters: each draw is tested against the depth that the draws before it
        // stored.
        for (const Draw& draw : c.draws)
            drawWithDepth(*quad(draw.distance), draw.color);
        expectFrame([&](uint32_t, uint32_t) { return c.expected; }, 5e-3f);
    }
}

// The two surfaces are 5 units apart, far beyond the half unit over which the depth test fades, so
// both orders must give the same layer.
TEST_F(ObjectShaderTest, HalfTransparentPixelsWaitInTheTransparentLayer) {
    const Pixel green{0, 0.5f, 0, 0.5f}, blue{0, 0, 0.5f, 0.5f}, red{1, 0, 0, 1};
    // Blue in front of green, whichever comes first: blue + green x (1 - 0.5).
    const Pixel layer{0, 0.25f, 0.5f, 0.75f};
    struct Case {
        const char* name;
        float greenDistance, blueDistance;
        bool greenFirst;
    } cases[] = {
        {"nearer second", 95, 90, true},
        {"nearer first", 95, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFrame();
        clearFrame({0, 0, 0, 0});
        if (c.greenFirst) {
            drawWithDepth(*quad(c.greenDistance), green);
            drawWithDepth(*quad(c.blueDistance), blue);
        } else {
            drawWithDepth(*quad(c.blueDistance), blue);
            drawWithDepth(*quad(c.greenDistance), green);
        }
        // An opaque surface in front of the layer on the left clears the layer there.
        drawWithDepth(*quad(80, -1, 0), red);
        // Checked before the resolve: the right half is still empty, which shows that the half
        // transparent draws wrote to the layer and not to the frame.
        expectFrame([&](uint32_t x, uint32_t) { return x < 2 ? red : Pixel{0, 0, 0, 0}; });
        resolveTransparent();
        // The frame was empty on the right, so compositing adds nothing to the layer's own colour
        // there.
        expectFrame([&](uint32_t x, uint32_t) { return x < 2 ? red : layer; });
    }
}

// The share is 0.5 - 0.25 = 0.25, so green adds {0, 0.125, 0, 0.125} and the left half becomes
// {0.875, 0.125, 0, 1}. Had those pixels entered the layer too, the resolve could have counted
// green twice.
TEST_F(ObjectShaderTest, NearTheStoredSurfacePixelsFadeInsteadOfJoiningTheLayer) {
    const Pixel red{1, 0, 0, 1}, green{0, 0.5f, 0, 0.5f};
    clearFrame({0, 0, 0, 0});
    drawWithDepth(*quad(100, -1, 0), red);
    // A quarter unit behind the red surface the green pixels fade into the frame at 0.25 and stay out
    // of the layer; elsewhere they wait in the layer for the resolve.
    drawWithDepth(*quad(100.25f), green);
    resolveTransparent();
    expectFrame([&](uint32_t x, uint32_t) { return x < 2 ? over(green * 0.25f, red) : green; }, 5e-3f);
}

TEST_F(ObjectShaderTest, LitPassStoresNormalsOfTheLayerItDrawsInto) {
    // An alpha of -1 marks a pixel without a surface. Where there is one, alpha holds the shine,
    // here 0.75.
    const Pixel opaque{1, 1, 1, 1}, half{0.5f, 0.5f, 0.5f, 0.5f}, none{0, 0, 0, -1};
    ObjectBlock block = blockOf(camera, 1, 0);
    block.shine = 0.75f;
    // The normal matrix's rows turn the quad's face normal (0, 0, 1) into (1, 0, 0).
    const Rows swapXZ = {{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
    // Replaces the identity that `blockOf` put there. The first row {0, 0, 1} times (0, 0, 1) is 1
    // and the third row gives 0. Left at identity, the matrix could not show whether the shader
    // applies it.
    std::memcpy(block.normalWorld, swapXZ.data(), sizeof block.normalWorld);
    const Pixel normal{1, 0, 0, 0.75f};
    struct Draw {
        float distance;
        Pixel color;
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        Pixel opaqueNormal, transparentNormal;
    } cases[] = {
        {"opaque", {{100, opaque}}, normal, none},
        {"half transparent", {{100, half}}, none, normal},
        {"opaque in front of the layer clears it", {{100, half}, {90, opaque}}, normal, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFrame();
        for (const Draw& draw : c.draws)
            drawWithDepth(*quad(draw.distance), draw.color, true, block);
        // Element 5 is pixel (1, 1). One pixel stands for the frame because the quads cover all of
        // it with one normal.
        MediaGpu::expectPixel(MediaGpu::read(frame->getNormalBuffer())[5], c.opaqueNormal);
        MediaGpu::expectPixel(MediaGpu::read(frame->getNormalTransparentBuffer())[5], c.transparentNormal);
    }
}

// Reads the two channels of a shadow map through a size-compatible working-format copy.
std::vector<std::array<float, 2>> readMoments(ResourceBuffer& map) {
    // The copy moves bits and converts nothing: a texel of either format takes 8 bytes, so the
    // map's two 32-bit floats pass unchanged through a format with four channels.
    auto target = MediaGpu::frame(map.width, map.height);
    {
        Direct3DService::DrawScope scope;
        MediaGpu::service().context->copyTexture(target->texture, map.texture);
    }
    auto image = target->readImageBuffer();
    std::vector<std::array<float, 2>> out;
    for (uint32_t y = 0; y < image->height; ++y)
        for (uint32_t x = 0; x < image->width; ++x) {
            std::array<float, 2> texel;
            // Takes the 8 bytes back as two floats; read as the frame's own channels they would
            // mean nothing.
            std::memcpy(texel.data(), image->row(y) + x * 8, 8);
            out.push_back(texel);
        }
    return out;
}

// A texel holds the depth and its square, 0.5 and 0.25, and an untouched one holds 1 and 1. Object
// and picture alpha are multiplied: 0.6 casts, but 0.6 x 0.75 = 0.45 does not. The smaller depth
// is the nearer one here, the reverse of the test camera, where 51.2 / d grows towards the viewer.
TEST_F(ObjectShaderTest, ShadowPassKeepsTheNearestOpaqueEnoughSurface) {
    struct Draw {
        float z, alpha, pictureAlpha;
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        std::array<float, 2> moments;
    } cases[] = {
        {"alpha 0.6 casts", {{0.5f, 0.6f, 1}}, {0.5f, 0.25f}},
        {"alpha 0.4 casts nothing", {{0.5f, 0.4f, 1}}, {1, 1}},
        {"picture alpha counts too", {{0.5f, 0.6f, 0.75f}}, {1, 1}},
        {"a farther surface does not replace", {{0.5f, 1, 1}, {0.75f, 1, 1}}, {0.5f, 0.25f}},
        {"a nearer surface replaces", {{0.75f, 1, 1}, {0.5f, 1, 1}}, {0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFrame();
        // The light and its shadow buffer entry are added as a pair, so that index 0 exists in
        // both lists when the map is asked for.
        frame->lights.push_back({});
        frame->shadowBuffers.emplace_back();
        ResourceBuffer& map = frame->getShadowBuffer(0);
        for (const Draw& draw : c.draws) {
            auto picture = MediaGpu::filled(2, 2, {draw.pictureAlpha, 0, 0, draw.pictureAlpha});
            auto& shaders = MediaGpu::shaders();
            Shader::LightConstants light;
            // With the identity as light projection, the quad's z is the depth the map should
            // store.
            std::memcpy(light.lightProjection, identity.data(), sizeof light.lightProjection);
            Direct3DService::DrawScope scope;
            shaders.lightConstants.update(&light);
            auto& context = *MediaGpu::service().context;
            // The camera matrix has no part in the expected depths; of this block the alpha is
            // what the cases vary.
            bindStates(blockOf(camera, draw.alpha, 0));
            // Slot 1 of the vertex stage, beside the object block that `bindStates` put in slot 0.
            context.setConstantBuffer(Gpu::ShaderStage::Vertex, 1, shaders.lightConstants.buffer);
            picture->createShaderResourceView();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture->shaderResourceView);
            // There is no colour target: the map is written through its unordered access view, so
            // its size is passed explicitly.
            context.setRenderTargets({}, std::span(&map.unorderedAccessView, 1), map.width, map.height);
            const auto list = fullQuad(draw.z);
            list->bindShadowShader();
            list->draw();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
            context.setRenderTargets({}, {}, 0, 0);
        }
        for (const auto& texel : readMoments(map)) {
            EXPECT_FLOAT_EQ(texel[0], c.moments[0]);
            EXPECT_FLOAT_EQ(texel[1], c.moments[1]);
        }
    }
}

using Vec3 = std::array<float, 3>;

float dot3(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 normalized(const Vec3& v) {
    const float length = std::sqrt(dot3(v, v));
    // A zero vector stays zero instead of becoming 0 / 0. `lightTerm` depends on this when V and L
    // are opposite and their sum vanishes.
    return length > 0 ? Vec3{v[0] / length, v[1] / length, v[2] / length} : Vec3{0, 0, 0};
}
float saturate(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

// The share K x N.L of a light from L for the surface normal N seen along V with glossiness g.
float lightTerm(const Vec3& N, const Vec3& V, const Vec3& L, float g) {
    // With N, V and L all equal and g = 0.5, r2 is 0.0625, D = 0.0625 / 0.0625^2 = 16, G about
    // 0.25 and F = 0.04. The share is 16 x 0.25 x 0.04 + 0.96 = 1.12, so a light can add slightly
    // more than its own colour.
    const float r = (1 - g) * (1 - g), r2 = r * r;
    const Vec3 H = normalized({V[0] + L[0], V[1] + L[1], V[2] + L[2]});
    // Rises from 0.04, where the light lies along the half vector, to 1 at a right angle. A zero H
    // also gives 1, which removes the 1 - F part of the result.
    const float F = 0.04f + 0.96f * std::pow(1 - saturate(dot3(H, L)), 5.0f);
    const float NL = saturate(dot3(N, L)), NH = saturate(dot3(N, H)), NV = saturate(dot3(N, V));
    const float d = NH * NH * (r2 - 1) + 1;
    const float D = r2 / (d * d);
    const float G =
        0.5f / (NL * std::sqrt(NV * NV * (1 - r2) + r2) + NV * std::sqrt(NL * NL * (1 - r2) + r2) + 1e-5f);
    // The final factor makes a light behind the surface add exactly 0, since NL is clamped there.
    // The 1e-5 above keeps G finite even when NL and NV are both 0.
    return (D * G * F + (1 - F)) * NL;
}

// Adds a lighting pass that multiplies the frame by a sum of lights. A test fills the block with
// `blockOf`, draws with `light` and states the sum to `expectLit`.
class LightingTest : public ObjectShaderTest {
protected:
    static constexpr Pixel frameColor{0.75f, 0.5f, 0.25f, 1};
    static constexpr Vec3 surfaceNormal{0, 0, -1};
    static constexpr float gloss = 0.5f;

    struct Light {
        // In these cases 1 is a directional light, 2 one that also reads the shadow map, and 0 and
        // 3 add nothing in this pass.
        int32_t type;
        Vec3 direction;
        Pixel color;
    };

    // Inside this class the name hides the object block's `blockOf`. `lights` must not outnumber
    // the block's entries.
    static Shader::LightingConstants blockOf(const std::vector<Light>& lights, const Vec3& ambient) {
        Shader::LightingConstants block{};
        for (size_t i = 0; i < lights.size(); ++i) {
            // The offsets 0, 4 and 16 follow from the sizes copied: a 4-byte type, a 12-byte
            // direction, then a 16-byte colour.
            std::memcpy(&block.source[i][0], &lights[i].type, 4);
            std::memcpy(&block.source[i][4], lights[i].direction.data(), 12);
            std::memcpy(&block.source[i][16], &lights[i].color, 16);
            // Every pixel lands on the middle of the shadow map at depth 0.5.
            block.projection[i][2][3] = 0.5f;
            // Rows 0 and 1 stay zero from `block{}`, so x and y come out as 0 for every position.
            // With w = 1 the division leaves the depth at 0.5.
            block.projection[i][3][3] = 1;
        }
        block.lightNum = int32_t(lights.size());
        std::copy(ambient.begin(), ambient.end(), block.ambient);
        return block;
    }

    // Lights the frame: the left half holds a surface facing `surfaceNormal`, the right half nothing.
    void light(const Shader::LightingConstants& block, const Vec3& ray, ResourceBuffer* shadowMap) {
        clearFrame(frameColor);
        std::vector<Pixel> normals;
        // Columns 0 and 1 get the normal with the gloss in alpha, columns 2 and 3 the -1 that
        // means no surface.
        for (uint32_t i = 0; i < size * size; ++i)
            normals.push_back(i % size < 2
                                  ? Pixel{surfaceNormal[0], surfaceNormal[1], surfaceNormal[2], gloss}
                                  : Pixel{0, 0, 0, -1});
        auto normalPicture = MediaGpu::picture(size, size, normals);
        auto depth = ResourceBuffer::makeUnique(size, size, Dxgi::R32_FLOAT);
        depth->createUnorderedAccessView();
        ConstantBufferCommon constants;
        constants.create(&block, sizeof block);
        VertexBufferCommon corners;
        std::vector<float> vertices;
        // Strip order, top left, top right, bottom left, bottom right, and not round the edge as
        // in the quads. Each corner is 10 floats, the 40 bytes given to `create`, and carries the
        // same ray, so interpolation hands every pixel that ray.
        for (auto [x, y] : {std::pair{-1, 1}, {1, 1}, {-1, -1}, {1, -1}})
            vertices.insert(vertices.end(), {float(x), float(y), 0, ray[0], ray[1], ray[2], 0, 0, 0, 0});
        corners.create(vertices.data(), 4, 40);
        corners.topology = VertexBufferCommon::TriangleStrip;

        Direct3DService::DrawScope scope;
        auto& service = MediaGpu::service();
        auto& context = *service.context;
        auto& lists = MediaGpu::shared();
        auto& shaders = MediaGpu::shaders();
        // The depth picture has one channel, so only the first value counts: every pixel lies at
        // depth 0.5.
        const float half[4] = {0.5f, 0, 0, 0};
        context.clearUnorderedAccess(*depth->unorderedAccessView, half);
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants.buffer);
        normalPicture->createShaderResourceView();
        depth->createShaderResourceView();
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, normalPicture->shaderResourceView);
        context.setShaderResource(Gpu::ShaderStage::Pixel, 1, depth->shaderResourceView);
        // Needed by lights of type 2 alone; the other tests pass null and leave t2 empty.
        if (shadowMap) {
            shadowMap->createShaderResourceView();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 2, shadowMap->shaderResourceView);
        }
        auto& sampler = *(*lists.samplers)[7].createResource();
        context.setSampler(Gpu::ShaderStage::Pixel, 0, sampler.sampler);
        service.cache().currentSampler = &sampler;
        auto& multiply = *(*lists.blends)[11].createResource();
        context.setBlendState(multiply.desc, nullptr);
        service.cache().currentBlendState = &multiply;
        service.setRenderTarget(*frame);
        shaders.lightingVertexShader.bind();
        context.setPixelShader(shaders.lightingPixelShader.shader);
        // The vertex shader is bound through its own method, but the pixel shader is set on the
        // context, so the service's record of it is updated here.
        service.cache().currentPixelShader = &shaders.lightingPixelShader;
        service.drawVertexBuffer(corners);
        // All three slots are emptied, t2 even if no map was given, because the normal and depth
        // pictures are destroyed when this method returns.
        for (uint32_t slot = 0; slot < 3; ++slot)
            context.setShaderResource(Gpu::ShaderStage::Pixel, slot, nullptr);
        context.setRenderTargets({}, {}, 0, 0);
    }

    // The lit half is the frame times the light sum, its alpha kept; the other half is untouched.
    void expectLit(const Vec3& sum) {
        // The ambient {0.25, 0.5, 0.125} alone turns the frame colour into {0.1875, 0.25, 0.03125}
        // with alpha still 1.
        const Pixel lit{frameColor.r * sum[0], frameColor.g * sum[1], frameColor.b * sum[2], frameColor.a};
        expectFrame([&](uint32_t x, uint32_t) { return x < 2 ? lit : frameColor; }, 5e-3f);
    }
};

TEST_F(LightingTest, SumsTheAmbientAndTheDirectionalLights) {
    const Vec3 ambient{0.25f, 0.5f, 0.125f};
    const Pixel white{0.5f, 0.5f, 0.5f, 1};
    // `towards` points from the surface to the light, along the surface normal. The rays follow
    // the same sense as V in `lightTerm`, and their length does not count: {0, 0, 2} is expected
    // to act as {0, 0, 1}.
    const Vec3 towards{0, 0, -1}, away{0, 0, 1}, slanted = normalized({0.5f, 0, -1});
    struct Case {
        const char* name;
        std::vector<Light> lights;
        Vec3 ray;
        float term; // of the one directional light, if any
    } cases[] = {
        {"no light: the ambient alone", {}, {0, 0, 1}, 0},
        {"a light facing the surface",
         {{1, towards, white}},
         {0, 0, -1},
         lightTerm(surfaceNormal, towards, towards, gloss)},
        {"a slanted light",
         {{1, slanted, white}},
         {0, 0, -1},
         lightTerm(surfaceNormal, towards, slanted, gloss)},
        {"a light behind the surface", {{1, away, white}}, {0, 0, -1}, 0},
        // V + L is zero: the half vector is 0, not NaN.
        {"view opposite the light",
         {{1, towards, white}},
         {0, 0, 2},
         lightTerm(surfaceNormal, away, towards, gloss)},
        {"ambient and unknown types add nothing here",
         {{0, towards, white}, {3, towards, white}},
         {0, 0, -1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        light(blockOf(c.lights, ambient), c.ray, nullptr);
        // For the light facing the surface the red sum is 0.25 + 0.5 x 1.12 = 0.81. With the view
        // opposite the light, the zero half vector leaves a term of about 0.0625 x 2 = 0.125.
        expectLit(
            {ambient[0] + white.r * c.term, ambient[1] + white.g * c.term, ambient[2] + white.b * c.term});
    }
}

TEST_F(LightingTest, ShadowedLightsFadeByTheVarianceTest) {
    const Vec3 ambient{0.25f, 0.25f, 0.25f};
    const Vec3 towards{0, 0, -1};
    const Pixel white{0.5f, 0.5f, 0.5f, 1};
    const float term = lightTerm(surfaceNormal, towards, towards, gloss);
    struct Case {
        const char* name;
        // Mean depth and mean squared depth; the spread is the second minus the square of the
        // first. The receiver's 0.5 comes from the projection that `blockOf` writes.
        std::array<float, 2> moments; // of every shadow-map texel
        // Share of the light that arrives: about 0.001 for the sharp occluder and 0.2 for the soft
        // one.
        float factor;
    } cases[] = {
        {"nothing nearer than the receiver", {1, 1}, 1},
        // Depth 0.5 behind an occluder at 0.2 without spread: 0.0001 / (0.0001 + 0.3^2).
        {"a sharp occluder", {0.2f, 0.04f}, 0.0001f / (0.0001f + 0.09f)},
        // Spread 0.0625 - 0.04 = 0.0225 (+ 0.0001) against 0.3^2.
        {"a soft occluder", {0.2f, 0.0625f}, 0.0226f / (0.0226f + 0.09f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All texels get the same moments, so neither the sampling position nor filtering can
        // alter the result.
        auto map = ResourceBuffer::makeUnique(16, 16, Dxgi::R32G32_FLOAT);
        map->createUnorderedAccessView();
        {
            Direct3DService::DrawScope scope;
            const float value[4] = {c.moments[0], c.moments[1], 0, 0};
            MediaGpu::service().context->clearUnorderedAccess(*map->unorderedAccessView, value);
        }
        light(blockOf({{2, towards, white}}, ambient), {0, 0, -1}, map.get());
        // The shadow scales the light and leaves the ambient whole: the soft case adds 0.5 x 1.12
        // x 0.2, about 0.11, to 0.25.
        const float share = term * c.factor;
        expectLit({ambient[0] + white.r * share, ambient[1] + white.g * share, ambient[2] + white.b * share});
    }
}

// The blocks that the camera's lighting and shadow drawing fill, against the shaders' reflection.
TEST(ObjectShaderBlocks, LightingAndLightBlocksMatchTheShaders) {
    using Shader::LightConstants;
    using Shader::LightingConstants;
    struct Case {
        const char* shader;
        const char* block;
        uint32_t binding;
        size_t size;
        std::vector<std::pair<std::string, size_t>> members;
    } cases[] = {
        {"lightingPixelShader",
         "Constant",
         Gpu::Binding::constantBuffer,
         sizeof(LightingConstants),
         {{"projection", offsetof(LightingConstants, projection)},
          {"source", offsetof(LightingConstants, source)},
          {"lightNum", offsetof(LightingConstants, lightNum)},
          {"ambient", offsetof(LightingConstants, ambient)}}},
        {"shadowTextureVertexShader",
         "LightConstant",
         Gpu::Binding::vertexConstantBuffer + 1,
         sizeof(LightConstants),
         {{"lightProjection", offsetof(LightConstants, lightProjection)}}},
        {"shadowColorVertexShader",
         "LightConstant",
         Gpu::Binding::vertexConstantBuffer + 1,
         sizeof(LightConstants),
         {{"lightProjection", offsetof(LightConstants, lightProjection)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader);
        const auto reflection = ShaderCompile::getShaderReflection(Shader::builtinShader(c.shader));
        // Points into `reflection`, which lives for this iteration. It stays null if no block has
        // the name, and the assertion below then ends the test before it is used.
        const Gpu::ConstantBufferLayout* layout = nullptr;
        for (const auto& candidate : reflection.constantBuffers)
            if (candidate.name == c.block)
                layout = &candidate;
        ASSERT_TRUE(layout);
        // The drawing tests rely on these slots: `light` fills pixel slot 0 and the shadow test
        // vertex slot 1.
        EXPECT_EQ(layout->binding, c.binding);
        // The reflected size may end at the last member, while the C++ block is padded to whole
        // 16-byte rows, so it is rounded up first: 84 becomes 96 and 80 stays 80.
        EXPECT_EQ((layout->size + 15) / 16 * 16, c.size);
        // Asserted before the loop, which indexes both lists together and so also checks the order
        // of the members.
        ASSERT_EQ(layout->members.size(), c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(layout->members[i].name, c.members[i].first);
            EXPECT_EQ(layout->members[i].offset, c.members[i].second) << c.members[i].first;
        }
    }
}

} // namespace
