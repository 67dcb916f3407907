#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace Media {
class ResourceBuffer;
}

namespace Render {

// Images that the effects of one rendered frame share or reuse by name, up to a budget of pixels;
// the least recently used go first. Made per request and dropped with it, so nothing outlives a frame.
// Used by one render thread at a time (the per-object worker of its request); not locked.
class ResourceCache {
public:
    // A negative budget widens to a huge unsigned one, so such a cache never drops anything.
    explicit ResourceCache(int32_t budget);
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // Stores the image under the key as the most recently used, replacing what the key held, then
    // trims. `pixels` is the size the caller declares (width × height).
    void put(const std::string& key, std::shared_ptr<Media::ResourceBuffer> image, uint64_t pixels);
    // The image under the key, now the most recently used; null when absent.
    std::shared_ptr<Media::ResourceBuffer> get(const std::string& key);
    // Drops the least recently used images while the total exceeds the budget.
    void trim();

    uint64_t total() const { return total_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t pixels;
        std::shared_ptr<Media::ResourceBuffer> image;
        std::string key;
    };
    using Entries = std::list<Entry>;

    void erase(Entries::iterator entry);

    Entries entries_; // most recently used first
    std::unordered_map<std::string, Entries::iterator> index_;
    uint64_t budget_;
    uint64_t total_ = 0;
};

} // namespace Render
