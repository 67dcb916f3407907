/*
 * Copies an input's picture into a render buffer and corrects the object's scale when the picture
 * was read at another size than its file has.
 */
#include "objects/InputPicture.h"

#include "media/RenderBuffer.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"

namespace Effect {

Media::RenderBufferPtr toRenderBuffer(std::unique_ptr<Media::ResourceBuffer> picture) {
    if (!picture)
        return nullptr;
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = picture->format;
    buffer->createTexture2D(picture->width, picture->height);
    // Held until the function returns, so the copy runs inside it.
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(buffer->texture, picture->texture);
    return buffer;
}

void keepFileSize(Render::RenderObject& render, const std::u16string& path, uint32_t width, uint32_t height) {
    Cache::CacheService* caches = Cache::CacheService::instance();
    const std::optional<Cache::PictureSize> own = caches ? caches->imageCache().ownSize(path) : std::nullopt;
    // Zero sizes would divide by zero. A 4000-wide file read at 1000 multiplies scaleX by 4.
    if (!own || width == 0 || height == 0)
        return;
    render.view.scaleX *= float(own->width) / float(width);
    render.view.scaleY *= float(own->height) / float(height);
}

} // namespace Effect
