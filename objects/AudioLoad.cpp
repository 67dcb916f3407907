#include "objects/AudioLoad.h"

#include "core/FileName.h"
#include "media/CacheBuffers.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"

namespace Effect {

std::optional<double> AudioLoad::audioTime(Render::RenderObject& render) {
    if (!openMedia())
        return std::nullopt;
    const double position = getAudioPosition(render);
    if (position >= mediaState().total)
        return std::nullopt;
    return position - getAudioOffset(render);
}

Media::AudioBufferPtr AudioLoad::inputAudio(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::optional<double> time = audioTime(render);
    if (!caches || !time)
        return nullptr;
    return caches->audioCache().getAudio(file.path, readTrack(),
                                         {static_cast<uint64_t>(render.samplePosition), render.sampleRate},
                                         render.sampleCount, *time, getAudioSpeed(render));
}

void AudioLoad::preInputAudio(Render::RenderObject& render) {
    Cache::CacheService* caches = cacheService();
    const std::optional<double> time = audioTime(render);
    if (!caches || !time)
        return;
    caches->audioCache().preloadAudio(file.path, readTrack(),
                                      {static_cast<uint64_t>(render.samplePosition), render.sampleRate},
                                      render.sampleCount, *time, getAudioSpeed(render));
}

std::u16string AudioLoad::getDisplayName() const {
    if (file.path.empty())
        return EffectBase::getDisplayName();
    const size_t separator = file.path.find_last_of(u"/\\");
    return separator == std::u16string::npos ? file.path : file.path.substr(separator + 1);
}

std::shared_ptr<Media::WaveformBuffer> AudioLoad::getWaveform() const {
    Cache::CacheService* caches = cacheService();
    if (!caches || !openMedia() || !mediaState().hasAudio)
        return nullptr;
    return caches->waveformCache().getWaveform(file.path, readTrack());
}

float AudioLoad::getWaveformPosition(Render::RenderObject& render) const {
    return static_cast<float>(getAudioPosition(render) * Media::WaveformBuffer::kPairsPerBlock);
}

bool AudioLoad::handleEvent(EffectEventRecord& record) {
    switch (record.kind) {
    case EffectEventRecord::kItemChanged:
        if (record.item == &speed)
            return fitObjectLengthToSpeed(record);
        if (record.item == &track)
            return changeTrack();
        return checkFile(record);
    case EffectEventRecord::kFileSet:
        return setFile(record, record.path);
    case EffectEventRecord::kSplit:
    case EffectEventRecord::kStartMoved:
    case EffectEventRecord::kEndMoved:
        return followRangeChange(record);
    case EffectEventRecord::kToolTip:
        return showInformation();
    default:
        return false;
    }
}

bool AudioLoad::acceptFile(const EffectEventRecord& record) {
    return System::FileName::findFilterIndex(file.filter, record.path) != 0;
}

void AudioLoad::refreshFileControl(Component::EffectSetting& block) {
    if (auto* binding = System::findService<FileRowBinding>())
        binding->bindToolTip(block, *this, file);
}

Media::AudioBufferPtr AudioBufferLoad::inputAudio(Render::RenderObject& render) {
    if (!render.audioTarget)
        return nullptr;
    Media::AudioBufferPtr copy = render.audioTarget->clone();
    if (clear.value)
        render.audioTarget->clear();
    return copy;
}

} // namespace Effect
