/*
 * Owns the media caches and the shared work buffers, and carries out the operations that span
 * several of them. The constructor publishes the buffers through global pointers and then builds
 * the caches in order of dependency; the destructor undoes both in reverse. A full clear also
 * raises a generation counter, by which media inputs learn that they must reopen their files.
 */
#include "render/CacheService.h"

#include "render/CacheHooks.h"
#include "render/InputService.h"
#include "timeline/EditService.h"

namespace Cache {

std::atomic<VideoWorkBuffer*> inputVideoWorkBuffer{nullptr};
std::atomic<InputAudioWorkBuffer*> inputAudioWorkBuffer{nullptr};
std::atomic<VideoWorkBuffer*> outputVideoWorkBuffer{nullptr};
std::atomic<OutputAudioWorkBuffer*> outputAudioWorkBuffer{nullptr};

std::atomic<uint32_t>& mediaGeneration() {
    // From 1, so that an input's copy of 0 never matches.
    static std::atomic<uint32_t> generation{1};
    return generation;
}

CacheService* CacheInstance::cacheService() {
    return CacheService::instance();
}

namespace {

// Takes the slot only while it is null, so a buffer published earlier stays in place.
template <typename T> void publish(std::atomic<T*>& global, T* buffer) {
    T* empty = nullptr;
    global.compare_exchange_strong(empty, buffer);
}

// Clears the slot only if it still holds this buffer, leaving one published by another owner
// alone. A failed exchange overwrites just the local copy of the pointer.
template <typename T> void withdraw(std::atomic<T*>& global, T* buffer) {
    global.compare_exchange_strong(buffer, nullptr);
}

bool isSceneKey(const System::MediaCacheKey& key) {
    return !key.path.empty() && key.path[0] == u'*';
}

template <typename Buffer> void removeSceneEntries(MediaCache<Buffer>& cache) {
    std::lock_guard lock(cache.mutex());
    cache.removeIf(isSceneKey);
}

} // namespace

CacheService::CacheService(System::IniFile& settings) {
    publish(inputVideoWorkBuffer, inputVideo_.get());
    publish(inputAudioWorkBuffer, inputAudio_.get());
    publish(outputVideoWorkBuffer, outputVideo_.get());
    publish(outputAudioWorkBuffer, outputAudio_.get());
    image_ = std::make_unique<ImageCache>(settings);
    audio_ = std::make_unique<AudioCache>(settings);
    model_ = std::make_unique<ModelCache>(settings);
    // The waveform cache refers to the audio cache and the GPU cache to the image cache, so those
    // two must exist first and, in the destructor, go last.
    waveform_ = std::make_unique<WaveformCache>(settings, *audio_);
    vram_ = std::make_unique<VramCache>(settings, *image_);
}

CacheService::~CacheService() {
    // Each cache stops its loader and writes its size as it goes, the GPU cache first.
    vram_.reset();
    waveform_.reset();
    model_.reset();
    audio_.reset();
    image_.reset();
    // The pointers are withdrawn while the buffers still exist; the members free them only after
    // this body ends.
    withdraw(outputAudioWorkBuffer, outputAudio_.get());
    withdraw(outputVideoWorkBuffer, outputVideo_.get());
    withdraw(inputAudioWorkBuffer, inputAudio_.get());
    withdraw(inputVideoWorkBuffer, inputVideo_.get());
}

void CacheService::purgeSceneEntries() {
    // Waveform loads work from the audio cache, so they are stopped before its scene entries go.
    waveform_->drainCancelled();
    removeSceneEntries(image_->cache());
    removeSceneEntries(audio_->cache());
}

void CacheService::setCacheSizes(const CacheSizes& sizes) {
    // The setting is the value written back when the cache goes and the one cacheSizes reports;
    // the call after it applies the size at once.
    image_->setting().megabytes = sizes.image;
    image_->setCacheSize(sizes.image);
    audio_->setting().megabytes = sizes.audio;
    audio_->cache().setCacheSize(sizes.audio);
    waveform_->setting().megabytes = sizes.waveform;
    waveform_->cache().setCacheSize(sizes.waveform);
    model_->setting().megabytes = sizes.model;
    model_->cache().setCacheSize(sizes.model);
    vram_->setCacheSize(sizes.vram);
}

CacheSizes CacheService::cacheSizes() const {
    // Filled by position, so the order must match the fields of CacheSizes.
    return {image_->setting().megabytes, audio_->setting().megabytes, waveform_->setting().megabytes,
            model_->setting().megabytes, vram_->setting().megabytes};
}

void CacheService::clearAllCaches() {
    // The update scope stops playback and keeps the render threads out while the caches empty.
    if (Edit::EditService* edit = Edit::EditService::instance()) {
        Edit::UpdateSection scope = edit->beginUpdate();
        // At its end the setting panes show what the files hold now, and the preview renders again.
        scope.rebuildSetting = true;
        scope.refreshTimeSetting = true;
        scope.refreshColorSetting = true;
        scope.refreshTextSetting = true;
        scope.notifyObject = true;
        // Runs while `scope` is alive; the refreshes requested above follow when it is destroyed
        // on return.
        clearEveryCache();
        return;
    }
    clearEveryCache();
}

void CacheService::clearEveryCache() {
    model_->cache().clear();
    vram_->cache().clear();
    waveform_->drainCancelled();
    waveform_->cache().clear();
    image_->clear();
    audio_->cache().clear();
    if (auto* input = System::findService<Plugin::InputService>())
        input->closeAllFiles();
    // Raised only after the caches are empty and the files closed, so an input that notices the
    // new number does not pick up old state.
    mediaGeneration().fetch_add(1);
    if (auto* scripts = System::findService<ScriptEffectsReload>())
        scripts->registerScriptEffects();
}

} // namespace Cache
