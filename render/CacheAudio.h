#pragma once

#include "render/CacheSetting.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class AudioBuffer;
struct AudioBlockBuffer;
struct ModelBuffer;
struct WaveformBuffer;
} // namespace Media

namespace Cache {

// Where a render request starts, at the output rate.
struct AudioRequest {
    uint64_t start = 0; // samples since the object's start
    uint32_t rate = 0;
};

// Where a read starts in a source of `length` samples a second; computed per request.
struct AudioReadPosition {
    uint64_t block = 0;
    uint32_t length = 0;     // the source rate S: samples of a block
    uint32_t offset = 0;     // in the block
    uint32_t rem = 0;        // the start lies rem / outputRate of a sample past the offset
    uint32_t outputRate = 0; // T
    uint32_t step = 0;       // E: the source rate scaled by the speed
    bool reverse = false;

    static AudioReadPosition at(uint64_t start, uint32_t outputRate, uint32_t sourceRate, double offset,
                                double speed);
};

// One-second audio blocks of file tracks and scenes. Any thread; the pre-load cache guards itself.
class AudioCache {
public:
    static constexpr int32_t kDefaultMegabytes = 64;

    explicit AudioCache(System::IniFile& settings);

    // `count` samples of the track at the request's rate, from `offset` seconds of the source on at
    // `speed` (negative plays backwards), as two channels; waits for the blocks. None when the source has
    // no sample rate. A scene is "*" and its id with track 0.
    std::unique_ptr<Media::AudioBuffer> getAudio(const std::u16string& path, int32_t track,
                                                 AudioRequest request, uint32_t count, double offset,
                                                 double speed);
    // Makes every block that getAudio with the same arguments reads cached or loading; a scene block is
    // asked of the scene audio renderer once, and one already rendering is waited for.
    void preloadAudio(const std::u16string& path, int32_t track, AudioRequest request, uint32_t count,
                      double offset, double speed);
    // The source rate of a cache path: the scene's audio rate, or the file's opened for audio; 0 for none.
    uint32_t getSampleRate(const std::u16string& keyPath);
    // Block n of a file track's cache path; waits.
    std::shared_ptr<Media::AudioBlockBuffer> getBlock(const AudioCacheKey& key);
    // The loader of file blocks: the block of the key's index through the input service.
    void loadFileAudio(const AudioCacheKey& key);

    MediaCache<Media::AudioBlockBuffer>& cache() { return cache_; }
    CacheSetting& setting() { return setting_; }

private:
    std::shared_ptr<Media::AudioBlockBuffer> fetchBlock(const std::u16string& keyPath, uint64_t block);
    void preloadSceneBlock(const std::u16string& keyPath, int32_t block);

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
