// The media file readers: the input bytes as a WAV, BMP, TGA and PNG file, each opened by its reader and
// read whole (every frame, every block). The corpus replay also feeds every truncation of the header
// and bit flips of its first bytes, so the fixtures stand for the broken files made from them.

#include "Setup.h"
#include "media/AudioBuffer.h"
#include "media/CacheBuffers.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/ImageFileReader.h"
#include "plugin/WaveFileReader.h"

#include <algorithm>
#include <string>

namespace {

// Enough for the corpus; a fuzzed header may claim far more.
constexpr int32_t kMaxBlocks = 4096;

void readWhole(Plugin::InputPlugin& reader, const std::string& name, std::string_view bytes) {
    const std::shared_ptr<Plugin::InputFile> file = reader.open(FuzzSupport::writeData(name, bytes), 0);
    if (!file)
        return;
    const Plugin::MediaInfo& info = file->mediaInfo();
    for (int32_t frame = 0; frame < info.frameCount; ++frame) {
        const auto image = file->readVideo(frame);
        if (image && (image->width != uint32_t(info.width) || image->height != uint32_t(info.height)))
            FuzzSupport::fail("a frame of another size than the file's", name);
    }
    if ((info.flags & Plugin::MediaInfo::kHasAudio) == 0)
        return;
    const uint64_t rate = uint64_t(std::max(info.sampleRate, 1));
    const auto blocks =
        static_cast<int32_t>(std::min<uint64_t>((info.audioSamples + rate - 1) / rate, kMaxBlocks));
    for (int32_t block = 0; block <= blocks; ++block) {
        const auto audio = file->readAudio(block);
        if (!audio || audio->samples() != rate)
            FuzzSupport::fail("a block of another length than a second", name);
    }
}

void readAll(std::string_view bytes) {
    static Media::ImageService images;
    static Plugin::WaveFileReader wave;
    static Plugin::ImageFileReader uncompressed;
    static Plugin::PlatformImageReader platform;
    readWhole(wave, "fuzz.wav", bytes);
    readWhole(uncompressed, "fuzz.bmp", bytes);
    readWhole(uncompressed, "fuzz.tga", bytes);
    readWhole(platform, "fuzz.png", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = FuzzSupport::textOf(data, size);
    readAll(bytes);
#ifdef ZELTO_FUZZ_VARIANTS
    constexpr size_t kHead = 64;
    for (size_t length = 0; length < std::min(size, kHead); ++length)
        readAll(bytes.substr(0, length));
    // In each header byte the top bit (sizes and offsets turned huge) and one other, in turn.
    std::string flipped(bytes);
    for (size_t at = 0; at < std::min(size, kHead); ++at) {
        for (const int bit : {7, int(at % 7)}) {
            flipped[at] = char(bytes[at] ^ (1 << bit));
            readAll(flipped);
        }
        flipped[at] = bytes[at];
    }
#endif
    return 0;
}
