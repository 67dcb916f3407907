#pragma once

#include "platform/gpu/Context.h"
#include "platform/gpu/Native.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Gpu {

// What a graphics pipeline is made of.
struct PipelineKey {
    ShaderModule* vertexShader = nullptr;
    ShaderModule* pixelShader = nullptr;
    InputLayout inputLayout;
    uint32_t stride = 0;
    Topology topology = Topology::TriangleStrip;
    BlendDesc blend;
    RasterizerDesc rasterizer;
    std::vector<Format> targetFormats;
    uint32_t samples = 1;
};

// One pipeline per distinct key, kept until one of its shaders goes. Free-threaded; `mutex_`
// guards the map, also while a missing pipeline is built, so that one key never makes two.
class PipelineCache {
public:
    explicit PipelineCache(Device::Native& device) : device_(device) {}
    ~PipelineCache();
    PipelineCache(const PipelineCache&) = delete;
    PipelineCache& operator=(const PipelineCache&) = delete;

    VkPipeline graphics(const PipelineKey& key);
    VkPipeline compute(ShaderModule& shader);
    // Destroys the pipelines made with the shader; called as the shader goes, after every
    // command that used them has run.
    void forget(uint64_t shaderId);
    size_t size() const;

private:
    struct Entry {
        VkPipeline pipeline;
        uint64_t shaders[2]; // ids of the shaders it was made of; 0 for none
    };
    // The key's fields one by one, so that two equal keys are equal words whatever the padding.
    using Words = std::vector<uint32_t>;
    static Words words(const PipelineKey& key);
    VkPipeline build(const PipelineKey& key);
    VkPipeline build(ShaderModule& compute);

    Device::Native& device_;
    mutable std::mutex mutex_;
    std::map<Words, Entry> entries_;
};

} // namespace Gpu
