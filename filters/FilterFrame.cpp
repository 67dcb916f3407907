#include "filters/FilterFrame.h"

#include "media/Direct3DService.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"

#include <algorithm>
#include <stdexcept>

namespace Effect {

namespace {

const Resource::SharedShaderLists& lists() {
    const Resource::SharedShaderLists& shared = Resource::sharedShaderLists();
    if (!shared.shaderList || !shared.blendStates)
        throw std::runtime_error("singleton instance not created.");
    return shared;
}

uint32_t clampSide(uint32_t side) {
    return std::clamp(side, 1u, kMaxPictureSide);
}

} // namespace

Media::RenderBufferPtr makePicture(uint32_t width, uint32_t height) {
    auto picture = std::make_unique<Media::RenderBuffer>();
    picture->format = Media::Direct3DService::Get().pixelFormat;
    picture->createTexture2D(clampSide(width), clampSide(height));
    return picture;
}

const Media::BlendState* blendState(FilterBlend blend) {
    return (*lists().blendStates)[static_cast<size_t>(blend)].createResource().get();
}

const std::shared_ptr<Gpu::Buffer>& sharedConstants(const void* block) {
    Media::ConstantBufferCommon& shared = lists().shaderList->smallConstants;
    shared.update(block);
    return shared.buffer;
}

void drawStep(Media::PixelShader& program, Media::RenderBuffer& target,
              std::initializer_list<Media::RenderBuffer*> sources,
              const std::shared_ptr<Gpu::Buffer>* constants, FilterBlend blend) {
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    Gpu::Context& context = *service.context;
    if (constants)
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, *constants);
    service.setRenderTarget(target);
    uint32_t slot = 0;
    for (Media::RenderBuffer* source : sources) {
        assert(source != &target && "a program never reads the picture it writes");
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot++, source->createShaderResourceView());
    }
    program.binder(program, blend == FilterBlend::Replace ? nullptr : blendState(blend), nullptr);
    for (slot = 0; slot < sources.size(); ++slot)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

FramePrograms framePrograms() {
    Shader::ShaderList& list = *lists().shaderList;
    return {list.copy,
            list.copyOffset,
            list.copyClamped,
            list.multiplyAlpha,
            list.fillColor,
            list.brightPass,
            list.fromLogScale,
            list.toLogScale,
            list.boxAverageHorizontal,
            list.boxAverageVertical,
            list.blendModes};
}

void loadProgram(Media::PixelShader& program, const char* name) {
    program.loadFromMemory(Shader::builtinShader(name));
}

void loadProgram(Media::ComputeShader& program, const char* name) {
    program.loadFromMemory(Shader::builtinShader(name));
}

} // namespace Effect
