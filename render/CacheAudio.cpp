#include "render/CacheAudio.h"

#include "core/EventService.h"
#include "media/CacheBuffers.h"
#include "render/CacheHooks.h"
#include "render/InputService.h"

namespace Cache {

namespace {

std::shared_ptr<Plugin::InputFile> openAudio(const std::u16string& path) {
    auto* input = System::findService<Plugin::InputService>();
    return input ? input->getInputFile(path, Plugin::InputService::kAudio) : nullptr;
}

} // namespace

AudioCache::AudioCache(System::IniFile& settings) : setting_(settings, "AudioCacheSize", kDefaultMegabytes) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(16);
}

std::shared_ptr<Media::AudioBlockBuffer> AudioCache::getBlock(const AudioCacheKey& key) {
    return cache_.get(key, [this, key] { loadFileAudio(key); });
}

void AudioCache::loadFileAudio(const AudioCacheKey& key) {
    const std::shared_ptr<Plugin::InputFile> file = openAudio(key.path);
    if (!file)
        return;
    std::shared_ptr<Media::AudioBlockBuffer> block = file->readAudio(key.index);
    if (block)
        cache_.store(key, block, block->cacheSize());
}

ModelCache::ModelCache(System::IniFile& settings) : setting_(settings, "ModelCacheSize", kDefaultMegabytes) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(16);
}

void ModelCache::loadModel(const ModelCacheKey& key) {
    auto* reader = System::findService<ModelReader>();
    if (!reader)
        return;
    const bool option = !key.path.empty() && key.path[0] == u'*';
    std::shared_ptr<Media::ModelBuffer> model =
        reader->loadModelFile(option ? key.path.substr(1) : key.path, option);
    if (model)
        cache_.store(key, model, model->vertexBytes);
}

WaveformCache::WaveformCache(System::IniFile& settings, AudioCache& audio)
    : audio_(audio), setting_(settings, "WaveformCacheSize", kDefaultMegabytes) {
    cache_.setCacheSize(setting_.megabytes);
    cache_.setQueueBound(kQueueBound);
}

std::shared_ptr<Media::WaveformBuffer> WaveformCache::getWaveform(const std::u16string& path, int32_t track) {
    const WaveformCacheKey key{Plugin::InputService::MakeMultiTrackFileName(path, track), 0};
    if (std::shared_ptr<Media::WaveformBuffer> found = cache_.peek(key))
        return found;
    // A full loader queue queues nothing: the timeline asks again after the next loaded notification.
    cache_.tryPreload(key, [this, key] { loadWaveform(key); });
    return nullptr;
}

void WaveformCache::drainCancelled() {
    cancel_.store(true);
    cache_.waitLoads();
    cancel_.store(false);
}

bool WaveformCache::cancelled() {
    if (cache_.stopped() || cancel_.load())
        return true;
    auto* exporting = System::findService<ExportState>();
    if (exporting && exporting->exportRunning())
        return true;
    auto* playback = System::findService<PlaybackState>();
    return playback && playback->currentScenePlaying();
}

void WaveformCache::loadWaveform(const WaveformCacheKey& key) {
    if (cancelled())
        return;
    const std::shared_ptr<Plugin::InputFile> file = openAudio(key.path);
    if (!file)
        return;
    const Plugin::MediaInfo& info = file->mediaInfo();
    if (info.sampleRate <= 0)
        return;
    const uint64_t rate = static_cast<uint64_t>(info.sampleRate);
    auto waveform = std::make_shared<Media::WaveformBuffer>();
    const auto blocks = static_cast<uint32_t>((info.audioSamples + rate - 1) / rate);
    waveform->allocate(blocks);
    // Each block is read through the audio cache; a block that cannot be read leaves its pairs (0, 0).
    for (uint32_t i = 0; i < blocks; ++i) {
        const std::shared_ptr<Media::AudioBlockBuffer> block =
            audio_.getBlock({key.path, static_cast<int32_t>(i)});
        waveform->update(block.get(), i);
        if (cancelled())
            return;
    }
    const uint64_t size = waveform->data.size();
    cache_.store(key, std::move(waveform), size);
    if (auto* events = Event::EventService::instance())
        events->postEventCommand(Event::EventCommandType::WaveformLoaded);
}

} // namespace Cache
