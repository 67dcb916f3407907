#pragma once

#include "core/Buffer.h"
#include "render/CacheSetting.h"
#include "render/SceneChain.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Edit {
class Scene;
}
namespace Media {
class ImageBuffer;
}
namespace Render {
class RenderVideoWorker;
}

namespace Cache {

// Pixel memory of dropped images, kept for the next image of the same byte size so that a new frame
// writes into pages already mapped rather than faulting in fresh ones. Any thread; mutex_ guards free_,
// freeBytes_ and limit_; an image it made belongs to its holders and hands its memory back on release.
class ImageBufferPool : public std::enable_shared_from_this<ImageBufferPool> {
public:
    // An image of the format's default pitch, in recycled memory when some of that size is free. Its
    // pixels are undefined: the maker writes every row.
    std::shared_ptr<Media::ImageBuffer> make(uint32_t format, uint32_t width, uint32_t height);
    // Free bytes kept at most; the oldest free memory goes first past it.
    void setLimit(uint64_t bytes);
    void clear();
    uint64_t freeBytes() const;

private:
    System::AlignedBuffer take(uint32_t bytes);
    void give(System::AlignedBuffer data);
    void trim();

    mutable std::mutex mutex_;
    std::deque<System::AlignedBuffer> free_; // oldest first
    uint64_t freeBytes_ = 0;
    uint64_t limit_ = 0;
};

// A picture's width and height in pixels.
struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Decoded images of files, frames of movie tracks and rendered scene frames. Any thread; the pre-load
// cache guards itself, the decode total is an atomic, sizesMutex_ guards the own sizes, the setting
// belongs to the UI thread.
class ImageCache {
public:
    static constexpr int32_t kDefaultMegabytes = 768;

    explicit ImageCache(System::IniFile& settings);

    std::shared_ptr<Media::ImageBuffer> getImage(const std::u16string& path);
    void preloadImage(const std::u16string& path);
    // A frame of a file track, or of a scene ("*" + id) that preloadVideoFrames asked for; waits.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::u16string& path, int32_t track, double time);
    // A scene frame waited for by a render in the passes of `chain`.
    struct SceneFrame {
        std::shared_ptr<Media::ImageBuffer> image;
        // The frame's render waits, directly or through others, for the waiter: a scene shown within
        // itself across threads. Logged as a recursion; no picture.
        bool recursive = false;
    };
    // A scene frame that preloadVideoFrames asked for, once rendered; empty when it was not asked for.
    SceneFrame getSceneFrame(const std::u16string& path, double time, const Render::SceneChain& chain);
    // A scene frame already rendered, or empty; never waits for one being rendered.
    std::shared_ptr<Media::ImageBuffer> findSceneFrame(const std::u16string& path, double time);
    // For a caller that runs its object work on the spot (Render::RenderWorkerBase::InlineObjectWork): the
    // scene frame rendered now, inside the passes of `chain`, and kept, or the one already kept; empty
    // while another step renders it.
    std::shared_ptr<Media::ImageBuffer> renderSceneFrameHere(const std::u16string& path, double time,
                                                             const Render::SceneChain& chain);
    // Reads a file frame ahead; asks the video render worker once for a scene frame, rendered inside the
    // passes of `chain`.
    void preloadVideoFrames(const std::u16string& path, int32_t track, double time,
                            const Render::SceneChain& chain = {});
    // "*" and the scene id: the cache path of a rendered scene.
    static std::u16string makeMemoryName(int32_t number);

    MediaCache<Media::ImageBuffer>& cache() { return cache_; }
    // A picture for a decoded frame whose memory is reused once the cache or its holders drop it.
    std::shared_ptr<Media::ImageBuffer> makeImage(uint32_t format, uint32_t width, uint32_t height) {
        return pool_->make(format, width, height);
    }
    ImageBufferPool& pool() { return *pool_; }
    // Megabytes of the cached images and, apart, of the free memory kept for new ones.
    void setCacheSize(int32_t megabytes);
    void clear();
    CacheSetting& setting() { return setting_; }
    // File frames read so far; a picture still cached is never read again.
    uint64_t decodeCount() const { return decodes_.load(); }
    // The size in its file of a picture that its last read gave smaller (one above the memory bound is
    // read scaled down); none when it came at that size. Known without opening the file again.
    std::optional<PictureSize> ownSize(const std::u16string& path) const;

private:
    void loadFileImage(const ImageCacheKey& key);
    void recordOwnSize(const std::u16string& path, PictureSize own, const Media::ImageBuffer* image);
    std::optional<ImageCacheKey> fileFrameKey(const std::u16string& path, int32_t track, double time) const;
    void preloadSceneFrame(const std::u16string& path, double time, const Render::SceneChain& chain);
    // Renders a reserved scene frame and stores it, or abandons the key; `made`, when given, gets the
    // picture too.
    void renderSceneFrame(Render::RenderVideoWorker& worker, const Edit::Scene& scene,
                          const ImageCacheKey& key, const Render::SceneChain& chain,
                          std::shared_ptr<std::shared_ptr<Media::ImageBuffer>> made);

    CacheSetting setting_;
    MediaCache<Media::ImageBuffer> cache_;
    // Shared with the images it made, which may outlive the cache.
    std::shared_ptr<ImageBufferPool> pool_ = std::make_shared<ImageBufferPool>();
    std::atomic<uint64_t> decodes_{0};
    mutable std::mutex sizesMutex_;
    std::unordered_map<std::u16string, PictureSize> ownSizes_; // only of pictures read smaller
};

} // namespace Cache
