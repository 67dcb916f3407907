/*
 * Runs Lua sources that call obj.pixelshader and obj.computeshader on small GPU images and
 * compares chosen pixels, raised errors and log messages with values worked out by hand. script()
 * makes an effect from a text with shader blocks, after() runs a source on an image and reads the
 * pixels back, and raised() returns the error text instead. Blocks are compiled at the first
 * lookup of a shader, so their warnings exist only after a run or a direct find. Tests that need a
 * frame buffer or a cache point the shared render object at a local one before the run.
 */
#include "../media/MediaGpu.h"
#include "LuaRunFixture.h"
#include "render/ResourceCache.h"
#include "render/ScriptEffect.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace LuaTestSupport;
using MediaGpu::Pixel;
using ::testing::HasSubstr;

// The blocks most tests draw with; every function is named after its block.
const char* const Shaders = R"(
--[[pixelshader@mirror:
Texture2D src : register(t0);
float4 mirror(float4 pos : SV_Position, float2 uv : TEXCOORD) : SV_Target {
    return src.Load(int3(15 - int(pos.x), int(pos.y), 0));
}
]]
--[[pixelshader@position:
float4 position(float4 pos : SV_Position) : SV_Target { return float4(pos.x / 16, pos.y / 16, 0, 1); }
]]
--[[pixelshader@texcoord:
float4 texcoord(float4 pos : SV_Position, float2 uv : TEXCOORD3) : SV_Target { return float4(uv, 0, 1); }
]]
--[[pixelshader@uppercase:
float4 uppercase(float4 pos : SV_POSITION) : SV_Target { return float4(1, 0, 0, 1); }
]]
--[[pixelshader@swapped:
float4 swapped(float2 uv : TEXCOORD, float4 pos : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }
]]
--[[pixelshader@constants:
cbuffer Values : register(b0) { float4 a; float4 b; };
float4 constants(float4 pos : SV_Position) : SV_Target {
    return float4(a.x * 0.25, a.w * 0.125, b.x * 0.1, b.y + 1);
}
]]
--[[pixelshader@translucent:
float4 translucent(float4 pos : SV_Position) : SV_Target { return float4(0.25, 0.25, 0.25, 0.5); }
]]
--[[pixelshader@sampled:
Texture2D src : register(t0);
SamplerState smp : register(s0);
float4 sampled(float4 pos : SV_Position) : SV_Target {
    return src.Sample(smp, float2(pos.x < 1 ? 1.375 : 0.3, 0.5));
}
]]
--[[pixelshader@first:
Texture2D src : register(t0);
float4 first(float4 pos : SV_Position) : SV_Target { return src.Load(int3(int(pos.x), int(pos.y), 0)); }
]]
--[[computeshader@fill:
RWTexture2D<float4> a : register(u0);
RWTexture2D<float4> b : register(u1);
[numthreads(16, 16, 1)]
void fill(uint3 id : SV_DispatchThreadID) {
    a[id.xy] = float4(float(id.x) / 16, float(id.y) / 16, 1, 1);
    b[id.xy] = float4(0, 0, 1, 1);
}
]]
--[[computeshader@tile:
RWTexture2D<float4> a : register(u0);
[numthreads(4, 4, 1)]
void tile(uint3 id : SV_DispatchThreadID) { a[id.xy] = float4(1, 1, 1, 1); }
]]
--[[computeshader@reverse:
RWTexture2D<float4> a : register(u0);
Texture2D<float4> src : register(t0);
[numthreads(16, 16, 1)]
void reverse(uint3 id : SV_DispatchThreadID) { a[id.xy] = src.Load(int3(15 - int(id.x), int(id.y), 0)); }
]]
)";

// x / 16 in red, y / 16 in green, opaque.
std::vector<Pixel> gradient() {
    // Pixels go in row by row, the order at() expects. Blue is 0.5 everywhere, so an untouched
    // image cannot be taken for the output of a shader that writes blue 0.
    std::vector<Pixel> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels.push_back({float(x) / 16, float(y) / 16, 0.5f, 1});
        }
    }
    return pixels;
}

// Row y starts at y * width, so (3, 5) in a 16 wide image is element 83. There is no range check,
// and an image of another width must pass it.
Pixel at(const std::vector<Pixel>& pixels, int x, int y, int width = 16) {
    return pixels[size_t(y * width + x)];
}

// Uploads the pixels as a picture and copies them into a frame of the same size, the kind of
// buffer the runs take as object image. The source is declared before the draw scope, so it is
// still alive when the scope closes.
Media::RenderBufferPtr image(uint32_t width, uint32_t height, const std::vector<Pixel>& pixels) {
    auto source = MediaGpu::picture(width, height, pixels);
    auto target = MediaGpu::frame(width, height);
    Media::Direct3DService::DrawScope scope(MediaGpu::service());
    MediaGpu::service().context->copyTexture(target->texture, source->texture);
    return target;
}

Media::RenderBufferPtr gradientImage() {
    return image(16, 16, gradient());
}

class ShaderFunctionsTest : public LuaRunTest {
protected:
    void SetUp() override {
        MediaGpu::service();
        LuaRunTest::SetUp();
    }

    // A script effect with that text, set up as discovery sets one up.
    std::shared_ptr<ScriptFilter> script(const std::string& text, const std::u16string& folder = {}) const {
        // The name shade is what load warnings show in brackets. The folder is where an include in
        // a block is looked up, and the parameter names the Lua language the test runs with.
        auto effect = std::make_shared<ScriptFilter>(u"shade");
        effect->createCommonResource();
        effect->setScript({u"shade", text}, folder, nullptr, GetParam());
        return effect;
    }
    // The object image after `source` ran on `picture`.
    std::vector<Pixel> after(const EffectBase& effect, std::string_view source,
                             Media::RenderBufferPtr picture) {
        // The image must be in place before the source runs, and it is read while the run still
        // exists. An error raised by the source is not caught here, so it fails the test.
        const auto run = effectRun(effect);
        run->replaceBuffer(std::move(picture));
        run->executeEffect(source);
        return MediaGpu::read(*run->buffer());
    }
    // The object image is the 16 x 16 gradient here, which the thread group limits in the error
    // table depend on. A source can also hand a value out by ending in error(value, 0); level 0
    // keeps Lua from putting a position in front of it.
    std::string raised(const EffectBase& effect, std::string_view source) {
        const auto run = effectRun(effect);
        run->replaceBuffer(gradientImage());
        return thrownText([&] { run->executeEffect(source); });
    }
    std::vector<std::string> warnings() const { return log.of(System::Log::Type::Warn); }

    // Made while the fixture is constructed, before SetUp runs. That is early enough for
    // GetParam(), which script() needs, and no block is compiled until a test looks a shader up.
    std::shared_ptr<ScriptFilter> shaders = script(Shaders);
};

// Each test below runs once per language, so both must give the same pixels and messages.
INSTANTIATE_TEST_SUITE_P(Libraries, ShaderFunctionsTest, testing::Values("lua", "luaJIT"));

// The input signature chooses the quad; SV_Position counts pixels of the target from its top-left corner.
TEST_P(ShaderFunctionsTest, PixelShaderDrawsThroughTheQuadItsInputsChoose) {
    // A pixel shader gets pixel centres: pixel (3, 5) has position (3.5, 5.5), which gives 0.21875
    // and 0.34375. The texture coordinate runs from 0 to 1 over 16 pixels and arrives at the same
    // values. An undrawn pixel would keep 3 / 16, 5 / 16 and blue 0.5.
    const Pixel centre{3.5f / 16, 5.5f / 16, 0, 1};
    const struct {
        const char* name;
        Pixel stored;
    } rows[] = {
        {"position", centre},
        {"texcoord", centre},
        // Semantics are compared as spelled, in order: these draw nothing.
        {"uppercase", at(gradient(), 3, 5)},
        {"swapped", at(gradient(), 3, 5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto out = after(*shaders, std::string("obj.pixelshader('") + row.name + "', 'object', nil)",
                               gradientImage());
        MediaGpu::expectPixel(at(out, 3, 5), row.stored);
    }
    // A signature that matches no quad is passed over silently: neither an error nor a warning
    // tells the script that nothing was drawn. The number behind TEXCOORD does not count, as the
    // texcoord row shows with TEXCOORD3.
    EXPECT_TRUE(warnings().empty());
}

TEST_P(ShaderFunctionsTest, TargetReadAsInputIsReadFromBeforeTheDraw) {
    const auto out = after(*shaders, "obj.pixelshader('mirror', 'object', 'object')", gradientImage());
    // Pixel (3, 7) must hold what column 12 held, red 0.75. The checked columns lie in both
    // halves, so reading a target that is already partly overwritten would show in one of them.
    for (const auto& [x, y] : {std::pair{0, 0}, {3, 7}, {15, 15}, {8, 2}}) {
        MediaGpu::expectPixel(at(out, x, y), at(gradient(), 15 - x, y));
    }
}

TEST_P(ShaderFunctionsTest, PixelsReadBeforeADrawAreReadAgain) {
    // The first getpixel makes the run read the image, whose alpha is 1. The draw then stores
    // alpha 0.5, so pixels kept from the first read would give 1.00 here.
    EXPECT_EQ(raised(*shaders,
                     "obj.getpixel(0, 0) obj.pixelshader('translucent', 'object', nil) "
                     "local colour, alpha = obj.getpixel(0, 0) error(string.format('%.2f', alpha), 0)"),
              "0.50");
}

TEST_P(ShaderFunctionsTest, ConstantsFillWholeVectorsInOrder) {
    const auto out =
        after(*shaders, "obj.pixelshader('constants', 'object', nil, {1, 2, 3, 4, 5})", gradientImage());
    // Five numbers fill a with 1, 2, 3, 4 and b with 5, 0, 0, 0. The shader then returns 1 * 0.25,
    // 4 * 0.125, 5 * 0.1 and 0 + 1.
    MediaGpu::expectPixel(at(out, 9, 9), {0.25f, 0.5f, 0.5f, 1});
    // Keys do not matter; the one number is followed by zeros.
    const auto keyed =
        after(*shaders, "obj.pixelshader('constants', 'object', nil, {x = 2})", gradientImage());
    MediaGpu::expectPixel(at(keyed, 0, 0), {0.5f, 0, 0, 1});
}

TEST_P(ShaderFunctionsTest, BlendModesCombineWithTheTarget) {
    // The shader's colour is already multiplied by its alpha of 0.5. For red, draw gives 0.25 +
    // 0.4 * (1 - 0.5) = 0.45, mask gives 0.4 * 0.5 = 0.2 and add gives 0.25 + 0.4 = 0.65. Alpha
    // under add is combined as in draw, 0.5 + 0.8 * 0.5 = 0.9, and so stays below 1. Leaving the
    // mode out gives the same result as copy.
    const Pixel under{0.4f, 0.2f, 0.6f, 0.8f};
    const struct {
        const char* blend;
        Pixel stored;
    } rows[] = {
        {"", {0.25f, 0.25f, 0.25f, 0.5f}},
        {", nil, 'copy'", {0.25f, 0.25f, 0.25f, 0.5f}},
        {", nil, 'draw'", {0.45f, 0.35f, 0.55f, 0.9f}},
        {", nil, 'mask'", {0.2f, 0.1f, 0.3f, 0.4f}},
        {", nil, 'add'", {0.65f, 0.45f, 0.85f, 0.9f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.blend);
        const auto out =
            after(*shaders, std::string("obj.pixelshader('translucent', 'object', nil") + row.blend + ")",
                  image(2, 2, std::vector<Pixel>(4, under)));
        MediaGpu::expectPixel(out[3], row.stored);
    }
}

// Texels of the frame buffer read at u 1.375 (past the right edge) and at 0.3 (between the first two).
TEST_P(ShaderFunctionsTest, SamplerTypesFilterAndAddress) {
    // Four texels put u 1.375 at texel position 5.5, the centre of texel 5. Loop takes that to
    // texel 1 (0.25), mirror to texel 2 (0.5) and clamp to texel 3 (1), while clip and dot give
    // transparent black. u 0.3 lies at 1.2, which is 0.7 of the way from the centre of texel 0 to
    // that of texel 1: 0.7 * 0.25 = 0.175. Dot takes texel 1 unfiltered.
    auto frame = image(4, 1, {{0, 0, 0, 1}, {0.25f, 0, 0, 1}, {0.5f, 0, 0, 1}, {1, 0, 0, 1}});
    // The view holds a plain pointer, so the local frame has to stay alive for all the runs that
    // name framebuffer.
    render.view.frame = frame.get();
    const Pixel none{0, 0, 0, 0};
    const struct {
        const char* call;
        Pixel outside;
        Pixel between;
    } rows[] = {
        {"'clip'", none, {0.175f, 0, 0, 1}},
        {"'clamp'", {1, 0, 0, 1}, {0.175f, 0, 0, 1}},
        {"'loop'", {0.25f, 0, 0, 1}, {0.175f, 0, 0, 1}},
        {"'mirror'", {0.5f, 0, 0, 1}, {0.175f, 0, 0, 1}},
        {"'dot'", none, {0.25f, 0, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        const auto out = after(
            *shaders,
            std::string("obj.pixelshader('sampled', 'object', 'framebuffer', nil, 'copy', ") + row.call + ")",
            image(2, 1, {none, none}));
        // The wider tolerance allows for the limited precision of the GPU's filter weights.
        MediaGpu::expectPixel(out[0], row.outside, 4e-3f);
        MediaGpu::expectPixel(out[1], row.between, 4e-3f);
    }
    // Without the argument the sampler the last drawing bound stays.
    const auto kept = after(*shaders,
                            "obj.pixelshader('sampled', 'object', 'framebuffer', nil, 'copy', 'loop') "
                            "obj.pixelshader('sampled', 'object', 'framebuffer')",
                            image(2, 1, {none, none}));
    // Red 0.25 is the looped texel; clamp would have given 1 and clip 0.
    MediaGpu::expectPixel(kept[0], {0.25f, 0, 0, 1}, 4e-3f);
}

TEST_P(ShaderFunctionsTest, NamesThatFindNothingLeaveTheList) {
    // The cache stays empty, so cache:none finds nothing. The unknown name is logged and dropped,
    // and the draw goes on with the names that are left.
    Render::ResourceCache cache(1 << 20);
    render.cache = &cache;
    // The frame starts transparent, so the gradient found in it later can only come from the draw.
    // That draw targets the frame buffer, which is why the object image returned by the run is not
    // looked at.
    auto frame = image(16, 16, std::vector<Pixel>(256, Pixel{0, 0, 0, 0}));
    render.view.frame = frame.get();
    // The object image lands in t0, not t1.
    after(*shaders, "obj.pixelshader('first', 'framebuffer', {'cache:none', 'object'})", gradientImage());
    MediaGpu::expectPixel(at(MediaGpu::read(*frame), 6, 2), at(gradient(), 6, 2));
    EXPECT_THAT(log.of(System::Log::Type::Script),
                testing::ElementsAre("test.anm2: invalid buffer type. name=cache:none"));

    // Without a temporary buffer the target list holds the object image alone.
    log.clear();
    const auto out =
        after(*shaders, "obj.pixelshader('position', {'object', 'tempbuffer'}, nil)", gradientImage());
    // The draw took place on the one target left: blue is 0 here, where the untouched gradient has
    // 0.5.
    MediaGpu::expectPixel(at(out, 3, 5), {3.5f / 16, 5.5f / 16, 0, 1});
    EXPECT_THAT(log.of(System::Log::Type::Script),
                testing::ElementsAre("test.anm2: invalid buffer type. name=tempbuffer"));
}

TEST_P(ShaderFunctionsTest, ComputeShaderWritesItsOutputs) {
    auto frame = image(16, 16, std::vector<Pixel>(256, Pixel{0, 0, 0, 0}));
    render.view.frame = frame.get();
    const auto out = after(*shaders, "obj.computeshader('fill', {'object', 'framebuffer'}, nil)",
                           image(16, 16, std::vector<Pixel>(256, Pixel{0, 0, 0, 0})));
    // Thread ids are whole numbers, without the half pixel of a pixel shader: (15, 4) gives
    // exactly 15 / 16 and 4 / 16. One group of 16 x 16 threads covers the image, so the call needs
    // no group counts. The target list maps in order, object to u0 and framebuffer to u1.
    MediaGpu::expectPixel(at(out, 15, 4), {15.0f / 16, 4.0f / 16, 1, 1});
    MediaGpu::expectPixel(at(MediaGpu::read(*frame), 7, 9), {0, 0, 1, 1});

    // Groups of 4 x 4 threads: 2 x 3 of them cover 8 x 12 pixels.
    const Pixel clear{0, 0, 0, 0}, white{1, 1, 1, 1};
    const auto tiled = after(*shaders, "obj.computeshader('tile', 'object', nil, nil, 2, 3)",
                             image(16, 16, std::vector<Pixel>(256, clear)));
    // (7, 11) is the last pixel the groups reach, while (8, 0) and (0, 12) are the first ones
    // beyond them to the right and below.
    MediaGpu::expectPixel(at(tiled, 7, 11), white);
    MediaGpu::expectPixel(at(tiled, 8, 0), clear);
    MediaGpu::expectPixel(at(tiled, 0, 12), clear);
    // Counts left out are 1 each, so a single group writes only the top left 4 x 4 pixels.
    const auto single = after(*shaders, "obj.computeshader('tile', 'object', nil)",
                              image(16, 16, std::vector<Pixel>(256, clear)));
    MediaGpu::expectPixel(at(single, 3, 3), white);
    MediaGpu::expectPixel(at(single, 4, 0), clear);

    const auto reversed =
        after(*shaders, "obj.computeshader('reverse', 'object', 'object')", gradientImage());
    // The two pixels swap places. If the shader read the image it was writing, one of them could
    // get back its own value instead of the other's.
    MediaGpu::expectPixel(at(reversed, 2, 6), at(gradient(), 13, 6));
    MediaGpu::expectPixel(at(reversed, 13, 6), at(gradient(), 2, 6));
}

TEST_P(ShaderFunctionsTest, ErrorsOfTheShaderFunctions) {
    Render::ResourceCache cache(1 << 20);
    render.cache = &cache;
    // With this buffer present the name tempbuffer is found, and a target list that pairs its 4 x
    // 4 pixels with the 16 x 16 object image is refused. A missing tempbuffer would only be
    // dropped from the list with a log message.
    cache.put("tempbuffer", std::shared_ptr<Media::ResourceBuffer>(MediaGpu::filled(4, 4, {0, 0, 0, 0})), 16);
    // An argument left out is not the same as nil. The third must be given but may be nil, the
    // constants may be nil, while the blend mode, the sampler type and the group counts may be
    // left out but not be nil. Names are compared with case, so Copy is no blend mode. A shader
    // asked for through the function of the other kind counts as missing. A table of 4096 * 4 + 1
    // numbers needs 4097 vectors, one more than a constant buffer holds.
    const struct {
        const char* source;
        const char* error;
    } rows[] = {
        {"obj.pixelshader('missing', 'object', nil)", "invalid shader name"},
        {"obj.pixelshader('fill', 'object', nil)", "invalid shader name"},
        {"obj.computeshader('mirror', 'object', nil)", "invalid shader name"},
        {"obj.pixelshader('position', {'object', 'tempbuffer'}, nil)", "invalid shader output parameter"},
        {"obj.pixelshader('position', nil, nil)", "invalid shader output parameter"},
        {"obj.pixelshader('position', 'frame', nil)", "invalid shader output parameter"},
        {"obj.computeshader('fill', {}, nil)", "invalid shader output parameter"},
        {"obj.pixelshader('position', 'object', nil, nil, 'Copy')", "invalid shader blend mode"},
        {"obj.pixelshader('position', 'object', nil, nil, 'copy', 'wrap')", "invalid shader sampler type"},
        {"obj.pixelshader('position', 'object')", "bad argument #3"},
        {"obj.computeshader('fill', 'object')", "bad argument #3"},
        {"obj.pixelshader('position', 'object', {true})", "bad argument"},
        {"obj.pixelshader('position', 'object', nil, {1, 'x'})", "bad argument"},
        {"obj.pixelshader('position', 'object', nil, 5)", "bad argument #4"},
        {"obj.pixelshader('position', 'object', nil, nil, nil)", "bad argument #5"},
        {"obj.pixelshader('position', 'object', nil, nil, 'copy', nil)", "bad argument #6"},
        {"obj.computeshader('fill', 'object', nil, nil, nil)", "bad argument #5"},
        {"obj.computeshader('fill', 'object', nil, nil, 1, 0)", "invalid shader thread group count"},
        {"obj.computeshader('fill', 'object', nil, nil, 65536)", "invalid shader thread group count"},
        {"obj.computeshader('fill', 'object', nil, nil, 1, 1, -1)", "invalid shader thread group count"},
        // More threads than the largest output has pixels, give or take a group each way.
        {"obj.computeshader('fill', 'object', nil, nil, 65535, 65535, 1)",
         "invalid shader thread group count"},
        {"obj.computeshader('tile', 'object', nil, nil, 5, 5, 2)", "invalid shader thread group count"},
        {"obj.computeshader('tile', 'object', nil, nil, 26)", "invalid shader thread group count"},
        {"local t = {} for i = 1, 4096 * 4 + 1 do t[i] = 0 end obj.pixelshader('position', 'object', nil, t)",
         "Media::ConstantBufferCommon::create"},
        {"obj.pixelshader('first', 'object', {'object', 'object', 'object', 'object', 'object', 'object', "
         "'object', 'object', 'object', 'object', 'object'})",
         "invalid shader input parameter"},
        {"obj.computeshader('fill', {'object', 'object', 'object', 'object', 'object', 'object', 'object'}, "
         "nil)",
         "invalid shader output parameter"},
    };
    // Group counts are checked against the 16 x 16 image. With 4 x 4 threads, four groups cover a
    // side and one more is allowed, so the limit is 5 * 5 = 25 groups in total, however they are
    // laid out. 26 in a line and 5 x 5 x 2 = 50 are both over it. Each single count must also lie
    // between 1 and 65535. The row with 65535 twice asks for more threads than 32 bits can count,
    // so a product that wrapped could slip under the limit.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_THAT(raised(*shaders, row.source), HasSubstr(row.error));
    }
    // Groups that cover the output, laid out in rows or along one line, are dispatched.
    for (const char* covering : {"obj.computeshader('tile', 'object', nil, nil, 5, 5)",
                                 "obj.computeshader('tile', 'object', nil, nil, 25)"}) {
        // The text drawn is raised only if the shader call before it returned, so it stands for a
        // call without an error.
        EXPECT_EQ(raised(*shaders, std::string(covering) + " error('drawn', 0)"), "drawn") << covering;
    }
    // The largest constant buffer the device takes is made.
    EXPECT_EQ(raised(*shaders, "local t = {} for i = 1, 4096 * 4 do t[i] = 0 end "
                               "obj.pixelshader('position', 'object', nil, t) error('drawn', 0)"),
              "drawn");
    // Only script effects carry shaders, and only effect runs reach them.
    EXPECT_THAT(raised(lookAlike, "obj.pixelshader('position', 'object', nil)"),
                HasSubstr("invalid shader name"));
    // A movement run has no effect behind it, so the error names the kind of run and not the
    // shader.
    EXPECT_THAT(movementValue("obj.computeshader('fill', 'object', nil)"), HasSubstr("not effect script."));
}

// Loops that would never end are left after a bounded number of rounds, so the shader ends and writes what
// follows them; loops that end by themselves count as before.
TEST_P(ShaderFunctionsTest, ShaderLoopsEndAndBoundedLoopsCountAsWritten) {
    // Adding 1 to a float stops changing it at 16777216, so v > 0 never turns false. The unsigned
    // counter in the second row would reach 0 only after 2 ^ 32 rounds, and the nested row
    // multiplies two such counts. The loop without an exit has nothing behind it to reach, so the
    // write before it is checked. The bounded sum adds 8 * 4 = 32 times 1 / 64, which is 0.5; a
    // loop cut short, or an inner one that did not start afresh, would give less.
    const struct {
        const char* name;
        const char* call;
        const char* block;
        Pixel expected;
    } rows[] = {
        {"endless while",
         "obj.computeshader('c', 'object', nil)",
         R"(
RWTexture2D<float4> a : register(u0);
[numthreads(16, 16, 1)]
void c(uint3 id : SV_DispatchThreadID) {
    float v = 1;
    while (v > 0) { v += 1; }
    a[id.xy] = float4(1, 0, 0, 1);
})",
         {1, 0, 0, 1}},
        {"endless do-while with a break",
         "obj.computeshader('c', 'object', nil)",
         R"(
RWTexture2D<float4> a : register(u0);
[numthreads(16, 16, 1)]
void c(uint3 id : SV_DispatchThreadID) {
    uint n = 0;
    do { n += 1; if (n == 0) break; } while (true);
    a[id.xy] = float4(0, 1, 0, 1);
})",
         {0, 1, 0, 1}},
        {"nested, the outer one endless",
         "obj.computeshader('c', 'object', nil)",
         R"(
RWTexture2D<float4> a : register(u0);
[numthreads(16, 16, 1)]
void c(uint3 id : SV_DispatchThreadID) {
    float v = 1;
    for (uint k = 0; k < 0xFFFFFFFF; ++k) { for (uint i = 0; i < 0xFFFFFFFF; ++i) { v += 1; } }
    a[id.xy] = float4(0, 0, 1, 1);
})",
         {0, 0, 1, 1}},
        {"endless without an exit, the write before it kept",
         "obj.computeshader('c', 'object', nil)",
         R"(
RWTexture2D<float4> a : register(u0);
[numthreads(16, 16, 1)]
void c(uint3 id : SV_DispatchThreadID) {
    a[id.xy] = float4(1, 0, 1, 1);
    float v = 1;
    for (;;) { v += 1; }
})",
         {1, 0, 1, 1}},
        {"bounded sum",
         "obj.computeshader('c', 'object', nil)",
         R"(
RWTexture2D<float4> a : register(u0);
[numthreads(16, 16, 1)]
void c(uint3 id : SV_DispatchThreadID) {
    float v = 0;
    for (uint i = 0; i < 8; ++i) { for (uint j = 0; j < 4; ++j) { v += 1.0 / 64; } }
    a[id.xy] = float4(v, 0, 0, 1);
})",
         {0.5f, 0, 0, 1}},
        {"endless pixel shader",
         "obj.pixelshader('c', 'object', nil)",
         R"(
float4 c(float4 pos : SV_Position) : SV_Target {
    float v = 1;
    while (v > 0) { v += 1; }
    return float4(1, 1, 0, 1);
})",
         {1, 1, 0, 1}},
    };
    for (const auto& row : rows) {
        // The block's heading has to name the kind that the row's call looks for, or the call
        // would end in an invalid shader name.
        const std::string kind =
            std::string(row.call).find("pixelshader") != std::string::npos ? "pixel" : "compute";
        const auto effect = script("--[[" + kind + "shader@c:" + row.block + "\n]]\n");
        const auto out = after(*effect, row.call, image(16, 16, std::vector<Pixel>(256, Pixel{0, 0, 0, 0})));
        SCOPED_TRACE(row.name);
        // The image starts transparent and the expected colours are opaque, so a shader that was
        // stopped before its write would show here.
        MediaGpu::expectPixel(at(out, 9, 5), row.expected);
    }
    // Bounding the loops leaves no warning behind, even for the endless ones.
    EXPECT_THAT(warnings(), testing::IsEmpty());
}

// Slots hold single 2D textures and the constant buffers: a shader that declares anything else does not
// load, with the warning of a failed block, and calls of it find no shader.
TEST_P(ShaderFunctionsTest, ShadersWithResourcesTheSlotsCannotHoldAreRefused) {
    // Each row's shader also uses its resource, because the HLSL compiler leaves an unused one out
    // of the compiled shader and there would be nothing to refuse. The writable ones sit in u1, as
    // u0 is taken by the output a.
    const struct {
        const char* name;
        const char* declaration;
        const char* use;
    } rows[] = {
        {"3D texture", "Texture3D<float4> t : register(t0);", "t.Load(int4(0, 0, 0, 0))"},
        {"cube texture", "TextureCube<float4> t : register(t0); SamplerState s : register(s0);",
         "t.SampleLevel(s, float3(1, 0, 0), 0)"},
        {"multisampled texture", "Texture2DMS<float4> t : register(t0);", "t.Load(int2(0, 0), 0)"},
        {"texture array", "Texture2DArray<float4> t : register(t0);", "t.Load(int4(0, 0, 0, 0))"},
        {"typed buffer", "Buffer<float4> t : register(t0);", "t.Load(0)"},
        {"structured buffer", "StructuredBuffer<float4> t : register(t0);", "t[0]"},
        {"writable typed buffer", "RWBuffer<float4> t : register(u1);", "t[0]"},
        {"writable 3D texture", "RWTexture3D<float4> t : register(u1);", "t[uint3(0, 0, 0)]"},
    };
    for (const auto& row : rows) {
        // The capture spans the whole test, so it is emptied for each row to make the count of one
        // warning below hold per shader.
        log.clear();
        const std::string text =
            std::string("--[[computeshader@c:\nRWTexture2D<float4> a : register(u0);\n") + row.declaration +
            "\n[numthreads(1, 1, 1)] void c(uint3 id : SV_DispatchThreadID) "
            "{ a[id.xy] = " +
            row.use + "; }\n]]\n";
        const auto effect = script(text);
        EXPECT_THAT(raised(*effect, "obj.computeshader('c', 'object', nil)"),
                    HasSubstr("invalid shader name"))
            << row.name;
        // Taken after the call, since the lookup inside it compiles the block and logs the
        // failure.
        const auto found = warnings();
        ASSERT_EQ(found.size(), 1u) << row.name;
        EXPECT_THAT(found[0], HasSubstr("script shader load faild [shade]")) << row.name;
    }
}

// --- the shader list of a script ---------------------------------------------------------------------

const char* const SolidBlocks = R"(
--[[pixelshader@red:
float4 red(float4 pos : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }
]]
--[[pixelshader@red:
float4 red(float4 pos : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }
]]
--[[pixelshader@  spaced  : float4 spaced(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); } ]]
--[[pixelshader:
float4 pixelshader(float4 pos : SV_Position) : SV_Target { return float4(0, 0, 1, 1); }
]] anything here is skipped
--[[computeshader
RWTexture2D<float4> a : register(u0);
[numthreads(1, 1, 1)] void computeshader(uint3 id : SV_DispatchThreadID) { a[id.xy] = float4(1, 1, 1, 1); }
]]
  --[[pixelshader@indented:
float4 indented(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }
]]
)";

TEST_P(ShaderFunctionsTest, ShaderBlocksAreFoundByNameAndKind) {
    const auto effect = script(SolidBlocks);
    Effect::ScriptEffect::CommonResource& resource = *effect->resource();
    // Pixel and compute shaders are looked up apart: a name of one kind is not found as the other.
    EXPECT_NE(resource.findPixelShader("red"), nullptr);
    EXPECT_EQ(resource.findComputeShader("red"), nullptr);
    // Blanks around a name are not part of it; the source may start on the block's first line.
    EXPECT_NE(resource.findPixelShader("spaced"), nullptr);
    // A block without a name goes by its kind, whether or not a colon follows, as the next lookup
    // shows.
    EXPECT_NE(resource.findPixelShader("pixelshader"), nullptr);
    EXPECT_NE(resource.findComputeShader("computeshader"), nullptr);
    // Blanks before the opening brackets keep a block from being recognised; it has to start at
    // the beginning of a line.
    EXPECT_EQ(resource.findPixelShader("indented"), nullptr);
    EXPECT_EQ(resource.findPixelShader("computeshader"), nullptr);
}

TEST_P(ShaderFunctionsTest, BlocksIncludeFilesBesideTheScript) {
    // Declared first so that it outlives the run: the include is read when the block is compiled,
    // at the lookup inside after(), and not when the script is set.
    TestSupport::TempFolder folder;
    folder.writeFile("colour.hlsli", "float4 colour() { return float4(0, 1, 0, 1); }\n");
    const auto effect =
        script("--[[pixelshader@green:\n#include \"colour.hlsli\"\n"
               "float4 green(float4 pos : SV_Position) : SV_Target { return colour(); }\n]]\n",
               folder.wide());
    const auto out = after(*effect, "obj.pixelshader('green', 'object', nil)", gradientImage());
    MediaGpu::expectPixel(out[0], {0, 1, 0, 1});
}

TEST_P(ShaderFunctionsTest, FirstBlockOfANameWins) {
    const auto effect = script(SolidBlocks);
    const auto out = after(*effect, "obj.pixelshader('red', 'object', nil)", gradientImage());
    // Both blocks named red compile, and the second would give green.
    MediaGpu::expectPixel(out[0], {1, 0, 0, 1});
}

TEST_P(ShaderFunctionsTest, BlocksBeforeAFailureStayAndTheListIsBuiltOnce) {
    // The second block fails on an unknown name. The third is sound by itself, yet it is not
    // found, because the list ends at the first failure.
    const char* text = R"(
--[[pixelshader@one:
float4 one(float4 pos : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }
]]
--[[pixelshader@two:
float4 two(float4 pos : SV_Position) : SV_Target { return undefinedName; }
]]
--[[pixelshader@three:
float4 three(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }
]]
)";
    const auto effect = script(text);
    Effect::ScriptEffect::CommonResource& resource = *effect->resource();
    // Three rounds with two lookups each make six in all. The single warning expected afterwards
    // shows that a failed list is kept and not compiled again for every frame.
    for (int frame = 0; frame < 3; ++frame) {
        const auto out = after(*effect, "obj.pixelshader('one', 'object', nil)", gradientImage());
        MediaGpu::expectPixel(out[0], {1, 0, 0, 1});
        EXPECT_THAT(raised(*effect, "obj.pixelshader('three', 'object', nil)"),
                    HasSubstr("invalid shader name"));
    }
    const auto found = warnings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_THAT(found[0], HasSubstr("Effect::ScriptEffect::CommonResource::createShaderList"));
    EXPECT_THAT(found[0], HasSubstr("script shader load faild [shade]"));
    // The same pointer twice means that the shader was not made anew. It is not used after the
    // reload below, which replaces the list.
    Media::PixelShader* one = resource.findPixelShader("one");
    EXPECT_EQ(resource.findPixelShader("one"), one);

    // A reload compiles the new text's blocks at the next lookup.
    std::string fixed = text;
    // The 13 characters of undefinedName become 0, which HLSL widens to a float4, so all three
    // blocks compile.
    fixed.replace(fixed.find("undefinedName"), 13, "0");
    effect->reloadScript({u"shade", fixed});
    // The reference taken before the reload is used again: the effect keeps its resource object
    // and only the list inside it changes. The log was not cleared, so a count still at one means
    // that the new text gave no warning.
    EXPECT_NE(resource.findPixelShader("three"), nullptr);
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_P(ShaderFunctionsTest, BlockWithoutItsEndEndsTheList) {
    // The second block lacks its closing brackets and is left out although its shader is complete;
    // the block before it stays usable.
    const auto effect =
        script("--[[pixelshader@one:\n"
               "float4 one(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }\n"
               "]]\n"
               "--[[pixelshader@two:\n"
               "float4 two(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }\n");
    Effect::ScriptEffect::CommonResource& resource = *effect->resource();
    EXPECT_NE(resource.findPixelShader("one"), nullptr);
    EXPECT_EQ(resource.findPixelShader("two"), nullptr);
    // An empty block ends the list too.
    const auto emptyFirst =
        script("--[[pixelshader@one:]]\n--[[pixelshader@two:\n"
               "float4 two(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }\n]]\n");
    EXPECT_EQ(emptyFirst->resource()->findPixelShader("two"), nullptr);
}

} // namespace
