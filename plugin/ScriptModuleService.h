#pragma once

#include "core/Provider.h"
#include "plugin/Module.h"
#include "plugin/PluginInterface.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Plugin {

// One script module: a library of the script folder or a table a general plug-in handed over. The
// function entries are copied by value; their names stay the module's own and are read at every use.
class ScriptModule {
public:
    // Loads the library; its failures raise their reports. UI thread.
    explicit ScriptModule(const std::u16string& path);
    // Copies the table without a guard of its own: the general plug-in's registration runs in one.
    // `owner` keeps the general plug-in's library loaded while the record lives.
    ScriptModule(const SCRIPT_MODULE_TABLE* table, const std::u16string& path, std::shared_ptr<void> owner);
    ScriptModule(const ScriptModule&) = delete;
    ScriptModule& operator=(const ScriptModule&) = delete;

    const std::u16string& name() const { return name_; }
    // The library's path, or that of the general plug-in that handed the table over.
    const std::u16string& path() const { return path_; }
    const std::u16string& information() const { return information_; }
    const std::vector<SCRIPT_MODULE_FUNCTION>& functions() const { return functions_; }
    // Null for a table of a general plug-in.
    const ModuleLibrary* library() const { return library_.get(); }
    // The faults of the calls into its functions: a function that faulted disables the module. Calls
    // through a const record still disable it.
    ModuleFaults& faults() const { return library_ ? library_->faults() : ownFaults_; }

    // The stem of a path: the file name without what follows its last ".".
    static std::u16string nameOf(const std::u16string& path);

private:
    static void requireTable(const SCRIPT_MODULE_TABLE* table);
    void initializeScriptModule(const SCRIPT_MODULE_TABLE* table);

    std::u16string name_;
    std::u16string path_;
    std::u16string information_;
    std::vector<SCRIPT_MODULE_FUNCTION> functions_;
    std::unique_ptr<ModuleLibrary> library_;
    std::shared_ptr<void> owner_;
    mutable ModuleFaults ownFaults_;
};

// The script modules by name (case counts). Filled while the program starts, on the UI thread, and only
// read afterwards, by scripts on any thread.
class ScriptModuleService {
public:
    // Registers the trusted *.mod2 of %Script%, then of each of its sub-folders; deeper folders are not
    // searched. A file that fails shows its error box and the next one goes on.
    ScriptModuleService();
    ScriptModuleService(const ScriptModuleService&) = delete;
    ScriptModuleService& operator=(const ScriptModuleService&) = delete;

    static ScriptModuleService* instance() { return System::findService<ScriptModuleService>(); }

    void registerPlugin(const std::u16string& path);
    // A table of the general plug-in at `path`, named after that path.
    void registerPlugin(const SCRIPT_MODULE_TABLE* table, const std::u16string& path,
                        std::shared_ptr<void> owner = nullptr);

    // Null when no module has that name.
    const ScriptModule* find(const std::u16string& name) const;
    // Every module in the order it was registered.
    const std::vector<std::shared_ptr<ScriptModule>>& modules() const { return order_; }
    // The information texts that are not empty, in that order.
    std::vector<std::u16string> pluginInformation() const;

private:
    template <class Make> void add(const Make& make);

    std::unordered_map<std::u16string, std::shared_ptr<ScriptModule>> modules_;
    std::vector<std::shared_ptr<ScriptModule>> order_;
    System::Provider<ScriptModuleService> provider_{*this};
};

} // namespace Plugin
