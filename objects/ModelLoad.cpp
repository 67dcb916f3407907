/*
 * Draws a 3D model through the owning object's output instead of handing back a picture.
 * Preloading and drawing build the same cache key from the file path, so the draw asks for the
 * entry that the preload requested. The draw takes the shared model from the cache, lets active
 * filters change the placement, then outputs the parts one after another from a copy of the render
 * context. The remaining methods serve the editing side: they store a chosen path, show it as a
 * tooltip and take the display name from it.
 */
#include "objects/ModelLoad.h"

#include "core/FileName.h"
#include "media/CacheBuffers.h"
#include "media/ModelLoaderObj.h"
#include "media/RenderBuffer.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"
#include "media/VertexList.h"
#include "objects/InputMovieEffect.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "timeline/EditTargets.h"
#include "timeline/Object.h"

namespace Effect {

namespace {

Cache::ModelCacheKey keyOf(const std::u16string& path) {
    return {path, 0};
}

// Looks through every object in the list, not just one; disabled effects don't count, and a null
// list means no filter.
bool anyFilter(const Render::RenderObject& render) {
    if (!render.objectList)
        return false;
    for (const std::shared_ptr<Edit::Object>& owner : *render.objectList) {
        for (const std::shared_ptr<EffectBase>& effect : owner->effects) {
            if (!effect->disabled && effect->kind() == kKindFilter)
                return true;
        }
    }
    return false;
}

// The filters act on a 1 x 1 stand-in, so that only what they do to the placement reaches the model.
void applyFiltersToPlacement(Render::RenderObject& render) {
    auto placeholder = std::make_unique<Media::RenderBuffer>();
    placeholder->format = Media::Direct3DService::Get().pixelFormat;
    placeholder->createTexture2D(1, 1);
    // The filtered picture itself is dropped; what remains is what the filters changed in
    // `render`, which is passed by reference.
    render.applyFilters(std::move(placeholder));
}

} // namespace

std::u16string ModelLoad::cachePath() const {
    // With the check on, `m.obj` becomes `*m.obj`. The two settings thus give different keys, and
    // a model loaded under one is not taken for the other.
    return adjustCoordinates.value ? u"*" + file.path : file.path;
}

void ModelLoad::preInputVideo(Render::RenderObject&) {
    Cache::CacheService* caches = cacheService();
    if (file.path.empty() || !caches)
        return;
    Cache::ModelCache& models = caches->modelCache();
    const Cache::ModelCacheKey key = keyOf(cachePath());
    // The key is captured by value so that the loader stays valid even if it runs after this
    // method has returned.
    models.cache().preload(key, [&models, key] { models.loadModel(key); });
}

Media::RenderBufferPtr ModelLoad::inputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    if (file.path.empty() || !caches)
        return nullptr;
    Cache::ModelCache& models = caches->modelCache();
    const Cache::ModelCacheKey key = keyOf(cachePath());
    const std::shared_ptr<Media::ModelBuffer> model =
        models.cache().get(key, [&models, key] { models.loadModel(key); });
    if (!model)
        return nullptr;
    // This has to happen before the copy below is taken, because the copy carries the placement
    // the filters leave behind.
    if (anyFilter(render))
        applyFiltersToPlacement(render);
    Render::RenderObject copy = render;
    drawModel(*model, copy);
    render.drawn = true;
    render.drawOutputAnchors(1, 1);
    return nullptr;
}

void ModelLoad::drawModel(const Media::ModelBuffer& model, Render::RenderObject& render) {
    // Each part scales this saved view, not the one the previous part left. With a view scale of 2
    // and parts scaled 3 and 5, the results are 6 and 10; without it the second would be 30.
    const Render::OutputView remembered = render.view;
    const Media::SamplerState* sampler =
        (*Resource::sharedShaderLists().samplerStates)[Media::ModelObject::kSampler].createResource().get();
    Cache::CacheService* caches = cacheService();
    for (const Media::ModelObject& part : model.objects) {
        Media::RenderBufferPtr texture;
        // A part whose texture is unnamed or can't be fetched falls back to its coloured vertex
        // list.
        if (!part.texture.empty() && caches)
            texture = caches->vramCache().getFrame(part.texture);
        render.vertexList = texture ? part.texturedList : part.coloredList;
        if (!render.vertexList || render.vertexList->empty())
            continue;
        render.view.sampler = sampler;
        render.view.scaleX = remembered.scaleX * part.scale[0];
        render.view.scaleY = remembered.scaleY * part.scale[1];
        render.view.scaleZ = remembered.scaleZ * part.scale[2];
        // A coloured part carries its alpha in its vertices; a textured one through the drawing.
        render.view.alpha = texture ? remembered.alpha * part.alpha : remembered.alpha;
        // The local `texture` owns the buffer, so the raw pointer holds good until this call
        // returns.
        render.output(texture.get());
    }
}

std::u16string ModelLoad::getDisplayName() const {
    return file.path.empty() ? EffectBase::getDisplayName() : System::FileName::getName(file.path);
}

bool ModelLoad::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kFileSet:
        // setFilePath expands a leading file-name variable.
        file.setFilePath(record.path);
        return true;
    case EffectEventRecord::kToolTip:
        if (auto* tip = System::findService<Edit::ToolTip>())
            tip->showToolTip(file.path);
        return true;
    default:
        return false;
    }
}

bool ModelLoad::acceptFile(const EffectEventRecord& record) {
    return Media::ModelLoaderObj::isModelFile(record.path);
}

void ModelLoad::refreshFileControl(Component::EffectSetting& block) {
    if (auto* binding = System::findService<FileRowBinding>())
        binding->bindToolTip(block, *this, file);
}

} // namespace Effect
