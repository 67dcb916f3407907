#pragma once

#include "render/InputService.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Plugin {

// The files the input service keeps open, most recently used first, at most `maximum` of them. Any
// thread; mutex_ guards every field and is never held while a file opens: two threads may open one file
// at once, and the copy added last is kept.
class InputFileCache {
public:
    struct Key {
        std::u16string path; // as requested, with its track prefix
        int32_t medium = 0;  // 1 video, 2 audio
        bool operator==(const Key&) const = default;
    };
    using Opener = std::function<std::shared_ptr<InputFile>()>;

    explicit InputFileCache(uint32_t maximum) : maximum_(maximum) {}

    // The cached file of the key, made the most recent; else the opener's file, kept when it has audio
    // or at least two frames (a still image is opened anew each time).
    std::shared_ptr<InputFile> get(const Key& key, const Opener& open);
    void clear();
    // Closes the least recently used files beyond the new maximum at once.
    void setMaximum(uint32_t maximum);
    uint32_t size() const;

private:
    struct Entry {
        Key key;
        std::shared_ptr<InputFile> file;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    void add(const Key& key, std::shared_ptr<InputFile> file);
    void trim();

    mutable std::mutex mutex_;
    std::list<Entry> entries_;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    uint32_t maximum_;
};

} // namespace Plugin
