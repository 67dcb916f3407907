/*
 * Compiles HLSL to SPIR-V words with shaderc. Each call of compileHlsl builds its own compiler,
 * options and result, runs one compilation and then patches the storage image format in the words
 * it got. While the compiler runs, it calls back for each include: resolveInclude reads the file
 * and hands over the text, and releaseInclude frees it. Errors leave as exceptions: CompileError
 * when the compiler gave a message, Failure otherwise.
 */
#include "platform/gpu/Gpu.h"
#include "platform/gpu/Shader.h"
#include "platform/gpu/SpirvPatch.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <memory>
#include <shaderc/shaderc.h>
#include <spirv/unified1/spirv.h>
#include <sstream>
#include <type_traits>

namespace Gpu {

namespace {

// The text of one include, owned by the compiler between the resolve and release callbacks.
struct IncludeResult {
    // Its pointers lead into the two strings below, so all three live and die together, and the
    // object must not move once they are set.
    shaderc_include_result result{};
    std::string name;
    std::string content;
};

// Keeps the trailing slash, so that a file name can be appended as it is: "shaders/blur.hlsl"
// gives "shaders/", and "blur.hlsl" gives an empty string.
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Relative paths start at the directory of the including file, not at the working directory:
// "..\common.hlsl" asked for by "shaders/a/x.hlsl" opens "shaders/a/../common.hlsl". The include
// type is ignored, so quotes and angle brackets resolve alike.
shaderc_include_result* resolveInclude(void*, const char* requested, int, const char* requester, size_t) {
    auto include = std::make_unique<IncludeResult>();
    std::string path = requested;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] != '/')
        path = directoryOf(requester) + path;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        include->name = path;
        include->content = text.str();
    } else {
        // An empty name tells the compiler that the include failed; the content is its message.
        include->content = std::string("cannot open include file ") + requested;
    }
    // Taken only after both strings have their final value, since assigning to a string may move
    // its characters.
    include->result.source_name = include->name.c_str();
    include->result.source_name_length = include->name.size();
    include->result.content = include->content.c_str();
    include->result.content_length = include->content.size();
    // Leads releaseInclude back from the plain C struct to the object that owns the text.
    include->result.user_data = include.get();
    return &include.release()->result;
}

void releaseInclude(void*, shaderc_include_result* result) {
    // Takes back what resolveInclude let go of.
    std::unique_ptr<IncludeResult> owned(static_cast<IncludeResult*>(result->user_data));
}

void setOptions(shaderc_compile_options_t options) {
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_3);
    shaderc_compile_options_set_warnings_as_errors(options);
    shaderc_compile_options_set_hlsl_io_mapping(options, true);
    shaderc_compile_options_set_hlsl_offsets(options, true);
    shaderc_compile_options_set_hlsl_functionality1(options, true);
    // A register lands at the base of its class plus its number: t3 becomes binding 16 + 3 = 19.
    // These bases must match the layout of the descriptor set.
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_buffer, Binding::constantBuffer);
    // Vertex shaders get a base of their own because all stages share one set: b1 is binding 5 in
    // a vertex shader and binding 1 in the others.
    shaderc_compile_options_set_binding_base_for_stage(
        options, shaderc_vertex_shader, shaderc_uniform_kind_buffer, Binding::vertexConstantBuffer);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_texture, Binding::texture);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_sampler, Binding::sampler);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_image, Binding::storageImage);
    // HLSL u registers can reach the compiler as images or as unordered access views; both kinds
    // get the same base, so that u0 is binding 48 either way.
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_unordered_access_view,
                                             Binding::storageImage);
    shaderc_compile_options_set_include_callbacks(options, resolveInclude, releaseInclude, nullptr);
}

// Owns one shaderc object, released by `release`.
template <typename Handle, void (*release)(Handle)> struct Released {
    void operator()(Handle handle) const { release(handle); }
};
template <typename Handle, void (*release)(Handle)>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Released<Handle, release>>;

// One compilation: the compiler, its options and its result.
class Compilation {
public:
    Compilation() {
        // The member initialisers have run by now, so a null handle here means that shaderc could
        // not create the object. The other one is still released when this throws.
        if (!compiler_ || !options_)
            throw Failure("shaderc_compiler_initialize", resultUnsupported);
        setOptions(options_.get());
    }

    std::vector<uint32_t> run(const std::string& name, const std::string& source, const std::string& entry,
                              ShaderStage stage);

private:
    void throwFailure() const;

    // Members are destroyed in reverse order: the result goes first, then the options, and the
    // compiler last.
    Owned<shaderc_compiler_t, shaderc_compiler_release> compiler_{shaderc_compiler_initialize()};
    Owned<shaderc_compile_options_t, shaderc_compile_options_release> options_{
        shaderc_compile_options_initialize()};
    Owned<shaderc_compilation_result_t, shaderc_result_release> result_;
};

shaderc_shader_kind kindOf(ShaderStage stage) {
    switch (stage) {
    case ShaderStage::Vertex:
        return shaderc_vertex_shader;
    case ShaderStage::Pixel:
        return shaderc_fragment_shader;
    case ShaderStage::Compute:
        return shaderc_compute_shader;
    }
    // Where asserts are compiled out, a value outside the enum is compiled as a pixel shader.
    assert(!"unknown shader stage");
    return shaderc_fragment_shader;
}

std::vector<uint32_t> Compilation::run(const std::string& name, const std::string& source,
                                       const std::string& entry, ShaderStage stage) {
    // The text ends at its first zero, as for a C string.
    result_.reset(shaderc_compile_into_spv(compiler_.get(), source.c_str(), std::strlen(source.c_str()),
                                           kindOf(stage), name.c_str(), entry.c_str(), options_.get()));
    // A null result carries no status or message to ask for, so it is told apart before the status
    // is read.
    if (!result_)
        throw Failure("shaderc_compile_into_spv", resultInvalid);
    if (shaderc_result_get_compilation_status(result_.get()) != shaderc_compilation_status_success)
        throwFailure();
    const size_t bytes = shaderc_result_get_length(result_.get());
    assert(bytes % 4 == 0 && "SPIR-V is made of words");
    const auto* words = reinterpret_cast<const uint32_t*>(shaderc_result_get_bytes(result_.get()));
    // Copies the words, because the bytes belong to result_ and go with it.
    return std::vector<uint32_t>(words, words + bytes / 4);
}

void Compilation::throwFailure() const {
    const char* text = shaderc_result_get_error_message(result_.get());
    std::string message = text ? text : "";
    // Compiler messages end in line breaks, which would trail in whatever shows the error. A
    // message of nothing else counts as empty below.
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    // Without a message of the compiler's there is nothing to show but the failure itself.
    if (message.empty())
        throw Failure("shaderc_compile_into_spv", resultInvalid);
    throw CompileError(message);
}

} // namespace

std::vector<uint32_t> compileHlsl(const std::string& name, const std::string& source,
                                  const std::string& entry, ShaderStage stage) {
    // The temporary Compilation is gone after this statement; the words are a copy and outlive it.
    auto spirv = Compilation().run(name, source, entry, stage);
    // Storage images without a declared format come out as RGBA32F; the working format is RGBA16F.
    SpirvPatch::replaceStorageImageFormat(spirv, SpvImageFormatRgba32f, SpvImageFormatRgba16f);
    return spirv;
}

} // namespace Gpu
