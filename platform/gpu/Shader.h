#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Gpu {

class Device;

enum class ShaderStage { Vertex, Pixel, Compute };
enum class ComponentType { Unknown, Uint32, Int32, Float32 };

// One input of a shader's entry point. The semantic is as the compiler kept it (upper-cased);
// inputs the shader never reads may be missing.
struct ShaderInput {
    uint32_t location = 0;
    std::string semantic;
    uint32_t semanticIndex = 0;
    ComponentType type = ComponentType::Unknown;
    uint32_t mask = 0; // components as bits, x = 1
    bool builtIn = false;
};

struct ConstantMember {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct ConstantBufferLayout {
    std::string name;
    uint32_t binding = 0;
    uint32_t size = 0;
    std::vector<ConstantMember> members;
};

struct StorageImageBinding {
    uint32_t binding = 0;
    uint32_t format = 0; // SPIR-V image format
};

struct ShaderReflection {
    std::string entry;
    // A compute shader's threads per group (numthreads); 1, 1, 1 for other stages.
    uint32_t localSize[3] = {1, 1, 1};
    // The first resource of a kind that the binding cannot serve (a 3D, cube, array or multisampled
    // texture, a typed or structured buffer); empty when there is none.
    std::string unsupportedResource;
    std::vector<ShaderInput> inputs;
    std::vector<uint32_t> outputLocations;
    std::vector<ConstantBufferLayout> constantBuffers;
    std::vector<uint32_t> textures;
    std::vector<uint32_t> samplers;
    std::vector<StorageImageBinding> storageImages;
    bool otherDescriptorSets = false; // a resource declared in a register space other than 0
};

// Reads inputs, outputs, constant-buffer layouts and resource bindings from SPIR-V.
ShaderReflection reflect(std::span<const uint32_t> spirv);

// The shader with every loop left once an invocation has gone round loops `iterations` times in all: code
// from outside runs in bounded time. Unchanged when it has no loop.
std::vector<uint32_t> withLoopLimit(std::span<const uint32_t> spirv, uint32_t iterations);

// A shader's code with its reflection, for every device of the process: a device makes its own module of
// the code when it first needs it (the device the shader is made with at once, so that code the driver
// refuses fails there) and drops it, with the pipelines made of it, when the shader goes. Made on any
// thread and shared between threads; immutable after creation except for the destroy listeners, which
// `mutex_` guards.
class ShaderModule {
public:
    // The Vulkan module behind a shader. Complete, and convertible to VkShaderModule, only in the
    // layer's own files, through platform/gpu/ShaderVulkan.h.
    struct Native;
    // Runs once with the module's id, on the thread that drops the last reference, without the
    // module's lock held; must not throw.
    using DestroyListener = std::function<void(uint64_t id)>;

    ShaderModule(Device& device, ShaderStage stage, std::span<const uint32_t> spirv);
    ~ShaderModule();
    ShaderModule(const ShaderModule&) = delete;
    ShaderModule& operator=(const ShaderModule&) = delete;

    ShaderStage stage() const { return stage_; }
    // Never reused in the process, unlike the address: caches of what is built from a module key
    // on it.
    uint64_t id() const { return id_; }
    const ShaderReflection& reflection() const { return reflection_; }
    const std::vector<uint32_t>& spirv() const { return spirv_; }
    // The module on that device.
    Native handle(Device& device) const;
    // The module as a pipeline on that device needs it: with its second output as dual-source index 1,
    // and with alpha written to the red channel of an alpha-only target.
    Native variantHandle(Device& device, bool dualSource, bool alphaInRed) const;
    // Lets a cache drop what it built from this module when the module goes away.
    void onDestroy(DestroyListener listener);

private:
    ShaderStage stage_;
    uint64_t id_;
    std::vector<uint32_t> spirv_;
    ShaderReflection reflection_;
    std::mutex mutex_;
    std::vector<DestroyListener> destroyListeners_;
};

// HLSL text that does not compile; what() is the compiler's message.
class CompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compiles HLSL to SPIR-V with the options the built-in shaders are built with (register
// classes in separate binding ranges, HLSL packing, warnings are errors). Includes
// are resolved relative to the directory of `name`. Storage images without a declared format
// are made RGBA16F, the working format.
std::vector<uint32_t> compileHlsl(const std::string& name, const std::string& source,
                                  const std::string& entry, ShaderStage stage);

// The inputs of an entry point as written in HLSL text: semantic (original spelling) and type,
// in parameter order, fields of a structure parameter expanded.
struct SourceInput {
    std::string semantic;
    ComponentType type = ComponentType::Unknown;
};
// Takes any text: time and memory grow linearly with its length.
std::vector<SourceInput> readEntryInputs(const std::string& source, const std::string& entry);

} // namespace Gpu
