/*
 * Finds script modules on disk, reads their tables and keeps them for lookup by name. The
 * service's constructor walks the script folder and then its subfolders; both forms of
 * registerPlugin go through `add`, which builds the module, turns away a name already taken and
 * reports failures without stopping the scan. A module either loads its own library or is built
 * from a table handed in together with an owner that it holds on to.
 */
#include "plugin/ScriptModuleService.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "plugin/PluginText.h"

#include <cstring>

namespace Plugin {

namespace {

constexpr char kRecord[] = "Plugin::ScriptModule";
constexpr char kConstructorPlace[] = "Plugin::ScriptModule::ScriptModule";
constexpr char kRegisterPlace[] = "Plugin::ScriptModuleService::registerPlugin";

// The trusted module files of one folder of %Script% (empty for the folder itself), in its order.
std::vector<std::u16string> trustedModules(const std::u16string& folder) {
    // A folder `tools` gives `%Script%/tools/`, an empty one `%Script%/`; the file mask is
    // appended only after the expansion.
    std::u16string pattern = u"%Script%/";
    if (!folder.empty()) {
        pattern += folder + u"/";
    }
    const std::u16string directory = System::FileName::expandToString(pattern.c_str());
    auto* trust = System::findService<Effect::ScriptFileTrust>();
    std::vector<std::u16string> paths;
    for (System::File::FileEntry& file : System::FileName::getFileList(directory + u"*.mod2")) {
        if (!trust || trust->confirmFileTrust(file.name, folder)) {
            paths.push_back(std::move(file.name));
        }
    }
    return paths;
}

} // namespace

std::u16string ScriptModule::nameOf(const std::u16string& path) {
    // Only the last extension goes: `a.b.mod2` becomes `a.b`. The result is the key under which
    // the service stores the module, so files in different folders can collide.
    const std::u16string name = System::FileName::getName(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

ScriptModule::ScriptModule(const std::u16string& path)
    : name_(nameOf(path)), path_(path), library_(std::make_unique<ModuleLibrary>(path, kRecord)) {
    const SCRIPT_MODULE_TABLE* table =
        library_->getTable<SCRIPT_MODULE_TABLE>("GetScriptModuleTable", "(SCRIPT_MODULE_TABLE * (*)())proc");
    requireTable(table);
    // Reading the table touches plug-in memory, so it runs through the library's guarded call; the
    // null check comes before it so that a missing table gets its own message.
    library_->call([&] { initializeScriptModule(table); }, "initializeScriptModule", kConstructorPlace, path);
}

// Loads no library: the table belongs to someone else, and `owner_` holds a share of whatever
// keeps it in memory for as long as the module lives.
ScriptModule::ScriptModule(const SCRIPT_MODULE_TABLE* table, const std::u16string& path,
                           std::shared_ptr<void> owner)
    : name_(nameOf(path)), path_(path), owner_(std::move(owner)) {
    requireTable(table);
    initializeScriptModule(table);
}

void ScriptModule::requireTable(const SCRIPT_MODULE_TABLE* table) {
    // Its own report, outside the guard, without reading from null.
    if (!table) {
        throw System::Error::withNote(kConstructorPlace, "plugin table not found.");
    }
}

void ScriptModule::initializeScriptModule(const SCRIPT_MODULE_TABLE* table) {
    constexpr const char* place = "Plugin::ScriptModule::initializeScriptModule";
    information_ = copyPluginText(table->information, place);
    // The list ends at the first entry with a null name, which is not counted; a null list counts
    // as 0 and leaves `functions_` empty.
    const std::size_t count = pluginListLength(
        table->functions, [](const SCRIPT_MODULE_FUNCTION& entry) { return !entry.name; },
        kMaxPluginFunctions, place, "functions");
    // Copies the entries but not what their pointers lead to, so the library or owner has to
    // outlive every use of them.
    functions_.assign(table->functions, table->functions + count);
}

ScriptModuleService::ScriptModuleService() {
    // The script folder comes before its subfolders, and the first module of a name wins, so a
    // module here takes precedence over one of the same name further down.
    for (const std::u16string& path : trustedModules({})) {
        registerPlugin(path);
    }
    const std::u16string all = System::FileName::expandToString(u"%Script%/*");
    for (const System::File::FileEntry& folder : System::File::findFolders(all)) {
        for (const std::u16string& path : trustedModules(folder.name)) {
            registerPlugin(path);
        }
    }
}

// `make` runs inside the try block, so a constructor that throws leads to an error box and the
// module is left out, while the caller carries on with the next one.
template <class Make> void ScriptModuleService::add(const Make& make) {
    std::shared_ptr<ScriptModule> module;
    try {
        module = make();
        if (modules_.contains(module->name())) {
            // Dropped here, which unloads its library; the first of that name stays.
            const std::u16string name = module->name();
            // The name was copied beforehand because the message still needs it after the module
            // is gone.
            module.reset();
            Effect::showErrorBox(System::String::format(u"Failed to register script module. [%s]\n\n%s",
                                                        name.c_str(),
                                                        u"Duplicate effects with the same key exist."));
            return;
        }
        // The map serves `find`, while `order_` remembers the order of registration; both share
        // ownership of the module.
        modules_.emplace(module->name(), module);
        order_.push_back(module);
    } catch (const std::exception& failure) {
        Effect::showErrorBox(System::String::format(u"Failed to register script module.\n\n%s",
                                                    System::toWideString(failure.what()).c_str()));
        return;
    }
    System::Log::info(kRegisterPlace, u"register script module [%s]", module->name().c_str());
}

void ScriptModuleService::registerPlugin(const std::u16string& path) {
    add([&] { return std::make_shared<ScriptModule>(path); });
}

void ScriptModuleService::registerPlugin(const SCRIPT_MODULE_TABLE* table, const std::u16string& path,
                                         std::shared_ptr<void> owner) {
    // `add` calls this at most once, which is why `owner` may be moved out of the captured
    // reference.
    add([&] { return std::make_shared<ScriptModule>(table, path, std::move(owner)); });
}

const ScriptModule* ScriptModuleService::find(const std::u16string& name) const {
    // The returned pointer is not owning: the service keeps the module. An unknown name gives
    // null.
    const auto found = modules_.find(name);
    return found == modules_.end() ? nullptr : found->second.get();
}

std::vector<std::u16string> ScriptModuleService::pluginInformation() const {
    std::vector<std::u16string> texts;
    // Goes through `order_`, not the map, so the texts come in registration order; modules without
    // a text are skipped.
    for (const auto& module : order_) {
        if (!module->information().empty()) {
            texts.push_back(module->information());
        }
    }
    return texts;
}

} // namespace Plugin
