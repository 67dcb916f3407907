#pragma once

#include "platform/gpu/Device.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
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

// A copy of a texture on its way to host memory: started under the context's scope, waited for and
// read later, by any one thread, without the scope. Destroying it waits for the device first.
class ReadBack {
public:
    struct State;
    explicit ReadBack(std::unique_ptr<State> state);
    ReadBack(ReadBack&&) noexcept;
    ReadBack& operator=(ReadBack&&) noexcept;
    ~ReadBack();

    // Waits until the rows are in host memory; throws Failure when the device fails instead.
    void wait();
    // The rows, after `wait`: in the caller's memory for a read-back into it, else in staging memory.
    const uint8_t* data() const;
    uint32_t pitch() const;

private:
    std::unique_ptr<State> state_;
};

class Recorder;

// The hold on recording that contexts share: one thread records at a time on any of them, so that what
// the callers fill for their draws is theirs until they leave. Re-entrant on one thread.
class DrawLock {
public:
    // True on the calling thread's first entry.
    bool enter();
    // True on its last leave.
    bool leave();
    bool heldByThisThread() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex_; // held from a thread's first enter to its last leave
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0; // the owner's nesting; only the owner touches it
};

// The immediate context of a device: binds, draws, dispatches, clears and copies in call order, inserting
// the barriers itself. Commands are recorded and submitted by `flush`, a read-back, or once they add up
// to a large share of a frame's work; a draw into a very large target goes in bands of rows, each
// submitted on its own.
// Shared by the render threads, each of which holds a Scope for a whole drawing sequence: every
// call below requires it (checked by assertions), and the scope's draw lock, which the contexts of other
// devices may share, guards all recording state. Loader threads upload through the device instead.
class Context {
public:
    // The calling thread's hold on the context, from enter to leave. Re-entrant on one thread.
    class Scope {
    public:
        explicit Scope(Context& context) : context_(context) { context_.enter(); }
        ~Scope() { context_.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Context& context_;
    };

    // The waits for the device tell `workDone` each time they see a piece of the submitted work complete,
    // so that a caller can show its work moves on while the device runs it; never while nothing completes.
    explicit Context(Device& device, std::shared_ptr<DrawLock> lock = std::make_shared<DrawLock>(),
                     std::function<void()> workDone = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Device& device() { return device_; }
    bool heldByThisThread() const { return lock_->heldByThisThread(); }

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
    // Replaces the contents of an existing texture with the given rows (pitch bytes apart). The rows
    // are copied now; commands recorded later see the new contents, earlier ones the old. No wait.
    void updateTexture(const std::shared_ptr<Texture>& texture, const void* pixels, uint32_t pitch);

    // Copies the texture into the staging buffer, which the read-back owns, and submits.
    ReadBack startReadBack(const std::shared_ptr<Texture>& source, std::unique_ptr<StagingBuffer> staging);
    // Copies the texture into host memory, rows `pitch` bytes apart, and submits; the memory must
    // stay until the read-back is waited for. Where the device can import the memory it writes
    // there directly; the other rows go through staging memory and are copied by `wait`.
    ReadBack startReadBack(const std::shared_ptr<Texture>& source, void* destination, uint32_t pitch);
    void flush();
    // Submits what was recorded and waits until the device has done all of it.
    void finish();
    // As finish, but gives up after `limit` and returns false; the work goes on on the device.
    bool finishWithin(std::chrono::nanoseconds limit);

    ContextStatistics statistics() const;

private:
    struct Stage {
        std::array<std::shared_ptr<View>, Binding::textureCount> textures;
        std::array<std::shared_ptr<Sampler>, Binding::samplerCount> samplers;
        std::array<std::shared_ptr<const Buffer>, Binding::constantBufferCount> constants;
    };

    void enter();
    void leave();
    void assertHeld() const;
    Stage& stageOf(ShaderStage stage);
    void prepareDraw();
    void recordDraw(uint32_t vertexCount, uint32_t firstVertex, uint32_t top, uint32_t rows);
    void pushDescriptors(bool compute, std::span<ShaderModule* const> shaders);

    Device& device_;
    const std::shared_ptr<DrawLock> lock_;

    // Guarded by the scope: the recorder and the bound state below.
    std::unique_ptr<Recorder> recorder_;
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
};

} // namespace Gpu
