#include "plugin/InputFileCache.h"

namespace Plugin {

size_t InputFileCache::KeyHash::operator()(const Key& key) const {
    return std::hash<std::u16string>()(key.path) ^ std::hash<int32_t>()(key.medium);
}

std::shared_ptr<InputFile> InputFileCache::get(const Key& key, const Opener& open) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = index_.find(key); found != index_.end() && found->second->file) {
            entries_.splice(entries_.begin(), entries_, found->second);
            return found->second->file;
        }
    }
    // Opened without the lock: a slow open never holds up the threads that find their files here, the UI
    // thread among them.
    std::shared_ptr<InputFile> file = open();
    if (!file)
        return nullptr;
    const MediaInfo& info = file->mediaInfo();
    if (info.frameCount >= 2 || (info.flags & MediaInfo::kHasAudio) != 0) {
        std::lock_guard lock(mutex_);
        add(key, file);
    }
    return file;
}

void InputFileCache::add(const Key& key, std::shared_ptr<InputFile> file) {
    if (auto found = index_.find(key); found != index_.end()) {
        entries_.erase(found->second);
        index_.erase(found);
    }
    entries_.push_front({key, std::move(file)});
    index_.emplace(key, entries_.begin());
    trim();
}

void InputFileCache::trim() {
    // Every entry weighs one, so the total weight is the entry count.
    while (entries_.size() > maximum_ && !entries_.empty()) {
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

void InputFileCache::setMaximum(uint32_t maximum) {
    std::lock_guard lock(mutex_);
    maximum_ = maximum;
    trim();
}

void InputFileCache::clear() {
    std::lock_guard lock(mutex_);
    index_.clear();
    entries_.clear();
}

uint32_t InputFileCache::size() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(entries_.size());
}

} // namespace Plugin
