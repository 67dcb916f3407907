/*
 * Checks the way from HLSL text to a usable shader module, stage by stage. compileHlsl turns text
 * into SPIR-V words or throws CompileError, reflect reads bindings and inputs back out of such
 * words or throws Failure, and readEntryInputs works on the text alone, with no compile first. The
 * tests of these three never ask for the device. The fixture near the end feeds compiled words to
 * a shared device and checks module identity, destroy listeners and patched variants. Most of the
 * text-reading checks are tables whose rows go through expectInputs.
 */
#include "gpu_support/Validation.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/ShaderVulkan.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spirv/unified1/spirv.h>

using namespace Gpu;

namespace {

// A function-local static, so the device is made by the first test that asks for it and then
// outlives the tests. It is separate from GpuFixture::device(), which has a static of its own.
Device& device() {
    static Device instance;
    return instance;
}

// The semantic is compared as one string with its index still attached, such as "TEXCOORD0", since
// readEntryInputs does not split the index off as reflect does.
struct Expected {
    std::string semantic;
    ComponentType type;
};

void expectInputs(const std::vector<SourceInput>& inputs, const std::vector<Expected>& expected) {
    // A failed ASSERT returns from this helper only: it keeps the loop from indexing past the
    // shorter list, while the caller goes on to its next row.
    ASSERT_EQ(inputs.size(), expected.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].semantic, expected[i].semantic) << i;
        EXPECT_EQ(inputs[i].type, expected[i].type) << i;
    }
}

// Appends whole units until the text has at least `size` characters, so the result can run over by
// less than one unit: "float4 main(" has 12 characters, and 51200 asked for gives 4267 copies,
// 51204 characters. The unit must not be empty, or the loop would never end.
std::string repeat(const std::string& unit, size_t size) {
    std::string text;
    while (text.size() < size)
        text += unit;
    return text;
}

const std::vector<Expected> positionOnly{{"SV_Position", ComponentType::Float32}};

} // namespace

TEST(GpuShaderTest, CompileErrorsCarryTheCompilerMessage) {
    try {
        compileHlsl("bad.hlsl", "float4 main() : SV_Target0 { return undefinedThing; }", "main",
                    ShaderStage::Pixel);
        // Reached only if the compile returns; an exception of another type passes the handler
        // below and fails the test as well.
        FAIL() << "no error";
    } catch (const CompileError& error) {
        // The message has to name both the offending identifier and the source name given as the
        // first argument. That name is only a label here, as the text itself is passed in.
        EXPECT_NE(std::string(error.what()).find("undefinedThing"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("bad.hlsl"), std::string::npos) << error.what();
    }
}

TEST(GpuShaderTest, ReflectionGivesHlslPackingAndSeparateRegisterClasses) {
    // The entry point uses each declared resource and input, so none can be dropped as unused
    // before reflection sees it.
    auto spirv = compileHlsl("r.hlsl",
                             "cbuffer C : register(b1) { float alpha; int2 offset; row_major float4x4 m; };"
                             "Texture2D<float4> t : register(t1); SamplerState s : register(s1);"
                             "RWTexture2D<float4> u : register(u1);"
                             "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD3) : SV_Target0 {"
                             " u[int2(0, 0)] = 1; return mul(m, t.Sample(s, uv)) * alpha + offset.x + p.x; }",
                             "main", ShaderStage::Pixel);
    auto r = reflect(spirv);
    ASSERT_EQ(r.constantBuffers.size(), 1u);
    const auto& cb = r.constantBuffers[0];
    // A binding is the register number added to its class's base. All four registers here have
    // number 1, so only the base tells b1, t1, s1 and u1 apart.
    EXPECT_EQ(cb.binding, Binding::constantBuffer + 1);
    // alpha takes bytes 0 to 3 and offset follows at once at 4, where std140 would align an int2
    // to 8. The matrix starts on the next 16-byte row, at 16, and its four rows of 16 bytes end at
    // 80.
    EXPECT_EQ(cb.size, 80u);
    ASSERT_EQ(cb.members.size(), 3u);
    EXPECT_EQ(cb.members[1].name, "offset");
    EXPECT_EQ(cb.members[1].offset, 4u);
    EXPECT_EQ(cb.members[2].offset, 16u);
    EXPECT_EQ(r.textures, std::vector<uint32_t>{Binding::texture + 1});
    EXPECT_EQ(r.samplers, std::vector<uint32_t>{Binding::sampler + 1});
    ASSERT_EQ(r.storageImages.size(), 1u);
    EXPECT_EQ(r.storageImages[0].binding, Binding::storageImage + 1);
    // The source gives u no format of its own; 2 is SPIR-V's number for Rgba16f.
    EXPECT_EQ(r.storageImages[0].format, 2u) << "run-time sources get RGBA16F storage images";
    ASSERT_EQ(r.inputs.size(), 2u);
    EXPECT_TRUE(r.inputs[0].builtIn);
    // Reflection splits TEXCOORD3 into a name and the index 3. The mask has one bit per component,
    // so a float2 gives binary 11, which is 3.
    EXPECT_EQ(r.inputs[1].semantic, "TEXCOORD");
    EXPECT_EQ(r.inputs[1].semanticIndex, 3u);
    EXPECT_EQ(r.inputs[1].mask, 3u);
}

TEST(GpuShaderTest, EntryInputsAreReadFromTheSource) {
    const std::string source = R"(
        struct PS_IN { float4 pos : SV_Position; /* note */ float2 uv : TEXCOORD0; };
        float4 other(float4 p : COLOR0) : SV_Target { return p; }
        float4 psmain(PS_IN input) : SV_Target { return input.pos; }
        float4 second(float4 pos : SV_POSITION, int2 n : BLENDINDICES) : SV_Target { return pos; })";
    // psmain takes a structure, whose fields come back as separate inputs in the order they are
    // declared. The function before it must not be picked, though it has a parameter with a
    // semantic too.
    auto inputs = readEntryInputs(source, "psmain");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].semantic, "SV_Position");
    EXPECT_EQ(inputs[1].semantic, "TEXCOORD0");
    EXPECT_EQ(inputs[1].type, ComponentType::Float32);
    inputs = readEntryInputs(source, "second");
    ASSERT_EQ(inputs.size(), 2u);
    // The semantic keeps the spelling of the source: SV_POSITION here, SV_Position above.
    EXPECT_EQ(inputs[0].semantic, "SV_POSITION");
    EXPECT_EQ(inputs[1].type, ComponentType::Int32);
    // An entry point that is not in the text gives an empty list, not an exception.
    EXPECT_TRUE(readEntryInputs(source, "missing").empty());
}

// The entry point is found where the compiler sees it: not inside comments or strings, not at a call.
TEST(GpuShaderTest, EntryInputsFollowCommentsAndStringsAsTheCompilerReadsThem) {
    // Decoy definitions and structures carry COLOR0 or TEXCOORD0, so reading the wrong one shows
    // up as a wrong list. The later rows also fix what counts as an input: `out` parameters and a
    // `uniform` without a semantic are left out, an array gives one entry, half is reported as
    // Float32 and bool as Int32. A prototype without semantics does not end the search, and a
    // definition swallowed by an open comment gives no inputs.
    const struct {
        const char* what;
        std::string source;
        std::vector<Expected> inputs;
    } cases[] = {
        {"line comment markers in a string",
         R"(string s = "// x"; float4 main(float4 p : SV_Position) : SV_Target { return p; })", positionOnly},
        {"block comment markers in strings",
         R"(string a = "/*"; float4 main(float4 p : SV_Position) : SV_Target { return p; } string b = "*/";)",
         positionOnly},
        {"an escaped quote keeps the string open",
         R"(string s = "\" /*"; float4 main(float4 p : SV_Position) : SV_Target { return p; })",
         positionOnly},
        {"a block comment ends at the first close",
         "/* a /* b */ float4 main(float4 p : SV_Position) : SV_Target { return p; } /* c */", positionOnly},
        {"a line comment hides a block comment opener",
         "// /*\nfloat4 main(float4 p : SV_Position) : SV_Target { return p; }", positionOnly},
        {"a block comment hides a line comment opener",
         "/* // */ float4 main(float4 p : SV_Position) : SV_Target { return p; }", positionOnly},
        {"a commented-out definition",
         "// float4 main(float4 c : COLOR0) : SV_Target\n"
         "/* float4 main(float2 t : TEXCOORD0) : SV_Target */\n"
         "float4 main(float4 p : SV_Position) : SV_Target { return p; }",
         positionOnly},
        {"a line comment carried on by a backslash",
         "// note \\\r\nfloat4 main(float4 c : COLOR0) : SV_Target { return c; }\n"
         "float4 main(float4 p : SV_Position) : SV_Target { return p; }",
         positionOnly},
        {"a comment inside the parameter list",
         "float4 main(float4 p /* : COLOR0 */ : SV_Position /*, float2 t : TEXCOORD0 */) : SV_Target { "
         "return p; }",
         positionOnly},
        {"a comment between the type and the name",
         "float4/**/main(float4/**/p : SV_Position) : SV_Target { return p; }", positionOnly},
        {"an unterminated comment after the definition",
         "float4 main(float4 p : SV_Position) : SV_Target { return p; } /* never closed", positionOnly},
        {"an unterminated comment before the definition",
         "/* never closed\nfloat4 main(float4 p : SV_Position) : SV_Target { return p; }",
         {}},
        {"a prototype without semantics and a call before the definition",
         "float4 main(float4 p, float2 t);\n"
         "float4 twice(float4 v) { return main(v, v.xy) * 2; }\n"
         "float4 main(float4 p : SV_Position, float2 t : TEXCOORD0) : SV_Target { return p; }",
         {{"SV_Position", ComponentType::Float32}, {"TEXCOORD0", ComponentType::Float32}}},
        {"modifiers, arrays and outputs",
         "void main(noperspective float4 p : SV_Position, nointerpolation uint id[2] : BLENDINDICES1,\n"
         "          in half h : TEXCOORD2, out float4 c : SV_Target) { c = p; }",
         {{"SV_Position", ComponentType::Float32},
          {"BLENDINDICES1", ComponentType::Uint32},
          {"TEXCOORD2", ComponentType::Float32}}},
        {"a structure parameter found past a forward declaration and a similar name",
         "struct In; struct In2 { float4 c : COLOR0; };\n"
         "struct In { float4 p : SV_Position; // the position\n bool front : SV_IsFrontFace; };\n"
         "float4 main(In i) : SV_Target { return i.p; }",
         {{"SV_Position", ComponentType::Float32}, {"SV_IsFrontFace", ComponentType::Int32}}},
        {"a default value in parentheses",
         "float4 main(float4 p : SV_Position, uniform float k = (1)) : SV_Target "
         "{ return p * k; }",
         positionOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectInputs(readEntryInputs(c.source, "main"), c.inputs);
    }
}

// Texts far larger than any shader, and shapes that would cost a backtracking or recursive reader
// its stack or quadratic time, are read in one pass.
TEST(GpuShaderTest, LargeAndDegenerateTextsAreReadInOnePass) {
    const std::string definition = "float4 main(float4 p : SV_Position) : SV_Target { return p; }\n";
    // 50 KiB and 1 MiB. The second is about 20 times the first, so a reader of quadratic time
    // would need some 420 times as long for it.
    for (size_t size : {size_t(50) << 10, size_t(1) << 20}) {
        SCOPED_TRACE(size);
        const std::string filler(size, 'x');
        // Where a definition stands complete outside the filler it must still be found: an
        // unclosed string ends at its line break, and a run of slashes is a single line comment.
        // The last two rows never close a parenthesis or a brace, so there is nothing complete to
        // read and the list is empty.
        const struct {
            const char* what;
            std::string source;
            std::vector<Expected> inputs;
        } cases[] = {
            {"block comment", "/*" + filler + "*/" + definition, positionOnly},
            {"line comment", "//" + filler + "\n" + definition, positionOnly},
            {"unterminated comment", definition + "/*" + filler, positionOnly},
            {"unterminated string", "string s = \"" + filler + "\n" + definition, positionOnly},
            {"comment openers", std::string(size, '/') + "\n" + definition, positionOnly},
            {"open parentheses", definition + "float4 main" + std::string(size, '('), positionOnly},
            {"repeated entry names", repeat("float4 main(", size), {}},
            {"repeated open structures",
             "float4 main(In i) : SV_Target { return i.p; }\n" +
                 repeat("struct In { float4 p : SV_Position; ", size),
             {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            expectInputs(readEntryInputs(c.source, "main"), c.inputs);
        }
    }
}

TEST(GpuShaderTest, LargeCommentsCompile) {
    const std::string definition = "float4 main(float4 p : SV_Position) : SV_Target0 { return p; }\n";
    for (size_t size : {size_t(50) << 10, size_t(1) << 20}) {
        SCOPED_TRACE(size);
        // Stars, because each one in a block comment might begin the closing mark.
        const std::string filler(size, '*');
        EXPECT_NO_THROW(
            compileHlsl("big.hlsl", "/*" + filler + "*/\n" + definition, "main", ShaderStage::Pixel));
        EXPECT_NO_THROW(
            compileHlsl("big.hlsl", "//" + filler + "\n" + definition, "main", ShaderStage::Pixel));
        // The filler has no slash, so the comment never closes. The compiler must reject this
        // text, whereas readEntryInputs still reads a definition that stands before such a
        // comment.
        EXPECT_THROW(compileHlsl("big.hlsl", definition + "/*" + filler, "main", ShaderStage::Pixel),
                     CompileError);
    }
}

TEST(GpuShaderTest, IncludesResolveRelativeToTheSource) {
    // A folder of its own, so that test runs side by side do not share it.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelto_gpu_include_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` names the real folder
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directories(dir / "lib");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the compile looks for it. Opening it does not create folders, hence the step before.
    std::ofstream(dir / "lib" / "common.hlsli") << "float4 white() { return float4(1, 1, 1, 1); }\n";
    // main.hlsl itself is never written; its path only tells the compiler which folder the include
    // is relative to.
    const std::string name = (dir / "main.hlsl").string();
    // EXPECT_NO_THROW catches what the compile throws and lets the test go on, so the folder is
    // removed after a failure too.
    EXPECT_NO_THROW(
        compileHlsl(name, "#include \"lib/common.hlsli\"\nfloat4 main() : SV_Target0 { return white(); }",
                    "main", ShaderStage::Pixel));
    std::filesystem::remove_all(dir);
}

// Words that are not a whole module fail as the layer's failure, without
// reading past them.
TEST(GpuShaderTest, MalformedSpirvFailsCleanly) {
    const auto valid = compileHlsl("m.hlsl", "float4 main(float4 p : SV_Position) : SV_Target0 { return p; }",
                                   "main", ShaderStage::Pixel);
    // A SPIR-V module opens with five header words. Taking them from a real module means that the
    // rows built with them can fail only for the instruction that follows.
    const std::vector<uint32_t> header(valid.begin(), valid.begin() + 5);
    auto withHeader = [&](std::vector<uint32_t> words) {
        words.insert(words.begin(), header.begin(), header.end());
        return words;
    };
    // An instruction's first word holds its length in words in the upper 16 bits and its opcode in
    // the lower 16. A length of 0 would never move a reader forward, and (10u << 16) claims ten
    // words where two are left. The "short" rows state a length that fits the data but is too
    // small for the operands the opcode needs: OpTypeVector takes four words and gets three.
    const struct {
        const char* what;
        std::vector<uint32_t> words;
    } cases[] = {
        {"empty", {}},
        {"not SPIR-V", {1, 2, 3, 4, 5, 6}},
        {"header only", header},
        {"zero word count", withHeader({0})},
        {"instruction past the end", withHeader({(10u << 16) | SpvOpDecorate, 1})},
        {"short entry point", withHeader({(2u << 16) | SpvOpEntryPoint, SpvExecutionModelFragment})},
        {"short decoration", withHeader({(2u << 16) | SpvOpDecorate, 1})},
        {"short vector type", withHeader({(3u << 16) | SpvOpTypeVector, 7, 6})},
        {"cut in half", std::vector<uint32_t>(valid.begin(), valid.begin() + valid.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(reflect(c.words), Failure);
    }
}

namespace {

// These tests make modules but record no commands, so they need no context and no scope.
class GpuShaderModuleTest : public GpuTest::ValidatedTest {
protected:
    std::shared_ptr<ShaderModule> pixelShader(const std::string& source) {
        return device().createShader(ShaderStage::Pixel,
                                     compileHlsl("m.hlsl", source, "main", ShaderStage::Pixel));
    }
};

// Writes SV_Target0 only, so there is no second output for a dual-source variant to work on.
const char* oneOutput = "float4 main(float4 p : SV_Position) : SV_Target0 { return p; }";

} // namespace

TEST_F(GpuShaderModuleTest, DestroyListenersRunOnceWhenTheLastReferenceGoes) {
    auto module = pixelShader(oneOutput);
    // Kept by value, because `module` is null by the time the listeners' calls are compared.
    const uint64_t id = module->id();
    std::vector<uint64_t> calls;
    // Two listeners, to show that a later one does not replace the first. Both hold `calls` by
    // reference, so the module has to be gone before `calls` is.
    module->onDestroy([&](uint64_t gone) { calls.push_back(gone); });
    module->onDestroy([&](uint64_t gone) { calls.push_back(gone); });
    // A second owner: dropping the first reference must run nothing, and dropping this one runs
    // both listeners.
    auto other = module;
    module.reset();
    EXPECT_TRUE(calls.empty());
    other.reset();
    EXPECT_EQ(calls, (std::vector<uint64_t>{id, id}));
    // The new module may be allocated where the old one was, so anything that remembers a module
    // should go by its id and not its address.
    EXPECT_NE(pixelShader(oneOutput)->id(), id) << "a later module at the same address is another";
}

TEST_F(GpuShaderModuleTest, VariantsAreMadeOnceAndOnlyWhereAPatchApplies) {
    auto single = pixelShader(oneOutput);
    auto dual = pixelShader("struct Out { float4 c : SV_Target0; float4 k : SV_Target1; };"
                            "Out main(float4 p : SV_Position) { Out o; o.c = p; o.k = p; return o; }");
    // Converts the result to the raw Vulkan handle, so that variants can be compared with each
    // other and with the plain module.
    auto variant = [](const std::shared_ptr<ShaderModule>& module, bool dualSource, bool alphaInRed) {
        return VkShaderModule(module->variantHandle(device(), dualSource, alphaInRed));
    };
    // With no patch asked for, or one that finds nothing to change, the variant is this same
    // handle and no further module is made.
    const VkShaderModule plain = single->handle(device());
    EXPECT_EQ(variant(single, false, false), plain);
    EXPECT_EQ(variant(single, true, false), plain) << "no second output to move";
    const VkShaderModule alphaInRed = variant(single, false, true);
    EXPECT_NE(alphaInRed, plain);
    // Asking again with the same flags must give the handle made before, not a new one.
    EXPECT_EQ(variant(single, false, true), alphaInRed);
    // This shader has a second output, so the dual-source patch applies and the handle differs
    // from its plain one.
    const VkShaderModule dualSource = variant(dual, true, false);
    EXPECT_NE(dualSource, VkShaderModule(dual->handle(device())));
    EXPECT_EQ(variant(dual, true, false), dualSource);
}
