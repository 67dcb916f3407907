/*
 * Fills the fixed blend, rasterizer and sampler lists. Each constructor only gives its entries a
 * creator that remembers an index; the state is built when that creator runs and reads the table
 * row of the same index. Blend and rasterizer states are plain descriptions in memory, while a
 * sampler state needs the Direct3D service's device at that moment. The row order is therefore a
 * contract with the code that selects states by number.
 */
#include "media/StateLists.h"

#include "media/Direct3DService.h"
#include "media/GpuError.h"

namespace Shader {

namespace {

using F = Gpu::BlendFactor;
using Op = Gpu::BlendOp;

// Colour and alpha are blended separately: the source times its factor and the target times its
// factor are joined by the operation. Direct3D ignores the factors when the operation is Max.
struct BlendRow {
    bool enable;
    F srcColor, destColor;
    Op colorOp;
    F srcAlpha, destAlpha;
    Op alphaOp;
};

// A row's position is its index, so reordering changes what callers get. Row 0 expects
// premultiplied colour: 0.25 with alpha 0.25 over 1.0 gives 0.25 + 1.0 * 0.75 = 1.0. Row 2 expects
// straight colour and multiplies by alpha itself. Too few rows for Count would compile and leave
// zeroed entries at the end.
constexpr BlendRow blendTable[BlendStateList::Count] = {
    {true, F::One, F::InvSrcAlpha, Op::Add, F::One, F::InvSrcAlpha, Op::Add},
    {true, F::InvDestAlpha, F::One, Op::Add, F::InvDestAlpha, F::One, Op::Add},
    {true, F::SrcAlpha, F::InvSrcAlpha, Op::Add, F::One, F::InvSrcAlpha, Op::Add},
    {true, F::DestAlpha, F::InvSrcAlpha, Op::Add, F::Zero, F::One, Op::Add},
    {false, F::Zero, F::Zero, Op::Add, F::Zero, F::Zero, Op::Add},
    {true, F::InvSrc1Alpha, F::Src1Alpha, Op::Add, F::InvSrc1Alpha, F::Src1Alpha, Op::Add},
    {true, F::Src1Alpha, F::InvSrc1Alpha, Op::Add, F::Src1Alpha, F::InvSrc1Alpha, Op::Add},
    {true, F::InvSrc1Alpha, F::Zero, Op::Add, F::InvSrc1Alpha, F::Zero, Op::Add},
    {true, F::Zero, F::SrcAlpha, Op::Add, F::Zero, F::SrcAlpha, Op::Add},
    {true, F::Zero, F::InvSrcAlpha, Op::Add, F::Zero, F::InvSrcAlpha, Op::Add},
    {true, F::Zero, F::SrcAlpha, Op::Add, F::One, F::Zero, Op::Add},
    {true, F::Zero, F::SrcColor, Op::Add, F::Zero, F::One, Op::Add},
    {true, F::One, F::One, Op::Add, F::One, F::InvSrcAlpha, Op::Add},
    {true, F::One, F::One, Op::Add, F::InvDestAlpha, F::One, Op::Add},
    {true, F::Constant, F::One, Op::Add, F::Constant, F::InvSrcAlpha, Op::Add},
    {true, F::DestAlpha, F::Zero, Op::Add, F::DestAlpha, F::Zero, Op::Add},
    {true, F::One, F::One, Op::Max, F::One, F::One, Op::Max},
    {true, F::Zero, F::SrcAlpha, Op::Add, F::Zero, F::One, Op::Add},
    {true, F::One, F::One, Op::Add, F::One, F::One, Op::Add},
    {true, F::DestAlpha, F::One, Op::Add, F::Zero, F::One, Op::Add},
    {true, F::Constant, F::InvConstant, Op::Add, F::Constant, F::InvConstant, Op::Add},
    {true, F::InvConstant, F::Constant, Op::Add, F::InvConstant, F::Constant, Op::Add},
};

constexpr Gpu::RasterizerDesc rasterizerTable[RasterizerStateList::Count] = {
    {Gpu::FillMode::Solid, Gpu::CullMode::None, false},
    {Gpu::FillMode::Solid, Gpu::CullMode::Back, false},
    {Gpu::FillMode::Wireframe, Gpu::CullMode::None, false},
};

using A = Gpu::AddressMode;
// Rows 5 and 6 repeat rows 0 and 1 with point filtering, and row 7 differs from row 0 only in its
// border colour.
constexpr Gpu::SamplerDesc samplerTable[SamplerStateList::Count] = {
    {Gpu::Filter::Linear, A::Border, A::Border, A::Border, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Linear, A::Clamp, A::Clamp, A::Clamp, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Linear, A::Wrap, A::Wrap, A::Wrap, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Linear, A::Mirror, A::Mirror, A::Mirror, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Linear, A::Mirror, A::Border, A::Border, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Point, A::Border, A::Border, A::Border, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Point, A::Clamp, A::Clamp, A::Clamp, Gpu::BorderColor::TransparentBlack},
    {Gpu::Filter::Linear, A::Border, A::Border, A::Border, Gpu::BorderColor::OpaqueWhite},
};

} // namespace

BlendStateList::BlendStateList() {
    for (size_t i = 0; i < Count; ++i) {
        // The index is captured by value because the creator outlives the loop variable.
        entries[i].creator = [i](std::shared_ptr<Media::BlendState>& out) {
            const auto& row = blendTable[i];
            auto state = std::make_shared<Media::BlendState>();
            state->desc = {row.enable,   row.srcColor,  row.destColor, row.colorOp,
                           row.srcAlpha, row.destAlpha, row.alphaOp,   0xF};
            out = std::move(state);
        };
    }
}

RasterizerStateList::RasterizerStateList() {
    for (size_t i = 0; i < Count; ++i) {
        entries[i].creator = [i](std::shared_ptr<Media::RasterizerState>& out) {
            out = std::make_shared<Media::RasterizerState>(Media::RasterizerState{rasterizerTable[i]});
        };
    }
}

SamplerStateList::SamplerStateList() {
    for (size_t i = 0; i < Count; ++i) {
        entries[i].creator = [i](std::shared_ptr<Media::SamplerState>& out) {
            auto state = std::make_shared<Media::SamplerState>();
            // The device is looked up when the creator runs, so the list itself can be constructed
            // before the service is ready. The result is handed out last, so an exception here
            // leaves the entry's pointer as it was.
            state->sampler = Media::gpuCall(
                "Direct3DService::Get().device->CreateSamplerState",
                "Shader::SamplerStateList::SamplerStateList::<lambda_1>::operator ()",
                [&] { return Media::Direct3DService::Get().device->createSampler(samplerTable[i]); });
            out = std::move(state);
        };
    }
}

} // namespace Shader
