#pragma once

#include "platform/gpu/Device.h"

#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Gpu {

enum class Topology : uint8_t { TriangleList, TriangleStrip };

enum class AttributeFormat : uint8_t {
    Unknown,
    R32Uint,
    Rg32Uint,
    Rgb32Uint,
    Rgba32Uint,
    R32Sint,
    Rg32Sint,
    Rgb32Sint,
    Rgba32Sint,
    R32Float,
    Rg32Float,
    Rgb32Float,
    Rgba32Float,
};

struct InputElement {
    uint32_t location = 0;
    AttributeFormat format = AttributeFormat::Unknown;
    uint32_t offset = 0;
};

struct InputLayout {
    std::vector<InputElement> elements;
};

// What a graphics pipeline is made of; the device caches one pipeline per distinct key.
struct PipelineKey {
    const ShaderModule* vertexShader = nullptr;
    ShaderModule* pixelShader = nullptr;
    InputLayout inputLayout;
    uint32_t stride = 0;
    Topology topology = Topology::TriangleStrip;
    BlendDesc blend;
    RasterizerDesc rasterizer;
    std::vector<Format> targetFormats;
    uint32_t samples = 1;

    std::string bytes() const;
};

// Calls counted for the tests of the binding caches above this layer.
struct ContextStatistics {
    uint32_t vertexShaderBinds = 0;
    uint32_t pixelShaderBinds = 0;
    uint32_t computeShaderBinds = 0;
    uint32_t blendBinds = 0;
    uint32_t rasterizerBinds = 0;
    uint32_t samplerBinds = 0;
    uint32_t draws = 0;
    uint32_t submissions = 0;
    uint64_t directReadRows = 0; // rows a read-back wrote straight into host memory
};

// The immediate context: binds, draws, dispatches, clears and copies in call order, inserting
// the barriers itself. Commands are recorded and submitted by `flush` or a read-back.
// Shared by the render threads; `mutex_` guards all of its state. Loader threads upload through
// the device instead.
class Context {
public:
    explicit Context(Device& device);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Device& device() { return device_; }

    // Render targets (at most two) and pixel-shader unordered-access views from slot 1, with a
    // viewport of the given size. Empty spans unbind.
    void setRenderTargets(std::span<const std::shared_ptr<View>> targets,
                          std::span<const std::shared_ptr<View>> unorderedAccess, uint32_t width,
                          uint32_t height);
    void setVertexShader(const std::shared_ptr<ShaderModule>& shader, const InputLayout& layout);
    void setPixelShader(const std::shared_ptr<ShaderModule>& shader);
    void setComputeShader(const std::shared_ptr<ShaderModule>& shader);
    void setBlendState(const BlendDesc& desc, const float* factor);
    void setRasterizerState(const RasterizerDesc& desc);
    void setVertexBuffer(const std::shared_ptr<const Buffer>& buffer, uint32_t stride, Topology topology);
    void setShaderResource(ShaderStage stage, uint32_t slot, const std::shared_ptr<View>& view);
    void setSampler(ShaderStage stage, uint32_t slot, const std::shared_ptr<Sampler>& sampler);
    void setConstantBuffer(ShaderStage stage, uint32_t slot, const std::shared_ptr<const Buffer>& buffer);
    void setComputeUnorderedAccess(uint32_t slot, const std::shared_ptr<View>& view);

    void draw(uint32_t vertexCount, uint32_t firstVertex);
    void dispatch(uint32_t x, uint32_t y, uint32_t z);

    void clearRenderTarget(View& view, const float color[4]);
    void clearUnorderedAccess(View& view, const float value[4]);
    void copyTexture(const std::shared_ptr<Texture>& destination, const std::shared_ptr<Texture>& source);
    // Copies w x h pixels from (sx, sy) of the source to (dx, dy) of the destination.
    void copyRegion(const std::shared_ptr<Texture>& destination, uint32_t dx, uint32_t dy,
                    const std::shared_ptr<Texture>& source, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h);
    void resolve(const std::shared_ptr<Texture>& destination, const std::shared_ptr<Texture>& source);
    // Copies the texture into the staging buffer and waits until it is there.
    void readBack(const std::shared_ptr<Texture>& source, StagingBuffer& destination);
    // Copies the texture into host memory, rows `pitch` bytes apart, and waits. Where the device
    // can import the memory it writes there directly; the rest goes through a staging copy.
    void readBack(const std::shared_ptr<Texture>& source, void* destination, uint32_t pitch);
    void flush();
    // Submits what was recorded and waits until the device has done all of it.
    void finish();

    ContextStatistics statistics() const;

private:
    struct Chunk;
    struct Submission;
    struct Stage {
        std::array<std::shared_ptr<View>, Binding::textureCount> textures;
        std::array<std::shared_ptr<Sampler>, Binding::samplerCount> samplers;
        std::array<std::shared_ptr<const Buffer>, Binding::constantBufferCount> constants;
    };

    Stage& stageOf(ShaderStage stage);
    VkCommandBuffer commands();
    void keep(std::shared_ptr<const void> object);
    void markUsed(const std::shared_ptr<View>& view, bool write);
    void barrier();
    void endRendering();
    bool continuesRendering() const;
    void beginRendering();
    void prepare(Texture& texture, bool write, bool attachment);
    void prepareDraw();
    void pushDescriptors(VkPipelineBindPoint point, std::span<const ShaderModule* const> shaders);
    std::pair<VkBuffer, VkDeviceSize> allocate(const void* data, size_t size, size_t alignment);
    void submit(bool wait);
    void copyToBuffer(Texture& source, VkBuffer buffer, VkDeviceSize offset, uint32_t rowLength,
                      uint32_t firstRow, uint32_t rows);
    void hostReadBarrier();
    void retire(bool wait);
    std::unique_ptr<Chunk> takeChunk(size_t size);

    Device& device_;
    mutable std::mutex mutex_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::unique_ptr<Submission> current_;
    std::vector<std::unique_ptr<Submission>> inFlight_;
    std::vector<std::unique_ptr<Chunk>> freeChunks_;
    std::unique_ptr<Chunk> chunk_;
    uint64_t epoch_ = 1;
    bool rendering_ = false;
    std::vector<std::shared_ptr<View>> renderingTargets_;
    uint32_t renderingWidth_ = 0, renderingHeight_ = 0;

    std::vector<std::shared_ptr<View>> targets_;
    std::vector<std::shared_ptr<View>> pixelUnorderedAccess_;
    uint32_t viewportWidth_ = 0, viewportHeight_ = 0;
    std::shared_ptr<ShaderModule> vertexShader_, pixelShader_, computeShader_;
    InputLayout inputLayout_;
    BlendDesc blend_;
    std::array<float, 4> blendFactor_{1, 1, 1, 1};
    RasterizerDesc rasterizer_;
    std::shared_ptr<const Buffer> vertexBuffer_;
    uint32_t stride_ = 0;
    Topology topology_ = Topology::TriangleStrip;
    Stage vertexStage_, pixelStage_, computeStage_;
    std::array<std::shared_ptr<View>, Binding::storageImageCount> computeUnorderedAccess_;
    VkPipeline boundGraphics_ = VK_NULL_HANDLE;
    VkPipeline boundCompute_ = VK_NULL_HANDLE;
    ContextStatistics statistics_;
};

} // namespace Gpu
