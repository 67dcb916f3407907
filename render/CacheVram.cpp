/*
 * Turns image files into GPU textures, either kept in a per-device cache or made fresh for one
 * call. A request gets its picture from the image cache, uploads it and adds the texture's bytes
 * to the running frame total. The total of the previous frame decides whether getResource and
 * getFrame use the cache or go round it. startNewFrame has to run at each frame start, or the
 * totals never roll over and that choice rests on old numbers.
 */
#include "render/CacheVram.h"

#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/CacheImage.h"

namespace Cache {

namespace {

// Counts 8 bytes a pixel whatever the texture's format. The cast comes first so that the whole
// product is 64-bit: 1920 x 1080 gives 16,588,800.
uint64_t textureBytes(const Media::ResourceBuffer& texture) {
    return uint64_t(texture.width) * texture.height * 8;
}

// Zero or a negative size gives 0, which cacheInUse reads as the cache being off; 384 gives
// 402,653,184.
uint64_t megabytesToBytes(int32_t megabytes) {
    return megabytes > 0 ? uint64_t(megabytes) << 20 : 0;
}

// Each device caches its own textures, within one limit; the key's index is the device's.
ImageCacheKey keyOnThisDevice(const std::u16string& path) {
    return {path, int32_t(Media::Direct3DService::Get().deviceIndex())};
}

} // namespace

VramCache::VramCache(System::IniFile& settings, ImageCache& images)
    : images_(images), setting_(settings, "VramCacheSize", kDefaultMegabytes),
      limitBytes_(megabytesToBytes(setting_.megabytes)) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(16);
}

void VramCache::setCacheSize(int32_t megabytes) {
    setting_.megabytes = megabytes;
    cache_.setCacheSize(megabytes);
    limitBytes_.store(megabytesToBytes(megabytes));
}

// Runs on each request, not once per texture: an image asked for three times in a frame adds its
// size three times.
void VramCache::count(const Media::ResourceBuffer& texture) {
    currentBytes_.fetch_add(textureBytes(texture));
}

std::shared_ptr<Media::ResourceBuffer> VramCache::cachedTexture(const std::u16string& path) {
    const ImageCacheKey key = keyOnThisDevice(path);
    // The key is captured by value because the loader can run on the cache's own thread, apart
    // from this call's locals.
    std::shared_ptr<Media::ResourceBuffer> cached = cache_.get(key, [this, key] { loadResource(key); });
    if (cached)
        count(*cached);
    return cached;
}

std::unique_ptr<Media::ResourceBuffer> VramCache::upload(const Media::ImageBuffer* image) {
    std::unique_ptr<Media::ResourceBuffer> texture = createResourceBuffer(image);
    if (texture)
        uploads_.fetch_add(1);
    return texture;
}

std::unique_ptr<Media::ResourceBuffer> VramCache::freshTexture(const std::u16string& path) {
    const std::shared_ptr<Media::ImageBuffer> image = images_.getImage(path);
    std::unique_ptr<Media::ResourceBuffer> texture = upload(image.get());
    if (texture)
        count(*texture);
    return texture;
}

// A scene whose textures did not fit last frame bypasses the cache, so that it does not evict them all
// every frame.
std::unique_ptr<Media::ResourceBuffer> VramCache::getResource(const std::u16string& path) {
    if (!throughCache())
        return freshTexture(path);
    const std::shared_ptr<Media::ResourceBuffer> cached = cachedTexture(path);
    return cached ? cached->clone() : nullptr;
}

Media::RenderBufferPtr VramCache::getFrame(const std::u16string& path) {
    std::shared_ptr<Media::ResourceBuffer> texture;
    if (throughCache())
        texture = cachedTexture(path);
    else
        texture = freshTexture(path);
    if (!texture)
        return nullptr;
    auto frame = std::make_unique<Media::RenderBuffer>();
    frame->format = texture->format;
    frame->createTexture2D(texture->width, texture->height);
    // The draw scope opens only for the copy, so any wait for the loader in cachedTexture happens
    // outside it.
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(frame->texture, texture->texture);
    return frame;
}

std::shared_ptr<Media::ResourceBuffer> VramCache::getSharedResource(const std::u16string& path) {
    // Asks only whether the cache is on, not how much last frame used, so shared textures still
    // come from it while getResource bypasses it.
    return cacheInUse() ? cachedTexture(path) : freshTexture(path);
}

void VramCache::preloadResource(const std::u16string& path) {
    if (!cacheInUse() || !cache_.contains(keyOnThisDevice(path)))
        images_.preloadImage(path);
}

std::unique_ptr<Media::ResourceBuffer> VramCache::createResourceBuffer(const Media::ImageBuffer* image) {
    if (!image)
        return nullptr;
    // Other formats than the working one are converted into it on the GPU.
    return std::make_unique<Media::ResourceBuffer>(*image);
}

void VramCache::loadResource(const ImageCacheKey& key) {
    // Waits for the image without any draw scope; the upload takes its own, on the device that asked.
    const std::shared_ptr<Media::ImageBuffer> image = images_.getImage(key.path);
    // The key carries the index of the device that asked; without selecting it, the upload would
    // go to whichever device this thread has current.
    const Media::Direct3DService::UseDevice device(Media::Direct3DService::Get(), size_t(key.index));
    std::shared_ptr<Media::ResourceBuffer> texture = upload(image.get());
    if (!texture)
        return;
    // Measured before the store, because the call moves the texture away.
    const uint64_t size = textureBytes(*texture);
    cache_.store(key, std::move(texture), size);
}

} // namespace Cache
