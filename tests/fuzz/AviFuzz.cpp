// The AVI reader on a file of the input's bytes: the open, every frame and every audio block must
// return without a crash, a hang or an allocation the file does not back.

#include "core/Text.h"
#include "plugin/AviFileReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One file per process, rewritten for each input and removed at exit.
struct ScratchFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zelto-avi-fuzz-" + std::to_string(::getpid()) + ".avi");
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

// Enough frames and blocks to pass every index entry of an input of a few kilobytes.
constexpr int32_t kMostFrames = 256;
constexpr int32_t kMostBlocks = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile input;
    std::ofstream(input.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const auto file = Plugin::AviFileReader::open(System::toWideString(input.path.string()), 0);
    if (!file)
        return 0;
    const Plugin::MediaInfo& info = file->mediaInfo();
    for (int32_t f = -1; f <= std::min(info.frameCount, kMostFrames); ++f)
        file->readVideo(f);
    for (int32_t b = 0; b < kMostBlocks; ++b)
        file->readAudio(b);
    file->timeToFrame(1e12);
    return 0;
}
