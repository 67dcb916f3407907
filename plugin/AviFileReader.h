#pragma once

#include "render/InputService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

// The built-in reader of AVI files: idx1, OpenDML or no index; uncompressed RGB, YUY2, PA64 and HF64
// frames, PCM and float audio; the last video and the last audio stream of the header. Stateless; any
// thread.
class AviFileReader {
public:
    static constexpr char16_t kName[] = u"AVI/AVI2 File Reader";
    static constexpr char16_t kFilter[] = u"AviFile (*.avi)\0*.avi\0";
    static constexpr uint32_t kFlag = 3; // video, audio

    // The open file, or null when the file is broken or holds no stream it can read. The track is
    // ignored: an AVI file is one track.
    static std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track);
};

} // namespace Plugin
