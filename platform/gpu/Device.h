#pragma once

#include "platform/gpu/Gpu.h"
#include "platform/gpu/State.h"
#include "platform/gpu/Texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace Gpu {

class ShaderModule;
enum class ShaderStage;

struct DeviceInfo {
    std::string name;
    uint32_t apiVersion = 0;
    bool cpuRasterizer = false;
    bool fragmentShaderInterlock = false;
    uint32_t maxTextureSize = 0;
};

// The one Vulkan instance and device of the process. Creation methods are free-threaded: loader
// threads upload while render threads draw. The native side guards its shared parts itself (the
// queue, the upload pool, the staging pool and the pipeline cache each have their own mutex).
class Device {
public:
    using MessageHandler = std::function<void(const std::string&)>;

    // When a handler is set before a device is made, the device runs with the validation layer
    // and hands every message of it to the handler. Tests use this.
    static void setValidationHandler(MessageHandler handler);

    // Throws Failure when no Vulkan driver or no suitable device is present.
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceInfo& info() const { return info_; }
    // Rasterizer-ordered access: fragment-shader interlock, or a CPU rasterizer, which keeps
    // primitive order for each pixel.
    bool rasterizerOrderedViewsSupported() const {
        return info_.fragmentShaderInterlock || info_.cpuRasterizer;
    }
    bool textureSupported(Format format) const;
    // Alignment of host memory that a read-back may write directly; 0 when it never does.
    size_t hostImportAlignment() const;
    // Pipelines made so far and still cached: they go with the shaders they were made of.
    size_t cachedPipelines() const;

    std::shared_ptr<Texture> createTexture(const TextureDesc& desc);
    // Makes a texture with the given rows (pitch bytes apart) as its contents; waits for the upload. A
    // large picture goes up in bands of rows, each told to `bandDone` once it has landed, so that a
    // caller can show its work moves on.
    std::shared_ptr<Texture> createTexture(const TextureDesc& desc, const void* pixels, uint32_t pitch,
                                           const std::function<void()>& bandDone = {});
    std::shared_ptr<View> createView(const std::shared_ptr<Texture>& texture, ViewKind kind);
    // Staging buffers are reused: fresh host memory costs a page fault per page on every read-back.
    std::unique_ptr<StagingBuffer> createStagingBuffer(uint32_t width, uint32_t height, Format format);
    std::shared_ptr<Sampler> createSampler(const SamplerDesc& desc);
    std::shared_ptr<ShaderModule> createShader(ShaderStage stage, std::span<const uint32_t> spirv);

    // The Vulkan side of the device, known only inside the layer.
    struct Native;
    Native& native() const { return *native_; }

private:
    // Writes the rows into a texture that no command has used yet, and waits for it.
    void upload(Texture& texture, const void* pixels, uint32_t pitch, const std::function<void()>& bandDone);

    std::unique_ptr<Native> native_;
    DeviceInfo info_;
};

} // namespace Gpu
