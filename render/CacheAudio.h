#pragma once

#include "render/CacheSetting.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
struct AudioBlockBuffer;
struct ModelBuffer;
struct WaveformBuffer;
} // namespace Media

namespace Cache {

// One-second audio blocks of file tracks and scenes. Any thread; the pre-load cache guards itself.
class AudioCache {
public:
    static constexpr int32_t kDefaultMegabytes = 64;

    explicit AudioCache(System::IniFile& settings);

    // Block n of a file track's cache path; waits.
    std::shared_ptr<Media::AudioBlockBuffer> getBlock(const AudioCacheKey& key);
    // The loader of file blocks: the block of the key's index through the input service.
    void loadFileAudio(const AudioCacheKey& key);

    MediaCache<Media::AudioBlockBuffer>& cache() { return cache_; }
    CacheSetting& setting() { return setting_; }

private:
    CacheSetting setting_;
    MediaCache<Media::AudioBlockBuffer> cache_;
};

// Loaded 3D models; "*" before the path asks for the reader's option. Any thread.
class ModelCache {
public:
    static constexpr int32_t kDefaultMegabytes = 64;

    explicit ModelCache(System::IniFile& settings);

    void loadModel(const ModelCacheKey& key);

    MediaCache<Media::ModelBuffer>& cache() { return cache_; }
    CacheSetting& setting() { return setting_; }

private:
    CacheSetting setting_;
    MediaCache<Media::ModelBuffer> cache_;
};

// Waveforms of audio tracks for the timeline. getWaveform runs on the UI thread and never waits; the
// load runs on the waveform loader and reads the audio cache. The cancel flag is atomic.
class WaveformCache {
public:
    static constexpr int32_t kDefaultMegabytes = 64;
    static constexpr uint32_t kQueueBound = 2;

    WaveformCache(System::IniFile& settings, AudioCache& audio);

    // The cached waveform, or empty after queuing its load when the loader has room.
    std::shared_ptr<Media::WaveformBuffer> getWaveform(const std::u16string& path, int32_t track);
    // Runs the queued loads with the cancel flag set, so that each gives up at once.
    void drainCancelled();

    MediaCache<Media::WaveformBuffer>& cache() { return cache_; }
    CacheSetting& setting() { return setting_; }

private:
    void loadWaveform(const WaveformCacheKey& key);
    bool cancelled();

    AudioCache& audio_;
    CacheSetting setting_;
    std::atomic<bool> cancel_{false};
    MediaCache<Media::WaveformBuffer> cache_;
};

} // namespace Cache
