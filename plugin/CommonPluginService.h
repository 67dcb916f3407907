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
#include <thread>
#include <vector>

namespace Edit {
class Object;
class Scene;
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
// sections and project handlers. UI thread, except requestEditSection; the host table's functions work only
// on the loading thread while it loads, the sections' and handlers' callbacks only on the thread that runs
// the section or the handler.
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
    // thrown after the scope closed, and a plug-in disabled before is refused with its first report before
    // any scope opens. UI thread, outside every update scope.
    void callEditSection(SectionFunction function);
    // A section a plug-in's thread sent: run unless it was withdrawn, an export has begun, an edit is open
    // or its plug-in is disabled; a failure is shown in an error box.
    void callEditSection(Event::EditSectionRequest& request) override;
    // call_edit_section: false, running nothing, during an export, on a thread the UI thread may wait for,
    // inside an update scope or an edit section, or while the UI thread waits inside a plug-in; else runs
    // the section on the UI thread and returns whether it ran to its end, or true as soon as it has started
    // when the UI thread then waits inside a plug-in, which may be waiting for the caller. Any thread.
    bool requestEditSection(SectionFunction function);

    std::vector<std::u16string> importEntries() const { return namesOf(imports); }
    std::vector<std::u16string> exportEntries() const { return namesOf(exports); }
    // The File menu's entries: the entry's section, whose failure is shown in an error box; an index
    // outside the list raises "not found import menu." or "not found export menu.".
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
        // What got an undo item in this section.
        std::vector<const void*> touched;
        // The texts handed back to the plug-in, valid until the next such call.
        std::string text;
    };
    // Null outside an edit section, and on every thread but the one that runs it. Any thread.
    Section* section();
    // The project-data key of the running project handler; none outside one, and on every thread but the
    // one that runs it. Any thread.
    std::optional<std::string> projectKey() const;

    // Objects handed to plug-ins: a handle is looked up among them, so a stale or made-up one is refused.
    void* handleOf(const std::shared_ptr<Edit::Object>& object);
    // Null for a handle never handed out, one whose object is gone or off every layer, and one of an
    // object of another scene.
    std::shared_ptr<Edit::Object> objectOf(void* handle, const Edit::Scene& scene) const;

private:
    struct MenuEntry {
        std::u16string name;
        SectionFunction function;
        std::shared_ptr<ModuleLibrary> module;
    };

    static std::vector<std::u16string> namesOf(const std::vector<MenuEntry>& entries);
    // Throws "not register except initialize" (or `error`) once loading has ended, and on every thread but
    // the loading one.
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
    std::shared_ptr<CommonPlugin> current;
    std::u16string currentPath;
    const std::thread::id loadingThread_ = std::this_thread::get_id();
    bool initialized = false;
    Section section_;
    std::optional<std::string> projectKey_;
    // The thread that runs the open section or project handler, none outside them.
    std::atomic<std::thread::id> sectionThread_;
    std::atomic<std::thread::id> handlerThread_;
    std::map<void*, std::weak_ptr<Edit::Object>> handedOut;
    System::Provider<CommonPluginService> provider_{*this};
    System::Provider<Event::EditSectionCaller> callerProvider_{*this};
};

// The tables that the edit sections and the project handlers receive. They live as long as the process and
// are read-only: a plug-in that keeps one past its call reads a whole table, whose functions then only
// refuse with a WARN line. The section's info block is filled at the start of every section.
EDIT_SECTION* editSectionTable();
PROJECT_FILE* projectFileTable();

} // namespace Plugin
