#pragma once

#include "core/EventService.h"
#include "core/EventTargets.h"
#include "core/Provider.h"
#include "plugin/Module.h"
#include "plugin/PluginInterface.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit

namespace Plugin {

// One loaded general plug-in. Whatever it registered holds its library, so the library outlives them.
class CommonPlugin : public Event::EventInstance {
public:
    explicit CommonPlugin(const std::u16string& path);

    std::shared_ptr<ModuleLibrary> module;
    // The file's stem, and its file name until the plug-in sets its own information.
    std::u16string name;
    std::u16string information;
};

// The panes that host general plug-ins' windows; the shell provides it (System::Provider). UI thread.
class CommonWindowClients {
public:
    virtual ~CommonWindowClients() = default;
    virtual void registerWindowClient(const std::u16string& name, HWND window) = 0;
};

// Loads the general plug-ins, implements the host table they register through, and runs their edit
// sections and project handlers. UI thread, except requestEditSection.
class CommonPluginService : public Event::EditSectionCaller {
public:
    using SectionFunction = void (*)(EDIT_SECTION*);
    using ProjectFunction = void (*)(PROJECT_FILE*);

    // Loads every trusted *.zex2 file of the folder (expanded), one error box per file that fails.
    explicit CommonPluginService(const std::u16string& folder);
    ~CommonPluginService() override;
    CommonPluginService(const CommonPluginService&) = delete;
    CommonPluginService& operator=(const CommonPluginService&) = delete;

    static CommonPluginService* instance() { return System::findService<CommonPluginService>(); }

    void registerPlugin(const std::u16string& path);

    // Runs the function as one edit section in one update scope and one undo step; a failure inside it is
    // thrown after the scope closed. UI thread, outside every update scope.
    void callEditSection(SectionFunction function);
    void callEditSection(Event::EditSectionRequest& request) override;
    // call_edit_section: false, running nothing, during an export, on a thread the UI thread may wait for,
    // or inside an update scope or an edit section; else runs the section (on the UI thread) and returns
    // true once it ran. Any thread.
    bool requestEditSection(SectionFunction function);

    std::vector<std::u16string> importEntries() const { return namesOf(imports); }
    std::vector<std::u16string> exportEntries() const { return namesOf(exports); }
    void importMenuCallback(int index);
    void exportMenuCallback(int index);

    const std::vector<std::shared_ptr<CommonPlugin>>& plugins() const { return plugins_; }
    // The information texts that are not empty, in load order.
    std::vector<std::u16string> pluginInformation() const;

    // The host table's functions, each with the place of its method.
    void setPluginInformation(const char16_t* information);
    void registerImportMenu(const char16_t* name, SectionFunction function);
    void registerExportMenu(const char16_t* name, SectionFunction function);
    void registerWindowClient(const char16_t* name, HWND window);
    EDIT_HANDLE* createEditHandle();
    void registerProjectLoadHandler(ProjectFunction function);
    void registerProjectSaveHandler(ProjectFunction function);
    // Tables of other kinds go to their services; what those make of them holds the plug-in's library.
    void registerInputPlugin(const INPUT_PLUGIN_TABLE* table);
    void registerOutputPlugin(const OUTPUT_PLUGIN_TABLE* table);
    void registerFilterPlugin(const FILTER_PLUGIN_TABLE* table);
    void registerScriptModule(const SCRIPT_MODULE_TABLE* table);

    // What the edit-section callbacks work on while a section runs. UI thread.
    struct Section {
        Edit::UpdateSection* scope = nullptr;
        std::u16string pluginName;
        EDIT_INFO info{};
        // What got an undo item in this section.
        std::vector<const void*> touched;
        // The texts handed back to the plug-in, valid until the next such call.
        std::string text;
    };
    // Null outside an edit section.
    Section* section() { return section_.scope ? &section_ : nullptr; }
    // The project-data key of the running project handler, or none outside one.
    const std::optional<std::string>& projectKey() const { return projectKey_; }

    // Objects handed to plug-ins: a handle is looked up among them, so a stale or made-up one is refused.
    void* handleOf(const std::shared_ptr<Edit::Object>& object);
    // Null for a handle never handed out, one whose object is gone, or one off every layer.
    std::shared_ptr<Edit::Object> objectOf(void* handle) const;

private:
    struct MenuEntry {
        const char16_t* name;
        SectionFunction function;
        std::shared_ptr<ModuleLibrary> module;
    };

    static std::vector<std::u16string> namesOf(const std::vector<MenuEntry>& entries);
    // Throws "not register except initialize" (or `error`) once loading has ended.
    void requireLoading(const char* place, const char* error = "not register except initialize") const;
    void addMenu(std::vector<MenuEntry>& list, const char* place, const char* kind, const char16_t* name,
                 SectionFunction function);
    void runMenu(const std::vector<MenuEntry>& list, int index, const char* place, const char* error);
    void addProjectHandler(bool load, ProjectFunction function);
    // Whether a table may go to its service: loading, not null, the service there (WARN otherwise).
    bool acceptTable(const char* place, const void* table, const void* service) const;
    // The loaded plug-in whose library holds the address, or null.
    std::shared_ptr<CommonPlugin> pluginAt(const void* address) const;

    HOST_APP_TABLE host{};
    std::vector<std::shared_ptr<CommonPlugin>> plugins_;
    std::vector<MenuEntry> imports;
    std::vector<MenuEntry> exports;
    std::vector<std::unique_ptr<EDIT_HANDLE>> editHandles;
    std::shared_ptr<CommonPlugin> current;
    std::u16string currentPath;
    bool initialized = false;
    Section section_;
    std::optional<std::string> projectKey_;
    std::map<void*, std::weak_ptr<Edit::Object>> handedOut;
    System::Provider<CommonPluginService> provider_{*this};
    System::Provider<Event::EditSectionCaller> callerProvider_{*this};
};

// The tables that the edit-section callbacks and the project handlers receive.
EDIT_SECTION makeEditSection(EDIT_INFO* info);
PROJECT_FILE makeProjectFile();

} // namespace Plugin
