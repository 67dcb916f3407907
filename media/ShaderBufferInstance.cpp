/*
 * Gives resource buffers and render buffers one common set of views; the former keep theirs in the
 * target for reuse, the latter are asked for a view at each call.
 */
#include "media/ShaderBufferInstance.h"

namespace Media {

void ShaderResourceBuffer::setRenderTarget() {
    Direct3DService::Get().setRenderTarget(*target);
}

std::shared_ptr<Gpu::View> ShaderResourceBuffer::getShaderResourceView() {
    if (!target->shaderResourceView)
        target->createShaderResourceView();
    return target->shaderResourceView;
}

std::shared_ptr<Gpu::View> ShaderResourceBuffer::getUnorderedAccessView() {
    if (!target->unorderedAccessView)
        target->createUnorderedAccessView();
    // Done at each request, even for a view made earlier, since a shader may write through it
    // every time.
    target->markWritten();
    return target->unorderedAccessView;
}

std::shared_ptr<Gpu::View> ShaderResourceBuffer::getCopyShaderResourceView() {
    // The former snapshot is released first, so this object does not hold two copies while
    // cloning.
    snapshot.reset();
    snapshot = target->clone();
    snapshot->createShaderResourceView();
    return snapshot->shaderResourceView;
}

void ShaderRenderBuffer::setRenderTarget() {
    Direct3DService::Get().setRenderTarget(*target);
}

std::shared_ptr<Gpu::View> ShaderRenderBuffer::getShaderResourceView() {
    return target->createShaderResourceView();
}

std::shared_ptr<Gpu::View> ShaderRenderBuffer::getUnorderedAccessView() {
    return target->createUnorderedAccessView();
}

std::shared_ptr<Gpu::View> ShaderRenderBuffer::getCopyShaderResourceView() {
    snapshot.reset();
    snapshot = target->toResourceBuffer(true);
    snapshot->createShaderResourceView();
    return snapshot->shaderResourceView;
}

} // namespace Media
