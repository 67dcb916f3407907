/*
 * Runs an export through the function table of an output plug-in. A module holding a copy of the
 * table is built from a library path or from a handed-over table, the plug-in object shares it
 * with each export job, and the job's save fills an OUTPUT_INFO and calls func_output. The
 * callbacks in that record carry no context, so save publishes the job in a thread-local pointer
 * before the call and clears it afterwards. Pictures and samples go back through work buffers that
 * jobs share, so a returned pointer keeps its data until the next request of the same kind.
 */
#include "plugin/ExternalOutputPlugin.h"

#include "core/Error.h"
#include "core/EventService.h"
#include "core/Log.h"
#include "media/AudioBuffer.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"
#include "plugin/FileTableModule.h"
#include "plugin/Module.h"
#include "plugin/PluginFolder.h"
#include "plugin/PluginText.h"
#include "render/CacheService.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Plugin {

namespace {

constexpr char kRecord[] = "Plugin::ExternalOutputPlugin";
constexpr char kInitializePlace[] = "Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin";
constexpr char kVideoPlace[] = "Plugin::ExternalOutputFile::getVideo";
constexpr char kAudioPlace[] = "Plugin::ExternalOutputFile::getAudio";

// The job whose func_output runs on this thread; the callbacks have no other way to it.
thread_local ExternalOutputFile* runningJob = nullptr;

// The picture format a plug-in's format code asks for; 0 for one the host does not make.
uint32_t imageFormatFor(uint32_t format) {
    switch (format) {
    case 0:
        return Media::Dxgi::B8G8R8X8_UNORM;
    case ZELTO_FOURCC_YUY2:
        return Media::Dxgi::YUY2;
    case ZELTO_FOURCC_PA64:
        return Media::Dxgi::R16G16B16A16_UNORM;
    case ZELTO_FOURCC_HF64:
        return Media::Dxgi::R16G16B16A16_FLOAT;
    case ZELTO_FOURCC_YC48:
        return Media::Dxgi::R16G16B16A16_SNORM;
    default:
        // 0 doubles as the failure value, which lets getVideo reject a code before it touches the
        // shared buffer.
        return 0;
    }
}

// The export buffers every output plug-in shares: the cache service's while it lives, else these.
Cache::VideoWorkBuffer& videoBuffer() {
    static Cache::VideoWorkBuffer own;
    // Read afresh for each request, because the published buffer can come and go between two of
    // them.
    Cache::VideoWorkBuffer* published = Cache::outputVideoWorkBuffer.load(std::memory_order_acquire);
    return published ? *published : own;
}

Cache::OutputAudioWorkBuffer& audioBuffer() {
    static Cache::OutputAudioWorkBuffer own;
    Cache::OutputAudioWorkBuffer* published = Cache::outputAudioWorkBuffer.load(std::memory_order_acquire);
    return published ? *published : own;
}

// The job of this thread; null, with a WARN, for a callback outside func_output.
ExternalOutputFile* job(const char* callback) {
    // The pointer is thread-local, so a thread the plug-in starts itself sees null here even while
    // an export is running.
    if (!runningJob)
        System::Log::warn("Plugin::ExternalOutputFile", "%s called outside func_output.", callback);
    return runningJob;
}

// The callbacks run inside func_output's frames, which may have no unwind tables: an error leaves by
// the guard's jump and the guard around func_output reports it, which ends the export. On a thread of the
// plug-in's own (no guard open) it is logged and the callback answers null, 0 or false.
template <class F> auto hostCall(const char* callback, F&& body) noexcept {
    return Platform::Module::runCallback(body, [callback](const std::exception_ptr& error) {
        System::Log::warn("Plugin::ExternalOutputFile", "%s: %s", callback,
                          Event::exceptionText(error).c_str());
    });
}

void* getVideoCallback(int32_t frame, DWORD format) {
    return hostCall("func_get_video", [&]() -> void* {
        ExternalOutputFile* file = job("func_get_video");
        return file ? file->getVideo(frame, format) : nullptr;
    });
}

void* getAudioCallback(int32_t start, int32_t length, int32_t* readCount, DWORD format) {
    return hostCall("func_get_audio", [&]() -> void* {
        ExternalOutputFile* file = job("func_get_audio");
        if (!file) {
            // The count is cleared here because a plug-in that reads it after a null answer would
            // otherwise see its old value; with a job, getAudio does this itself.
            if (readCount)
                *readCount = 0;
            return nullptr;
        }
        return file->getAudio(start, length, readCount, format);
    });
}

bool isAbortedCallback() {
    return hostCall("func_is_aborted", [] {
        ExternalOutputFile* file = job("func_is_aborted");
        // Without a job the answer is false, so a plug-in polling from its own thread is not told
        // to stop.
        return file && file->isAborted();
    });
}

void setProgressCallback(int32_t now, int32_t total) {
    hostCall("func_set_progress", [&] {
        if (ExternalOutputFile* file = job("func_set_progress"))
            file->setProgressClamped(now, total);
    });
}

void setBufferSizeCallback(int32_t video, int32_t audio) {
    hostCall("func_set_buffer_size", [&] {
        if (ExternalOutputFile* file = job("func_set_buffer_size"))
            file->setBufferSize(video, audio);
    });
}

std::shared_ptr<ExternalOutputPlugin::Module> loadModule(const std::u16string& path) {
    // The module returned owns the library, so the function pointers in its copy of the table stay
    // callable for as long as somebody holds the module.
    return loadFileTableModule<ExternalOutputPlugin::Module, OUTPUT_PLUGIN_TABLE>(
        path, kRecord, "GetOutputPluginTable", "(OUTPUT_PLUGIN_TABLE * (*)())proc", kInitializePlace);
}

std::shared_ptr<ExternalOutputPlugin::Module> tableModule(const OUTPUT_PLUGIN_TABLE* table,
                                                          std::shared_ptr<ModuleLibrary> owner) {
    // Leaves `library` null and stores the owner, which makes faults() pick the general plug-in's
    // record.
    return handedFileTableModule<ExternalOutputPlugin::Module>(table, std::move(owner), kInitializePlace);
}

uint32_t writerFlag(const OUTPUT_PLUGIN_TABLE& table) {
    // Masks the table's flag down to the two media bits, so other bits set by a plug-in cannot
    // switch on writer features. HasSettings follows from func_config being present, not from a
    // flag.
    uint32_t flag = table.flag & (OutputPlugin::WritesVideo | OutputPlugin::WritesAudio);
    if (table.func_config)
        flag |= OutputPlugin::HasSettings;
    return flag;
}

} // namespace

// Loads first and then delegates, since the base class needs the texts and flags of a finished
// module as constructor arguments.
ExternalOutputPlugin::ExternalOutputPlugin(const std::u16string& path)
    : ExternalOutputPlugin(loadModule(path)) {
}

ExternalOutputPlugin::ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table,
                                           std::shared_ptr<ModuleLibrary> owner)
    : ExternalOutputPlugin(tableModule(table, std::move(owner))) {
}

// The base is initialised before module_, so the texts are read while the parameter still holds
// the module; only then may it be moved.
ExternalOutputPlugin::ExternalOutputPlugin(std::shared_ptr<Module> module)
    : OutputPlugin(module->name, module->fileFilter, module->information, writerFlag(module->table)),
      module_(std::move(module)) {
}

ExternalOutputPlugin::~ExternalOutputPlugin() = default;

std::shared_ptr<OutputFile> ExternalOutputPlugin::createFile(OutputHost& host, const ExportScene& scene,
                                                             ExportSource& source) {
    const std::optional<std::u16string> path = host.askSavePath(*this, {});
    // Leaving without a path gives a null job, and nothing has been created by then.
    if (!path)
        return {};
    // The job takes its own share of the module, so the library stays loaded even if this plug-in
    // object goes away during the export.
    return std::make_shared<ExternalOutputFile>(*path, scene, source, module_);
}

void ExternalOutputPlugin::showSetting(OutputHost&) {
    if (!module_->table.func_config)
        return;
    // A handed-over table has no library of its own, so its func_config gets a null instance
    // handle.
    HINSTANCE dll = module_->library ? module_->library->handle() : nullptr;
    // Plug-in dialogs open as windows of their own: the save dialog has no window id to lend.
    showingFailure([&] {
        callDisabling(
            module_->faults(), [&] { return module_->table.func_config(0, dll); }, "table.func_config",
            "Plugin::ExternalOutputPlugin::showSetting", module_->information);
    });
}

std::u16string ExternalOutputPlugin::getSettingText() const {
    if (!module_->table.func_get_config_text)
        return {};
    constexpr const char* place = "Plugin::ExternalOutputPlugin::getSettingText";
    std::u16string text;
    // The text is copied inside the guarded call, because the pointer leads into the plug-in's
    // memory and reading it can fault just as the call can. `text` starts empty and is assigned
    // only from the result of that call.
    showingFailure([&] {
        text = callDisabling(
            module_->faults(), [&] { return copyPluginText(module_->table.func_get_config_text(), place); },
            "table.func_get_config_text", place, module_->information);
    });
    return text;
}

// The base receives the start and count of the scene's export range. Frame and sample numbers from
// the plug-in are relative to that range, so its frame 0 is the first exported frame.
ExternalOutputFile::ExternalOutputFile(std::u16string path, const ExportScene& scene, ExportSource& source,
                                       std::shared_ptr<ExternalOutputPlugin::Module> module)
    : OutputFile(std::move(path), scene, source, ExportRange::of(scene).start, ExportRange::of(scene).count),
      module_(std::move(module)) {
}

void ExternalOutputFile::save() {
    // Must come before func_output: it sets the starting read-ahead, which the plug-in may then
    // replace through func_set_buffer_size.
    source.setBufferSize(4, 4);
    OUTPUT_INFO info{};
    info.flag = OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO;
    info.width = int32_t(scene.width);
    info.height = int32_t(scene.height);
    info.rate = scene.rate;
    info.scale = scene.scale;
    info.frame_count = frameCount;
    info.audio_rate = int32_t(scene.sampleRate);
    info.audio_channels = 2;
    info.audio_samples = int32_t(uint32_t(range.audioCount));
    // The path is the job's own string and `info` a local of this method, so the plug-in may use
    // both until func_output returns.
    info.save_path = savePath.c_str();
    info.func_get_video = getVideoCallback;
    info.func_get_audio = getAudioCallback;
    info.func_is_aborted = isAbortedCallback;
    info.func_set_progress = setProgressCallback;
    info.func_set_buffer_size = setBufferSizeCallback;

    // Cleared on both ways out below; a pointer left behind would lead a later callback on this
    // thread to a job that may be destroyed.
    runningJob = this;
    bool written = false;
    try {
        written = callDisabling(
            module_->faults(), [&] { return module_->table.func_output(&info); }, "table.func_output",
            "Plugin::ExternalOutputFile::save", module_->information);
    } catch (...) {
        runningJob = nullptr;
        throw;
    }
    runningJob = nullptr;
    if (!written && !isAborted())
        throw System::Error::withNoteFormat("Plugin::ExternalOutputFile::save", "func_output failed.",
                                            u"Plugin: %s", module_->information.c_str());
}

void* ExternalOutputFile::getVideo(int32_t frame, uint32_t format) {
    const uint32_t imageFormat = imageFormatFor(format);
    // This error is not caught here: it passes to hostCall and ends the export, unlike a frame
    // that cannot be produced, which turns black.
    if (imageFormat == 0)
        throw System::Error::withNoteFormat("Media::ImageBuffer::getBitmapInfoHeader",
                                            "image format not supported.", u"dxgi format = %d", 0);
    Cache::VideoWorkBuffer& buffer = videoBuffer();
    std::lock_guard lock(buffer.mutex);
    // The header is filled first because its biSizeImage gives the byte count for the allocation
    // and for the black frame.
    Media::ImageBuffer::getBitmapInfoHeader(buffer.header, imageFormat, scene.width, scene.height);
    const uint32_t size = buffer.header.biSizeImage;
    buffer.data.allocMemory(size);
    // With startFrame 100 and lastFrame 250, frame 0 asks for 100, frame 200 gives 300 and is held
    // at 250, and frame -150 gives -50 and is held at 0. The sum is 64-bit so that a huge frame
    // number cannot overflow it.
    const int32_t wanted = std::clamp(int64_t(startFrame) + frame, int64_t(0), int64_t(scene.lastFrame));
    try {
        const auto image = source.getVideoFrame(wanted, imageFormat);
        // A missing image becomes an exception so that it takes the same black-frame path as a
        // failed conversion.
        if (!image)
            throw System::Error::withNote(kVideoPlace, "getVideo() failed.");
        image->convertToDIB(buffer.header, buffer.data.data());
    } catch (const std::exception&) {
        // Logged by the error; the plug-in gets a black frame and goes on.
        std::memset(buffer.data.data(), 0, size);
    }
    return buffer.data.data();
}

void* ExternalOutputFile::getAudio(int32_t start, int32_t length, int32_t* readCount, uint32_t format) {
    // Without a place for the count the plug-in could not learn how many samples are valid, so
    // nothing is read.
    if (!readCount)
        return nullptr;
    *readCount = 0;
    Cache::OutputAudioWorkBuffer& buffer = audioBuffer();
    std::lock_guard lock(buffer.mutex);
    buffer.audio.samples = 0;
    // An unsupported sample format does not end the export: the plug-in gets the buffer with a
    // count of 0.
    if (format != 1 && format != 3) {
        System::Log::error(kAudioPlace, "audio format not supported. format=%u", format);
        return buffer.audio.data.data();
    }
    if (length <= 0 || start < 0 || uint64_t(start) >= range.audioCount)
        return buffer.audio.data.data();
    // The smallest of the request, what is left of the range and the cap wins: with audioCount
    // 100000 and start 99000, a request for 4096 yields 1000. The subtraction cannot wrap, since
    // start was checked against audioCount above.
    const uint64_t count = std::min<uint64_t>(
        {uint64_t(length), range.audioCount - uint64_t(start), uint64_t(kMaxAudioSamples)});
    try {
        OutputFile::getAudio(buffer.audio, range.audioStart + uint64_t(start), count, format);
    } catch (const std::exception&) {
        // Logged by the error.
        buffer.audio.samples = 0;
    }
    *readCount = int32_t(buffer.audio.samples);
    return buffer.audio.data.data();
}

void ExternalOutputFile::setProgressClamped(int32_t now, int32_t total) {
    // A negative total counts as 0, which also keeps the upper bound of the clamp from falling
    // below its lower one. So 120 of 100 is reported as 100 of 100, and 5 of -1 as 0 of 0.
    const int32_t all = std::max(total, 0);
    setProgress(uint32_t(std::clamp(now, 0, all)), uint32_t(all));
}

void ExternalOutputFile::setBufferSize(int32_t video, int32_t audio) {
    // A request of 0 becomes 1 and one of 100 becomes 32; clamping before the cast keeps a
    // negative number from turning into a huge unsigned one.
    source.setBufferSize(uint32_t(std::clamp(video, 1, kMaxReadAhead)),
                         uint32_t(std::clamp(audio, 1, kMaxReadAhead)));
}

void ExternalOutputModules::registerPlugins(OutputService& service) {
    // The maker captures its own copy of the path, so it does not depend on the loop variable; the
    // library is loaded when the maker runs.
    for (const std::u16string& path : trustedPluginFiles(u"zeo2"))
        service.registerPlugin(kRecord, [path] { return std::make_unique<ExternalOutputPlugin>(path); });
}

} // namespace Plugin
