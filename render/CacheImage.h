#pragma once

#include "render/CacheSetting.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Media {
class ImageBuffer;
}

namespace Cache {

// Decoded images of files, frames of movie tracks and rendered scene frames. Any thread; the pre-load
// cache guards itself, the decode total is an atomic, the setting belongs to the UI thread.
class ImageCache {
public:
    static constexpr int32_t kDefaultMegabytes = 768;

    explicit ImageCache(System::IniFile& settings);

    std::shared_ptr<Media::ImageBuffer> getImage(const std::u16string& path);
    void preloadImage(const std::u16string& path);
    // A frame of a file track, or of a scene ("*" + id) that preloadVideoFrames asked for; waits.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::u16string& path, int32_t track, double time);
    // Reads a file frame ahead; asks the video render worker once for a scene frame.
    void preloadVideoFrames(const std::u16string& path, int32_t track, double time);
    // "*" and the scene id: the cache path of a rendered scene.
    static std::u16string makeMemoryName(int32_t number);

    MediaCache<Media::ImageBuffer>& cache() { return cache_; }
    CacheSetting& setting() { return setting_; }
    // File frames read so far; a picture still cached is never read again.
    uint64_t decodeCount() const { return decodes_.load(); }

private:
    void loadFileImage(const ImageCacheKey& key);
    std::optional<ImageCacheKey> fileFrameKey(const std::u16string& path, int32_t track, double time) const;
    void preloadSceneFrame(const std::u16string& path, double time);

    CacheSetting setting_;
    MediaCache<Media::ImageBuffer> cache_;
    std::atomic<uint64_t> decodes_{0};
};

} // namespace Cache
