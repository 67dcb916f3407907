/*
 * Extracts from SPIR-V what resource binding and input matching need to know. After a header
 * check, three passes over the same words fill one result: the thread-group size and the entry
 * point's interface are read directly, the resources through SPIRV-Cross. Code that cannot be
 * parsed throws Failure, while a resource that parses but cannot be bound is noted in the result
 * for the caller to refuse.
 */
#include "platform/gpu/Gpu.h"
#include "platform/gpu/Shader.h"
#include "platform/gpu/SpirvReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <spirv/unified1/spirv.h>
#include <spirv_cross/spirv_cross_c.h>

namespace Gpu {

namespace {

// "TEXCOORD3" -> "TEXCOORD", 3. A name that is all digits, or whose index does not fit, stays whole.
void splitSemantic(const std::string& text, std::string& name, uint32_t& index) {
    // Stops at the first trailing digit: for "TEXCOORD12" it goes from 10 to 8, so the name is the
    // first 8 characters and the index 12. The cast is needed because isdigit is undefined for
    // negative char values.
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
        --digits;
    // Set up front so that the early returns leave the whole text with index 0, as for "COLOR" or
    // an index above 4294967295.
    name = text;
    index = 0;
    if (digits == text.size() || digits == 0)
        return;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + digits, text.data() + text.size(), value);
    if (error != std::errc())
        return;
    name = text.substr(0, digits);
    index = value;
}

ShaderInput readInput(const Spirv::Interface& in, uint32_t id, uint32_t pointee) {
    ShaderInput input;
    input.builtIn = in.builtIns.count(id) != 0;
    // An input without a location, such as a built-in, reads as 0, which is also a real location:
    // look at builtIn before using it.
    input.location = in.locations.count(id) ? in.locations.at(id) : 0;
    if (in.semantics.count(id))
        splitSemantic(in.semantics.at(id), input.semantic, input.semanticIndex);
    uint32_t components = 1;
    uint32_t scalar = pointee;
    if (auto vector = in.vectors.find(pointee); vector != in.vectors.end()) {
        scalar = vector->second.first;
        components = std::min(vector->second.second, 4u);
    }
    input.type = in.scalars.count(scalar) ? in.scalars.at(scalar) : ComponentType::Unknown;
    // Covers the declared components, whether or not the shader reads them: three give (1 << 3) -
    // 1 = 7, that is x, y and z.
    input.mask = (1u << components) - 1;
    return input;
}

// Given as literals, or from SPIR-V 1.6 on as the ids of constants.
void readLocalSize(std::span<const uint32_t> spirv, ShaderReflection& out) {
    std::map<uint32_t, uint32_t> constants;
    const uint32_t* byIds = nullptr;
    Spirv::forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t) {
        if (op == SpvOpConstant && n >= 4)
            constants[w[2]] = w[3];
        else if (op == SpvOpExecutionMode && n >= 6 && w[2] == SpvExecutionModeLocalSize)
            std::copy(w + 3, w + 6, out.localSize);
        else if (op == SpvOpExecutionModeId && n >= 6 && w[2] == SpvExecutionModeLocalSizeId)
            byIds = w + 3;
    });
    // Execution modes come before constants in a module, so the ids can be resolved only after the
    // whole walk. An id with no OpConstant behind it counts as 1.
    for (int i = 0; byIds && i < 3; ++i)
        out.localSize[i] = constants.count(byIds[i]) ? constants[byIds[i]] : 1;
}

void readInputs(std::span<const uint32_t> spirv, ShaderReflection& out) {
    const Spirv::Interface in = Spirv::readInterface(spirv);
    out.entry = in.entry;
    // From SPIR-V 1.4 on the interface also lists variables that are neither inputs nor outputs,
    // such as resources, hence the storage class tests below.
    for (uint32_t id : in.ids) {
        auto variable = in.variables.find(id);
        if (variable == in.variables.end())
            continue;
        auto pointer = in.pointers.find(variable->second.typeId);
        if (pointer == in.pointers.end())
            continue;
        if (variable->second.storage == SpvStorageClassOutput) {
            if (in.locations.count(id))
                out.outputLocations.push_back(in.locations.at(id));
            continue;
        }
        if (variable->second.storage == SpvStorageClassInput)
            out.inputs.push_back(readInput(in, id, pointer->second.second));
    }
    // Built-ins come first, then the rest by location: locations 2 and 0 with one built-in give
    // built-in, 0, 2. Equal entries may end in either order, as std::sort is not stable.
    std::sort(out.inputs.begin(), out.inputs.end(), [](const ShaderInput& a, const ShaderInput& b) {
        return a.builtIn != b.builtIn ? a.builtIn : a.location < b.location;
    });
    std::sort(out.outputLocations.begin(), out.outputLocations.end());
}

// One SPIRV-Cross context; every call through it is checked, a failure naming the call.
class CrossContext {
public:
    CrossContext() { check(spvc_context_create(&context_), "spvc_context_create"); }
    // Destroying the context frees what was made through it: the parsed code, the compiler, the
    // resource lists and their strings.
    ~CrossContext() {
        if (context_)
            spvc_context_destroy(context_);
    }
    CrossContext(const CrossContext&) = delete;
    CrossContext& operator=(const CrossContext&) = delete;

    spvc_context get() const { return context_; }

    void check(spvc_result result, const char* call) const {
        if (result == SPVC_SUCCESS)
            return;
        const char* message = context_ ? spvc_context_get_last_error_string(context_) : nullptr;
        throw Failure(call, resultInvalid, message ? message : "");
    }

private:
    spvc_context context_ = nullptr;
};

// The resources of one parsed module, read into the reflection.
class ResourceReader {
public:
    // The steps build on each other in this order. The compiler takes over the parsed code, so ir
    // must not be used afterwards. If a step throws, context_ is already constructed and its
    // destructor frees what the earlier steps made.
    ResourceReader(std::span<const uint32_t> spirv, ShaderReflection& out) : out_(out) {
        spvc_parsed_ir ir = nullptr;
        context_.check(spvc_context_parse_spirv(context_.get(), spirv.data(), spirv.size(), &ir),
                       "spvc_context_parse_spirv");
        context_.check(spvc_context_create_compiler(context_.get(), SPVC_BACKEND_NONE, ir,
                                                    SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler_),
                       "spvc_context_create_compiler");
        context_.check(spvc_compiler_create_shader_resources(compiler_, &resources_),
                       "spvc_compiler_create_shader_resources");
    }

    void read() {
        for (auto& item : list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER))
            out_.constantBuffers.push_back(constantBuffer(item));
        for (auto& item : list(SPVC_RESOURCE_TYPE_SEPARATE_IMAGE)) {
            checkImage(item, "texture");
            out_.textures.push_back(binding(item.id));
        }
        for (auto& item : list(SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS))
            out_.samplers.push_back(binding(item.id));
        // The first finding is kept, so the order here decides what is reported: a cube texture
        // hides a structured buffer, which hides an unsupported storage image.
        refuse(SPVC_RESOURCE_TYPE_STORAGE_BUFFER, "structured or byte-address buffer");
        refuse(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, "combined texture and sampler");
        refuse(SPVC_RESOURCE_TYPE_SUBPASS_INPUT, "subpass input");
        refuse(SPVC_RESOURCE_TYPE_ATOMIC_COUNTER, "atomic counter");
        refuse(SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE, "acceleration structure");
        for (auto& item : list(SPVC_RESOURCE_TYPE_STORAGE_IMAGE)) {
            checkImage(item, "unordered-access texture");
            spvc_type type = spvc_compiler_get_type_handle(compiler_, item.type_id);
            out_.storageImages.push_back(
                {binding(item.id), static_cast<uint32_t>(spvc_type_get_image_storage_format(type))});
        }
    }

private:
    // Slots hold single 2D textures of one sample: any other kind of image cannot be bound.
    void checkImage(const spvc_reflected_resource& item, const char* what) {
        // type_id keeps the array dimensions that base_type_id leaves out. The first matching test
        // names the kind: an array of cubes is reported as an array, a cube array as a texture
        // other than 2D.
        spvc_type type = spvc_compiler_get_type_handle(compiler_, item.type_id);
        std::string kind;
        if (spvc_type_get_num_array_dimensions(type) != 0)
            kind = "array of textures";
        else if (spvc_type_get_image_dimension(type) == SpvDimBuffer)
            kind = "typed buffer";
        else if (spvc_type_get_image_dimension(type) != SpvDim2D)
            kind = "texture other than 2D";
        else if (spvc_type_get_image_arrayed(type))
            kind = "texture array";
        else if (spvc_type_get_image_multisampled(type))
            kind = "multisampled texture";
        if (!kind.empty() && out_.unsupportedResource.empty())
            out_.unsupportedResource = std::string(what) + " of an unsupported kind: " + kind;
    }

    void refuse(spvc_resource_type type, const char* kind) {
        if (!list(type).empty() && out_.unsupportedResource.empty())
            out_.unsupportedResource = std::string("unsupported resource: ") + kind;
    }

    // The span points into memory of the context, so it must not outlive this reader.
    std::span<const spvc_reflected_resource> list(spvc_resource_type type) {
        const spvc_reflected_resource* items = nullptr;
        size_t count = 0;
        context_.check(spvc_resources_get_resource_list_for_type(resources_, type, &items, &count),
                       "spvc_resources_get_resource_list_for_type");
        return {items, count};
    }

    uint32_t binding(spvc_variable_id id) {
        // Reading a binding also records a register space other than 0, and the flag is not
        // cleared again. A missing decoration reads as 0, for the set as for the binding.
        if (spvc_compiler_get_decoration(compiler_, id, SpvDecorationDescriptorSet) != 0)
            out_.otherDescriptorSets = true;
        return spvc_compiler_get_decoration(compiler_, id, SpvDecorationBinding);
    }

    ConstantBufferLayout constantBuffer(const spvc_reflected_resource& item) {
        ConstantBufferLayout layout;
        // Name, size and members belong to the block's struct type, set and binding to the
        // variable, hence the two ids.
        layout.name = spvc_compiler_get_name(compiler_, item.base_type_id);
        layout.binding = binding(item.id);
        spvc_type type = spvc_compiler_get_type_handle(compiler_, item.base_type_id);
        size_t size = 0;
        context_.check(spvc_compiler_get_declared_struct_size(compiler_, type, &size),
                       "spvc_compiler_get_declared_struct_size");
        // The size ends with the last member and is not rounded up to 16 bytes: a float3 at 0 and
        // a float2 at 16 give 16 + 8 = 24.
        layout.size = static_cast<uint32_t>(size);
        for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i)
            layout.members.push_back(member(item.base_type_id, type, i));
        return layout;
    }

    ConstantMember member(spvc_type_id structId, spvc_type type, unsigned index) {
        ConstantMember member;
        member.name = spvc_compiler_get_member_name(compiler_, structId, index);
        unsigned offset = 0;
        context_.check(spvc_compiler_type_struct_member_offset(compiler_, type, index, &offset),
                       "spvc_compiler_type_struct_member_offset");
        size_t size = 0;
        context_.check(spvc_compiler_get_declared_struct_member_size(compiler_, type, index, &size),
                       "spvc_compiler_get_declared_struct_member_size");
        member.offset = offset;
        member.size = static_cast<uint32_t>(size);
        return member;
    }

    CrossContext context_;
    ShaderReflection& out_;
    spvc_compiler compiler_ = nullptr;
    spvc_resources resources_ = nullptr;
};

} // namespace

ShaderReflection reflect(std::span<const uint32_t> spirv) {
    // The size is tested first so that spirv[0] exists. Byte-swapped code fails the magic number
    // test and is refused too.
    if (spirv.size() < Spirv::headerWords || spirv[0] != SpvMagicNumber)
        throw Failure("spvc_context_parse_spirv", resultInvalid, "not SPIR-V");
    ShaderReflection out;
    readLocalSize(spirv, out);
    readInputs(spirv, out);
    // The reader and its context live for this statement alone; the names were copied into strings
    // of the result, so nothing in it points into freed memory.
    ResourceReader(spirv, out).read();
    return out;
}

} // namespace Gpu
