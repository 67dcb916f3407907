// Input and output plug-ins that answer with the input's bytes: the description of a file, its frames,
// blocks, tracks and times, and the callbacks an output plug-in makes with their arguments. The host
// must refuse or cut what it cannot take, without a crash or an allocation the description does not
// allow.

#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/PluginInterface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// The input's bytes, taken in turn; zeros once they run out.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    template <class T> T take() {
        T value{};
        const size_t n = std::min(sizeof value, size);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
    void fill(void* buffer, size_t bytes) {
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < bytes; ++i)
            out[i] = size ? data[i % size] : 0;
    }
};

Bytes bytes;
int fileMarker = 0;
BITMAPINFOHEADER format{};
WAVEFORMATEX audioFormat{};
// What the fuzzed plug-in writes and the driver reads at most, so a run stays small.
constexpr uint64_t kMostFrameBytes = 1 << 20;
constexpr uint64_t kMostBlockBytes = 1 << 22;

constexpr uint32_t kFormats[] = {0, 0x32595559, 0x34364150, 0x34364648, 0x38344359};

uint64_t frameBytes() {
    const uint64_t width = uint64_t(std::max(format.biWidth, 0));
    const uint64_t height = uint64_t(std::max(format.biHeight, 0));
    return ((format.biBitCount / 8 * width + 3) & ~uint64_t(3)) * height;
}

INPUT_HANDLE openFile(const char16_t*) {
    return bytes.take<uint8_t>() == 0xFF ? nullptr : &fileMarker;
}

bool closeFile(INPUT_HANDLE) {
    return true;
}

bool getInfo(INPUT_HANDLE, INPUT_INFO* info) {
    const uint8_t choice = bytes.take<uint8_t>();
    format = {};
    format.biWidth = bytes.take<int16_t>();
    format.biHeight = bytes.take<int16_t>();
    format.biBitCount = bytes.take<uint8_t>();
    format.biCompression = choice < 5 ? kFormats[choice] : bytes.take<uint32_t>();
    audioFormat = {};
    audioFormat.wFormatTag = bytes.take<uint8_t>() % 4;
    audioFormat.nChannels = bytes.take<uint8_t>();
    audioFormat.nSamplesPerSec = bytes.take<uint32_t>() % 800000;
    audioFormat.wBitsPerSample = bytes.take<uint8_t>();
    const uint8_t nulls = bytes.take<uint8_t>();
    info->flag = bytes.take<uint8_t>();
    info->rate = bytes.take<int32_t>();
    info->scale = bytes.take<int32_t>();
    info->n = bytes.take<int16_t>();
    info->format = nulls & 1 ? nullptr : &format;
    info->audio_n = bytes.take<int32_t>();
    info->audio_format = nulls & 2 ? nullptr : &audioFormat;
    return !(nulls & 4);
}

int32_t readVideo(INPUT_HANDLE, int32_t, void* buffer) {
    bytes.fill(buffer, frameBytes());
    return 0;
}

int32_t readAudio(INPUT_HANDLE, int32_t, int32_t length, void* buffer) {
    const uint64_t wanted = uint64_t(bytes.take<uint32_t>()) % (uint64_t(std::max(length, 0)) + 1);
    bytes.fill(buffer, wanted * audioFormat.nChannels * (audioFormat.wBitsPerSample / 8));
    return int32_t(wanted);
}

int32_t setTrack(INPUT_HANDLE, int32_t, int32_t) {
    return bytes.take<int8_t>();
}

int32_t timeToFrame(INPUT_HANDLE, double) {
    return bytes.take<int32_t>();
}

void runInput() {
    const uint8_t flag = bytes.take<uint8_t>() & 0x33;
    const INPUT_PLUGIN_TABLE table = {flag,    u"Fuzzed reader", u"Fuzzed (*.fz)\0*.fz\0",
                                      u"fuzz", openFile,         closeFile,
                                      getInfo, readVideo,        readAudio,
                                      nullptr, setTrack,         timeToFrame};
    Plugin::ExternalInputPlugin reader(&table, nullptr);
    const auto file = reader.open(u"x.fz", bytes.take<uint8_t>());
    if (!file)
        return;
    const Plugin::MediaInfo& info = file->mediaInfo();
    if (frameBytes() <= kMostFrameBytes) {
        for (int32_t frame = -1; frame <= std::min(info.frameCount, 3); ++frame)
            file->readVideo(frame);
    }
    if (uint64_t(info.sampleRate) * info.channels * (info.bitsPerSample / 8) <= kMostBlockBytes) {
        for (int32_t block = -1; block < 3; ++block)
            file->readAudio(block);
    }
    file->timeToFrame(1.0);
}

// Pictures and sound of the right sizes, all zero.
class BlankSource : public Plugin::ExportSource {
public:
    explicit BlankSource(const Plugin::ExportScene& scene) : scene(scene) {}
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int32_t, uint32_t format) override {
        auto image = Media::ImageBuffer::make(format, scene.width, scene.height);
        std::memset(image->data.data(), 0, image->dataSize());
        return image;
    }
    std::shared_ptr<Media::RawAudioBuffer> getAudioFrame(int32_t frame, uint32_t tag) override {
        auto block = std::make_shared<Media::RawAudioBuffer>();
        block->formatTag = tag;
        block->channels = 2;
        block->bitsPerSample = tag == 1 ? 16 : 32;
        block->blockAlign = block->bitsPerSample / 4;
        block->samples =
            uint32_t(Plugin::sampleOfFrame(scene, frame + 1) - Plugin::sampleOfFrame(scene, frame));
        block->data.allocMemory(block->samples * block->blockAlign);
        std::memset(block->data.data(), 0, block->samples * block->blockAlign);
        return block;
    }
    Plugin::ExportScene scene;
};

bool output(OUTPUT_INFO* info) {
    for (int call = 0; call < 16 && bytes.size; ++call) {
        switch (bytes.take<uint8_t>() % 5) {
        case 0: {
            const uint8_t choice = bytes.take<uint8_t>();
            info->func_get_video(bytes.take<int32_t>(),
                                 choice < 5 ? kFormats[choice] : bytes.take<uint32_t>());
            break;
        }
        case 1: {
            int32_t read = 0;
            const uint8_t choice = bytes.take<uint8_t>();
            const int32_t start = bytes.take<int32_t>(), length = bytes.take<int32_t>();
            info->func_get_audio(start, length, choice & 1 ? nullptr : &read, choice >> 1);
            break;
        }
        case 2: {
            const int32_t now = bytes.take<int32_t>();
            info->func_set_progress(now, bytes.take<int32_t>());
            break;
        }
        case 3: {
            const int32_t video = bytes.take<int32_t>();
            info->func_set_buffer_size(video, bytes.take<int32_t>());
            break;
        }
        default:
            info->func_is_aborted();
        }
    }
    return bytes.take<uint8_t>() & 1;
}

void runOutput() {
    Plugin::ExportScene scene;
    scene.width = 1 + bytes.take<uint8_t>() % 64;
    scene.height = 1 + bytes.take<uint8_t>() % 64;
    scene.lastFrame = bytes.take<uint8_t>() % 16;
    BlankSource source(scene);
    auto module = std::make_shared<Plugin::ExternalOutputPlugin::Module>();
    module->table.func_output = output;
    Plugin::ExternalOutputFile job(u"/nowhere/out.fz", scene, source, module);
    try {
        job.save();
    } catch (const std::exception&) {
        // A failed export is a right answer.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bytes = {data, size};
    try {
        if (bytes.take<uint8_t>() & 1)
            runOutput();
        else
            runInput();
    } catch (const std::exception&) {
        // A reported error is a right answer.
    }
    return 0;
}
