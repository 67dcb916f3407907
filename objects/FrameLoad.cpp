/*
 * Supplies what was drawn earlier in the frame as a picture. FrameLoad copies the frame and may
 * then clear it, while BeforeObjectLoad takes the previous object's image from the render worker.
 * Both return null when their source is not there.
 */
#include "objects/FrameLoad.h"

#include "media/RenderBuffer.h"
#include "objects/InputPicture.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"

namespace Effect {

Media::RenderBufferPtr FrameLoad::inputVideo(Render::RenderObject& render) {
    Media::RenderBuffer* frame = render.view.frame;
    if (!frame)
        return nullptr;
    // The copy has to come before the clear, or the picture would be taken from an already emptied
    // frame.
    Media::RenderBufferPtr copy = toRenderBuffer(frame->toResourceBuffer(keepAlpha.value));
    if (!clear.value)
        return copy;
    static constexpr float transparent[4] = {0, 0, 0, 0};
    if (!frame->renderTargetView)
        frame->createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*frame->renderTargetView, transparent);
    return copy;
}

Media::RenderBufferPtr BeforeObjectLoad::inputVideo(Render::RenderObject& render) {
    // Only a frame render keeps the previous object's picture.
    Render::RenderVideoWorker* worker = Render::RenderVideoWorker::instance();
    if (!render.cache || !worker)
        return nullptr;
    Media::RenderBufferPtr image = worker->takePreviousObjectImage();
    // A load from elsewhere may read the picture's texture itself.
    if (image && !render.mayDeferClears())
        image->settleClear();
    return image;
}

} // namespace Effect
