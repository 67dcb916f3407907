#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Shared vocabulary of the GPU layer: picture formats, failures and the binding ranges
// that separate the register classes of HLSL (b, t, s, u) in one descriptor set.
namespace Gpu {

enum class Format : uint8_t {
    Unknown,
    Rgba16Float,
    Rgba16Unorm,
    Rgba16Snorm,
    Rgba8,
    Bgra8,
    Bgrx8,  // BGRA8 whose alpha reads as 1
    Alpha8, // R8 viewed with the red channel as alpha
    R32Float,
    Rg32Float,
    Yuy2, // packed 4:2:2, stored as RGBA8 at half width
    R32Uint,
};

struct FormatInfo {
    Format format;
    const char* name;
    uint32_t bytesPerTexel;
    uint32_t pixelsPerTexel; // 2 for packed 4:2:2
};

const FormatInfo& formatInfo(Format format);

// Width in texels of a picture of `width` pixels.
inline uint32_t texelWidth(Format format, uint32_t width) {
    return format == Format::Yuy2 ? (width + 1) / 2 : width;
}

// A failed call of the layer. `call` names what failed, `result` is the Vulkan result code and
// `kind` what the result means to the callers, who never see Vulkan's own codes.
class Failure : public std::runtime_error {
public:
    enum class Kind { OutOfMemory, Unsupported, Invalid, DeviceLost, Other };

    Failure(std::string call, int result, const std::string& detail = {});
    const std::string& call() const { return call_; }
    int result() const { return result_; }
    Kind kind() const { return kind_; }

private:
    std::string call_;
    int result_;
    Kind kind_;
};

// Throws a Failure of `call` unless `result` is VK_SUCCESS (0). Internal to the layer.
inline void check(int result, const char* call) {
    if (result != 0)
        throw Failure(call, result);
}

// Result codes of failures that do not come from a Vulkan call.
constexpr int resultUnsupported = -1000; // no device, format or size the device cannot serve
constexpr int resultInvalid = -1001;     // a request that does not fit the object (wrong view kind)

// Binding numbers of the one descriptor set: HLSL register n of a class lands at base + n.
namespace Binding {
constexpr uint32_t constantBuffer = 0;       // b0, b1 of pixel and compute shaders
constexpr uint32_t vertexConstantBuffer = 4; // b0, b1 of vertex shaders
constexpr uint32_t texture = 16;             // t0 .. t9
constexpr uint32_t sampler = 32;             // s0 .. s7
constexpr uint32_t storageImage = 48;        // u0 .. u5
constexpr uint32_t constantBufferCount = 2;
constexpr uint32_t textureCount = 10;
constexpr uint32_t samplerCount = 8;
constexpr uint32_t storageImageCount = 6;
} // namespace Binding

constexpr uint32_t maxTextureSize = 16384;

} // namespace Gpu
