#pragma once

#include "core/Buffer.h"
#include "core/Provider.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "render/CacheAudio.h"
#include "render/CacheImage.h"
#include "render/CacheInstance.h"
#include "render/CacheVram.h"
#include "render/RenderWorkerBase.h"
#include "timeline/ProjectTargets.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace System {
class IniFile;
}

namespace Cache {

// Raw frame data that a reader or writer fills and converts under the mutex; the memory stays for the
// next user.
struct VideoWorkBuffer {
    std::mutex mutex;
    System::AlignedBuffer data;       // guarded by mutex
    Media::BitmapInfoHeader header{}; // guarded by mutex
};

// Raw audio a reader decodes before it becomes a block. All fields guarded by mutex.
struct InputAudioWorkBuffer {
    std::mutex mutex;
    System::AlignedBuffer data;
    uint32_t formatTag = 0;
    uint32_t frames = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
};

// Interleaved audio converted for an output plug-in; guarded by mutex.
struct OutputAudioWorkBuffer {
    std::mutex mutex;
    Media::RawAudioBuffer audio;
};

// Published while the cache service lives (each only when it was empty).
extern std::atomic<VideoWorkBuffer*> inputVideoWorkBuffer;
extern std::atomic<InputAudioWorkBuffer*> inputAudioWorkBuffer;
extern std::atomic<VideoWorkBuffer*> outputVideoWorkBuffer;
extern std::atomic<OutputAudioWorkBuffer*> outputAudioWorkBuffer;

// Counts every clearing of the caches and change of the readers; media inputs reopen their files when
// it moved.
std::atomic<uint32_t>& mediaGeneration();

// The megabytes of the five caches, as the cache size dialog edits them.
struct CacheSizes {
    int32_t image = ImageCache::kDefaultMegabytes;
    int32_t audio = AudioCache::kDefaultMegabytes;
    int32_t waveform = WaveformCache::kDefaultMegabytes;
    int32_t model = ModelCache::kDefaultMegabytes;
    int32_t vram = VramCache::kDefaultMegabytes;
};

// The holder of the decoded media caches and the work buffers. Made on the UI thread at start-up after
// the GPU services; the caches are used from every render, loader and the UI thread and guard
// themselves; the operations of the edit service, the dialog and the menu run on the UI thread.
class CacheService : public Edit::SceneCache, public Render::FrameStartListener {
public:
    explicit CacheService(System::IniFile& settings);
    ~CacheService() override;
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    static CacheService* instance() { return System::findService<CacheService>(); }

    ImageCache& imageCache() { return *image_; }
    AudioCache& audioCache() { return *audio_; }
    ModelCache& modelCache() { return *model_; }
    WaveformCache& waveformCache() { return *waveform_; }
    VramCache& vramCache() { return *vram_; }

    // Leaving a scene: drains the waveform loader cancelled, then drops rendered scene frames and scene
    // audio (paths beginning with "*"); scene keys still loading stay.
    void purgeSceneEntries() override;
    // The GPU cache's frame totals move on.
    void startNewFrame() override { vram_->startNewFrame(); }
    // The cache size dialog: stored and applied in the order image, audio, waveform, model, GPU.
    void setCacheSizes(const CacheSizes& sizes);
    CacheSizes cacheSizes() const;
    // "キャッシュを破棄": inside one edit update scope, every cache emptied, the open files closed, the
    // media generation moved on and the script effects registered again.
    void clearAllCaches();

private:
    void clearEveryCache();

    std::unique_ptr<VideoWorkBuffer> inputVideo_ = std::make_unique<VideoWorkBuffer>();
    std::unique_ptr<InputAudioWorkBuffer> inputAudio_ = std::make_unique<InputAudioWorkBuffer>();
    std::unique_ptr<VideoWorkBuffer> outputVideo_ = std::make_unique<VideoWorkBuffer>();
    std::unique_ptr<OutputAudioWorkBuffer> outputAudio_ = std::make_unique<OutputAudioWorkBuffer>();
    std::unique_ptr<ImageCache> image_;
    std::unique_ptr<AudioCache> audio_;
    std::unique_ptr<ModelCache> model_;
    std::unique_ptr<WaveformCache> waveform_;
    std::unique_ptr<VramCache> vram_;
    System::Provider<CacheService> provider_{*this};
    System::Provider<Edit::SceneCache> sceneCacheProvider_{*this};
    System::Provider<Render::FrameStartListener> frameStartProvider_{*this};
};

} // namespace Cache
