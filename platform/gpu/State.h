#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Gpu {

enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    Constant, // the blend factor given with the draw
    InvConstant,
    Src1Color, // second output of a dual-source pixel shader
    InvSrc1Color,
    Src1Alpha,
    InvSrc1Alpha,
};

enum class BlendOp : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

struct BlendDesc {
    bool enable = false;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor destColor = BlendFactor::Zero;
    BlendOp colorOp = BlendOp::Add;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor destAlpha = BlendFactor::Zero;
    BlendOp alphaOp = BlendOp::Add;
    uint8_t writeMask = 0xF;

    bool usesSecondSource() const;
};

enum class FillMode : uint8_t { Solid, Wireframe };
enum class CullMode : uint8_t { None, Front, Back };

struct RasterizerDesc {
    FillMode fill = FillMode::Solid;
    CullMode cull = CullMode::None;
    bool frontCounterClockwise = false;
};

enum class Filter : uint8_t { Linear, Point };
enum class AddressMode : uint8_t { Border, Clamp, Wrap, Mirror };
enum class BorderColor : uint8_t { TransparentBlack, OpaqueWhite };

struct SamplerDesc {
    Filter filter = Filter::Linear;
    AddressMode addressU = AddressMode::Clamp;
    AddressMode addressV = AddressMode::Clamp;
    AddressMode addressW = AddressMode::Clamp;
    BorderColor border = BorderColor::TransparentBlack;
};

// How a shader samples; each device makes its own sampler object of it when a draw first binds it.
class Sampler {
public:
    explicit Sampler(const SamplerDesc& desc) : desc_(desc) {}
    const SamplerDesc& desc() const { return desc_; }

private:
    SamplerDesc desc_;
};

// Constant and vertex data. It lives in host memory; a draw copies what it binds into the
// context's ring, so a later update never changes an earlier draw. Used by one render thread at a time.
class Buffer {
public:
    explicit Buffer(size_t size) : bytes_(size) {}
    size_t size() const { return bytes_.size(); }
    const std::byte* data() const { return bytes_.data(); }
    std::byte* data() { return bytes_.data(); }

private:
    std::vector<std::byte> bytes_;
};

} // namespace Gpu
