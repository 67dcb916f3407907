#pragma once

#include "core/Config.h"
#include "core/Provider.h"
#include "effect/FrameworkHost.h"
#include "plugin/InputFileCache.h"
#include "plugin/InputPlugin.h"
#include "render/InputService.h"
#include "timeline/ProjectTargets.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace System {
class IniFile;
}

namespace Plugin {

class InputPluginService;

// Registers the readers of the input plug-in modules (*.zei2 of the plug-in folder, those the trust list
// lets load) with InputPluginService::registerPlugin, in the folder's order; the external input plug-in
// host provides it. UI thread, while the service starts.
class ExternalInputReaders {
public:
    virtual ~ExternalInputReaders() = default;
    virtual void registerReaders(InputPluginService& service) = 0;
};

// The process-wide input service: the readers with their priorities and extensions, the extension maps
// per medium, the file-dialog filters and the open-file cache. The readers, maps and filters are changed
// on the UI thread only (start-up, the input plug-in dialog); opening and reading run on any thread, and
// the cache guards itself.
class InputPluginService : public InputService, public Effect::MediaInput, public Edit::MediaFormats {
public:
    using ReaderMaker = std::function<std::shared_ptr<InputPlugin>()>;
    struct BuiltinReader {
        const char* className;
        ReaderMaker make;
    };
    using ExtensionMap = std::map<std::u16string, std::vector<std::shared_ptr<InputPlugin>>>;

    // Registers the built-in readers in their order, then those of the external modules, then builds the
    // maps.
    explicit InputPluginService(System::IniFile& settings);
    // The same with other built-in readers; the tests give their own.
    InputPluginService(System::IniFile& settings, const std::vector<BuiltinReader>& builtins);
    ~InputPluginService() override;
    InputPluginService(const InputPluginService&) = delete;
    InputPluginService& operator=(const InputPluginService&) = delete;

    // The built-in readers in registration order: their default priorities are their places.
    static std::vector<BuiltinReader> builtinReaders();

    // Made, logged, given the next default priority and its settings; a failure shows the error box and
    // registration goes on. UI thread.
    void registerPlugin(const char* className, const ReaderMaker& make);
    // Sorts the readers by priority and rebuilds the maps and filter texts. UI thread.
    void updateExtTypeList();

    // Raises the errors of the open; the path may start with a track prefix (":" and '0' + track).
    std::shared_ptr<InputFile> openFile(const std::u16string& path, int32_t medium) const;
    // Through the cache; null for an empty path, a file without that medium or any error.
    std::shared_ptr<InputFile> getInputFile(const std::u16string& path, int32_t medium) override;
    std::shared_ptr<InputFile> getInputFileAny(const std::u16string& path);
    void closeAllFiles() override;
    void trimHandleCache(int32_t maximum) override;

    const std::vector<std::shared_ptr<InputPlugin>>& readers() const { return readers_; }
    const ExtensionMap& videoMap() const { return video_; }
    const ExtensionMap& audioMap() const { return audio_; }
    const ExtensionMap& imageMap() const { return image_; }
    // "VideoFile", "AudioFile" or "ImageFile" with the extensions of the map, in the file-dialog form.
    const std::u16string& filterText(Effect::MediaKind kind) const;

    // Effect::MediaInput
    bool isMediaExtension(std::u16string_view extension) const override;
    bool openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const override;
    const char16_t* fileFilter(Effect::MediaKind kind) const override;
    // Edit::MediaFormats
    std::optional<Edit::MediaFormat> mediaFormat(const std::u16string& path) override;

private:
    // Null when no reader of the medium's map takes the file; a reader's error passes.
    std::shared_ptr<InputFile> openWithReaders(const std::u16string& file, int32_t track,
                                               int32_t medium) const;
    std::shared_ptr<InputFile> lookup(const std::u16string& path, int32_t medium) const;

    System::IniFile& settings_;
    System::Config config_{"Input"};
    int32_t fileHandleMax_ = 20;
    System::Config::Int fileHandleMaxParameter_{config_, "FileHandleMax", &fileHandleMax_, 20};
    System::Config::Binding binding_{config_, settings_};

    int32_t registrations_ = 0;
    std::vector<std::shared_ptr<InputPlugin>> readers_;
    ExtensionMap video_;
    ExtensionMap audio_;
    ExtensionMap image_;
    std::u16string videoFilter_;
    std::u16string audioFilter_;
    std::u16string imageFilter_;
    // Lookups from const callers still open and keep files.
    mutable InputFileCache cache_;

    System::Provider<InputService> inputProvider_{*this};
    System::Provider<Effect::MediaInput> mediaProvider_{*this};
    System::Provider<Edit::MediaFormats> formatsProvider_{*this};
};

} // namespace Plugin
