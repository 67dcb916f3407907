/*
 * Converts frame numbers to sample positions and assembles spans of sound from the per-frame
 * blocks of an export source. ExportRange and getAudio both rely on sampleOfFrame, so they agree
 * on where a frame's sound begins. getAudio copies block by block until the span is full or the
 * scene ends.
 */
#include "plugin/OutputFile.h"

#include "media/AudioBuffer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace Plugin {

// Blocks differ in length when the rate does not divide evenly: at 48000 Hz and 30000/1001, frames
// 1 and 2 start at 1602 and 3203.
uint64_t sampleOfFrame(const ExportScene& scene, int64_t frame) {
    assert(scene.rate > 0);
    return uint64_t(std::llround(double(scene.sampleRate) * double(frame) * scene.scale / scene.rate));
}

ExportRange ExportRange::of(const ExportScene& scene) {
    if (!scene.hasSelection())
        return frames(scene, 0, scene.lastFrame + 1);
    // With last frame 99, a selection of 10 to 200 becomes 10 to 99, 90 frames.
    const int32_t start = std::min(scene.selectionFirst, scene.lastFrame);
    const int32_t end = std::min(scene.selectionLast, scene.lastFrame);
    return frames(scene, start, end - start + 1);
}

ExportRange ExportRange::frames(const ExportScene& scene, int32_t start, int32_t count) {
    return {start, count, sampleOfFrame(scene, start), sampleOfFrame(scene, count)};
}

void OutputFile::getAudio(Media::RawAudioBuffer& buffer, uint64_t start, uint64_t count, uint32_t formatTag) {
    buffer.formatTag = formatTag;
    buffer.channels = 2;
    buffer.bitsPerSample = formatTag == 1 ? 16 : 32;
    buffer.blockAlign = formatTag == 1 ? 4 : 8;
    // Rounded up to a multiple of 64: 1602 samples of 4 bytes need 6408 and get 6464.
    const uint64_t bytes = (count * buffer.blockAlign + 63) & ~uint64_t(63);
    buffer.data.allocMemory(uint32_t(bytes));
    std::memset(buffer.data.data(), 0, bytes);

    const uint32_t block = buffer.blockAlign;
    uint64_t filled = 0;
    // Rounding down keeps this frame's first sample at or before `start`, so the first offset
    // cannot wrap below zero.
    auto frame = int64_t(uint64_t(scene.rate) * start / (uint64_t(scene.sampleRate) * uint64_t(scene.scale)));
    for (; frame <= scene.lastFrame && filled < count; ++frame) {
        const uint64_t first = sampleOfFrame(scene, frame);
        const uint64_t offset = filled + start - first;
        const auto samples = source.getAudioFrame(int32_t(frame), formatTag);
        // A block that cannot be produced stays silent, so the later ones keep their time.
        const uint64_t length = samples ? samples->samples : sampleOfFrame(scene, frame + 1) - first;
        // The estimate can be one frame early: in the 30000/1001 case sample 3203 gives frame 1,
        // whose 1601 samples end just before it.
        if (length <= offset)
            continue;
        const uint64_t n = std::min(count - filled, length - offset);
        if (samples) {
            assert(samples->blockAlign == block);
            std::memcpy(buffer.data.data() + filled * block, samples->data.data() + offset * block,
                        n * block);
        }
        filled += n;
    }
    buffer.samples = uint32_t(filled);
}

} // namespace Plugin
