#pragma once

#include "plugin/Module.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"
#include "plugin/OutputService.h"
#include "plugin/PluginInterface.h"

#include <memory>
#include <string>

namespace Plugin {

// A writer made of an output plug-in's table: a library of the plug-in folder or a table a general
// plug-in hands over. Export jobs keep the library loaded.
class ExternalOutputPlugin : public OutputPlugin {
public:
    struct Module {
        std::unique_ptr<ModuleLibrary> library; // null for a general plug-in's table
        OUTPUT_PLUGIN_TABLE table{};
        std::u16string name;
        std::u16string fileFilter;
        std::u16string information;
        std::shared_ptr<ModuleLibrary> owner; // the general plug-in that handed it over, kept loaded
        ModuleFaults ownFaults;               // for a table without either

        // Watches every call into the plug-in after loading: a handed-over table shares the general
        // plug-in's fate.
        ModuleFaults& faults() { return library ? library->faults() : owner ? owner->faults() : ownFaults; }
    };

    // Loads the library; its failures raise their reports. UI thread.
    explicit ExternalOutputPlugin(const std::u16string& path);
    ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table, std::shared_ptr<ModuleLibrary> owner);
    ~ExternalOutputPlugin() override;

    std::shared_ptr<OutputFile> createFile(OutputHost& host, const ExportScene& scene,
                                           ExportSource& source) override;
    void showSetting(OutputHost& host) override;
    std::u16string getSettingText() const override;

private:
    explicit ExternalOutputPlugin(std::shared_ptr<Module> module);

    std::shared_ptr<Module> module_;
};

// One export through an output plug-in: `save` hands it to func_output, whose callbacks act on the job
// of their thread.
class ExternalOutputFile : public OutputFile {
public:
    // What one callback may take at most: frames of read-ahead, samples of one call.
    static constexpr int32_t kMaxReadAhead = 32;
    static constexpr int32_t kMaxAudioSamples = 1 << 22;

    ExternalOutputFile(std::u16string path, const ExportScene& scene, ExportSource& source,
                       std::shared_ptr<ExternalOutputPlugin::Module> module);

    // A false result that the user's abort did not cause fails the export, and so does an error of a
    // callback, which leaves func_output at once.
    void save() override;

    // The callbacks' work, on the export thread.
    void* getVideo(int32_t frame, uint32_t format);
    void* getAudio(int32_t start, int32_t length, int32_t* readCount, uint32_t format);
    void setProgressClamped(int32_t now, int32_t total);
    void setBufferSize(int32_t video, int32_t audio);

private:
    std::shared_ptr<ExternalOutputPlugin::Module> module_;
};

// Registers a writer for every trusted *.zeo2 of the plug-in folder.
class ExternalOutputModules : public ExternalOutputPlugins {
public:
    void registerPlugins(OutputService& service) override;
};

} // namespace Plugin
