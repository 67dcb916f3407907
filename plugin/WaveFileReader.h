#pragma once

#include "plugin/InputPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

// RIFF WAVE files of 16- or 24-bit integer or 32-bit float samples as audio in one-second blocks; more
// than two channels are mixed down to float stereo. Compressed formats of one or two channels that a
// decoder takes read as 16-bit PCM. Reads of the whole process run one at a time under
// the audio staging mutex; any thread.
class WaveFileReader : public InputPlugin {
public:
    // Files beyond these do not open.
    static constexpr uint32_t kMaxChannels = 32;
    static constexpr uint32_t kMaxSampleRate = 1'000'000;

    WaveFileReader();
    std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track) override;
};

} // namespace Plugin
