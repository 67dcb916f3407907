/*
 * Produces the picture an effect's mask item selects: a figure, an image file, a picture stored by
 * name in the render's cache, or a frame of another scene. prepareMask has the image cache read
 * files and scene frames ahead; getMaskImage later fetches the picture and copies it into a new
 * render buffer. Both compute the scene time the same way and pass the same chain of scenes, so
 * the read-ahead asks for the frame that is fetched later. Null means there is no picture to use.
 */
#include "render/MaskSelect.h"

#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItems.h"
#include "media/Direct3DService.h"
#include "media/Figure.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>

namespace Effect {

namespace {

// A scene number of 0 or more wins over a figure, so both fields have to be checked.
bool isFigure(const EffectItemMaskSelect& item) {
    return item.figure >= 0 && item.scene < 0;
}

// The recursion guard's frame, at the size of the scene being rendered.
Media::RenderBufferPtr transparentFrame(const Edit::Scene* rendered) {
    if (!rendered)
        return nullptr;
    const Edit::Scene& scene = *rendered;
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->format = Media::Direct3DService::Get().pixelFormat;
    // Direct3D cannot create a texture with a side of 0, so each side is at least 1.
    frame->createTexture2D(uint32_t(std::max(scene.width, 1)), uint32_t(std::max(scene.height, 1)));
    frame->createRenderTargetView();
    const float clear[4] = {0, 0, 0, 0};
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*frame->renderTargetView, clear);
    return frame;
}

bool isNamedImage(const std::u16string& path) {
    return !path.empty() && path[0] == u'*';
}

// The scene's time in seconds at the object's time; with the length check on, the whole scene plays
// over the object's length.
double sceneTime(const EffectItemMaskSelect& item, const Render::RenderObject& render) {
    const Edit::Scene* current = render.scene;
    if (!current || current->videoRate <= 0)
        return 0;
    const double frameSeconds = double(current->videoScale) / current->videoRate;
    const double t = (render.time - render.objectFrames.start) * frameSeconds;
    // Without the length check the scene plays at its own speed, counted from the object's start.
    if (!item.fitCheck || !item.fitCheck->value)
        return t;
    const int32_t objectFrames = render.objectFrames.end - render.objectFrames.start;
    Edit::EditService* edit = Edit::EditService::instance();
    const std::shared_ptr<Edit::Scene> mask = edit ? edit->project.findScene(item.scene) : nullptr;
    // An object whose start and end frame are the same has no length to spread the scene over and
    // shows its beginning.
    if (objectFrames <= 0 || !mask || mask->videoRate <= 0)
        return 0;
    const double sceneSeconds = double(mask->lastFrame + 1) * mask->videoScale / mask->videoRate;
    // Both ends count as frames, hence the + 1. For an object on frames 0 to 99 and a scene with
    // last frame 299, both at 30 frames a second, frame 50 is 1.67 seconds into 3.33 and gives
    // second 5 of the scene's 10.
    return t * sceneSeconds / (double(objectFrames + 1) * frameSeconds);
}

Media::RenderBufferPtr toRenderBuffer(Media::ResourceBuffer& picture) {
    auto buffer = std::make_unique<Media::RenderBuffer>();
    buffer->format = picture.format;
    buffer->createTexture2D(picture.width, picture.height);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(buffer->texture, picture.texture);
    return buffer;
}

Media::RenderBufferPtr fromImage(const std::shared_ptr<Media::ImageBuffer>& image) {
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    Media::ResourceBuffer picture(*image);
    return toRenderBuffer(picture);
}

class FigureMask : public Resource::FigureResource {
public:
    Media::RenderBufferPtr draw(int32_t figure, const Render::RenderObject& render, int32_t width,
                                int32_t height) const {
        if (width <= 0 || height <= 0)
            return nullptr;
        // Without a scene, the requested size stands in for the scene's.
        const Resource::SceneSize scene{render.scene ? uint32_t(render.scene->width) : uint32_t(width),
                                        render.scene ? uint32_t(render.scene->height) : uint32_t(height)};
        auto picture = createFigureImage(figure, scene, uint32_t(width), uint32_t(height), {1, 1, 1, 1},
                                         65536.0f, false);
        return picture ? toRenderBuffer(*picture) : nullptr;
    }
};

Media::RenderBufferPtr namedImage(const std::u16string& path, Render::RenderObject& render) {
    if (!render.cache)
        return nullptr;
    // The leading '*' only marks the name and is dropped for the lookup: "*abc" is stored as
    // "abc".
    const std::shared_ptr<Media::ResourceBuffer> stored =
        render.cache->get(System::toUtf8String(path.substr(1)));
    return stored ? toRenderBuffer(*stored) : nullptr;
}

} // namespace

void prepareMask(const EffectItemMaskSelect& item, Render::RenderObject& render) {
    Cache::CacheService* caches = Cache::CacheService::instance();
    if (!caches || isFigure(item))
        return;
    if (item.scene >= 0) {
        // Scene 0 selects nothing. A scene that the chain does not admit is not read ahead, since
        // rendering it would lead back into a pass already under way.
        if (item.scene > 0 && Render::chainAdmits(render.sceneChain, item.scene))
            caches->imageCache().preloadVideoFrames(Cache::ImageCache::makeMemoryName(item.scene), 0,
                                                    sceneTime(item, render), render.sceneChain);
        return;
    }
    // A named picture is no file: it comes from the render's own cache, so there is nothing to
    // read ahead.
    if (!item.path.empty() && !isNamedImage(item.path))
        caches->imageCache().preloadImage(item.path);
}

Media::RenderBufferPtr getMaskImage(const EffectItemMaskSelect& item, Render::RenderObject& render,
                                    int32_t width, int32_t height) {
    if (isFigure(item))
        return FigureMask().draw(item.figure, render, width, height);
    // Handled before the cache service is asked for, because figures and named pictures do not
    // need it.
    if (item.scene < 0 && isNamedImage(item.path))
        return namedImage(item.path, render);
    Cache::CacheService* caches = Cache::CacheService::instance();
    if (!caches)
        return nullptr;
    if (item.scene < 0)
        return item.path.empty() ? nullptr : fromImage(caches->imageCache().getImage(item.path));
    if (item.scene == 0)
        return nullptr;
    // A scene being rendered, in this chain of passes or across threads, cannot wait for its own frame: it
    // gets the recursion guard's transparent one.
    if (!Render::admitsScene(render.sceneChain, item.scene))
        return transparentFrame(render.scene);
    Cache::ImageCache::SceneFrame frame = caches->imageCache().getSceneFrame(
        Cache::ImageCache::makeMemoryName(item.scene), sceneTime(item, render), render.sceneChain);
    // Recursion can also come to light only during the fetch, after the check above has passed, so
    // the result is tested again. A frame without an image gives null instead.
    return frame.recursive ? transparentFrame(render.scene) : fromImage(frame.image);
}

} // namespace Effect
