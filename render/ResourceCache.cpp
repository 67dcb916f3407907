/*
 * Keeps a recency list, an index of iterators into it and a running pixel total in step, so that
 * lookup, promotion and eviction need no search.
 */
#include "render/ResourceCache.h"

#include "media/ResourceBuffer.h"

#include <cassert>

namespace Render {

ResourceCache::ResourceCache(int32_t budget) : budget_(static_cast<uint64_t>(static_cast<int64_t>(budget))) {
    trim();
}

void ResourceCache::put(const std::string& key, std::shared_ptr<Media::ResourceBuffer> image,
                        uint64_t pixels) {
    // The old entry goes first, so its pixels are not counted twice.
    if (auto found = index_.find(key); found != index_.end())
        erase(found->second);
    entries_.push_front({pixels, std::move(image), key});
    index_.emplace(key, entries_.begin());
    total_ += pixels;
    // An image larger than the whole budget drops out again here.
    trim();
}

std::shared_ptr<Media::ResourceBuffer> ResourceCache::get(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    // Splicing keeps iterators valid, so the index needs no update.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->image;
}

void ResourceCache::trim() {
    while (total_ > budget_ && !entries_.empty())
        erase(std::prev(entries_.end()));
}

void ResourceCache::erase(Entries::iterator entry) {
    assert(total_ >= entry->pixels && "the total counts every entry");
    total_ -= entry->pixels;
    // Before the list node goes, since the key lives in it.
    index_.erase(entry->key);
    entries_.erase(entry);
}

} // namespace Render
