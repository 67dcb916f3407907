#pragma once

#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "platform/gpu/Context.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace Media {

class VertexShader;
class PixelShader;
class ComputeShader;
class RenderBuffer;
class ResourceBuffer;
class VertexBufferCommon;
struct BlendState;
struct RasterizerState;
struct SamplerState;

// How YUV output is encoded: the RGB2YUV entry's name (empty or unknown: by picture height) and the
// range (0 limited, anything else full).
struct OutputYuv {
    std::u16string colorSpace;
    int32_t colorRange = 0;
};

// The configuration group "Direct3D" of the settings file: loaded when it is made, stored back
// into the settings document when it goes. UI thread, but for the output YUV settings, which the
// export's render threads read: outputMutex guards them once the service is made.
class Direct3DConfig {
public:
    explicit Direct3DConfig(System::IniFile& settings);

    OutputYuv outputYuv() const;
    void setOutputYuv(OutputYuv output);

    System::Config group{"Direct3D"};
    int32_t multiSampleCount = 8;
    int32_t maxAnisotropy = 16;
    int32_t highDpiMode = 1;

private:
    mutable std::mutex outputMutex;
    std::u16string outputYUVColorSpace;
    int32_t outputYUVColorRange = 0;

    System::Config::Int multiSampleCountParameter{group, "MultiSampleCount", &multiSampleCount, 8};
    System::Config::Int maxAnisotropyParameter{group, "MaxAnisotropy", &maxAnisotropy, 16};
    System::Config::Int highDpiModeParameter{group, "HighDpiMode", &highDpiMode, 1};
    System::Config::String outputYUVColorSpaceParameter{group, "OutputYUVColorSpace", &outputYUVColorSpace,
                                                        u""};
    System::Config::Int outputYUVColorRangeParameter{group, "OutputYUVColorRange", &outputYUVColorRange, 0};
    System::Config::Binding binding;
};

struct SampleDesc {
    uint32_t count = 1;
    uint32_t quality = 0;
};

// What was bound last, compared by identity, so that an unchanged object is not bound again.
struct BindCache {
    const VertexShader* currentVertexShader = nullptr;
    const PixelShader* currentPixelShader = nullptr;
    const ComputeShader* currentComputeShader = nullptr;
    const BlendState* currentBlendState = nullptr;
    const RasterizerState* currentRasterizerState = nullptr;
    const SamplerState* currentSampler = nullptr; // pixel-shader sampler slot 0
};

// The process-wide owner of the GPU devices, each with its immediate context and the cache of what was
// bound on it, and of the picture settings. Made once at start-up on the UI thread with one device;
// `openDevices` adds more while nothing renders. A thread draws on one device: the first, unless it was
// given another (`useDevice`), so that groups of render threads keep their device's work apart from the
// others'. The render threads share a device's context and bind cache: each holds a DrawScope for a whole
// drawing sequence, and the draw lock that the scopes of every device share guards both, and whatever the
// callers fill for their draws.
class Direct3DService {
public:
    // A thread's hold on its device's context and bind cache, from the first bind of a sequence to its
    // last draw or read-back start: another thread's binds cannot come in between. Re-entrant on
    // one thread, so the drawing functions take one of their own inside a caller's; the render
    // worker takes one per object. Never wait for another thread's drawing while holding one.
    class DrawScope {
    public:
        DrawScope() : DrawScope(Get()) {}
        explicit DrawScope(Direct3DService& service) : scope_(*service.context) {}

    private:
        Gpu::Context::Scope scope_;
    };

    // Devices one service holds at most.
    static constexpr size_t MaxDevices = 8;

    // The calling thread's device or its context, used as a pointer.
    template <typename T> class OfThisThread {
    public:
        explicit OfThisThread(const Direct3DService& service) : service_(service) {}
        T* get() const;
        T* operator->() const { return get(); }
        T& operator*() const { return *get(); }
        explicit operator bool() const { return get() != nullptr; }

    private:
        const Direct3DService& service_;
    };

    // Makes the calling thread draw on the device of that index while it lives, and on the one it drew on
    // before after that.
    class UseDevice {
    public:
        UseDevice(const Direct3DService& service, size_t index);
        ~UseDevice();
        UseDevice(const UseDevice&) = delete;
        UseDevice& operator=(const UseDevice&) = delete;

    private:
        uint64_t service_;
        size_t index_;
    };

    // Shows the warning text in a message box; the default writes it to the log.
    using WarningBox = std::function<void(const std::u16string& text)>;

    // `settings` is the settings document (zelto2.ini), `options` the option file system.conf.
    Direct3DService(System::IniFile& settings, const System::IniFile& options, WarningBox warningBox = {});
    ~Direct3DService();
    Direct3DService(const Direct3DService&) = delete;
    Direct3DService& operator=(const Direct3DService&) = delete;

    static Direct3DService& Get();

    // Makes devices until there are `count` (at most MaxDevices) and returns how many there are: a device
    // that fails to start is logged and left out, and the first is always there. While nothing renders.
    size_t openDevices(size_t count);
    size_t deviceCount() const { return count_.load(std::memory_order_acquire); }
    // The index of the device the calling thread draws on.
    size_t deviceIndex() const;
    // Makes the calling thread draw on the device of that index from now on.
    void useDevice(size_t index) const;

    // The bind cache of the calling thread's device; the thread holds a DrawScope.
    BindCache& cache();
    // Empties `slot` in the bind cache of every device where it holds `bound`; the thread holds a
    // DrawScope, whose lock guards every device's cache.
    template <typename T> void forgetBound(const T* BindCache::*slot, const T* bound);

    // Steps of a drawing sequence, under the caller's DrawScope.
    void setRenderTarget(RenderBuffer& buffer);
    void setRenderTarget(ResourceBuffer& buffer);
    // The render target plus `count` unordered-access views bound from slot 1.
    void setRenderTargetAndUnorderedAccessViews(RenderBuffer& buffer, uint32_t count,
                                                const std::shared_ptr<Gpu::View>* views);
    void setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer);
    void drawVertexBuffer(VertexBufferCommon& buffer);
    // Draws one triangle from three 28-byte vertices.
    void drawVertices(const void* vertices);

    const OfThisThread<Gpu::Device> device{*this};
    const OfThisThread<Gpu::Context> context{*this};
    uint32_t pixelFormat = 10;
    uint32_t maskFormat = 65;
    SampleDesc frameSampleDesc;
    uint32_t shadowBufferSize = 0;
    Direct3DConfig config;

private:
    struct Slot {
        std::unique_ptr<Gpu::Device> device;
        std::unique_ptr<Gpu::Context> context;
        BindCache cache; // guarded by the draw lock
    };

    const Slot& slotOfThisThread() const;
    std::unique_ptr<Gpu::Context> makeContext(Gpu::Device& device) const;
    void logCapabilities(const WarningBox& warningBox);
    void flushAtExit() noexcept;

    const uint64_t id_; // tells the threads' choices of device of one service from another's
    const std::shared_ptr<Gpu::DrawLock> drawLock_ = std::make_shared<Gpu::DrawLock>();
    // Filled up to count_ while nothing renders; read by any thread below count_.
    std::array<std::unique_ptr<Slot>, MaxDevices> slots_;
    std::atomic<size_t> count_{0};
    // Registered as the constructor's last step and gone first, so that Get() finds the service
    // only while it is whole.
    std::optional<System::Provider<Direct3DService>> provider;
};

template <typename T> void Direct3DService::forgetBound(const T* BindCache::*slot, const T* bound) {
    assert(context->heldByThisThread() && "the bind caches are used without a draw scope");
    for (size_t index = 0; index < deviceCount(); ++index) {
        BindCache& cache = slots_[index]->cache;
        if (cache.*slot == bound)
            cache.*slot = nullptr;
    }
}

template <typename T> T* Direct3DService::OfThisThread<T>::get() const {
    if (service_.deviceCount() == 0)
        return nullptr;
    const Slot& slot = service_.slotOfThisThread();
    if constexpr (std::is_same_v<T, Gpu::Device>)
        return slot.device.get();
    else
        return slot.context.get();
}

// Mix-in of the classes that reach the service.
class Direct3DInstance {
protected:
    Direct3DInstance() : service(&Direct3DService::Get()) {}
    Direct3DService* service;
};

// The DXGI-numbered formats whose 2D-texture support is logged at start-up, in log order.
struct FormatCheck {
    const char* name;
    uint32_t format;
};
extern const FormatCheck startupFormatChecks[7];

} // namespace Media
