/*
 * Hands out pictures from a keyed cache: file frames are decoded by loader callbacks, scene frames
 * are rendered by the video worker. A file request becomes a key in fileFrameKey, and
 * loadFileImage stores what it reads. A scene frame needs a reservation first: preloadVideoFrames
 * or renderSceneFrameHere reserves the key, renderSceneFrame ends that with a store or an abandon,
 * and getSceneFrame waits for the outcome. Beside the cache, a pool takes back the pixel memory of
 * the pictures it made once their last holder lets go.
 */
#include "render/CacheImage.h"

#include "media/ImageBuffer.h"
#include "render/InputService.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <thread>

namespace Cache {

namespace {

// Rounds to the nearest frame: at rate 30000 and scale 1001, 0.5 s gives 14.985 and so frame 15.
// Scene reads, preloads and renders must all compute their key here, or they would miss each
// other's entries.
int32_t sceneFrame(const Edit::Scene& scene, double time) {
    return static_cast<int32_t>(std::lround(scene.videoRate * time / scene.videoScale));
}

} // namespace

std::shared_ptr<Media::ImageBuffer> ImageBufferPool::make(uint32_t format, uint32_t width, uint32_t height) {
    // The size ImageBuffer::resize asks for with the default pitch.
    const uint32_t bytes = (Media::ImageBuffer::getDefaultPitchSize(format, width) * height + 31) & ~31u;
    auto image = std::make_unique<Media::ImageBuffer>();
    // Set before resize, which can then use the recycled memory; when take found none, the buffer
    // is empty and resize has to allocate.
    image->data = take(bytes);
    image->format = format;
    image->resize(width, height, 0);
    // Weak, because a picture may outlive the pool: its memory then goes back to the pool if that
    // still lives, and is freed with the picture otherwise. The pool itself must be held by a
    // shared_ptr for this to work.
    std::weak_ptr<ImageBufferPool> pool = weak_from_this();
    return std::shared_ptr<Media::ImageBuffer>(image.release(), [pool](Media::ImageBuffer* dropped) {
        std::unique_ptr<Media::ImageBuffer> owned(dropped);
        if (const std::shared_ptr<ImageBufferPool> alive = pool.lock())
            alive->give(std::move(owned->data));
    });
}

void ImageBufferPool::setLimit(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    trim();
}

void ImageBufferPool::clear() {
    std::lock_guard lock(mutex_);
    free_.clear();
    freeBytes_ = 0;
}

uint64_t ImageBufferPool::freeBytes() const {
    std::lock_guard lock(mutex_);
    return freeBytes_;
}

// Only an exact capacity matches, so make has to round its byte count up to a multiple of 32
// first: 100 bytes become 128.
System::AlignedBuffer ImageBufferPool::take(uint32_t bytes) {
    std::lock_guard lock(mutex_);
    // The most recently freed first: its pages are the likeliest still in the caches.
    const auto found = std::find_if(free_.rbegin(), free_.rend(), [bytes](const System::AlignedBuffer& data) {
        return data.capacity() == bytes;
    });
    if (found == free_.rend())
        return {};
    System::AlignedBuffer data = std::move(*found);
    // A reverse iterator's base is one element further on, so stepping once before base() gives
    // the element just found.
    free_.erase(std::next(found).base());
    freeBytes_ -= data.capacity();
    return data;
}

void ImageBufferPool::give(System::AlignedBuffer data) {
    if (!data.data())
        return;
    std::lock_guard lock(mutex_);
    // Memory larger than the whole limit is refused up front; queued, it would push out all the
    // older buffers and then be trimmed itself.
    if (data.capacity() > limit_)
        return;
    freeBytes_ += data.capacity();
    free_.push_back(std::move(data));
    trim();
}

// The caller holds mutex_. freeBytes_ must stay the exact sum of the queued capacities, which is
// what stops the loop before front() on an empty queue, even with a limit of 0.
void ImageBufferPool::trim() {
    while (freeBytes_ > limit_) {
        freeBytes_ -= free_.front().capacity();
        free_.pop_front();
    }
}

bool isScenePath(const std::u16string& path) {
    return !path.empty() && path[0] == u'*';
}

// The path must have passed isScenePath, as substr(1) throws on an empty one. "*12" gives scene
// 12; "*" and "*12a" give null, because the number has to fill the rest of the path. Characters
// beyond ASCII become '?', which fails the parse.
std::shared_ptr<Edit::Scene> findScenePath(const std::u16string& path) {
    std::string digits;
    for (char16_t c : path.substr(1))
        digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    int32_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size())
        return nullptr;
    Edit::EditService* edit = Edit::EditService::instance();
    return edit ? edit->project.findScene(id) : nullptr;
}

ImageCache::ImageCache(System::IniFile& settings) : setting_(settings, "ImageCacheSize", kDefaultMegabytes) {
    setCacheSize(setting_.megabytes);
    cache_.setQueueBound(16);
}

void ImageCache::setCacheSize(int32_t megabytes) {
    cache_.setCacheSize(megabytes);
    // Widened before the shift, since 4096 MB is already 2^32 bytes. A negative size counts as 0
    // and keeps no free memory.
    pool_->setLimit(static_cast<uint64_t>(std::max(megabytes, 0)) << 20);
}

void ImageCache::clear() {
    // The cache goes first: the pictures it drops hand their memory to the pool, which would fill
    // up again if it were emptied before.
    cache_.clear();
    pool_->clear();
}

std::shared_ptr<Media::ImageBuffer> ImageCache::getImage(const std::u16string& path) {
    ImageCacheKey key{path, 0};
    // The loader holds its own copies of the key, so it does not depend on this call's locals.
    // Index 0 is also what preloadImage uses, so both meet in one entry.
    return cache_.get(key, [this, key] { loadFileImage(key); });
}

void ImageCache::preloadImage(const std::u16string& path) {
    ImageCacheKey key{path, 0};
    cache_.preload(key, [this, key] { loadFileImage(key); });
}

std::shared_ptr<Media::ImageBuffer> ImageCache::getVideoFrame(const std::u16string& path, int32_t track,
                                                              double time) {
    // The track plays no part for a scene. Null can mean a frame nobody asked for as well as a
    // recursion, since the flag is dropped here.
    if (isScenePath(path))
        return getSceneFrame(path, time, {}).image;
    const std::optional<ImageCacheKey> key = fileFrameKey(path, track, time);
    if (!key)
        return nullptr;
    return cache_.get(*key, [this, key = *key] { loadFileImage(key); });
}

ImageCache::SceneFrame ImageCache::getSceneFrame(const std::u16string& path, double time,
                                                 const Render::SceneChain& chain) {
    const std::shared_ptr<Edit::Scene> scene = isScenePath(path) ? findScenePath(path) : nullptr;
    if (!scene)
        return {};
    // Only a frame that preloadVideoFrames rendered or is rendering; a miss leaves nothing behind.
    std::optional<std::shared_ptr<Media::ImageBuffer>> image =
        cache_.awaitReserved({path, sceneFrame(*scene, time)}, chain.size());
    // Two levels of empty: a null picture inside the optional is an ordinary miss, while no
    // optional at all means that waiting would have closed a circle of renders.
    if (image)
        return {std::move(*image)};
    Render::warnRecursiveScene(scene->id, chain.size());
    return {nullptr, true};
}

std::shared_ptr<Media::ImageBuffer> ImageCache::findSceneFrame(const std::u16string& path, double time) {
    const std::shared_ptr<Edit::Scene> scene = isScenePath(path) ? findScenePath(path) : nullptr;
    return scene ? cache_.find({path, sceneFrame(*scene, time)}) : nullptr;
}

std::shared_ptr<Media::ImageBuffer> ImageCache::renderSceneFrameHere(const std::u16string& path, double time,
                                                                     const Render::SceneChain& chain) {
    const std::shared_ptr<Edit::Scene> scene = isScenePath(path) ? findScenePath(path) : nullptr;
    if (!scene)
        return nullptr;
    const ImageCacheKey key{path, sceneFrame(*scene, time)};
    // Refused when the frame is kept or being rendered elsewhere; find then returns the kept
    // picture or null without waiting.
    if (!cache_.reserve(key, std::this_thread::get_id()))
        return cache_.find(key);
    auto* worker = Render::RenderVideoWorker::instance();
    if (!worker) {
        // The reservation must end on this path too, or readers of the key would go on waiting for
        // a render that never comes.
        cache_.abandon(key);
        return nullptr;
    }
    // The picture itself, as the cache may not keep a frame larger than its budget.
    const auto made = std::make_shared<std::shared_ptr<Media::ImageBuffer>>();
    // The caller's object work runs inside this call, so the callback has filled `made` by the
    // time it is read below.
    renderSceneFrame(*worker, *scene, key, chain, made);
    return *made;
}

// The key must already be reserved by the caller. The callback may run after this function has
// returned, so it captures the key and `made` by value and not the scene or the chain.
void ImageCache::renderSceneFrame(Render::RenderVideoWorker& worker, const Edit::Scene& scene,
                                  const ImageCacheKey& key, const Render::SceneChain& chain,
                                  std::shared_ptr<std::shared_ptr<Media::ImageBuffer>> made) {
    try {
        worker.renderSceneImage(scene, key.index, chain,
                                [this, key, made](std::shared_ptr<Media::ImageBuffer> image) {
                                    if (!image) {
                                        cache_.abandon(key);
                                        return;
                                    }
                                    if (made)
                                        *made = image;
                                    // Read before the call, because the order of argument
                                    // evaluation is unspecified and the move could empty `image`
                                    // first.
                                    const uint64_t size = image->dataSize();
                                    cache_.store(key, std::move(image), size);
                                });
    } catch (...) {
        // A render that failed calls back without a picture too; this covers one that never started.
        cache_.abandon(key);
        throw;
    }
}

void ImageCache::preloadVideoFrames(const std::u16string& path, int32_t track, double time,
                                    const Render::SceneChain& chain) {
    if (isScenePath(path)) {
        preloadSceneFrame(path, time, chain);
        return;
    }
    const std::optional<ImageCacheKey> key = fileFrameKey(path, track, time);
    if (key)
        cache_.preload(*key, [this, key = *key] { loadFileImage(key); });
}

std::u16string ImageCache::makeMemoryName(int32_t number) {
    const std::string digits = std::to_string(number);
    return u"*" + std::u16string(digits.begin(), digits.end());
}

void ImageCache::loadFileImage(const ImageCacheKey& key) {
    auto* input = System::findService<Plugin::InputService>();
    if (!input)
        return;
    const std::shared_ptr<Plugin::InputFile> file =
        input->getInputFile(key.path, Plugin::InputService::kVideo);
    if (!file)
        return;
    std::shared_ptr<Media::ImageBuffer> image = file->readVideo(key.index);
    decodes_.fetch_add(1);
    const Plugin::MediaInfo& info = file->mediaInfo();
    // Recorded before the store, so that whoever finds the picture in the cache can already ask
    // for its own size.
    recordOwnSize(key.path, {uint32_t(std::max(info.width, 0)), uint32_t(std::max(info.height, 0))},
                  image.get());
    if (image)
        cache_.store(key, image, image->dataSize());
}

// A file of 8000x6000 read as 4000x3000 leaves an entry of 8000x6000. A later read at full size, a
// failed read or an unknown file size removes it, so the map reflects the last read only.
void ImageCache::recordOwnSize(const std::u16string& path, PictureSize own, const Media::ImageBuffer* image) {
    const bool smaller = image && own.width > 0 && own.height > 0 &&
                         (image->width != own.width || image->height != own.height);
    std::lock_guard lock(sizesMutex_);
    if (smaller)
        ownSizes_[path] = own;
    else
        ownSizes_.erase(path);
}

std::optional<PictureSize> ImageCache::ownSize(const std::u16string& path) const {
    std::lock_guard lock(sizesMutex_);
    const auto found = ownSizes_.find(path);
    if (found == ownSizes_.end())
        return std::nullopt;
    return found->second;
}

// The file has to be opened to turn a time into its frame number; times within one frame then
// share one entry. The track becomes part of the path, so ownSize needs that same combined path.
std::optional<ImageCacheKey> ImageCache::fileFrameKey(const std::u16string& path, int32_t track,
                                                      double time) const {
    auto* input = System::findService<Plugin::InputService>();
    if (!input)
        return std::nullopt;
    std::u16string keyPath = Plugin::InputService::MakeMultiTrackFileName(path, track);
    const std::shared_ptr<Plugin::InputFile> file =
        input->getInputFile(keyPath, Plugin::InputService::kVideo);
    if (!file)
        return std::nullopt;
    return ImageCacheKey{std::move(keyPath), file->timeToFrame(time)};
}

void ImageCache::preloadSceneFrame(const std::u16string& path, double time, const Render::SceneChain& chain) {
    const std::shared_ptr<Edit::Scene> scene = findScenePath(path);
    auto* worker = Render::RenderVideoWorker::instance();
    if (!scene || !worker)
        return;
    const ImageCacheKey key{path, sceneFrame(*scene, time)};
    // The reservation makes later reads wait for this render; it ends in a store or an abandon, made by
    // the thread that runs the render's object work.
    if (cache_.reserve(key, worker->objectWorkThread()))
        renderSceneFrame(*worker, *scene, key, chain, nullptr);
}

} // namespace Cache
