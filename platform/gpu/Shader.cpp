/*
 * Turns SPIR-V into Vulkan modules and refuses shaders that the fixed descriptor layout cannot
 * serve. Constructing a shader reflects its code, checks its registers and makes the plain module
 * on the given device. Later handles come from a cache in each device, keyed by shader id and
 * filled on demand under shaderMutex, with variants patched from the same code. Destroying a
 * shader runs its listeners before its id is forgotten.
 */
#include "platform/gpu/Shader.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/Native.h"
#include "platform/gpu/ShaderVulkan.h"
#include "platform/gpu/SpirvPatch.h"
#include "platform/gpu/SpirvReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <spirv/unified1/spirv.h>

namespace Gpu {

namespace {

std::atomic<uint64_t> nextShaderId{1};

// The semantic strings are for reflection only; a device need not know their extension.
std::vector<uint32_t> withoutSemantics(std::span<const uint32_t> spirv) {
    // The instruction walk leaves out the header, so its words are copied here; the min keeps a
    // span shorter than a header from being read past its end.
    std::vector<uint32_t> out(spirv.begin(),
                              spirv.begin() + std::min<size_t>(Spirv::headerWords, spirv.size()));
    Spirv::forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t) {
        // Both decorations have to go together with the extension that defines them: dropping the
        // OpExtension alone would leave them undeclared.
        const bool semantic = op == SpvOpDecorateString && n >= 3 && w[2] == SpvDecorationUserSemantic;
        const bool counter = op == SpvOpDecorateId && n >= 3 && w[2] == SpvDecorationCounterBuffer;
        const bool extension =
            op == SpvOpExtension && Spirv::literalString(w + 1, n - 1) == "SPV_GOOGLE_hlsl_functionality1";
        if (!semantic && !counter && !extension)
            out.insert(out.end(), w, w + n);
    });
    return out;
}

VkShaderModule createModule(VkDevice device, std::span<const uint32_t> original) {
    // The stripped copy has to outlive the create call, since info.pCode points into it. codeSize
    // is in bytes: 100 words give 400.
    const auto spirv = withoutSemantics(original);
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = spirv.size() * 4;
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

// The descriptor set has room for the registers the system uses; a shader that names others
// cannot be bound.
void checkRegisters(const ShaderReflection& reflection, ShaderStage stage) {
    auto outside = [](uint32_t binding, uint32_t base, uint32_t count) {
        return binding < base || binding >= base + count;
    };
    const uint32_t constantBase =
        stage == ShaderStage::Vertex ? Binding::vertexConstantBuffer : Binding::constantBuffer;
    // A later finding overwrites an earlier one, so with several problems the last is reported, an
    // unsupported resource kind ahead of the rest.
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
    if (!reflection.unsupportedResource.empty())
        problem = reflection.unsupportedResource;
    if (!problem.empty())
        throw Failure("vkCreateShaderModule", resultUnsupported, problem);
}

} // namespace

std::vector<uint32_t> withLoopLimit(std::span<const uint32_t> spirv, uint32_t iterations) {
    std::vector<uint32_t> limited(spirv.begin(), spirv.end());
    SpirvPatch::limitLoops(limited, iterations);
    return limited;
}

// Reflection runs in the initializer list, so malformed code throws before a module exists. The
// device call comes last because it reads the id and the code. If it throws, the destructor does
// not run, and no cache entry is left.
ShaderModule::ShaderModule(Device& device, ShaderStage stage, std::span<const uint32_t> spirv)
    : stage_(stage), id_(nextShaderId++), spirv_(spirv.begin(), spirv.end()), reflection_(reflect(spirv)) {
    checkRegisters(reflection_, stage);
    device.native().shaderModule(*this);
}

ShaderModule::~ShaderModule() {
    for (auto& listener : destroyListeners_)
        listener(id_);
    Device::Native::forgetShader(id_);
}

ShaderModule::Native ShaderModule::handle(Device& device) const {
    return {device.native().shaderModule(*this)};
}

ShaderModule::Native ShaderModule::variantHandle(Device& device, bool dualSource, bool alphaInRed) const {
    return {device.native().shaderModule(*this, dualSource, alphaInRed)};
}

void ShaderModule::onDestroy(DestroyListener listener) {
    assert(listener);
    std::lock_guard lock(mutex_);
    destroyListeners_.push_back(std::move(listener));
}

VkShaderModule Device::Native::shaderModule(const ShaderModule& shader, bool dualSource, bool alphaInRed) {
    std::lock_guard lock(shaderMutex);
    auto found = shaderModules.find(shader.id());
    if (found == shaderModules.end()) {
        // Made before the entry is added, so a failed creation leaves nothing behind and the next
        // call tries again.
        ShaderModules made;
        made.plain = createModule(device, shader.spirv());
        found = shaderModules.emplace(shader.id(), made).first;
    }
    ShaderModules& modules = found->second;
    if (!dualSource && !alphaInRed)
        return modules.plain;
    // One slot per combination: dual source alone gives 1 - 1 = 0, alpha alone 2 - 1 = 1, both 3 -
    // 1 = 2. The reference is filled below under the same lock.
    auto& variant = modules.variants[(dualSource ? 1 : 0) + (alphaInRed ? 2 : 0) - 1];
    if (variant)
        return *variant;
    auto patched = shader.spirv();
    bool changed = false;
    // Alpha into red first: once the second output is moved to location 0, the first is no longer
    // the only output there.
    if (alphaInRed)
        changed |= SpirvPatch::storeAlphaInRed(patched);
    if (dualSource)
        changed |= SpirvPatch::makeDualSource(patched);
    // Patches that change nothing share the plain module, so the same handle can sit in several
    // slots.
    variant = changed ? createModule(device, patched) : modules.plain;
    return *variant;
}

void Device::Native::destroyModules(const ShaderModules& modules) noexcept {
    // Variants that share the plain module are skipped; the call after the loop destroys that
    // handle once.
    for (auto& variant : modules.variants)
        if (variant && *variant != modules.plain)
            vkDestroyShaderModule(device, *variant, nullptr);
    vkDestroyShaderModule(device, modules.plain, nullptr);
}

} // namespace Gpu
