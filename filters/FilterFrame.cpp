/*
 * Gives the filters their pictures, constants, blend states and single drawing steps on the
 * Direct3D service. A filter makes a target with makePicture; drawStep or drawViews then passes
 * the source views to drawSources, which binds, draws and unbinds, so that one step's target can
 * be the next step's source. The programs, the states and the small constant block come from
 * shared lists, so filling that block and drawing with it belong under one DrawScope.
 */
#include "filters/FilterFrame.h"

#include "media/Direct3DService.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <stdexcept>
#include <vector>

namespace Effect {

namespace {

const Resource::SharedShaderLists& lists() {
    const Resource::SharedShaderLists& shared = Resource::sharedShaderLists();
    // Stops a filter that runs before the shader and blend lists exist, instead of letting it
    // dereference null.
    if (!shared.shaderList || !shared.blendStates)
        throw std::runtime_error("singleton instance not created.");
    return shared;
}

uint32_t clampSide(uint32_t side) {
    // A side of 0 becomes 1, since a texture cannot have an empty side.
    return std::clamp(side, 1u, kMaxPictureSide);
}

} // namespace

Media::RenderBufferPtr makePicture(uint32_t width, uint32_t height) {
    auto picture = std::make_unique<Media::RenderBuffer>();
    picture->format = Media::Direct3DService::Get().pixelFormat;
    picture->createTexture2D(clampSide(width), clampSide(height));
    return picture;
}

Media::RenderBufferPtr copyOf(Media::RenderBuffer& source) {
    auto copy = makePicture(source.width, source.height);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(copy->texture, source.texture);
    return copy;
}

const Media::BlendState* blendState(FilterBlend blend) {
    // The enum value is the index into the state list, so AddLight takes entry 12; the enum's
    // numbers must follow the order of that list.
    return (*lists().blendStates)[static_cast<size_t>(blend)].createResource().get();
}

const std::shared_ptr<Gpu::Buffer>& sharedConstants(const void* block) {
    Media::ConstantBufferCommon& shared = lists().shaderList->smallConstants;
    // Overwrites what the previous call stored, so two blocks cannot be prepared ahead of their
    // draws.
    shared.update(block);
    return shared.buffer;
}

namespace {

// One drawing step over the views of its sources; under the caller's DrawScope.
void drawSources(Media::PixelShader& program, Media::RenderBuffer& target,
                 std::span<const std::shared_ptr<Gpu::View>> sources,
                 const std::shared_ptr<Gpu::Buffer>* constants, FilterBlend blend) {
    Media::Direct3DService& service = Media::Direct3DService::Get();
    Gpu::Context& context = *service.context;
    if (constants)
        context.setConstantBuffer(Gpu::ShaderStage::Pixel, 0, *constants);
    service.setRenderTarget(target);
    uint32_t slot = 0;
    for (const std::shared_ptr<Gpu::View>& source : sources)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot++, source);
    // Replace passes null rather than looking up its entry in the state list.
    program.binder(program, blend == FilterBlend::Replace ? nullptr : blendState(blend), nullptr);
    // Direct3D does not allow a texture to be bound as source and target at once. Clearing the
    // slots lets a later step draw into these sources, and clearing the target below lets it read
    // this result.
    for (slot = 0; slot < sources.size(); ++slot)
        context.setShaderResource(Gpu::ShaderStage::Pixel, slot, nullptr);
    context.setRenderTargets({}, {}, 0, 0);
}

} // namespace

void drawStep(Media::PixelShader& program, Media::RenderBuffer& target,
              std::initializer_list<Media::RenderBuffer*> sources,
              const std::shared_ptr<Gpu::Buffer>* constants, FilterBlend blend) {
    Media::Direct3DService::DrawScope scope;
    std::vector<std::shared_ptr<Gpu::View>> views;
    for (Media::RenderBuffer* source : sources) {
        assert(source != &target && "a program never reads the picture it writes");
        views.push_back(source->createShaderResourceView());
    }
    drawSources(program, target, views, constants, blend);
}

void drawViews(Media::PixelShader& program, Media::RenderBuffer& target,
               std::initializer_list<std::shared_ptr<Gpu::View>> sources,
               const std::shared_ptr<Gpu::Buffer>* constants, FilterBlend blend) {
    Media::Direct3DService::DrawScope scope;
    drawSources(program, target, std::span(sources.begin(), sources.size()), constants, blend);
}

const std::shared_ptr<Gpu::View>& sourceView(Media::ResourceBuffer& texture) {
    if (!texture.shaderResourceView)
        texture.createShaderResourceView();
    return texture.shaderResourceView;
}

void bindSampler(size_t index) {
    Media::Direct3DService& service = Media::Direct3DService::Get();
    const Media::SamplerState* sampler = (*lists().samplerStates)[index].createResource().get();
    auto& cache = service.cache();
    // The cache has to match the context: a sampler bound elsewhere without updating
    // currentSampler would make this return leave the wrong one in place.
    if (cache.currentSampler == sampler)
        return;
    service.context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
    cache.currentSampler = sampler;
}

FramePrograms framePrograms() {
    Shader::ShaderList& list = *lists().shaderList;
    // The values fill FramePrograms by position. Its fields are all PixelShader references, so two
    // swapped lines would still compile and draw with the wrong program.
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
            list.blendModes,
            list.colorFromAlpha};
}

Media::RenderBufferPtr downscale(Media::RenderBuffer& input, int32_t step, int32_t offsetX, int32_t offsetY,
                                 uint32_t width, uint32_t height) {
    const FramePrograms programs = framePrograms();
    // Reducing 1920 x 1080 by step 4 to 480 x 270 goes through a 1920 x 270 picture: the first
    // pass shrinks only the height and uses offsetY, the second only the width and uses offsetX.
    auto tall = makePicture(input.width, height);
    drawWithBlock(programs.verticalDownscale, *tall, {&input}, DownscaleBlock{step, offsetY});
    auto small = makePicture(width, height);
    drawWithBlock(programs.horizontalDownscale, *small, {tall.get()}, DownscaleBlock{step, offsetX});
    return small;
}

void loadProgram(Media::PixelShader& program, const char* name) {
    program.loadFromMemory(Shader::builtinShader(name));
}

void loadProgram(Media::ComputeShader& program, const char* name) {
    program.loadFromMemory(Shader::builtinShader(name));
}

} // namespace Effect
