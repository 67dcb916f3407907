#include "platform/gpu/Shader.h"

#include "platform/gpu/Native.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <shaderc/shaderc.h>
#include <spirv/unified1/spirv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <sstream>

namespace Gpu {

namespace {

constexpr uint32_t headerWords = 5;

// Calls `visit(opcode, words, wordCount, position)` for each instruction after the header.
template <typename Visit> void forEachInstruction(std::span<const uint32_t> spirv, Visit visit) {
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t count = spirv[at] >> 16;
        if (count == 0 || at + count > spirv.size())
            return;
        visit(spirv[at] & 0xFFFF, &spirv[at], count, at);
        at += count;
    }
}

std::string literalString(const uint32_t* words, uint32_t count) {
    const char* text = reinterpret_cast<const char*>(words);
    return std::string(text, strnlen(text, size_t(count) * 4));
}

struct Interface {
    struct Variable {
        uint32_t typeId = 0;
        uint32_t storage = 0;
    };
    std::vector<uint32_t> ids;
    std::string entry;
    std::map<uint32_t, Variable> variables;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointers; // id -> storage, pointee
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> vectors;  // id -> component, count
    std::map<uint32_t, ComponentType> scalars;
    std::map<uint32_t, uint32_t> locations;
    std::map<uint32_t, std::string> semantics;
    std::map<uint32_t, bool> builtIns;
};

Interface readInterface(std::span<const uint32_t> spirv) {
    Interface in;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t) {
        switch (op) {
        case SpvOpEntryPoint: {
            if (!in.entry.empty())
                break;
            in.entry = literalString(w + 3, n - 3);
            const uint32_t nameWords = static_cast<uint32_t>(in.entry.size() / 4 + 1);
            for (uint32_t i = 3 + nameWords; i < n; ++i)
                in.ids.push_back(w[i]);
            break;
        }
        case SpvOpDecorate:
            if (w[2] == SpvDecorationLocation)
                in.locations[w[1]] = w[3];
            else if (w[2] == SpvDecorationBuiltIn)
                in.builtIns[w[1]] = true;
            break;
        case SpvOpDecorateString:
            if (w[2] == SpvDecorationUserSemantic)
                in.semantics[w[1]] = literalString(w + 3, n - 3);
            break;
        case SpvOpTypeFloat:
            in.scalars[w[1]] = w[2] == 32 ? ComponentType::Float32 : ComponentType::Unknown;
            break;
        case SpvOpTypeInt:
            in.scalars[w[1]] = w[2] != 32 ? ComponentType::Unknown
                               : w[3]     ? ComponentType::Int32
                                          : ComponentType::Uint32;
            break;
        case SpvOpTypeVector:
            in.vectors[w[1]] = {w[2], w[3]};
            break;
        case SpvOpTypePointer:
            in.pointers[w[1]] = {w[2], w[3]};
            break;
        case SpvOpVariable:
            in.variables[w[2]] = {w[1], w[3]};
            break;
        default:
            break;
        }
    });
    return in;
}

// The id of the output variable at `location`, 0 when there is none.
uint32_t outputAt(const Interface& in, uint32_t location) {
    uint32_t output = 0;
    for (auto& [id, at] : in.locations) {
        auto variable = in.variables.find(id);
        if (at == location && variable != in.variables.end() &&
            variable->second.storage == SpvStorageClassOutput)
            output = id;
    }
    return output;
}

void splitSemantic(const std::string& text, std::string& name, uint32_t& index) {
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
        --digits;
    name = text;
    index = 0;
    if (digits < text.size() && digits > 0) {
        name = text.substr(0, digits);
        index = static_cast<uint32_t>(std::stoul(text.substr(digits)));
    }
}

void readInputs(std::span<const uint32_t> spirv, ShaderReflection& out) {
    const Interface in = readInterface(spirv);
    out.entry = in.entry;
    for (uint32_t id : in.ids) {
        auto variable = in.variables.find(id);
        if (variable == in.variables.end())
            continue;
        auto pointer = in.pointers.find(variable->second.typeId);
        if (pointer == in.pointers.end())
            continue;
        const uint32_t pointee = pointer->second.second;
        if (variable->second.storage == SpvStorageClassOutput) {
            if (in.locations.count(id))
                out.outputLocations.push_back(in.locations.at(id));
            continue;
        }
        if (variable->second.storage != SpvStorageClassInput)
            continue;
        ShaderInput input;
        input.builtIn = in.builtIns.count(id) != 0;
        input.location = in.locations.count(id) ? in.locations.at(id) : 0;
        if (in.semantics.count(id))
            splitSemantic(in.semantics.at(id), input.semantic, input.semanticIndex);
        uint32_t components = 1;
        uint32_t scalar = pointee;
        if (auto vector = in.vectors.find(pointee); vector != in.vectors.end()) {
            scalar = vector->second.first;
            components = vector->second.second;
        }
        input.type = in.scalars.count(scalar) ? in.scalars.at(scalar) : ComponentType::Unknown;
        input.mask = (1u << components) - 1;
        out.inputs.push_back(input);
    }
    std::sort(out.inputs.begin(), out.inputs.end(), [](const ShaderInput& a, const ShaderInput& b) {
        return a.builtIn != b.builtIn ? a.builtIn : a.location < b.location;
    });
    std::sort(out.outputLocations.begin(), out.outputLocations.end());
}

class CrossContext {
public:
    CrossContext() { spvc_context_create(&context_); }
    ~CrossContext() { spvc_context_destroy(context_); }
    spvc_context get() const { return context_; }

private:
    spvc_context context_ = nullptr;
};

void readResources(std::span<const uint32_t> spirv, ShaderReflection& out) {
    CrossContext context;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    if (spvc_context_parse_spirv(context.get(), spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context.get(), SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        throw Failure("spvc_context_parse_spirv", resultInvalid,
                      spvc_context_get_last_error_string(context.get()));

    auto list = [&](spvc_resource_type type) {
        const spvc_reflected_resource* items = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &items, &count);
        return std::span<const spvc_reflected_resource>(items, count);
    };
    auto binding = [&](spvc_variable_id id) {
        if (spvc_compiler_get_decoration(compiler, id, SpvDecorationDescriptorSet) != 0)
            out.otherDescriptorSets = true;
        return spvc_compiler_get_decoration(compiler, id, SpvDecorationBinding);
    };

    for (auto& item : list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        ConstantBufferLayout layout;
        layout.name = spvc_compiler_get_name(compiler, item.base_type_id);
        layout.binding = binding(item.id);
        spvc_type type = spvc_compiler_get_type_handle(compiler, item.base_type_id);
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, type, &size);
        layout.size = static_cast<uint32_t>(size);
        for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i) {
            ConstantMember member;
            member.name = spvc_compiler_get_member_name(compiler, item.base_type_id, i);
            unsigned offset = 0;
            spvc_compiler_type_struct_member_offset(compiler, type, i, &offset);
            size_t memberSize = 0;
            spvc_compiler_get_declared_struct_member_size(compiler, type, i, &memberSize);
            member.offset = offset;
            member.size = static_cast<uint32_t>(memberSize);
            layout.members.push_back(member);
        }
        out.constantBuffers.push_back(layout);
    }
    for (auto& item : list(SPVC_RESOURCE_TYPE_SEPARATE_IMAGE))
        out.textures.push_back(binding(item.id));
    for (auto& item : list(SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS))
        out.samplers.push_back(binding(item.id));
    for (auto& item : list(SPVC_RESOURCE_TYPE_STORAGE_IMAGE)) {
        spvc_type type = spvc_compiler_get_type_handle(compiler, item.type_id);
        out.storageImages.push_back(
            {binding(item.id), static_cast<uint32_t>(spvc_type_get_image_storage_format(type))});
    }
}

std::atomic<uint64_t> nextShaderId{1};

// The semantic strings are for reflection only; a device need not know their extension.
std::vector<uint32_t> withoutSemantics(std::span<const uint32_t> spirv) {
    std::vector<uint32_t> out(spirv.begin(), spirv.begin() + std::min<size_t>(headerWords, spirv.size()));
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t) {
        const bool semantic = op == SpvOpDecorateString && w[2] == SpvDecorationUserSemantic;
        const bool counter = op == SpvOpDecorateId && w[2] == SpvDecorationCounterBuffer;
        const bool extension =
            op == SpvOpExtension && literalString(w + 1, n - 1) == "SPV_GOOGLE_hlsl_functionality1";
        if (!semantic && !counter && !extension)
            out.insert(out.end(), w, w + n);
    });
    return out;
}

VkShaderModule createModule(Device& device, std::span<const uint32_t> original) {
    const auto spirv = withoutSemantics(original);
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = spirv.size() * 4;
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(device.native().device, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

} // namespace

ShaderReflection reflect(std::span<const uint32_t> spirv) {
    if (spirv.size() < headerWords || spirv[0] != SpvMagicNumber)
        throw Failure("spvc_context_parse_spirv", resultInvalid, "not SPIR-V");
    ShaderReflection out;
    readInputs(spirv, out);
    readResources(spirv, out);
    return out;
}

void SpirvPatch::replaceStorageImageFormat(std::vector<uint32_t>& spirv, uint32_t from, uint32_t to) {
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t*, uint32_t n, size_t at) {
        // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format
        if (op == SpvOpTypeImage && n >= 9 && spirv[at + 7] == 2 && spirv[at + 8] == from)
            spirv[at + 8] = to;
    });
}

bool SpirvPatch::makeDualSource(std::vector<uint32_t>& spirv) {
    const uint32_t second = outputAt(readInterface(spirv), 1);
    if (!second)
        return false;
    size_t decoration = 0;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t, size_t at) {
        if (op == SpvOpDecorate && w[1] == second && w[2] == SpvDecorationLocation)
            decoration = at;
    });
    spirv[decoration + 3] = 0;
    const uint32_t index[] = {(4u << 16) | SpvOpDecorate, second, SpvDecorationIndex, 1};
    spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(decoration + 4), std::begin(index),
                 std::end(index));
    return true;
}

bool SpirvPatch::storeAlphaInRed(std::vector<uint32_t>& spirv) {
    const Interface in = readInterface(spirv);
    const uint32_t output = outputAt(in, 0);
    if (!output)
        return false;
    const uint32_t type = in.pointers.at(in.variables.at(output).typeId).second;
    auto vector = in.vectors.find(type);
    if (vector == in.vectors.end() || vector->second.second != 4)
        return false;
    bool partial = false;
    std::vector<size_t> stores;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t at) {
        if (op == SpvOpStore && w[1] == output)
            stores.push_back(at);
        if ((op == SpvOpAccessChain || op == SpvOpInBoundsAccessChain) && n > 3 && w[3] == output)
            partial = true;
    });
    if (partial || stores.empty())
        return false;
    // From the last store back, so earlier positions stay valid.
    for (auto it = stores.rbegin(); it != stores.rend(); ++it) {
        const uint32_t value = spirv[*it + 2];
        const uint32_t shuffled = spirv[3]++;
        const uint32_t shuffle[] = {
            (9u << 16) | SpvOpVectorShuffle, type, shuffled, value, value, 3, 3, 3, 3};
        spirv[*it + 2] = shuffled;
        spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(*it), std::begin(shuffle),
                     std::end(shuffle));
    }
    return true;
}

namespace {

// The descriptor set has room for the registers the system uses; a shader that names others
// cannot be bound.
void checkRegisters(const ShaderReflection& reflection, ShaderStage stage) {
    auto outside = [](uint32_t binding, uint32_t base, uint32_t count) {
        return binding < base || binding >= base + count;
    };
    const uint32_t constantBase =
        stage == ShaderStage::Vertex ? Binding::vertexConstantBuffer : Binding::constantBuffer;
    std::string problem;
    for (auto& buffer : reflection.constantBuffers)
        if (outside(buffer.binding, constantBase, Binding::constantBufferCount))
            problem = "constant buffer register beyond b1";
    for (uint32_t binding : reflection.textures)
        if (outside(binding, Binding::texture, Binding::textureCount))
            problem = "texture register beyond t9";
    for (uint32_t binding : reflection.samplers)
        if (outside(binding, Binding::sampler, Binding::samplerCount))
            problem = "sampler register beyond s7";
    for (auto& image : reflection.storageImages)
        if (outside(image.binding, Binding::storageImage, Binding::storageImageCount))
            problem = "unordered-access register beyond u5";
    if (reflection.otherDescriptorSets)
        problem = "register space other than 0";
    if (!problem.empty())
        throw Failure("vkCreateShaderModule", resultUnsupported, problem);
}

} // namespace

ShaderModule::ShaderModule(Device& device, ShaderStage stage, std::span<const uint32_t> spirv)
    : device_(device), stage_(stage), id_(nextShaderId++), spirv_(spirv.begin(), spirv.end()),
      reflection_(reflect(spirv)) {
    checkRegisters(reflection_, stage);
    module_ = createModule(device, spirv_);
}

ShaderModule::~ShaderModule() {
    vkDestroyShaderModule(device_.native().device, module_, nullptr);
    for (auto variant : variants_)
        vkDestroyShaderModule(device_.native().device, variant, nullptr);
}

VkShaderModule ShaderModule::variantHandle(bool dualSource, bool alphaInRed) {
    if (!dualSource && !alphaInRed)
        return module_;
    std::lock_guard lock(variantMutex_);
    const int index = (dualSource ? 1 : 0) + (alphaInRed ? 2 : 0) - 1;
    if (variants_[index])
        return variants_[index];
    auto patched = spirv_;
    bool changed = false;
    // Alpha into red first: once the second output is moved to location 0, the first is no longer
    // the only output there.
    if (alphaInRed)
        changed |= SpirvPatch::storeAlphaInRed(patched);
    if (dualSource)
        changed |= SpirvPatch::makeDualSource(patched);
    variants_[index] = changed ? createModule(device_, patched) : VK_NULL_HANDLE;
    return changed ? variants_[index] : module_;
}

namespace {

struct IncludeResult {
    shaderc_include_result result{};
    std::string name;
    std::string content;
};

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

shaderc_include_result* resolveInclude(void*, const char* requested, int, const char* requester, size_t) {
    auto* include = new IncludeResult;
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
        include->content = std::string("cannot open include file ") + requested;
    }
    include->result.source_name = include->name.c_str();
    include->result.source_name_length = include->name.size();
    include->result.content = include->content.c_str();
    include->result.content_length = include->content.size();
    include->result.user_data = include;
    return &include->result;
}

void releaseInclude(void*, shaderc_include_result* result) {
    delete static_cast<IncludeResult*>(result->user_data);
}

struct CompilerHandles {
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compilation_result_t result = nullptr;
    ~CompilerHandles() {
        if (result)
            shaderc_result_release(result);
        shaderc_compile_options_release(options);
        shaderc_compiler_release(compiler);
    }
};

} // namespace

std::vector<uint32_t> compileHlsl(const std::string& name, const std::string& source,
                                  const std::string& entry, ShaderStage stage) {
    CompilerHandles handles;
    auto* options = handles.options;
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_3);
    shaderc_compile_options_set_warnings_as_errors(options);
    shaderc_compile_options_set_hlsl_io_mapping(options, true);
    shaderc_compile_options_set_hlsl_offsets(options, true);
    shaderc_compile_options_set_hlsl_functionality1(options, true);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_buffer, Binding::constantBuffer);
    shaderc_compile_options_set_binding_base_for_stage(
        options, shaderc_vertex_shader, shaderc_uniform_kind_buffer, Binding::vertexConstantBuffer);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_texture, Binding::texture);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_sampler, Binding::sampler);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_image, Binding::storageImage);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_unordered_access_view,
                                             Binding::storageImage);
    shaderc_compile_options_set_include_callbacks(options, resolveInclude, releaseInclude, nullptr);

    const auto kind = stage == ShaderStage::Vertex  ? shaderc_vertex_shader
                      : stage == ShaderStage::Pixel ? shaderc_fragment_shader
                                                    : shaderc_compute_shader;
    handles.result = shaderc_compile_into_spv(handles.compiler, source.c_str(), strlen(source.c_str()), kind,
                                              name.c_str(), entry.c_str(), options);
    if (shaderc_result_get_compilation_status(handles.result) != shaderc_compilation_status_success) {
        std::string message = shaderc_result_get_error_message(handles.result);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        // Without a message of the compiler's there is nothing to show but the failure itself.
        if (message.empty())
            throw Failure("shaderc_compile_into_spv", resultInvalid);
        throw CompileError(message);
    }
    const auto* words = reinterpret_cast<const uint32_t*>(shaderc_result_get_bytes(handles.result));
    std::vector<uint32_t> spirv(words, words + shaderc_result_get_length(handles.result) / 4);
    SpirvPatch::replaceStorageImageFormat(spirv, SpvImageFormatRgba32f, SpvImageFormatRgba16f);
    return spirv;
}

namespace {

ComponentType typeOfName(const std::string& type) {
    if (type.rfind("uint", 0) == 0 || type.rfind("dword", 0) == 0)
        return ComponentType::Uint32;
    if (type.rfind("int", 0) == 0 || type.rfind("bool", 0) == 0)
        return ComponentType::Int32;
    if (type.rfind("float", 0) == 0 || type.rfind("half", 0) == 0 || type.rfind("min16float", 0) == 0)
        return ComponentType::Float32;
    return ComponentType::Unknown;
}

std::string withoutComments(const std::string& source) {
    static const std::regex comments(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    return std::regex_replace(source, comments, " ");
}

// "float4 pos : SV_Position" -> {type, semantic}
struct Declaration {
    std::string type, semantic;
};

std::vector<Declaration> readDeclarations(const std::string& list, char separator) {
    static const std::regex declaration(
        R"(^\s*(?:(?:in|linear|noperspective|centroid|nointerpolation|sample|const|uniform)\s+)*)"
        R"(([A-Za-z_]\w*)\s+[A-Za-z_]\w*\s*(?:\[[^\]]*\])?\s*(?::\s*([A-Za-z_]\w*))?\s*$)");
    std::vector<Declaration> out;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, separator)) {
        std::smatch match;
        if (std::regex_match(item, match, declaration))
            out.push_back({match[1], match[2]});
    }
    return out;
}

} // namespace

std::vector<SourceInput> readEntryInputs(const std::string& source, const std::string& entry) {
    const std::string text = withoutComments(source);
    const std::regex function("\\b[A-Za-z_]\\w*\\s+" + entry + "\\s*\\(([^)]*)\\)");
    std::smatch match;
    if (!std::regex_search(text, match, function))
        return {};
    std::vector<SourceInput> inputs;
    for (auto& parameter : readDeclarations(match[1], ',')) {
        if (!parameter.semantic.empty()) {
            inputs.push_back({parameter.semantic, typeOfName(parameter.type)});
            continue;
        }
        const std::regex structure("\\bstruct\\s+" + parameter.type + "\\s*\\{([^}]*)\\}");
        std::smatch body;
        if (!std::regex_search(text, body, structure))
            continue;
        for (auto& field : readDeclarations(body[1], ';'))
            if (!field.semantic.empty())
                inputs.push_back({field.semantic, typeOfName(field.type)});
    }
    return inputs;
}

} // namespace Gpu
