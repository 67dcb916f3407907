#pragma once

#include "platform/gpu/Context.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// The configuration group "Direct3D" of the settings file, with its defaults.
struct Direct3DConfig {
    static constexpr const char* group = "Direct3D";
    int32_t multiSampleCount = 8;
    int32_t maxAnisotropy = 16;
    int32_t highDpiMode = 1;
    std::u16string outputYUVColorSpace;
    int32_t outputYUVColorRange = 0;
};

// The picture settings of the option file's section "Config", as read there.
struct Direct3DPictureSettings {
    uint32_t pixelFormat = 10; // R16G16B16A16_FLOAT
    uint32_t maskFormat = 65;  // A8_UNORM
    uint32_t shadowBufferSize = 2048;
};

struct SampleDesc {
    uint32_t count = 1;
    uint32_t quality = 0;
};

// The process-wide owner of the GPU device and its immediate context, the picture settings and
// the cache of what was bound last. Made once at start-up on the UI thread. The context and the
// cache are used by the render threads without a lock of this class (the context locks itself).
class Direct3DService {
public:
    // Shows the warning text in a message box; the default writes it to the log.
    using WarningBox = std::function<void(const std::u16string& text)>;

    Direct3DService(const Direct3DConfig& config, const Direct3DPictureSettings& pictures,
                    WarningBox warningBox = {});
    ~Direct3DService();
    Direct3DService(const Direct3DService&) = delete;
    Direct3DService& operator=(const Direct3DService&) = delete;

    static Direct3DService& Get();

    void setRenderTarget(RenderBuffer& buffer);
    void setRenderTarget(ResourceBuffer& buffer);
    // The render target plus `count` unordered-access views bound from slot 1.
    void setRenderTargetAndUnorderedAccessViews(RenderBuffer& buffer, uint32_t count,
                                                const std::shared_ptr<Gpu::View>* views);
    void setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer);
    void drawVertexBuffer(VertexBufferCommon& buffer);
    // Draws one triangle from three 28-byte vertices.
    void drawVertices(const void* vertices);

    std::unique_ptr<Gpu::Device> device;
    std::unique_ptr<Gpu::Context> context;
    uint32_t pixelFormat = 10;
    uint32_t maskFormat = 65;
    SampleDesc frameSampleDesc;
    uint32_t shadowBufferSize = 0;
    Direct3DConfig config;

    const VertexShader* currentVertexShader = nullptr;
    const PixelShader* currentPixelShader = nullptr;
    const ComputeShader* currentComputeShader = nullptr;
    const BlendState* currentBlendState = nullptr;
    const RasterizerState* currentRasterizerState = nullptr;
    const SamplerState* currentSampler = nullptr;

private:
    void logCapabilities(const WarningBox& warningBox);
};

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
