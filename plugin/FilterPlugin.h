#pragma once

#include "core/Provider.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "plugin/Module.h"
#include "plugin/PluginInterface.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Plugin {

// One item record as the plug-in declared it, copied when the plug-in loads.
struct FilterItemDeclaration {
    std::u16string type;
    std::u16string name;
    double value = 0.0; // track, check, colour and select take theirs from here
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
    std::vector<std::pair<std::u16string, int32_t>> choices; // select
    std::u16string path;                                     // file
    std::u16string fileFilter;                               // file
};

// The records the calls of one plug-in hand over, one set per medium: the plug-in's own, so that one that
// keeps a pointer from an earlier call reads the call that runs now, whichever thread runs it.
struct FilterCallRecords {
    SCENE_INFO videoScene{};
    OBJECT_INFO videoObject{};
    FILTER_PROC_VIDEO video{};
    SCENE_INFO audioScene{};
    OBJECT_INFO audioObject{};
    FILTER_PROC_AUDIO audio{};
};

// A filter plug-in: a library of the plug-in folder or a table a general plug-in hands over, with the
// texts and item declarations copied. The video and audio workers may call one plug-in at once: every
// call takes `mutex`, so the plug-in and its item records see one call at a time.
class FilterPlugin {
public:
    // Loads the library; its failures raise their reports. UI thread.
    explicit FilterPlugin(const std::u16string& path);
    // A table a general plug-in handed over; it shares that plug-in's fate and keeps it loaded.
    FilterPlugin(const FILTER_PLUGIN_TABLE* table, std::shared_ptr<ModuleLibrary> owner);
    // Gives the file records back the texts the plug-in declared: the paths they point to die here, and the
    // library may outlive this record (a disabled one is never unloaded).
    ~FilterPlugin();
    FilterPlugin(const FilterPlugin&) = delete;
    FilterPlugin& operator=(const FilterPlugin&) = delete;

    const std::u16string& name() const { return name_; }
    // The menu category the plug-in asks for; none for the default.
    const std::optional<std::u16string>& label() const { return label_; }
    const std::u16string& information() const { return information_; }
    // 3 filter, 1 an object of its own.
    uint8_t kind() const { return kind_; }
    // 1 video, 2 audio, 3 both.
    uint8_t media() const { return media_; }
    const FILTER_PLUGIN_TABLE& table() const { return table_; }
    const std::vector<FilterItemDeclaration>& items() const { return items_; }
    // Watches every call into the plug-in after loading: its library's, or the general plug-in's that
    // handed its table over.
    ModuleFaults& faults() { return library_ ? library_->faults() : owner_ ? owner_->faults() : ownFaults_; }

    std::mutex mutex;
    // The paths handed to file items, valid until the plug-in's next call; guarded by mutex.
    std::vector<std::u16string> filePaths;
    // Guarded by mutex.
    FilterCallRecords records;

private:
    void initializeFilterPlugin(const FILTER_PLUGIN_TABLE* table, const std::u16string& display);

    std::unique_ptr<ModuleLibrary> library_;
    std::shared_ptr<ModuleLibrary> owner_;
    ModuleFaults ownFaults_;
    FILTER_PLUGIN_TABLE table_{};
    std::u16string name_;
    std::optional<std::u16string> label_;
    std::u16string information_;
    uint8_t kind_ = 3;
    uint8_t media_ = 0;
    std::vector<FilterItemDeclaration> items_;
    // Of each file item, its index and the value its record held at loading.
    std::vector<std::pair<size_t, const char16_t*>> declaredPaths_;
};

// The loaded filter plug-ins in load order. Loads the trusted *.zef2 of the plug-in folder when made;
// one that fails shows "Failed to register filter plugin." and the next goes on. UI thread.
class FilterPluginService {
public:
    FilterPluginService();
    FilterPluginService(const FilterPluginService&) = delete;
    FilterPluginService& operator=(const FilterPluginService&) = delete;

    static FilterPluginService* instance() { return System::findService<FilterPluginService>(); }

    void registerPlugin(const std::u16string& path);
    void registerPlugin(const FILTER_PLUGIN_TABLE* table, std::shared_ptr<ModuleLibrary> owner);
    const std::vector<std::shared_ptr<FilterPlugin>>& plugins() const { return plugins_; }
    // One maker of a FilterPluginEffect per plug-in, for the effect registry.
    std::vector<Effect::FilterPluginMaker> effectMakers() const;

private:
    template <class Make> void add(const Make& make);

    std::vector<std::shared_ptr<FilterPlugin>> plugins_;
    System::Provider<FilterPluginService> provider_{*this};
};

// The effect of one filter plug-in: its items follow the plug-in's records, and each frame and block
// the item values are written into the records and the plug-in is called inside the guard.
class FilterPluginEffect : public Effect::EffectBase {
public:
    explicit FilterPluginEffect(std::shared_ptr<FilterPlugin> plugin);
    ~FilterPluginEffect() override;

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;
    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override;
    Media::AudioBufferPtr filterAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer) override;
    int32_t getProperty(int32_t kind) const override;
    // A file set on the object goes to the first file item; the tooltip shows its path.
    bool handleEvent(Effect::EffectEventRecord& record) override;
    // A dropped file whose extension the first file item's filter names.
    bool acceptFile(const Effect::EffectEventRecord& record) override;
    // The first file item's row sends the tooltip event.
    void refreshFileControl(Component::EffectSetting& block) override;
    std::shared_ptr<Effect::EffectBase> clone() const override;

private:
    struct Value;
    // The values as the records take them.
    struct RecordValues {
        std::vector<double> numbers;
        std::vector<int32_t> integers;
    };
    std::vector<Value> currentValues(const Render::RenderObject& render) const;
    // Moves the paths to the plug-in, where they live until its next call. Under the plug-in's mutex.
    RecordValues takeRecordValues(std::vector<Value>& values);
    // Writes the records and runs `proc` inside the plug-in's disabling guard. Under the plug-in's mutex.
    template <class Proc>
    bool callWithRecords(const RecordValues& records, const Proc& proc, const char* label, const char* place);
    Effect::EffectItem* firstFileItem() const;
    Media::RenderBufferPtr runVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer,
                                    const char* place);
    Media::AudioBufferPtr runAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer,
                                   const char* place);

    std::shared_ptr<FilterPlugin> plugin_;
    std::vector<std::unique_ptr<Effect::EffectItem>> items_;
};

} // namespace Plugin
