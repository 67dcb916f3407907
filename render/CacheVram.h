#pragma once

#include "media/RenderBufferPtr.h"
#include "render/CacheSetting.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Cache {

class ImageCache;

// GPU textures of image files, made from the image cache's pictures on its own loader thread. Any
// thread; the pre-load cache guards itself; the frame totals and the limit copy are atomics that only
// steer the bypass, the upload total is one too; the setting belongs to the UI thread.
class VramCache {
public:
    static constexpr int32_t kDefaultMegabytes = 384;

    VramCache(System::IniFile& settings, ImageCache& images);

    // A copy of the cached texture for the caller to change; past the limit, a fresh upload.
    std::unique_ptr<Media::ResourceBuffer> getResource(const std::u16string& path);
    // The same picture as getResource, copied once into a new frame for an object's input.
    Media::RenderBufferPtr getFrame(const std::u16string& path);
    // The cached texture itself, for readers only.
    std::shared_ptr<Media::ResourceBuffer> getSharedResource(const std::u16string& path);
    // Reads the image ahead; the texture is made only when asked for.
    void preloadResource(const std::u16string& path);
    // A texture in the working format from a straight RGBA8 image or one already in the working
    // format; null for no image. Other formats fail with "image format not supported.".
    static std::unique_ptr<Media::ResourceBuffer> createResourceBuffer(const Media::ImageBuffer* image);

    // At the start of each frame: the current total becomes the previous one.
    void startNewFrame() { previousBytes_.store(currentBytes_.exchange(0)); }
    // Applies a new size and its limit copy.
    void setCacheSize(int32_t megabytes);

    uint64_t currentFrameBytes() const { return currentBytes_.load(); }
    uint64_t previousFrameBytes() const { return previousBytes_.load(); }
    // Textures made from images so far, cached or not; a cached one is copied, never uploaded again.
    uint64_t uploadCount() const { return uploads_.load(); }
    MediaCache<Media::ResourceBuffer>& cache() { return cache_; }
    CacheSetting& setting() { return setting_; }

private:
    void loadResource(const ImageCacheKey& key);
    bool cacheInUse() const { return limitBytes_.load() > 0; }
    // Within the limit last frame: this frame's textures come from the cache.
    bool throughCache() const { return cacheInUse() && previousBytes_.load() < limitBytes_.load(); }
    std::shared_ptr<Media::ResourceBuffer> cachedTexture(const std::u16string& path);
    std::unique_ptr<Media::ResourceBuffer> freshTexture(const std::u16string& path);
    void count(const Media::ResourceBuffer& texture);
    std::unique_ptr<Media::ResourceBuffer> upload(const Media::ImageBuffer* image);

    ImageCache& images_;
    CacheSetting setting_;
    std::atomic<uint64_t> currentBytes_{0};
    std::atomic<uint64_t> previousBytes_{0};
    std::atomic<uint64_t> limitBytes_{0};
    std::atomic<uint64_t> uploads_{0};
    MediaCache<Media::ResourceBuffer> cache_;
};

} // namespace Cache
