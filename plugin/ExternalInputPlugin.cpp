/*
 * Reads media files through a plug-in's C function table and gives the host images and one-second
 * audio blocks. A reader is built around a module, loaded from a path or handed over as a table,
 * and the files it opens share that module. Opening a file gets the plug-in's handle, selects
 * tracks if the plug-in supports several, then checks the plug-in's description and keeps the
 * layout that later reads size their buffers by. Reads take the staging mutex first and the
 * module's lock second, let the plug-in fill the staging memory, and build the host's own buffer
 * from it.
 */
#include "plugin/ExternalInputPlugin.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"
#include "media/CacheBuffers.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/FileTableModule.h"
#include "plugin/InputStaging.h"
#include "plugin/Module.h"
#include "plugin/PluginFolder.h"
#include "plugin/PluginText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace Plugin {

namespace {

constexpr char kRecord[] = "Plugin::ExternalInputPlugin";
constexpr char kInitializePlace[] = "Plugin::ExternalInputPlugin::initializeExternalInputPlugin";
// At 8 bytes per pixel the largest frame is 16384 * 8 * 16384 = 2^31 bytes, so the 32-bit frame
// sizes in describeVideo do not wrap.
constexpr int32_t kMaxSide = 16384;
// One second at this rate with 16 channels in 8-byte slots is 98,304,000 bytes, so the 32-bit byte
// count in readAudio does not wrap.
constexpr int32_t kMaxSampleRate = 768000;
constexpr int32_t kMaxChannels = 16;
// Of the widest pixels the host takes.
constexpr uint16_t kMaxBitCount = 64;
// Of the widest slot a padded sample may take in a frame (nBlockAlign / nChannels).
constexpr uint32_t kMaxSampleSlot = 8;

// The image format of the frames a DIB header announces; 0 for one the host does not take.
uint32_t imageFormatOf(const BITMAPINFOHEADER& header) {
    // Compression 0 is plain RGB, where the depth picks the format. The other codes settle the
    // format by themselves, so describeVideo checks their depth against kMaxBitCount.
    switch (header.biCompression) {
    case 0:
        return header.biBitCount == 24   ? Media::Dxgi::B8G8R8X8_UNORM
               : header.biBitCount == 32 ? Media::Dxgi::B8G8R8A8_UNORM
                                         : 0;
    case ZELTO_FOURCC_YUY2:
        return Media::Dxgi::YUY2;
    case ZELTO_FOURCC_PA64:
        return Media::Dxgi::R16G16B16A16_UNORM;
    case ZELTO_FOURCC_HF64:
        return Media::Dxgi::R16G16B16A16_FLOAT;
    case ZELTO_FOURCC_YC48:
        return Media::Dxgi::R16G16B16A16_SNORM;
    default:
        return 0;
    }
}

uint32_t readerFlags(const INPUT_PLUGIN_TABLE& table) {
    uint32_t flags = 0;
    if (table.flag & INPUT_PLUGIN_FLAG_VIDEO)
        flags |= InputPlugin::kVideo;
    if (table.flag & INPUT_PLUGIN_FLAG_AUDIO)
        flags |= InputPlugin::kAudio;
    // The same test as in showSetting, so the setting is announced exactly when there is a
    // function to call.
    if (table.func_config)
        flags |= InputPlugin::kHasSetting;
    return flags;
}

std::shared_ptr<ExternalInputPlugin::Module> loadModule(const std::u16string& path) {
    return loadFileTableModule<ExternalInputPlugin::Module, INPUT_PLUGIN_TABLE>(
        path, kRecord, "GetInputPluginTable", "(INPUT_PLUGIN_TABLE*(*)())proc", kInitializePlace);
}

std::shared_ptr<ExternalInputPlugin::Module> tableModule(const INPUT_PLUGIN_TABLE* table,
                                                         std::shared_ptr<ModuleLibrary> owner) {
    return handedFileTableModule<ExternalInputPlugin::Module>(table, std::move(owner), kInitializePlace);
}

// One open file of an input plug-in.
class ExternalInputFile final : public InputFile {
public:
    // Runs one call and passes its result on. It takes no lock itself, so the caller must already
    // hold module_->lock(). An exception may come out of it, which ends the open or read in
    // progress.
    template <class F> auto guarded(F&& call, const char* label, const char* operation) const {
        const std::string place = std::string("Plugin::ExternalInputPlugin::ExternalInputFile::") + operation;
        return callDisabling(module_->faults(), std::forward<F>(call), label, place.c_str(),
                             module_->information);
    }

    explicit ExternalInputFile(std::shared_ptr<ExternalInputPlugin::Module> module)
        : module_(std::move(module)) {}

    ~ExternalInputFile() override {
        if (!handle_)
            return;
        // Taking the lock and closing can both throw, and an exception that left a destructor
        // would end the process.
        try {
            const auto lock = module_->lock();
            guarded([this] { return module_->table.func_close(handle_); }, "table.func_close",
                    "~ExternalInputFile");
        } catch (const std::exception&) {
            // Logged by the report; the file goes in any case.
        }
    }
    ExternalInputFile(const ExternalInputFile&) = delete;
    ExternalInputFile& operator=(const ExternalInputFile&) = delete;

    // A false return after func_open has succeeded leaves handle_ set. The destructor then closes
    // it, so the early returns need no cleanup of their own. The lock is held throughout, and the
    // helpers called from here rely on it.
    bool open(const std::u16string& path, int32_t track) {
        const auto lock = module_->lock();
        const INPUT_PLUGIN_TABLE& table = module_->table;
        handle_ = guarded([&] { return table.func_open(path.c_str()); }, "table.func_open", "open");
        if (!handle_)
            return false;
        // Tracks are selected before func_info_get, so that the description is asked for with the
        // wanted tracks already in place.
        if ((table.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) &&
            (!selectTrack(0, track, info_.videoTracks) || !selectTrack(1, track, info_.audioTracks)))
            return false;
        // Starts zeroed: a format pointer the plug-in leaves unset stays null and is refused when
        // the matching flag is set.
        INPUT_INFO info{};
        if (!guarded([&] { return table.func_info_get(handle_, &info); }, "table.func_info_get", "open"))
            return false;
        if (!describe(info))
            return false;
        logInfo(info);
        return true;
    }

    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override {
        if (!(info_.flags & MediaInfo::kHasVideo) || frame < 0 || frame >= info_.frameCount)
            return nullptr;
        Cache::VideoWorkBuffer& staging = inputVideoStaging();
        // Held until the image is converted, because the pixels stay in the shared buffer until
        // then. The module's lock covers just the plug-in call, so the conversion does not hold up
        // other calls into the plug-in.
        std::lock_guard stagingLock(staging.mutex);
        Media::ImageBuffer::getBitmapInfoHeader(staging.header, info_.videoFormat, uint32_t(info_.width),
                                                uint32_t(info_.height));
        // The plug-in writes a frame of the header it gave, which may be larger than the one the host reads.
        const uint32_t size = std::max(staging.header.biSizeImage, frameBytes_);
        staging.data.allocMemory(size);
        // The buffer still holds what an earlier read left; whatever the plug-in does not write
        // comes out as zeros instead of old pixels.
        std::memset(staging.data.data(), 0, size);
        {
            const auto lock = module_->lock();
            uint8_t* buffer = staging.data.data();
            guarded([&] { return module_->table.func_read_video(handle_, frame, buffer); },
                    "table.func_read_video", "readVideo");
        }
        auto image =
            Media::ImageBuffer::make(info_.videoFormat, uint32_t(info_.width), uint32_t(info_.height));
        image->convertFrom(staging.header, staging.data.data());
        return image;
    }

    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override {
        // A block is one second: at 48000 Hz block 2 starts at sample 96000. The product is 64-bit
        // because block 50000 would start at 2,400,000,000, past int32_t. Once start is known to
        // be below audioSamples, which came from a non-negative int, it fits the plug-in's 32-bit
        // argument.
        const int64_t start = int64_t(block) * info_.sampleRate;
        if (!(info_.flags & MediaInfo::kHasAudio) || block < 0 || start >= int64_t(info_.audioSamples))
            return nullptr;
        Cache::InputAudioWorkBuffer& staging = inputAudioStaging();
        std::lock_guard stagingLock(staging.mutex);
        staging.formatTag = uint32_t(info_.audioFormat);
        staging.frames = uint32_t(info_.sampleRate);
        staging.bitsPerSample = uint32_t(info_.bitsPerSample);
        staging.channels = uint32_t(info_.channels);
        // The plug-in writes frames of the block alignment it gave, which may be padded.
        const uint32_t bytes = audioStride_ * staging.frames;
        staging.data.allocMemory(bytes);
        // The last block is asked for at full length too. With 100000 samples at 48000 Hz, block 2
        // has 4000 left, and the part the plug-in does not write stays zero.
        std::memset(staging.data.data(), 0, bytes);
        {
            const auto lock = module_->lock();
            uint8_t* buffer = staging.data.data();
            guarded(
                [&] {
                    return module_->table.func_read_audio(handle_, int32_t(start), info_.sampleRate, buffer);
                },
                "table.func_read_audio", "readAudio");
        }
        // Must come before the block is built, since bitsPerSample and channels describe packed
        // samples, not the plug-in's slots.
        unpad(staging);
        Media::DecodedAudioBlock decoded;
        decoded.bytes = std::move(staging.data);
        decoded.formatTag = staging.formatTag;
        decoded.samples = staging.frames;
        decoded.bitsPerSample = staging.bitsPerSample;
        decoded.channels = staging.channels;
        auto result = std::make_shared<Media::AudioBlockBuffer>(decoded);
        // Gives the memory back to the staging buffer, which lent it to `decoded` for building the
        // result, so that the next read can use it again.
        staging.data = std::move(decoded.bytes);
        return result;
    }

    int32_t timeToFrame(double seconds) const override {
        if (!(info_.flags & MediaInfo::kConvertsTime))
            return InputFile::timeToFrame(seconds);
        const auto lock = module_->lock();
        const int32_t frame = guarded([&] { return module_->table.func_time_to_frame(handle_, seconds); },
                                      "table.func_time_to_frame", "timeToFrame");
        // The plug-in's answer may lie outside the file: with 300 frames, 300 becomes 299 and -1
        // becomes 0. With no frames the upper bound is 0, which keeps the clamp's range valid.
        return std::clamp(frame, 0, std::max(info_.frameCount - 1, 0));
    }

private:
    // Selects the track of that type, or the last one when there are fewer; false when the plug-in
    // selects another. `count` gets the number of tracks.
    bool selectTrack(int32_t type, int32_t track, int32_t& count) {
        const INPUT_PLUGIN_TABLE& table = module_->table;
        // Track -1 asks for the number of tracks and selects nothing.
        count =
            guarded([&] { return table.func_set_track(handle_, type, -1); }, "table.func_set_track", "open");
        // A file without tracks of this type is no failure; it may still have the other type.
        if (count <= 0)
            return true;
        // Compared as unsigned, so a negative track also means the last one: with 3 tracks, both 5
        // and -1 give index 2.
        const int32_t index = int32_t(std::min(uint32_t(count - 1), uint32_t(track)));
        return guarded([&] { return table.func_set_track(handle_, type, index); }, "table.func_set_track",
                       "open") == index;
    }

    // Takes the file's description; false, with the reason logged, for one the host cannot read.
    bool describe(const INPUT_INFO& info) {
        const INPUT_PLUGIN_TABLE& table = module_->table;
        // Set first, because describeVideo and describeAudio look at it to decide whether the
        // track count is theirs to set.
        if (table.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK)
            info_.flags |= MediaInfo::kMultiTrack;
        if ((info.flag & INPUT_INFO_FLAG_VIDEO) && !describeVideo(info))
            return false;
        if ((info.flag & INPUT_INFO_FLAG_AUDIO) && !describeAudio(info))
            return false;
        if (info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME)
            info_.flags |= MediaInfo::kConvertsTime;
        return true;
    }

    bool describeVideo(const INPUT_INFO& info) {
        // Rate and scale form a fraction, so neither may be 0. A frame count of 0 passes;
        // readVideo then returns null for any frame.
        if (info.rate <= 0 || info.scale <= 0 || info.n < 0 || !info.format)
            return refuse("invalid video info. rate=%d scale=%d n=%d", info.rate, info.scale, info.n);
        BITMAPINFOHEADER header;
        // The pointer comes from the plug-in, so reading it is guarded like a call. The checks
        // below use the copy.
        guarded([&] { std::memcpy(&header, info.format, sizeof header); }, "INPUT_INFO.format", "open");
        // A negative height, which marks a top-down DIB, is refused here as well.
        if (header.biWidth < 1 || header.biWidth > kMaxSide || header.biHeight < 1 ||
            header.biHeight > kMaxSide)
            return refuse("invalid video size. %dx%d", header.biWidth, header.biHeight);
        const uint32_t format = imageFormatOf(header);
        if (format == 0 || header.biBitCount > kMaxBitCount)
            return refuse("unsupported video format. compression=0x%08X bit=%d", int(header.biCompression),
                          int(header.biBitCount));
        info_.flags |= MediaInfo::kHasVideo;
        info_.frameCount = info.n;
        info_.videoRate = info.rate;
        info_.videoScale = info.scale;
        // A plug-in may write the size its header states; beyond the widest rows the host takes it is no
        // frame.
        const auto width = uint32_t(header.biWidth), height = uint32_t(header.biHeight);
        if (header.biSizeImage > Media::dibStride(kMaxBitCount, width) * height)
            return refuse("invalid video image size. %dx%d biSizeImage=%u", header.biWidth, header.biHeight,
                          header.biSizeImage);
        info_.width = header.biWidth;
        info_.height = header.biHeight;
        info_.videoFormat = format;
        // The stated size may be 0 for plain RGB, so the computed one is the minimum: 1920x1080 at
        // 24 bits has rows of 5760 bytes and needs 6,220,800.
        frameBytes_ = std::max(Media::dibStride(header.biBitCount, width) * height, header.biSizeImage);
        // With multiple tracks the count from selectTrack stays.
        if (!(info_.flags & MediaInfo::kMultiTrack))
            info_.videoTracks = 1;
        return true;
    }

    bool describeAudio(const INPUT_INFO& info) {
        if (info.audio_n < 0 || !info.audio_format)
            return refuse("invalid audio info. audio_n=%d", info.audio_n);
        WAVEFORMATEX format;
        guarded([&] { std::memcpy(&format, info.audio_format, sizeof format); }, "INPUT_INFO.audio_format",
                "open");
        // Lets through 8, 16, 24 and 32 bits, whole bytes that unpad can move.
        const bool sized =
            format.wBitsPerSample >= 8 && format.wBitsPerSample <= 32 && format.wBitsPerSample % 8 == 0;
        if ((format.wFormatTag != 1 && format.wFormatTag != 3) || !sized || format.nSamplesPerSec < 1 ||
            format.nSamplesPerSec > uint32_t(kMaxSampleRate) || format.nChannels < 1 ||
            format.nChannels > kMaxChannels)
            return refuse("unsupported audio format. tag=%d rate=%d channels=%d", int(format.wFormatTag),
                          int(format.nSamplesPerSec), int(format.nChannels));
        // A frame wider than its samples holds each channel in a slot of its own.
        const uint32_t packed = uint32_t(format.nChannels) * (format.wBitsPerSample / 8);
        // Two channels of 24 bits pack into 6 bytes. An alignment of 8 gives 4-byte slots and is
        // taken; 7 does not divide by 2 and is refused. An alignment below the packed size is
        // ignored and the packed size used.
        const bool padded = format.nBlockAlign > packed;
        if (padded && (format.nBlockAlign % format.nChannels != 0 ||
                       format.nBlockAlign / format.nChannels > kMaxSampleSlot))
            return refuse("unsupported audio block align. align=%d channels=%d bit=%d",
                          int(format.nBlockAlign), int(format.nChannels), int(format.wBitsPerSample));
        audioStride_ = padded ? format.nBlockAlign : packed;
        info_.flags |= MediaInfo::kHasAudio;
        info_.audioSamples = uint64_t(info.audio_n);
        info_.audioFormat = format.wFormatTag;
        info_.bitsPerSample = format.wBitsPerSample;
        info_.channels = format.nChannels;
        info_.sampleRate = int32_t(format.nSamplesPerSec);
        if (!(info_.flags & MediaInfo::kMultiTrack))
            info_.audioTracks = 1;
        return true;
    }

    // Packs padded frames in place: each sample is the high bytes of its slot, as a wider integer holds
    // it. The block then has the size of packed frames.
    void unpad(Cache::InputAudioWorkBuffer& staging) const {
        const uint32_t sampleBytes = staging.bitsPerSample / 8;
        const uint32_t packed = staging.channels * sampleBytes;
        if (audioStride_ == packed)
            return;
        const uint32_t slot = audioStride_ / staging.channels;
        uint8_t* bytes = staging.data.data();
        // Going forward in place works because a sample's target never lies past its source, so no
        // unread sample is overwritten. With 24-bit stereo in 4-byte slots, frame 1 channel 0
        // moves from byte 9 to byte 6. The two ranges may overlap, hence memmove.
        for (uint32_t frame = 0; frame < staging.frames; ++frame) {
            for (uint32_t channel = 0; channel < staging.channels; ++channel) {
                const size_t from =
                    size_t(frame) * audioStride_ + size_t(channel) * slot + slot - sampleBytes;
                std::memmove(bytes + size_t(frame) * packed + size_t(channel) * sampleBytes, bytes + from,
                             sampleBytes);
            }
        }
        staging.data.allocMemory(packed * staging.frames);
    }

    // Returns false so that a check can log and fail in one statement. The values must match the
    // format's conversions.
    template <class... Values> static bool refuse(const char* format, Values... values) {
        System::Log::info("Plugin::ExternalInputPlugin::ExternalInputFile::open", format, values...);
        return false;
    }

    void logInfo(const INPUT_INFO& info) const {
        const bool multi = (info_.flags & MediaInfo::kMultiTrack) != 0;
        const int video = !(info_.flags & MediaInfo::kHasVideo) ? 0 : multi ? info_.videoTracks : 1;
        const int audio = !(info_.flags & MediaInfo::kHasAudio) ? 0 : multi ? info_.audioTracks : 1;
        System::Log::verbose("Plugin::ExternalInputPlugin::ExternalInputFile::open",
                             u"[%s] INPUT_INFO.flag=%d video=%d audio=%d multitrack=%d time2frame=%d",
                             module_->name.c_str(), int(info.flag), video, audio, int(multi),
                             int((info_.flags & MediaInfo::kConvertsTime) != 0));
    }

    // Keeps the module alive while the file is open, so func_close can still be called after the
    // reader itself is gone.
    std::shared_ptr<ExternalInputPlugin::Module> module_;
    INPUT_HANDLE handle_ = nullptr;
    uint32_t frameBytes_ = 0;  // of a frame in the plug-in's own header
    uint32_t audioStride_ = 0; // of a frame of samples as the plug-in writes it
};

} // namespace

// An empty lock for a concurrent plug-in, whose calls may then overlap. Otherwise one mutex serves
// all files of the module and its setting dialog. It is not recursive: code that already holds it
// must not call this again.
std::unique_lock<std::mutex> ExternalInputPlugin::Module::lock() {
    if (table.flag & INPUT_PLUGIN_FLAG_CONCURRENT)
        return {};
    return std::unique_lock(mutex);
}

ExternalInputPlugin::ExternalInputPlugin(const std::u16string& path) : ExternalInputPlugin(loadModule(path)) {
}

ExternalInputPlugin::ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table,
                                         std::shared_ptr<ModuleLibrary> owner)
    : ExternalInputPlugin(tableModule(table, std::move(owner))) {
}

// The base class is initialised before module_, so its arguments are read before the pointer is
// moved. In the body `module` is empty, and module_ has to be used.
ExternalInputPlugin::ExternalInputPlugin(std::shared_ptr<Module> module)
    : InputPlugin(module->name, module->fileFilter, module->information, readerFlags(module->table)),
      module_(std::move(module)) {
    const int32_t flag = module_->table.flag;
    System::Log::verbose(kInitializePlace, u"[%s] INPUT_PLUGIN_TABLE.flag=%d video=%d audio=%d",
                         module_->name.c_str(), int(flag), int((flag & INPUT_PLUGIN_FLAG_VIDEO) != 0),
                         int((flag & INPUT_PLUGIN_FLAG_AUDIO) != 0));
}

ExternalInputPlugin::~ExternalInputPlugin() = default;

std::shared_ptr<InputFile> ExternalInputPlugin::open(const std::u16string& path, int32_t track) {
    auto file = std::make_shared<ExternalInputFile>(module_);
    // On failure the file object goes here, and its destructor closes a handle the plug-in may
    // already have given.
    return file->open(path, track) ? file : nullptr;
}

void ExternalInputPlugin::showSetting(void*) {
    if (!module_->table.func_config)
        return;
    // Held while the plug-in's setting function runs, so reads from a plug-in that is not
    // concurrent wait until it returns.
    const auto lock = module_->lock();
    // A module handed over as a table may have no library; the plug-in then gets a null instance.
    HINSTANCE dll = module_->library ? module_->library->handle() : nullptr;
    // Plug-in dialogs open as windows of their own: the host's controls have no window id to lend.
    showingFailure([&] {
        callDisabling(
            module_->faults(), [&] { return module_->table.func_config(0, dll); }, "table.func_config",
            "Plugin::ExternalInputPlugin::showSetting", module_->information);
    });
}

void ExternalInputModules::registerReaders(InputPluginService& service) {
    // The factory keeps its own copy of the path, so it does not depend on the list this loop
    // walks.
    for (const std::u16string& path : trustedPluginFiles(u"zei2"))
        service.registerPlugin(kRecord, [path] { return std::make_shared<ExternalInputPlugin>(path); });
}

} // namespace Plugin
