#pragma once

#include "filters/FilterFrame.h"
#include "media/ResourceBuffer.h"
#include "media/StateLists.h"

#include <cstddef>
#include <memory>

// Drawing steps of the filters that sample with a sampler of the shared list or read a second picture
// that is no render buffer (a map, a pattern, a noise texture). Under the caller's draw scope, like
// every step that the constants of the same draw fill.
namespace Effect {

// The sampler states of the shared list by the names the filters use.
enum class FilterSampler : size_t {
    LinearBorder = 0, // transparent black outside
    LinearClamp = 1,
    LinearWrap = 2,
    LinearMirrorUBorderV = 4,
    PointClamp = 6,
};

// Binds the sampler as pixel sampler 0 unless the device holds it already.
inline void bindSampler(FilterSampler index) {
    auto& service = Media::Direct3DService::Get();
    const Media::SamplerState* sampler =
        (*Resource::sharedShaderLists().samplerStates)[size_t(index)].createResource().get();
    auto& cache = service.cache();
    if (cache.currentSampler == sampler)
        return;
    service.context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
    cache.currentSampler = sampler;
}

// drawStep with `second` as texture 1 beside the source.
inline void drawWithSecond(Media::PixelShader& program, Media::RenderBuffer& target,
                           Media::RenderBuffer& source, Media::ResourceBuffer& second,
                           const std::shared_ptr<Gpu::Buffer>& constants) {
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    Gpu::Context& context = *service.context;
    if (!second.shaderResourceView)
        second.createShaderResourceView();
    context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants);
    service.setRenderTarget(target);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, source.createShaderResourceView());
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, second.shaderResourceView);
    program.binder(program, nullptr, nullptr);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    context.setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

} // namespace Effect
