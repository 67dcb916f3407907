/*
 * Feeds another scene's picture and sound to an object through the image and audio caches, under a
 * memory name made from the scene number. Video takes two steps: preInputVideo asks for the frame
 * and leaves a marker in the context, and inputVideo goes to the cache only when it finds that
 * marker. inputVideoHere does without the marker and renders on the calling thread. Sound has a
 * similar pair of preload and fetch, both working from audioTime.
 */
#include "objects/SceneLoad.h"

#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/CacheAudio.h"
#include "render/CacheImage.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"

namespace Effect {

namespace {

// The frame takes its format and size from the uploaded picture before its texture is created, so
// the two textures agree when one is copied to the other.
Media::RenderBufferPtr toFrame(const Media::ImageBuffer& image) {
    Media::ResourceBuffer picture(image);
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->format = picture.format;
    frame->createTexture2D(picture.width, picture.height);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(frame->texture, picture.texture);
    return frame;
}

// Left in the context by the pre-input step when it asked for the frame: only then may the input wait
// for it. A scene that the chain of passes refuses (it is in progress there, or too deep) is never asked
// for, and waiting for its frame would wait for the pass that waits.
class SceneFrameAsked : public Render::PreInputBuffer {};

Cache::AudioRequest audioRequest(const Render::RenderObject& render) {
    return {static_cast<uint64_t>(render.samplePosition), render.sampleRate};
}

} // namespace

std::u16string SceneLoad::memoryName() const {
    // Scene number 0 means none is chosen. Callers take an empty name as the one sign that there
    // is nothing to play, so a scene whose media does not open has to end up here too.
    if (scene.value == 0 || !openMedia())
        return {};
    return Cache::ImageCache::makeMemoryName(scene.value);
}

Media::RenderBufferPtr SceneLoad::inputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::u16string name = memoryName();
    // A null pre-input fails this cast as well, so a frame that was not asked for gives no
    // picture.
    if (!caches || name.empty() || !dynamic_cast<SceneFrameAsked*>(render.preInput.get()))
        return nullptr;
    // Empty when the frame was never rendered or has been dropped since: the cache does not wait then.
    auto* worker = Render::RenderVideoWorker::instance();
    const double time = getVideoPosition(render);
    const std::shared_ptr<Media::ImageBuffer> image =
        worker && worker->objectWorkInline()
            ? caches->imageCache().findSceneFrame(name, time)
            : caches->imageCache().getSceneFrame(name, time, render.sceneChain).image;
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    return toFrame(*image);
}

Media::RenderBufferPtr SceneLoad::inputVideoHere(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::u16string name = memoryName();
    auto* worker = Render::RenderVideoWorker::instance();
    // There is no marker to go by on this path, so the chain is asked directly. A scene that shows
    // itself would otherwise render itself again and again.
    if (!caches || name.empty() || !worker || !Render::admitsScene(render.sceneChain, scene.value))
        return nullptr;
    const double time = getVideoPosition(render);
    std::shared_ptr<Media::ImageBuffer> image;
    {
        // The scene's objects draw here; the picture of the object drawn before them is the caller's.
        Media::RenderBufferPtr before = worker->takePreviousObjectImage();
        const Render::RenderWorkerBase::InlineObjectWork here(*worker);
        try {
            image = caches->imageCache().renderSceneFrameHere(name, time, render.sceneChain);
        } catch (...) {
            // The caller's picture goes back on the failing path too. Without this, an exception
            // from the scene's rendering would leave the worker without the picture that the
            // caller's next object may need.
            worker->setPreviousObjectImage(std::move(before));
            throw;
        }
        worker->setPreviousObjectImage(std::move(before));
    }
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    return toFrame(*image);
}

void SceneLoad::preInputVideo(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::u16string name = memoryName();
    if (!caches || name.empty() || !Render::admitsScene(render.sceneChain, scene.value))
        return;
    caches->imageCache().preloadVideoFrames(name, 0, getVideoPosition(render), render.sceneChain);
    // The marker is set last: a refused scene, or a preload that throws, leaves the context
    // without it.
    render.preInput = std::make_shared<SceneFrameAsked>();
}

std::optional<double> SceneLoad::audioTime(Render::RenderObject& render) const {
    if (memoryName().empty())
        return std::nullopt;
    const double position = getAudioPosition(render);
    // The end is exclusive: with a total of 10, position 10 has no sound. The offset comes off
    // only after this test, so position 4 with an offset of 0.5 passes as 4 and gives 3.5.
    if (position >= mediaState().total)
        return std::nullopt;
    return position - getAudioOffset(render);
}

Media::AudioBufferPtr SceneLoad::inputAudio(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::optional<double> time = audioTime(render);
    if (!caches || !time)
        return nullptr;
    // These arguments match those of preInputAudio one for one; change both together, or the
    // preload prepares something other than what is fetched here.
    return caches->audioCache().getAudio(memoryName(), 0, audioRequest(render), render.sampleCount, *time,
                                         getAudioSpeed(render));
}

void SceneLoad::preInputAudio(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::optional<double> time = audioTime(render);
    if (!caches || !time)
        return;
    caches->audioCache().preloadAudio(memoryName(), 0, audioRequest(render), render.sampleCount, *time,
                                      getAudioSpeed(render));
}

std::u16string SceneLoad::getDisplayName() const {
    const Edit::EditService* edit = Edit::EditService::instance();
    const std::u16string name = edit && scene.value != 0 ? edit->getSceneName(scene.value) : std::u16string();
    return name.empty() ? EffectBase::getDisplayName() : name;
}

bool SceneLoad::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kItemChanged:
        if (record.item == &speed)
            return fitObjectLengthToSpeed(record);
        if (record.item != &scene)
            return false;
        // The state of the earlier scene is dropped before openMedia, so that the media and the
        // length come from the new choice. When the new scene does not open, the object keeps its
        // length.
        forgetMedia();
        if (!openMedia())
            return false;
        fitObjectLength(record, true);
        return true;
    case EffectEventRecord::kSplit:
    case EffectEventRecord::kStartMoved:
    case EffectEventRecord::kEndMoved:
        return followRangeChange(record);
    case EffectEventRecord::kToolTip:
        return showInformation();
    default:
        return false;
    }
}

void SceneLoad::refreshFileControl(Component::EffectSetting& block) {
    if (auto* binding = System::findService<FileRowBinding>())
        binding->bindToolTip(block, *this, scene);
}

} // namespace Effect
