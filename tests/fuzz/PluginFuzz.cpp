// Plug-ins that answer with the input's bytes: an input plug-in's description of a file, its frames,
// blocks, tracks and times; the callbacks an output plug-in makes with their arguments; a filter
// plug-in's item records and the sample callbacks of its audio processing. The host
// must refuse or cut what it cannot take, without a crash or an allocation the description does not
// allow.

#include "FuzzBytes.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/FilterPlugin.h"
#include "plugin/PluginInterface.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fuzz::Bytes;

Bytes bytes;
int fileMarker = 0;
BITMAPINFOHEADER format{};
WAVEFORMATEX audioFormat{};
// What the fuzzed plug-in writes and the driver reads at most, so a run stays small.
constexpr uint64_t kMostFrameBytes = 1 << 20;
// Of the frames the host makes of what it reads, up to 8 bytes a pixel.
constexpr uint64_t kMostFramePixels = 1 << 18;
constexpr uint64_t kMostBlockBytes = 1 << 22;

constexpr uint32_t kFormats[] = {0, ZELTO_FOURCC_YUY2, ZELTO_FOURCC_PA64, ZELTO_FOURCC_HF64,
                                 ZELTO_FOURCC_YC48};

// What the plug-in writes of a frame: its rows, or the size it stated when that is larger.
uint64_t frameBytes() {
    const uint64_t width = uint64_t(std::max(format.biWidth, 0));
    const uint64_t height = uint64_t(std::max(format.biHeight, 0));
    return std::max(((format.biBitCount / 8 * width + 3) & ~uint64_t(3)) * height,
                    uint64_t(format.biSizeImage));
}

// What it writes of a sample frame: its samples, or the alignment it stated when that is larger.
uint64_t sampleFrameBytes() {
    return std::max(uint64_t(audioFormat.nChannels) * (audioFormat.wBitsPerSample / 8),
                    uint64_t(audioFormat.nBlockAlign));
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
    // Beside the null bits: the reader states a frame size and a sample frame alignment too.
    if (nulls & 8) {
        format.biSizeImage = bytes.take<uint32_t>();
        audioFormat.nBlockAlign = bytes.take<uint8_t>();
    }
    return !(nulls & 4);
}

int32_t readVideo(INPUT_HANDLE, int32_t, void* buffer) {
    bytes.fill(buffer, frameBytes());
    return 0;
}

int32_t readAudio(INPUT_HANDLE, int32_t, int32_t length, void* buffer) {
    const uint64_t wanted = uint64_t(bytes.take<uint32_t>()) % (uint64_t(std::max(length, 0)) + 1);
    bytes.fill(buffer, wanted * sampleFrameBytes());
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
    if (frameBytes() <= kMostFrameBytes && uint64_t(info.width) * uint64_t(info.height) <= kMostFramePixels) {
        for (int32_t frame = -1; frame <= std::min(info.frameCount, 3); ++frame)
            file->readVideo(frame);
    }
    if (uint64_t(info.sampleRate) * sampleFrameBytes() <= kMostBlockBytes) {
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

// Item records made of the bytes: the type from the five the host knows or one it does not, texts of
// a few characters, select lists of a few choices. The texts lie one after another in one pool, each
// ended by one zero, as a library's read-only data holds them, and the pool ends with two: a file
// filter is one such text, so it lacks the zero that ends a filter's list, and the host reads on into
// the texts after it as the filter's next entries.
struct FilterItems {
    static constexpr size_t kMostTexts = 8 * 4; // items, and at most four texts each
    static constexpr size_t kMostText = 6;      // characters and the zero
    std::vector<char16_t> pool = std::vector<char16_t>(kMostTexts * kMostText + 1);
    size_t used = 0;
    std::vector<std::vector<FILTER_ITEM_SELECT_ITEM>> lists;
    std::vector<FILTER_ITEM_TRACK> records; // the largest record; every kind starts with type and name
    std::vector<void*> pointers;

    const char16_t* text() {
        const char16_t* made = pool.data() + used;
        for (uint8_t n = bytes.take<uint8_t>() % kMostText; n > 0; --n)
            pool[used++] = char16_t(u'a' + bytes.take<uint8_t>() % 26);
        ++used; // its zero
        return made;
    }

    void make() {
        static constexpr const char16_t* kTypes[] = {u"track",  u"check", u"color",
                                                     u"select", u"file",  u"other"};
        const size_t count = bytes.take<uint8_t>() % 8;
        lists.reserve(count);
        records.resize(count);
        for (size_t i = 0; i < count; ++i) {
            FILTER_ITEM_TRACK& record = records[i];
            record.type = kTypes[bytes.take<uint8_t>() % 6];
            record.name = text();
            record.value = bytes.take<double>();
            record.min = bytes.take<double>();
            record.max = bytes.take<double>();
            record.step = bytes.take<double>();
            if (std::u16string_view(record.type) == u"select") {
                auto& list = lists.emplace_back();
                for (uint8_t n = bytes.take<uint8_t>() % 4; n > 0; --n)
                    list.push_back({text(), bytes.take<int32_t>()});
                list.push_back({nullptr, 0});
                auto* select = reinterpret_cast<FILTER_ITEM_SELECT*>(&record);
                select->list = list.data();
            } else if (std::u16string_view(record.type) == u"file") {
                auto* file = reinterpret_cast<FILTER_ITEM_FILE*>(&record);
                file->value = text();
                file->filefilter = text();
            }
            pointers.push_back(&record);
        }
        pointers.push_back(nullptr);
    }
};

bool procAudio(FILTER_PROC_AUDIO* audio) {
    std::vector<float> samples(size_t(std::max(audio->object->sample_num, 0)));
    for (int call = 0; call < 4 && bytes.size; ++call) {
        const uint8_t choice = bytes.take<uint8_t>();
        const int32_t channel = bytes.take<int8_t>();
        if (choice & 1)
            audio->get_sample_data(samples.data(), channel);
        else
            audio->set_sample_data(samples.data(), channel);
    }
    return bytes.take<uint8_t>() & 1;
}

void runFilter() {
    FilterItems items;
    items.make();
    const FILTER_PLUGIN_TABLE table = {bytes.take<uint8_t>() % 8, u"Fuzzed filter", nullptr,  u"fuzz",
                                       items.pointers.data(),     nullptr,          procAudio};
    auto plugin = std::make_shared<Plugin::FilterPlugin>(&table, nullptr);
    Plugin::FilterPluginEffect effect(plugin);
    Render::RenderObject render;
    render.objectFrames.end = bytes.take<uint8_t>();
    render.sampleCount = bytes.take<uint16_t>() % 4096;
    std::unique_ptr<Media::AudioBuffer> block;
    if (const uint8_t channels = bytes.take<uint8_t>() % 3) {
        block = std::make_unique<Media::AudioBuffer>();
        block->allocate(render.sampleCount, channels);
        block->clear();
    }
    effect.filterAudio(render, std::move(block));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bytes = {data, size};
    try {
        switch (bytes.take<uint8_t>() % 3) {
        case 0:
            runInput();
            break;
        case 1:
            runOutput();
            break;
        default:
            runFilter();
        }
    } catch (const std::exception&) {
        // A reported error is a right answer.
    }
    return 0;
}
