/*
 * The tests draw tiny quads, read the pixels back and compare them with values worked out on the
 * CPU, and they also check compile messages, input layouts and buffers directly. The blend,
 * sampler and rasterizer states come from lists in MediaGpu::shared(), addressed by index, so the
 * order of those lists is part of what is tested. A drawing test holds a DrawScope for its whole
 * body, clears or creates a target, binds what the shader needs, draws, and then reads back.
 * Inputs are mostly binary fractions, so the expected sums are exact.
 */
#include "MediaGpu.h"

#include <atomic>
#include <cstddef>
#include <thread>

using namespace Media;
using MediaGpu::Pixel;

namespace {

class StateListTest : public MediaGpu::Test {};
class ShaderTest : public MediaGpu::Test {};

// The source of the blend tests: first output c, second output k (for the dual-source entries).
const char* twoOutputSource = R"(
cbuffer Constants : register(b0) { float4 c; float4 k; };
struct Output { float4 first : SV_Target0; float4 second : SV_Target1; };
Output main(float4 position : SV_Position) { Output o; o.first = c; o.second = k; return o; }
)";

// Mirrors the cbuffer in twoOutputSource: c fills the first 16-byte row and k the second, so the
// order of the fields must stay that of the shader.
struct Colors {
    float c[4];
    float k[4];
};

// The factor by which one side of the blend is multiplied. The Src1 entries read the alpha of the
// shader's second output, and the Fac entries read the constant passed along with the draw.
enum F { Zero, One, SrcC, SrcA, InvSrcA, DstA, InvDstA, Src1A, InvSrc1A, Fac, InvFac };

// Returns the multiplier for one channel. Only SrcC, Fac and InvFac depend on the channel; the
// alpha factors read element 3 whichever channel is asked for. With the test's colours, InvDstA
// gives 1 - 0.75 = 0.25 for red as well as for alpha. blendFactor is read only for Fac and InvFac.
float factor(F f, int channel, const float* s, const float* d, const float* k, const float* blendFactor) {
    switch (f) {
    case Zero:
        return 0;
    case One:
        return 1;
    case SrcC:
        return s[channel];
    case SrcA:
        return s[3];
    case InvSrcA:
        return 1 - s[3];
    case DstA:
        return d[3];
    case InvDstA:
        return 1 - d[3];
    case Src1A:
        return k[3];
    case InvSrc1A:
        return 1 - k[3];
    case Fac:
        return blendFactor[channel];
    case InvFac:
        return 1 - blendFactor[channel];
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return 0;
}

// One row per blend state, at the same index as in the shared list. Colour and alpha have separate
// factor pairs. With max set, the larger of source and destination is taken and the factors play
// no part; with enable false, the source replaces the destination.
struct BlendExpectation {
    bool enable;
    F srcColor, dstColor;
    bool max;
    F srcAlpha, dstAlpha;
};

// The same table as written for the device, restated as the arithmetic it must do.
const BlendExpectation blendTable[22] = {
    {true, One, InvSrcA, false, One, InvSrcA},
    {true, InvDstA, One, false, InvDstA, One},
    {true, SrcA, InvSrcA, false, One, InvSrcA},
    {true, DstA, InvSrcA, false, Zero, One},
    {false, Zero, Zero, false, Zero, Zero},
    {true, InvSrc1A, Src1A, false, InvSrc1A, Src1A},
    {true, Src1A, InvSrc1A, false, Src1A, InvSrc1A},
    {true, InvSrc1A, Zero, false, InvSrc1A, Zero},
    {true, Zero, SrcA, false, Zero, SrcA},
    {true, Zero, InvSrcA, false, Zero, InvSrcA},
    {true, Zero, SrcA, false, One, Zero},
    {true, Zero, SrcC, false, Zero, One},
    {true, One, One, false, One, InvSrcA},
    {true, One, One, false, InvDstA, One},
    {true, Fac, One, false, Fac, InvSrcA},
    {true, DstA, Zero, false, DstA, Zero},
    {true, One, One, true, One, One},
    {true, Zero, SrcA, false, Zero, One},
    {true, One, One, false, One, One},
    {true, DstA, One, false, Zero, One},
    {true, Fac, InvFac, false, Fac, InvFac},
    {true, InvFac, Fac, false, InvFac, Fac},
};

} // namespace

TEST_F(StateListTest, EveryBlendStateComposites) {
    Media::Direct3DService::DrawScope scope;
    PixelShader shader;
    shader.compile("blend.hlsl", twoOutputSource, "main");
    // The alphas of c, k, the destination and the blend factor all differ (0.5, 0.25, 0.75,
    // 0.625), so reading alpha from the wrong one of them changes the sum.
    const Colors colors{{0.25f, 0.5f, 0.75f, 0.5f}, {0.125f, 0.25f, 0.5f, 0.25f}};
    const float dest[4] = {0.5f, 0.25f, 0.125f, 0.75f};
    const float blendFactor[4] = {0.25f, 0.5f, 0.75f, 0.625f};
    auto constants = MediaGpu::constants(colors);
    auto& blends = *MediaGpu::shared().blends;
    for (int index = 0; index < 22; ++index) {
        // Adds the row number to any failure message, since the same checks run for all 22 rows.
        SCOPED_TRACE(index);
        auto target = MediaGpu::frame(2, 2);
        target->createRenderTargetView();
        MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, dest);
        // The shader samples no texture; the draw call takes a source, so a blank pixel stands in
        // for it.
        auto source = MediaGpu::filled(1, 1, {0, 0, 0, 0});
        // This draw call has no parameter for constants, so the block is bound by hand to slot 0,
        // the b0 that the shader declares.
        MediaGpu::service().context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants);
        shader.drawToRenderBufferWithBlend(*target, *source, blends[index].createResource().get(),
                                           blendFactor);
        const auto& row = blendTable[index];
        float expected[4];
        for (int ch = 0; ch < 4; ++ch) {
            const bool alpha = ch == 3;
            // Row 4 is the one row with blending off: the target ends up holding c itself,
            // whatever was there before.
            if (!row.enable) {
                expected[ch] = colors.c[ch];
                continue;
            }
            // Channel 3 uses the alpha pair and the others the colour pair. In row 3, red becomes
            // 0.25 * 0.75 + 0.5 * 0.5 = 0.4375, while alpha, with Zero and One, keeps the
            // destination's 0.75.
            const float s = colors.c[ch] * factor(alpha ? row.srcAlpha : row.srcColor, ch, colors.c, dest,
                                                  colors.k, blendFactor);
            const float d = dest[ch] * factor(alpha ? row.dstAlpha : row.dstColor, ch, colors.c, dest,
                                              colors.k, blendFactor);
            // Max compares the unscaled colours: in row 16 red is max(0.25, 0.5) = 0.5 and alpha
            // is max(0.5, 0.75) = 0.75.
            expected[ch] = row.max ? std::max(colors.c[ch], dest[ch]) : s + d;
        }
        // Index 3 is the last pixel of the 2 by 2 target, so the quad must reach the far corner
        // too. The expectation is not clamped: in row 18 alpha is 0.5 + 0.75 = 1.25.
        MediaGpu::expectPixel(MediaGpu::read(*target)[3],
                              {expected[0], expected[1], expected[2], expected[3]});

        // A mask holds only alpha: it blends by the alpha factors, its own alpha being the destination's.
        RenderBuffer mask;
        mask.format = MediaGpu::service().maskFormat;
        mask.createTexture2D(2, 2);
        mask.createRenderTargetView();
        // The mask keeps only the fourth value of dest, so it starts at 0.75 like the alpha of the
        // colour target.
        MediaGpu::service().context->clearRenderTarget(*mask.renderTargetView, dest);
        shader.drawToRenderBufferWithBlend(mask, *source, blends[index].createResource().get(), blendFactor);
        // The mask is read through a CPU-side buffer, which needs the same size and format as the
        // texture it copies.
        CpuAccessBuffer staging(2, 2, mask.format);
        staging.copyFrom(mask.texture);
        // A mask byte cannot go above 1, so row 18's 1.25 is expected as 1. The tolerance is a
        // little under one byte step (1/255, about 0.0039), which leaves room for rounding: 0.75
        // is stored as 191/255, about 0.749.
        EXPECT_NEAR(staging.data()[0] / 255.0f, std::min(expected[3], 1.0f), 3e-3f) << "mask";
    }
}

// Checks two states with the ordinary copy shader, against results written out by hand instead of
// taken from the table.
TEST_F(StateListTest, PremultipliedOverAndFactorMix) {
    Media::Direct3DService::DrawScope scope;
    auto& blends = *MediaGpu::shared().blends;
    auto& copy = MediaGpu::shaders().copy;
    auto source = MediaGpu::filled(1, 1, {0.5f, 0.5f, 0.5f, 0.5f});
    auto target = MediaGpu::frame(1, 1);
    const float black[4] = {0, 0, 0, 1};
    target->createRenderTargetView();
    MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, black);
    // State 0 uses no constant factor, so null is passed for it. Over opaque black, colour is 0.5
    // + 0 * 0.5 = 0.5 and alpha is 0.5 + 1 * 0.5 = 1.
    copy.drawToRenderBufferWithBlend(*target, *source, blends[0].createResource().get(), nullptr);
    MediaGpu::expectPixel(MediaGpu::read(*target)[0], {0.5f, 0.5f, 0.5f, 1});

    const float white[4] = {1, 1, 1, 1};
    // Clearing again removes the first result, so the second blend starts from plain white.
    MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, white);
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // State 20 mixes by the constant: 0.5 * 0.25 + 1 * 0.75 = 0.875 in every channel, with the
    // source's own alpha playing no part.
    copy.drawToRenderBufferWithBlend(*target, *source, blends[20].createResource().get(), quarter);
    MediaGpu::expectPixel(MediaGpu::read(*target)[0], {0.875f, 0.875f, 0.875f, 0.875f});
}

// Reads the description kept with each state, so nothing is drawn. Callers pick these states by
// index: 0 culls nothing, 1 culls back faces and 2 draws wireframe.
TEST_F(StateListTest, RasterizerStates) {
    auto& rasterizers = *MediaGpu::shared().rasterizers;
    EXPECT_EQ(rasterizers[0].createResource()->desc.cull, Gpu::CullMode::None);
    EXPECT_EQ(rasterizers[1].createResource()->desc.cull, Gpu::CullMode::Back);
    EXPECT_EQ(rasterizers[2].createResource()->desc.fill, Gpu::FillMode::Wireframe);
    EXPECT_EQ(rasterizers[0].createResource(), rasterizers[0].createResource()) << "made once";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(rasterizers[i].createResource()->desc.frontCounterClockwise);

    // A holder built without a generator has no way to make its object, so asking for it must
    // throw and not hand back an empty pointer.
    ComResource<BlendState> unset;
    try {
        unset.createResource();
        FAIL();
    } catch (const std::runtime_error& error) {
        // The whole message is compared, including the type name in its last line, so a change to
        // the wording or the type's spelling shows up here.
        EXPECT_EQ(std::string(error.what()),
                  "resource generator not set.\n\n[Place]\nMedia::ComResource<struct "
                  "ID3D11BlendState>::createResource()");
    }
}

// Eight threads ask a fresh holder for its object, and the generator must run once with all of
// them getting that result. It is a plain TEST because the state is made with make_shared and
// needs no fixture.
TEST(ComResourceTest, ThreadsAskingFirstAtOnceShareOneObject) {
    // Atomic, so that the count stays right even if several threads were to enter the generator
    // together.
    std::atomic<int> made{0};
    ComResource<BlendState> holder([&](std::shared_ptr<BlendState>& out) {
        ++made;
        out = std::make_shared<BlendState>();
    });
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<const BlendState*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = holder.createResource().get(); });
    // The joins must come before the checks, which read made and seen without further
    // synchronisation.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(made, 1);
    for (auto* state : seen)
        EXPECT_EQ(state, seen[0]);
}

// Each sampler is tried twice: once outside the texture, where the address mode and border decide
// the colour, and once inside it, where the filter decides.
TEST_F(StateListTest, SamplersAddressAndBorderAsListed) {
    Media::Direct3DService::DrawScope scope;
    // A textured draw that samples at uv scaled around the centre, so the edges fall outside.
    PixelShader shader;
    shader.compile("sample.hlsl",
                   "Texture2D<float4> t : register(t0); SamplerState s : register(s0);"
                   "cbuffer C : register(b0) { float2 scale; };"
                   "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {"
                   " return t.Sample(s, (uv - 0.5) * scale + 0.5); }",
                   "main");
    // Red rises by 0.25 per texel, so it tells which texels were read. Alpha is 1 throughout, so
    // an alpha of 0 in the output can only come from a border colour.
    std::vector<Pixel> pixels;
    for (int x = 0; x < 4; ++x)
        pixels.push_back({float(x) / 4, 0, 0, 1});
    auto source = MediaGpu::picture(4, 1, pixels);
    // The expected red and alpha for one entry of the sampler list. Entry 7 expects red 1, which
    // is above the brightest texel's 0.75 and so must come from the border.
    struct Case {
        size_t index;
        float outside; // red of the first output pixel, which samples at u = -1
        float alphaOutside;
    };
    // u = -1 in a 4-texel row falls between texels -5 and -4: wrapped, texels 3 and 0; mirrored, texel 3.
    const Case cases[] = {{0, 0, 0},     {1, 0, 1}, {2, 0.375f, 1}, {3, 0.75f, 1},
                          {4, 0.75f, 1}, {5, 0, 0}, {6, 0, 1},      {7, 1, 1}};
    auto& samplers = *MediaGpu::shared().samplers;
    // The first output pixel has u = 0.125, which becomes (0.125 - 0.5) * 4 + 0.5 = -1. The shader
    // reads only the first two floats; the other two fill the 16-byte row.
    const float scale[4] = {4, 1, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto& state = *samplers[c.index].createResource();
        // The sampler goes to slot 0, the s0 of the shader, and serves both draws below.
        MediaGpu::service().context->setSampler(Gpu::ShaderStage::Pixel, 0, state.sampler);
        auto target = MediaGpu::frame(4, 1);
        shader.drawToRenderBufferWithConstants(*target, *source, MediaGpu::constants(scale));
        auto out = MediaGpu::read(*target);
        EXPECT_NEAR(out[0].r, c.outside, 0.02f);
        EXPECT_NEAR(out[0].a, c.alphaOutside, 0.02f);
        // Inside, at texel 1.25: linear filters mix texels 0 and 1, point filters take texel 1.
        const float inside[4] = {0.5f, 1, 0, 0};
        // Here u is (0.125 - 0.5) * 0.5 + 0.5 = 0.3125, or 1.25 texels. Texel centres lie at 0.5
        // and 1.5, so a linear filter gives 0.25 * 0 + 0.75 * 0.25 = 0.1875.
        shader.drawToRenderBufferWithConstants(*target, *source, MediaGpu::constants(inside));
        const bool point = c.index == 5 || c.index == 6;
        EXPECT_NEAR(MediaGpu::read(*target)[0].r, point ? 0.25f : 0.1875f, 0.01f);
    }
}

// The shader uses an undeclared name, q. The exception must wrap the compiler's own message
// between a fixed heading and the place of the failure.
TEST_F(ShaderTest, CompileErrorsCarryTheCompilerText) {
    PixelShader shader;
    try {
        shader.compile("broken.hlsl", "float4 main(float4 p : SV_Position) : SV_Target0 { return q; }",
                       "main");
        FAIL();
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(text.rfind("D3DCompile() failed\n\n[Note]\n", 0), 0u) << text;
        EXPECT_NE(text.find("'q'"), std::string::npos) << text;
        EXPECT_NE(text.find("\n\n[Place]\nMedia::ShaderCompile::compileFromMemory()"), std::string::npos);
    }
    // A failed compile must leave the object without a shader.
    EXPECT_FALSE(shader.shader);
}

TEST_F(ShaderTest, RedefinedMacrosFailTheCompile) {
    // A warning elsewhere; with warnings as errors it fails the compile.
    PixelShader shader;
    try {
        shader.compile(
            "macro.hlsl",
            "#define A 1\n#define A 2\nfloat4 main(float4 p : SV_Position) : SV_Target0 { return p * A; }",
            "main");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("D3DCompile() failed\n\n[Note]\nmacro.hlsl:2:", 0), 0u)
            << error.what();
    }
}

// Whether the quad is drawn depends on the pixel shader's declared inputs. Position alone, or
// position with TEXCOORD0, draws; an input the quad does not supply draws nothing and raises no
// error. The spelling counts as written: SV_POSITION does not draw, although HLSL itself ignores
// case in semantics.
TEST_F(ShaderTest, QuadPipelineFollowsTheSpelledInputs) {
    Media::Direct3DService::DrawScope scope;
    struct Case {
        const char* source;
        bool draws;
        bool textured;
    };
    const Case cases[] = {
        {"float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 { return float4(uv, 0, 1); "
         "}",
         true, true},
        {"float4 main(float4 p : SV_Position) : SV_Target0 { return float4(1, 1, 1, 1); }", true, false},
        {"float4 main(float4 p : SV_Position, float4 c : COLOR0) : SV_Target0 { return c; }", false, false},
        {"float4 main(float4 p : SV_POSITION) : SV_Target0 { return float4(1, 1, 1, 1); }", false, false},
    };
    // Each shader lives at the same address as the one before it: the bind cache must not take
    // the new shader for the old one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        PixelShader shader;
        shader.compile("quad.hlsl", c.source, "main");
        auto target = MediaGpu::frame(2, 2);
        const float zero[4] = {0, 0, 0, 0};
        target->createRenderTargetView();
        // Starting from zero makes a skipped draw visible: both shaders expected to draw write
        // alpha 1, so alpha alone tells the two outcomes apart.
        MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, zero);
        auto source = MediaGpu::filled(1, 1, {0, 0, 0, 0});
        shader.drawToRenderBuffer(*target, *source);
        auto out = MediaGpu::read(*target);
        EXPECT_EQ(out[0].a, c.draws ? 1.0f : 0.0f);
        if (c.textured) {
            // Pixel centres of a 2 by 2 target lie at 0.25 and 0.75, so the first and last pixels
            // show that u and v run left to right and top to bottom.
            MediaGpu::expectPixel(out[0], {0.25f, 0.25f, 0, 1});
            MediaGpu::expectPixel(out[3], {0.75f, 0.75f, 0, 1});
        }
    }
}

// The layout is derived from the compiled shader's inputs. POSITION is read as three floats
// although the shader declares float4; Direct3D fills the absent w with 1.
TEST_F(ShaderTest, InputLayoutsReadPositionsAsThreeFloats) {
    VertexShader shader;
    shader.loadFromMemory(ShaderCompile::compileFromMemory(
        "layout.hlsl",
        "struct O { float4 p : SV_Position; float4 t : TEXCOORD0; float c : COLOR0; };"
        "O main(float4 p : POSITION, float4 t : TEXCOORD, int n : BLENDINDICES) {"
        " O o; o.p = p; o.t = t; o.c = n; return o; }",
        "main", "vs_5_0"));
    const auto& elements = shader.inputLayout->elements;
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].format, Gpu::AttributeFormat::Rgb32Float);
    EXPECT_EQ(elements[1].format, Gpu::AttributeFormat::Rgba32Float);
    // Elements are packed without gaps: the position takes 3 * 4 = 12 bytes and the float4 another
    // 16, which puts the integer at 28.
    EXPECT_EQ(elements[1].offset, 12u);
    EXPECT_EQ(elements[2].format, Gpu::AttributeFormat::R32Sint);
    EXPECT_EQ(elements[2].offset, 28u);
}

namespace {

// A shader variable's name beside the byte offset of its C++ counterpart.
struct Member {
    const char* name;
    uint32_t offset;
};

// What one built-in shader's constant buffer should look like. Members are listed in the shader's
// order, because they are compared by position.
struct LayoutCase {
    const char* shader;
    uint32_t size;
    std::vector<Member> members;
};

} // namespace

// Each C++ parameter block against the layout the compiler gave the shader's constant buffer.
TEST_F(ShaderTest, ConstantBlocksMatchTheShaders) {
    using namespace Shader;
    // Several shaders share one C++ block. blendModes has no offset and so expects 16 bytes, not
    // the size of the whole BlendModeConstants. toLogScale calls its value baseInverse but takes
    // it from the same field, base, as fromLogScale.
    const LayoutCase cases[] = {
        {"transformColorOpaque",
         sizeof(TransformColorConstants),
         {{"transform", offsetof(TransformColorConstants, transform)},
          {"offset", offsetof(TransformColorConstants, offset)}}},
        {"transformColor",
         sizeof(TransformColorConstants),
         {{"transform", offsetof(TransformColorConstants, transform)},
          {"offset", offsetof(TransformColorConstants, offset)}}},
        {"fillColor", sizeof(ColorConstants), {{"color", offsetof(ColorConstants, color)}}},
        {"colorFromAlpha", sizeof(ColorConstants), {{"color", offsetof(ColorConstants, color)}}},
        {"copyOffset", sizeof(OffsetConstants), {{"offset", offsetof(OffsetConstants, offset)}}},
        {"copyClamped", sizeof(OffsetConstants), {{"offset", offsetof(OffsetConstants, offset)}}},
        {"multiplyAlpha", sizeof(AlphaConstants), {{"alpha", offsetof(AlphaConstants, alpha)}}},
        {"multiplyAlphaOffset",
         sizeof(AlphaOffsetConstants),
         {{"alpha", offsetof(AlphaOffsetConstants, alpha)},
          {"offset", offsetof(AlphaOffsetConstants, offset)}}},
        {"boxAverageHorizontal",
         sizeof(BoxAverageConstants),
         {{"step", offsetof(BoxAverageConstants, step)}, {"offset", offsetof(BoxAverageConstants, offset)}}},
        {"boxAverageVertical",
         sizeof(BoxAverageConstants),
         {{"step", offsetof(BoxAverageConstants, step)}, {"offset", offsetof(BoxAverageConstants, offset)}}},
        {"resample",
         sizeof(ResampleConstants),
         {{"inverseRatio", offsetof(ResampleConstants, inverseRatio)}}},
        {"brightPass",
         sizeof(BrightPassConstants),
         {{"threshold", offsetof(BrightPassConstants, threshold)},
          {"ratio", offsetof(BrightPassConstants, ratio)},
          {"limit", offsetof(BrightPassConstants, limit)}}},
        {"fromLogScale", sizeof(LogScaleConstants), {{"base", offsetof(LogScaleConstants, base)}}},
        {"toLogScale", sizeof(LogScaleConstants), {{"baseInverse", offsetof(LogScaleConstants, base)}}},
        {"maskFromLuminance",
         sizeof(MaskFromLuminanceConstants),
         {{"limitMin", offsetof(MaskFromLuminanceConstants, limitMin)},
          {"limitMax", offsetof(MaskFromLuminanceConstants, limitMax)},
          {"scale", offsetof(MaskFromLuminanceConstants, scale)}}},
        {"blendModes",
         16,
         {{"blend", offsetof(BlendModeConstants, blend)}, {"alpha", offsetof(BlendModeConstants, alpha)}}},
        {"blendModesOffset",
         sizeof(BlendModeConstants),
         {{"blend", offsetof(BlendModeConstants, blend)},
          {"alpha", offsetof(BlendModeConstants, alpha)},
          {"offset", offsetof(BlendModeConstants, offset)}}},
        {"putPixel",
         sizeof(PutPixelConstants),
         {{"color", offsetof(PutPixelConstants, color)},
          {"pos", offsetof(PutPixelConstants, pos)},
          {"blend", offsetof(PutPixelConstants, blend)}}},
        {"copyPixelWithin",
         sizeof(CopyPixelConstants),
         {{"dstPos", offsetof(CopyPixelConstants, dstPos)},
          {"srcPos", offsetof(CopyPixelConstants, srcPos)},
          {"blend", offsetof(CopyPixelConstants, blend)}}},
        {"copyPixel",
         sizeof(CopyPixelConstants),
         {{"dstPos", offsetof(CopyPixelConstants, dstPos)},
          {"srcPos", offsetof(CopyPixelConstants, srcPos)},
          {"blend", offsetof(CopyPixelConstants, blend)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shader);
        auto reflection = ShaderCompile::getShaderReflection(Shader::builtinShader(c.shader));
        // Exactly one buffer is required before element 0 is read; a failure here ends the test,
        // so later cases are not tried.
        ASSERT_EQ(reflection.constantBuffers.size(), 1u);
        const auto& layout = reflection.constantBuffers[0];
        EXPECT_EQ(layout.binding, Gpu::Binding::constantBuffer);
        // The C++ block rounds up to whole 16-byte rows, which the device requires.
        EXPECT_EQ((layout.size + 15) / 16 * 16, c.size);
        // Equal counts keep the index below in range, and they also catch a variable added to the
        // shader but not to the list.
        ASSERT_EQ(layout.members.size(), c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(layout.members[i].name, c.members[i].name);
            EXPECT_EQ(layout.members[i].offset, c.members[i].offset) << c.members[i].name;
        }
    }
}

// The shared small buffer is a single 16-byte row. Direct3D 11 takes constant buffers only in
// multiples of 16 bytes, so a request for 20 must throw.
TEST_F(ShaderTest, SmallConstantsFitTheOneRowBlocks) {
    EXPECT_EQ(MediaGpu::shaders().smallConstants.buffer->size(), 16u);
    EXPECT_THROW(ConstantBufferCommon().create(nullptr, 20), std::runtime_error);
}

// The first update creates the buffer, and a later one of the same size must reuse it, so pointers
// to it held elsewhere keep their meaning.
TEST_F(ShaderTest, VertexUpdatesMakeTheBufferOnceThenOverwriteIt) {
    VertexBufferCommon vertices;
    vertices.count = 3;
    // The stride is not set by hand: update() yields it from the data, here 120 bytes over 3
    // vertices, or 40 each.
    vertices.vertices.assign(3 * 40, std::byte{1});
    vertices.update();
    ASSERT_TRUE(vertices.buffer);
    EXPECT_EQ(vertices.stride, 40u);
    EXPECT_EQ(vertices.buffer->size(), 120u);
    const auto* made = vertices.buffer.get();
    vertices.vertices.assign(3 * 40, std::byte{2});
    vertices.update();
    EXPECT_EQ(vertices.buffer.get(), made);
    // The last byte is checked, so an overwrite that stops short would fail.
    EXPECT_EQ(vertices.buffer->data()[119], std::byte{2});
}

// Additive draws into one target must all count, and a read of that target in between must see
// them.
TEST_F(StateListTest, DrawsIntoTheSameTargetAccumulateInOrder) {
    Media::Direct3DService::DrawScope scope;
    auto& blends = *MediaGpu::shared().blends;
    auto& copy = MediaGpu::shaders().copy;
    auto source = MediaGpu::filled(2, 2, {0.125f, 0.25f, 0.5f, 0.0625f});
    auto target = MediaGpu::frame(2, 2);
    const float zero[4] = {0, 0, 0, 0};
    target->createRenderTargetView();
    MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, zero);
    // State 18 adds source and destination, so four draws give 4 * (0.125, 0.25, 0.5, 0.0625) =
    // (0.5, 1, 2, 0.25).
    for (int i = 0; i < 4; ++i)
        copy.drawToRenderBufferWithBlend(*target, *source, blends[18].createResource().get(), nullptr);
    // Reading the target as a source in between ends the pass and sees every draw so far.
    auto middle = target->toResourceBuffer(true);
    // Adding the target's own content doubles it to (1, 2, 4, 0.5). Had the read missed any of the
    // four draws, the sum would be lower. Values above 1 survive because the frame's format does
    // not clamp.
    copy.drawToRenderBufferWithBlend(*target, *middle, blends[18].createResource().get(), nullptr);
    MediaGpu::expectPixel(MediaGpu::read(*target)[3], {1, 2, 4, 0.5f});
}
