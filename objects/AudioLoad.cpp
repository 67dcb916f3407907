/*
 * Supplies sound to objects: AudioLoad forwards its work to the file input it inherits and adds
 * only the handling of its track item, name and file filter, while AudioBufferLoad copies the mix
 * already in the render's audio target.
 */
#include "objects/AudioLoad.h"

#include "core/FileName.h"
#include "media/CacheBuffers.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"

namespace Effect {

Media::AudioBufferPtr AudioLoad::inputAudio(Render::RenderObject& render) {
    return readFileAudio(render);
}

void AudioLoad::preInputAudio(Render::RenderObject& render) {
    preloadFileAudio(render);
}

std::u16string AudioLoad::getDisplayName() const {
    return file.path.empty() ? EffectBase::getDisplayName() : System::FileName::getName(file.path);
}

std::shared_ptr<Media::WaveformBuffer> AudioLoad::getWaveform() const {
    return fileWaveform();
}

float AudioLoad::getWaveformPosition(Render::RenderObject& render) const {
    return fileWaveformPosition(render);
}

bool AudioLoad::handleEvent(EffectEventRecord& record) {
    // A change of the track item is dealt with here; every other event goes to the file handling.
    if (record.kind == EffectEventRecord::kItemChanged && record.item == &track)
        return changeTrack();
    return handleFileEvent(record);
}

bool AudioLoad::acceptFile(const EffectEventRecord& record) {
    // Index 0 means that no filter matches the path.
    return System::FileName::findFilterIndex(file.filter, record.path) != 0;
}

void AudioLoad::refreshFileControl(Component::EffectSetting& block) {
    if (auto* binding = System::findService<FileRowBinding>())
        binding->bindToolTip(block, *this, file);
}

Media::AudioBufferPtr AudioBufferLoad::inputAudio(Render::RenderObject& render) {
    if (!render.audioTarget)
        return nullptr;
    // The copy must precede the clear, or it would hold only silence.
    Media::AudioBufferPtr copy = render.audioTarget->clone();
    if (clear.value)
        render.audioTarget->clear();
    return copy;
}

} // namespace Effect
