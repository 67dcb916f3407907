#pragma once

#include "plugin/InputPlugin.h"
#include "plugin/InputPluginService.h"
#include "plugin/Module.h"
#include "plugin/PluginInterface.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Plugin {

// A reader made of an input plug-in's table: a library of the plug-in folder or a table a general
// plug-in hands over. Every call into one plug-in runs under its own mutex unless its table allows
// concurrent calls; open files keep the library loaded.
class ExternalInputPlugin : public InputPlugin {
public:
    // What the reader and its open files share.
    struct Module {
        std::unique_ptr<ModuleLibrary> library; // null for a general plug-in's table
        INPUT_PLUGIN_TABLE table{};
        std::u16string name;
        std::u16string fileFilter;
        std::u16string information;
        std::mutex mutex;
        std::shared_ptr<ModuleLibrary> owner; // the general plug-in that handed it over, kept loaded
        ModuleFaults ownFaults;               // for a table without either

        // Watches every call into the plug-in after loading: a handed-over table shares the general
        // plug-in's fate.
        ModuleFaults& faults() { return library ? library->faults() : owner ? owner->faults() : ownFaults; }

        // The plug-in's own lock, or none when its table allows concurrent calls.
        std::unique_lock<std::mutex> lock();
    };

    // Loads the library; its failures raise their reports. UI thread.
    explicit ExternalInputPlugin(const std::u16string& path);
    // A table handed over by a general plug-in; `owner` keeps that plug-in loaded.
    ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table, std::shared_ptr<ModuleLibrary> owner);
    ~ExternalInputPlugin() override;

    std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track) override;
    void showSetting(void* parent) override;

    const INPUT_PLUGIN_TABLE& table() const { return module_->table; }

private:
    explicit ExternalInputPlugin(std::shared_ptr<Module> module);

    std::shared_ptr<Module> module_;
};

// Registers a reader for every trusted *.zei2 of the plug-in folder.
class ExternalInputModules : public ExternalInputReaders {
public:
    void registerReaders(InputPluginService& service) override;
};

} // namespace Plugin
