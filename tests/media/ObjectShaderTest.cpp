#include "MediaGpu.h"
#include "media/VertexList.h"

#include <algorithm>
#include <array>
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
    float projection[4][4];
    float alpha = 1;
    int32_t blend = 0;
    float padding0[2]{};
    float normalWorld[4][4]{};
    float shine = 0;
    float padding1[3]{};
};
static_assert(sizeof(ObjectBlock) == 160);

using Rows = std::array<std::array<float, 4>, 4>;

constexpr Rows identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// A test camera: the point (x, y, d) lands at (x / d, y / d) with depth 51.2 / d, so d is the
// distance. Stored transposed, as the drawing stores World x ViewProjection.
constexpr Rows camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 51.2f}, {0, 0, 1, 0}}};

ObjectBlock blockOf(const Rows& projection, float alpha, int32_t blend) {
    ObjectBlock block;
    std::memcpy(block.projection, projection.data(), sizeof block.projection);
    std::memcpy(block.normalWorld, identity.data(), sizeof block.normalWorld);
    block.alpha = alpha;
    block.blend = blend;
    return block;
}

Pixel operator*(const Pixel& p, float s) {
    return {p.r * s, p.g * s, p.b * s, p.a * s};
}
Pixel operator+(const Pixel& p, const Pixel& q) {
    return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a};
}
// Premultiplied `top` over `bottom`, as blend state 0 composites.
Pixel over(const Pixel& top, const Pixel& bottom) {
    return top + bottom * (1 - top.a);
}

// A quad over the part [left, right] of the frame's width, at distance `d` under the test camera,
// with vertex alpha 1.
std::shared_ptr<VertexListQuadPosUv> quad(float d, float left = -1, float right = 1) {
    auto list = std::make_shared<VertexListQuadPosUv>();
    list->vertices = {{left * d, d, d, 0, 0, 1, 0},
                      {right * d, d, d, 1, 0, 1, 0},
                      {right * d, -d, d, 1, 1, 1, 0},
                      {left * d, -d, d, 0, 1, 1, 0}};
    return list;
}

// The whole frame in clip space, for the identity projection.
std::shared_ptr<VertexListQuadPosUv> fullQuad() {
    auto list = std::make_shared<VertexListQuadPosUv>();
    list->vertices = {{-1, 1, 0.5f, 0, 0, 1, 0},
                      {1, 1, 0.5f, 1, 0, 1, 0},
                      {1, -1, 0.5f, 1, 1, 1, 0},
                      {-1, -1, 0.5f, 0, 1, 1, 0}};
    return list;
}

std::shared_ptr<VertexListQuadPosColor> colorQuad(const Pixel& straight) {
    auto list = std::make_shared<VertexListQuadPosColor>();
    for (auto [x, y] : {std::pair{-1, 1}, {1, 1}, {1, -1}, {-1, -1}})
        list->vertices.push_back({float(x), float(y), 0.5f, straight.r, straight.g, straight.b, straight.a});
    return list;
}

class ObjectShaderTest : public MediaGpu::Test {
protected:
    static constexpr uint32_t size = 4;

    void SetUp() override {
        MediaGpu::Test::SetUp();
        frame = MediaGpu::frame(size, size);
        frame->createRenderTargetView();
    }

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
        shaders.objectConstants.update(&block);
        context.setConstantBuffer(Gpu::ShaderStage::Vertex, 0, shaders.objectConstants.buffer);
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, shaders.objectConstants.buffer);
        auto& lists = MediaGpu::shared();
        auto& sampler = *(*lists.samplers)[1].createResource();
        context.setSampler(Gpu::ShaderStage::Pixel, 0, sampler.sampler);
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
        std::unique_ptr<ResourceBuffer> copy;
        if (block.blend != 0) {
            copy = frame->toResourceBuffer(true);
            copy->createShaderResourceView();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 1, copy->shaderResourceView);
        }
        if (picture) {
            picture->createShaderResourceView();
            context.setShaderResource(Gpu::ShaderStage::Pixel, 0, picture->shaderResourceView);
        }
        service.setRenderTarget(*frame);
        list.bindFlatShader();
        list.draw();
        context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
        context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
        context.setRenderTargets({}, {}, 0, 0);
    }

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
        clearFrame(below);
        drawFlat(*fullQuad(), picture.get(), blockOf(identity, alpha, c.blend));
        expectFrame([&](uint32_t, uint32_t) { return over(c.output, below); });
    }
}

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
    drawFlat(*quad(64, -1, 0), picture.get(), blockOf(camera, 1, 0));
    expectFrame([](uint32_t x, uint32_t) { return x < 2 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 0}; });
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
        const Gpu::ConstantBufferLayout* layout = nullptr;
        for (const auto& candidate : reflection.constantBuffers)
            if (candidate.name == c.block)
                layout = &candidate;
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->binding, c.binding);
        EXPECT_EQ((layout->size + 15) / 16 * 16, c.size);
        ASSERT_EQ(layout->members.size(), c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(layout->members[i].name, c.members[i].first);
            EXPECT_EQ(layout->members[i].offset, c.members[i].second) << c.members[i].first;
        }
    }
}

} // namespace
