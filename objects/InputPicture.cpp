#include "objects/InputPicture.h"

#include "media/RenderBuffer.h"

namespace Effect {

Media::RenderBufferPtr toRenderBuffer(std::unique_ptr<Media::ResourceBuffer> picture) {
    if (!picture)
        return nullptr;
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = picture->format;
    buffer->createTexture2D(picture->width, picture->height);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(buffer->texture, picture->texture);
    return buffer;
}

} // namespace Effect
