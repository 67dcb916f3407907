/*
 * Loads general plug-ins from a folder, hands each one a table of host functions to register
 * through, and later runs what they registered. While the constructor loads a library, its calls
 * come back through the free functions and hostCall into the service, where `current` tells whose
 * they are; once loading ends, registration is refused. Edit sections start from a menu entry,
 * from a call on the UI thread or from a request sent by another thread, and all three end in
 * callEditSection(SectionFunction), which publishes section_ for the running thread. Project
 * handlers run as event listeners and publish projectKey_ in the same way.
 */
#include "plugin/CommonPluginService.h"

#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/UiThread.h"
#include "core/WorkerThread.h"
#include "effect/FrameworkHost.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/FilterPlugin.h"
#include "plugin/InputPluginService.h"
#include "plugin/ModuleService.h"
#include "plugin/OutputService.h"
#include "plugin/PluginText.h"
#include "plugin/ScriptModuleService.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>

namespace Plugin {

namespace {

// Host callbacks run inside the plug-in's frames: an error leaves by the guard's jump, and with no guard
// open (a thread of the plug-in's own) it is logged and the callback answers null, 0 or false.
template <class F> auto hostCall(const char* place, F&& body) noexcept {
    return Platform::Module::runCallback(body, [place](const std::exception_ptr& error) {
        System::Log::warn(place, "%s", Event::exceptionText(error).c_str());
    });
}

// A plug-in thread may still call after the service has gone.
CommonPluginService& service() {
    // Looked up at every call and not kept, so a call that comes after the service has gone finds
    // null and throws here; hostCall then deals with the error like any other.
    auto* found = CommonPluginService::instance();
    if (!found) {
        throw std::runtime_error("no general plugin service");
    }
    return *found;
}

// The name between the last separator and the last "."; the whole name without a ".".
std::u16string stemOf(const std::u16string& path) {
    // The dot is searched in the name, not in the path, so a dot in a folder's name cuts nothing.
    // "a.b.zex2" gives "a.b", and a name whose only dot comes first gives an empty stem.
    const std::u16string name = System::FileName::getName(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// The file name of the library that holds the address, or "unknown".
std::u16string moduleNameAt(const void* address) {
    Dl_info info{};
    // dladdr answers 0 when no loaded library holds the address, and then info is not filled.
    if (!dladdr(address, &info) || !info.dli_fname) {
        return u"unknown";
    }
    return System::FileName::getName(System::toWideString(info.dli_fname));
}

// Without a UiThread service the answer is false, so requestEditSection then sends an event
// instead of running the section directly.
bool onUiThread() {
    const auto* ui = System::findService<System::UiThread>();
    return ui && ui->isUiThread();
}

// The host table's functions.
void setPluginInformation(const char16_t* information) {
    hostCall("Plugin::CommonPluginService::setPluginInformation",
             [&] { service().setPluginInformation(information); });
}
void registerInputPlugin(INPUT_PLUGIN_TABLE* table) {
    hostCall("Plugin::CommonPluginService::registerInputPlugin",
             [&] { service().registerInputPlugin(table); });
}
void registerOutputPlugin(OUTPUT_PLUGIN_TABLE* table) {
    hostCall("Plugin::CommonPluginService::registerOutputPlugin",
             [&] { service().registerOutputPlugin(table); });
}
void registerFilterPlugin(FILTER_PLUGIN_TABLE* table) {
    hostCall("Plugin::CommonPluginService::registerFilterPlugin",
             [&] { service().registerFilterPlugin(table); });
}
void registerScriptModule(SCRIPT_MODULE_TABLE* table) {
    hostCall("Plugin::CommonPluginService::registerScriptModule",
             [&] { service().registerScriptModule(table); });
}
void registerImportMenu(const char16_t* name, void (*function)(EDIT_SECTION*)) {
    hostCall("Plugin::CommonPluginService::registerImportMenu",
             [&] { service().registerImportMenu(name, function); });
}
void registerExportMenu(const char16_t* name, void (*function)(EDIT_SECTION*)) {
    hostCall("Plugin::CommonPluginService::registerExportMenu",
             [&] { service().registerExportMenu(name, function); });
}
void registerWindowClient(const char16_t* name, HWND window) {
    hostCall("Plugin::CommonPluginService::registerWindowClient",
             [&] { service().registerWindowClient(name, window); });
}
EDIT_HANDLE* createEditHandle() {
    return hostCall("Plugin::CommonPluginService::createEditHandle",
                    [&] { return service().createEditHandle(); });
}
void registerProjectLoadHandler(void (*function)(PROJECT_FILE*)) {
    hostCall("Plugin::CommonPluginService::registerProjectLoadHandler",
             [&] { service().registerProjectLoadHandler(function); });
}
void registerProjectSaveHandler(void (*function)(PROJECT_FILE*)) {
    hostCall("Plugin::CommonPluginService::registerProjectSaveHandler",
             [&] { service().registerProjectSaveHandler(function); });
}
// The one host function that may be called after loading and from any thread, so it goes to
// requestEditSection, which picks the thread, and not to callEditSection, which must already be on
// the UI thread.
bool callEditSection(void (*function)(EDIT_SECTION*)) {
    return hostCall("Plugin::CommonPluginService::callEditSection",
                    [&] { return service().requestEditSection(function); });
}

// Every edit handle: one record that lives as long as the process, so a plug-in thread that calls it while
// the plug-in is uninitialised, even after the service has gone, finds it whole.
const EDIT_HANDLE editHandle{Plugin::callEditSection};

// A request of another thread; the sender may give up before the UI thread takes it.
struct SectionRequest : Event::EditSectionRequest {
    explicit SectionRequest(CommonPluginService::SectionFunction function) : function(function) {}
    // Both sides leave Waiting by compare-and-exchange: the UI thread to Started, the sender to
    // Withdrawn. Just one of them can succeed, so a withdrawn request is not run and a started one
    // is not withdrawn.
    enum State { Waiting, Started, Withdrawn };
    CommonPluginService::SectionFunction function;
    std::atomic<int> state{Waiting};
    // Set on the UI thread once the section ran to its end.
    std::atomic<bool> ran{false};
};

// Clears a thread mark when its call ends, however it ends.
struct ThreadMark {
    explicit ThreadMark(std::atomic<std::thread::id>& mark) : mark(mark) {
        mark.store(std::this_thread::get_id());
    }
    // A default id equals that of no running thread, so section() and projectKey() answer nothing
    // from here on. An earlier value is not restored: two marks on the same atomic must not nest.
    ~ThreadMark() { mark.store(std::thread::id()); }
    ThreadMark(const ThreadMark&) = delete;
    ThreadMark& operator=(const ThreadMark&) = delete;
    std::atomic<std::thread::id>& mark;
};

} // namespace

// The library is held by shared pointer because menu entries and the services' plug-in objects
// take shares in it too. The information starts as the file name, so a plug-in that sets none is
// still listed by pluginInformation().
CommonPlugin::CommonPlugin(const std::u16string& path)
    : module(std::make_shared<ModuleLibrary>(path, "Plugin::CommonPlugin")), name(stemOf(path)),
      information(System::FileName::getName(path)) {
}

CommonPluginService::CommonPluginService(const std::u16string& folder) {
    // Filled before the first plug-in loads, since registerPlugin passes the address of this
    // member. The initialiser goes by position: the functions must stand in the order of
    // HOST_APP_TABLE's members.
    host = {
        Plugin::setPluginInformation,       Plugin::registerInputPlugin,       Plugin::registerOutputPlugin,
        Plugin::registerFilterPlugin,       Plugin::registerScriptModule,      Plugin::registerImportMenu,
        Plugin::registerExportMenu,         Plugin::registerWindowClient,      Plugin::createEditHandle,
        Plugin::registerProjectLoadHandler, Plugin::registerProjectSaveHandler};
    auto* modules = ModuleService::instance();
    const auto files = System::FileName::getFileList(folder + u"/*.zex2");
    // This order becomes the load order, and with it the order of plugins_, of the menu entries
    // and of the information texts.
    for (const auto* file : System::File::sortFileNames(files)) {
        if (modules && !modules->confirmTrust(file->name)) {
            continue;
        }
        // Caught for each file, so one that fails to load or register does not keep the files
        // after it from loading.
        try {
            registerPlugin(file->name);
        } catch (const std::exception& failure) {
            Effect::showErrorBox(u"failed to register general plugin.\n\n" +
                                 System::toWideString(failure.what()));
        }
    }
    // From here requireLoading throws on the loading thread too. It needs this flag, because
    // `current` still points to the last plug-in loaded.
    initialized = true;
}

CommonPluginService::~CommonPluginService() {
    // Menu entries share the plug-ins' libraries and `current` shares the last plug-in. They go
    // first, so that clearing plugins_ below drops the service's last hold on each plug-in.
    imports.clear();
    exports.clear();
    current.reset();
    // Each plug-in takes its listeners with it, then uninitialises and frees its library once nothing
    // it registered holds that any more. Its edit handles outlive it.
    plugins_.clear();
}

void CommonPluginService::registerPlugin(const std::u16string& path) {
    constexpr const char* place = "Plugin::CommonPluginService::registerPlugin";
    auto plugin = std::make_shared<CommonPlugin>(path);
    System::Log::info(place, u"register common plugin [%s]", path.c_str());
    plugins_.push_back(plugin);
    // Set before the plug-in's function runs: that function calls back into the registration
    // methods, which read `current` and currentPath to know whom they serve. The plug-in is
    // already in plugins_ as well, so if the export is missing or its call throws, it stays listed
    // with whatever it had registered by then.
    current = plugin;
    currentPath = path;
    auto proc =
        reinterpret_cast<void (*)(HOST_APP_TABLE*)>(plugin->module->requireExport("RegisterPlugin", place));
    // The plug-in receives the address of the service's own table, not a copy, so the table must
    // stay in place as long as the service lives.
    plugin->module->callStartUp<HOST_APP_TABLE*>(proc, &host, "(void(*)(HOST_APP_TABLE*))proc", place, path,
                                                 "RegisterPlugin");
}

// loadingThread_ is the thread that constructed the service. Passing this check also means that
// `current` is not null, which the registration methods rely on when they read it without a test
// of their own.
void CommonPluginService::requireLoading(const char* place, const char* error) const {
    // The thread first: the rest is the loading thread's own.
    if (std::this_thread::get_id() != loadingThread_ || initialized || !current) {
        throw System::Error::withNote(place, error);
    }
}

void CommonPluginService::setPluginInformation(const char16_t* information) {
    constexpr const char* place = "Plugin::CommonPluginService::setPluginInformation";
    requireLoading(place);
    // Null is no error: the plug-in keeps the information it had, which at first is its file name.
    if (!information) {
        System::Log::warn(place, "null information");
        return;
    }
    current->information = copyPluginText(information, place);
    System::Log::info(place, u"set plugin information [%s]", current->information.c_str());
}

// Takes the service as a plain address so that one check serves four service types. A call at the
// wrong time throws, while a null table or an absent service gives a warning and false. After
// true, the caller may read current->module.
bool CommonPluginService::acceptTable(const char* place, const void* table, const void* service) const {
    requireLoading(place);
    if (!table) {
        System::Log::warn(place, "null plugin table");
        return false;
    }
    if (!service) {
        System::Log::warn(place, "no service takes the table");
        return false;
    }
    return true;
}

void CommonPluginService::registerInputPlugin(const INPUT_PLUGIN_TABLE* table) {
    // The cast gives null both when there is no input service and when it is of another class, so
    // either case ends in acceptTable's warning.
    auto* input = dynamic_cast<InputPluginService*>(System::findService<InputService>());
    if (!acceptTable("Plugin::CommonPluginService::registerInputPlugin", table, input)) {
        return;
    }
    // The factory runs later, when `current` may be another plug-in, so it captures the library
    // now. Its share keeps the library loaded as long as the factory lives. The table is captured
    // by address and not copied, so the plug-in must leave it valid after the call returns; a
    // static table in the library meets that.
    input->registerPlugin("Plugin::ExternalInputPlugin", [table, owner = current->module] {
        return std::make_shared<ExternalInputPlugin>(table, owner);
    });
}

void CommonPluginService::registerOutputPlugin(const OUTPUT_PLUGIN_TABLE* table) {
    auto* output = OutputService::instance();
    if (!acceptTable("Plugin::CommonPluginService::registerOutputPlugin", table, output)) {
        return;
    }
    // As for input plug-ins, the factory holds the library and only the table's address.
    output->registerPlugin("Plugin::ExternalOutputPlugin", [table, owner = current->module] {
        return std::make_unique<ExternalOutputPlugin>(table, owner);
    });
}

void CommonPluginService::registerFilterPlugin(const FILTER_PLUGIN_TABLE* table) {
    auto* filters = FilterPluginService::instance();
    if (!acceptTable("Plugin::CommonPluginService::registerFilterPlugin", table, filters)) {
        return;
    }
    filters->registerPlugin(table, current->module);
}

void CommonPluginService::registerScriptModule(const SCRIPT_MODULE_TABLE* table) {
    auto* modules = ScriptModuleService::instance();
    if (!acceptTable("Plugin::CommonPluginService::registerScriptModule", table, modules)) {
        return;
    }
    // Unlike the other kinds, a script module is also given the path of the plug-in file that
    // brought it.
    modules->registerPlugin(table, currentPath, current->module);
}

// Entries are only appended, because an entry's position is the index that the menu callbacks take
// later. A repeated name makes a second entry. Each entry holds the library, so its function
// pointer stays callable for as long as the entry exists.
void CommonPluginService::addMenu(std::vector<MenuEntry>& list, const char* place, const char* kind,
                                  const char16_t* name, SectionFunction function) {
    requireLoading(place);
    if (!name || !function) {
        System::Log::warn(place, "invalid %s menu entry", kind);
        return;
    }
    // Copied: the plug-in may free or reuse its text once the call returns.
    list.push_back({copyPluginText(name, place), function, current->module});
    System::Log::info(place, u"register %s menu [%s]", System::toWideString(kind).c_str(),
                      list.back().name.c_str());
}

void CommonPluginService::registerImportMenu(const char16_t* name, SectionFunction function) {
    addMenu(imports, "Plugin::CommonPluginService::registerImportMenu", "import", name, function);
}

void CommonPluginService::registerExportMenu(const char16_t* name, SectionFunction function) {
    addMenu(exports, "Plugin::CommonPluginService::registerExportMenu", "export", name, function);
}

void CommonPluginService::registerWindowClient(const char16_t* name, HWND window) {
    constexpr const char* place = "Plugin::CommonPluginService::registerWindowClient";
    requireLoading(place);
    if (!name) {
        System::Log::warn(place, "invalid window client name");
        return;
    }
    const std::u16string text = copyPluginText(name, place);
    System::Log::info(place, u"register window client [%s]", text.c_str());
    // Without a provider the registration ends with the log line above; nothing is kept to be
    // handed over later.
    if (auto* clients = System::findService<CommonWindowClients>()) {
        clients->registerWindowClient(text, window);
    }
}

// Every plug-in gets the address of the same static record, so nothing is allocated and nothing
// has to be freed.
EDIT_HANDLE* CommonPluginService::createEditHandle() {
    constexpr const char* place = "Plugin::CommonPluginService::createEditHandle";
    requireLoading(place, "not create except initialize");
    System::Log::info(place, u"create edit handle [%s]", currentPath.c_str());
    // Its only member is a function: the plug-in gets a record it cannot change.
    return const_cast<EDIT_HANDLE*>(&editHandle);
}

void CommonPluginService::registerProjectLoadHandler(ProjectFunction function) {
    addProjectHandler(true, function);
}

void CommonPluginService::registerProjectSaveHandler(ProjectFunction function) {
    addProjectHandler(false, function);
}

void CommonPluginService::addProjectHandler(bool load, ProjectFunction function) {
    const char* place = load ? "Plugin::CommonPluginService::registerProjectLoadHandler"
                             : "Plugin::CommonPluginService::registerProjectSaveHandler";
    requireLoading(place);
    auto* events = Event::EventService::instance();
    if (!function || !events) {
        System::Log::warn(place, "invalid project handler");
        return;
    }
    // The listener captures a plain pointer. It is added under the plug-in, which takes its
    // listeners with it when it is destroyed; a shared pointer inside the listener would keep the
    // plug-in alive instead.
    CommonPlugin* plugin = current.get();
    const char* label = load ? "funcProjectLoad" : "funcProjectSave";
    const char* listenerPlace = load ? "Plugin::CommonPlugin::registerProjectLoadHandler::onProjectLoaded"
                                     : "Plugin::CommonPlugin::registerProjectSaveHandler::onProjectSaving";
    auto listener = [this, plugin, function, label, listenerPlace] {
        // A disabled plug-in is skipped, so that it does not end the handlers after it at every save.
        if (plugin->module->faults().disabled()) {
            return;
        }
        // The key is the file's stem: the handlers of "foo.zex2" work under "foo". It is set
        // before the thread mark and, as locals are destroyed in reverse order, cleared after it,
        // so a key is there for as long as the mark names this thread. Both are undone when the
        // handler throws, too.
        projectKey_ = System::toUtf8String(plugin->name);
        struct Clear {
            std::optional<std::string>& key;
            ~Clear() { key.reset(); }
        } clear{projectKey_};
        const ThreadMark handler(handlerThread_);
        plugin->module->call([&] { function(projectFileTable()); }, label, listenerPlace, plugin->name);
    };
    (load ? events->projectLoadedListeners : events->projectSavingListeners).add(plugin, listener);
    System::Log::info(place, u"register project %s handler [%s]", load ? u"load" : u"save",
                      plugin->name.c_str());
}

// Keeps the list's order, so a name's position here is the index to pass to the menu callback.
std::vector<std::u16string> CommonPluginService::namesOf(const std::vector<MenuEntry>& entries) {
    std::vector<std::u16string> names;
    for (const MenuEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

void CommonPluginService::importMenuCallback(int index) {
    runMenu(imports, index, "Plugin::CommonPluginService::importMenuCallback", "not found import menu.");
}

void CommonPluginService::exportMenuCallback(int index) {
    runMenu(exports, index, "Plugin::CommonPluginService::exportMenuCallback", "not found export menu.");
}

void CommonPluginService::runMenu(const std::vector<MenuEntry>& list, int index, const char* place,
                                  const char* error) {
    // With two entries, 0 and 1 pass while -1 and 2 throw. This throw lies outside showingFailure,
    // so a bad index reaches the caller, whereas a failure of the section itself is shown to the
    // user.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        throw System::Error::withNote(place, error);
    }
    showingFailure([&] { callEditSection(list[static_cast<std::size_t>(index)].function); });
}

std::vector<std::u16string> CommonPluginService::pluginInformation() const {
    std::vector<std::u16string> texts;
    for (const auto& plugin : plugins_) {
        if (!plugin->information.empty()) {
            texts.push_back(plugin->information);
        }
    }
    return texts;
}

std::shared_ptr<CommonPlugin> CommonPluginService::pluginAt(const void* address) const {
    // By the loader's record, not by path: a library loaded before under another name is the same one.
    Dl_info info{};
    link_map* holder = nullptr;
    // Fails for an address in no loaded library. An address in a library that is not one of the
    // plug-ins passes here, but matches none of them below.
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || !holder) {
        return nullptr;
    }
    const auto found = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& plugin) {
        link_map* map = nullptr;
        // The loader keeps one link_map for each loaded library, so equal pointers mean the same
        // library. A handle for which dlinfo fails counts as no match. If two entries share a
        // library, the one loaded first is found.
        return dlinfo(plugin->module->handle(), RTLD_DI_LINKMAP, &map) == 0 && map == holder;
    });
    return found == plugins_.end() ? nullptr : *found;
}

void CommonPluginService::callEditSection(Event::EditSectionRequest& request) {
    constexpr const char* place = "Plugin::CommonPluginService::callEditSection";
    // The cast is not checked: an edit-section request must be a SectionRequest, as
    // requestEditSection makes it.
    auto& section = static_cast<SectionRequest&>(request);
    int waiting = SectionRequest::Waiting;
    // Claims the request before anything else. If the sender has set Withdrawn, the exchange finds
    // no Waiting and nothing runs. Every return from here to the end leaves `ran` false, which a
    // sender that is still waiting gets as its answer.
    if (!section.state.compare_exchange_strong(waiting, SectionRequest::Started)) {
        return;
    }
    // Checked here, where exports start: one may have begun since the plug-in's thread asked.
    if (const auto* output = OutputService::instance(); output && output->isOutputting()) {
        return;
    }
    // A nested loop (a box inside a section) may run the request while an edit is open.
    const auto* edit = Edit::EditService::instance();
    if (section_.scope || (edit && edit->updateOpenHere())) {
        System::Log::warn(place, "edit section refused inside an open edit");
        return;
    }
    // Tested ahead of the overload below, whose check() would throw for a disabled plug-in; a
    // thread that keeps asking then causes log lines and not an error box each time.
    const std::shared_ptr<CommonPlugin> plugin = pluginAt(reinterpret_cast<const void*>(section.function));
    if (plugin && plugin->module->faults().disabled()) {
        System::Log::warn(place, u"edit section refused: the plugin is disabled [%s]", plugin->name.c_str());
        return;
    }
    section.ran = showingFailure([&] { callEditSection(section.function); });
}

void CommonPluginService::callEditSection(SectionFunction function) {
    constexpr const char* place = "Plugin::CommonPluginService::callEditSection";
    auto* edit = Edit::EditService::instance();
    if (!edit) {
        return;
    }
    const std::u16string name = moduleNameAt(reinterpret_cast<const void*>(function));
    const std::shared_ptr<CommonPlugin> plugin = pluginAt(reinterpret_cast<const void*>(function));
    if (plugin) {
        // Throws for a disabled plug-in, and does so before beginUpdate, so that a refusal opens
        // neither an update scope nor an undo record.
        plugin->module->faults().check();
    }
    Edit::UpdateSection scope = edit->beginUpdate();
    if (auto* undo = Undo::UndoService::instance()) {
        undo->beginRecord(scope);
    }
    // Starts from an empty section, so that no touched items or text of an earlier one carry over.
    // The scope pointer set next is what marks a section as open: section() and both refusals of
    // nested sections test it.
    section_ = Section{};
    section_.scope = &scope;
    section_.pluginName = name;
    const Edit::Scene& scene = *scope.scene;
    // All sections share this one table, so its info block has to be filled again with the present
    // scene before the function sees it.
    EDIT_SECTION* table = editSectionTable();
    *table->info = {scene.width,        scene.height,    scene.videoRate,
                    scene.videoScale,   scene.audioRate, scene.cursorFrame,
                    scene.displayLayer, scene.lastFrame, scene.lastUsedLayer};
    // The order of these locals matters. They are destroyed in reverse: first the thread mark,
    // then this reset, then the scope. So section() stops answering before section_ is cleared,
    // and section_.scope does not outlive the scope it points to, even when the function throws.
    struct Close {
        Section& section;
        ~Close() { section = Section{}; }
    } close{section_};
    const ThreadMark running(sectionThread_);
    auto body = [&] { function(table); };
    if (plugin) {
        // The module's own call is used when the function belongs to a loaded plug-in. A function
        // from elsewhere has no module to go through, so it gets the plain guard with the same
        // label and name.
        plugin->module->call(body, "callback", place, name);
    } else {
        callGuarded(body, "callback", place, name);
    }
    // Reached only when the function returned without an error. section_ is still set while this
    // runs, so a section requested meanwhile is refused.
    scope.end();
}

bool CommonPluginService::requestEditSection(SectionFunction function) {
    constexpr const char* place = "Plugin::CommonPluginService::callEditSection";
    if (const auto* output = OutputService::instance(); output && output->isOutputting()) {
        return false;
    }
    // A worker thread would wait here for the UI thread while the UI thread may be waiting for
    // that worker, and neither would go on.
    if (Worker::WorkerThread::isWorkerThread()) {
        System::Log::warn(place, "edit section refused on a thread the UI thread may wait for");
        return false;
    }
    // section_ is plain data of the UI thread, so it is read only inside this branch. The section
    // runs at once, and a failure is not shown here but thrown on to the caller; true therefore
    // means that the call returned normally.
    if (onUiThread()) {
        const auto* edit = Edit::EditService::instance();
        if (section_.scope || (edit && edit->updateOpenHere())) {
            System::Log::warn(place, "edit section refused inside an open edit");
            return false;
        }
        callEditSection(function);
        return true;
    }
    auto* events = Event::EventService::instance();
    if (!events) {
        return false;
    }
    // Shared, because this method may return while the request is still queued, and the UI thread
    // must find it whole when it gets there.
    auto request = std::make_shared<SectionRequest>(function);
    // On success the request has been dealt with, so `ran` is final: true if the section reached
    // its end, false if it was refused or failed.
    if (events->sendEventCommand(Event::EventCommandType::EditSection, request)) {
        return request->ran;
    }
    // Posted while the UI thread waits for other threads: withdrawn unless it has started meanwhile.
    int waiting = SectionRequest::Waiting;
    // If the state is still Waiting, the exchange succeeds and the answer is false: the section
    // will not run. If it is Started, the exchange fails and the answer is true, although the
    // section may still be running and its outcome is not known.
    return !request->state.compare_exchange_strong(waiting, SectionRequest::Withdrawn);
}

void* CommonPluginService::handleOf(const std::shared_ptr<Edit::Object>& object) {
    if (!object) {
        return nullptr;
    }
    void* handle = object.get();
    // Only a weak reference is kept, so a handle does not keep its object alive. Assigning
    // replaces an old entry at the same address, as when a new object takes the place of one that
    // is gone.
    handedOut[handle] = object;
    return handle;
}

std::shared_ptr<Edit::Object> CommonPluginService::objectOf(void* handle, const Edit::Scene& scene) const {
    // The handle is compared as a key and not dereferenced, so an arbitrary pointer from a plug-in
    // does no harm beyond a null answer.
    const auto found = handedOut.find(handle);
    if (found == handedOut.end()) {
        return nullptr;
    }
    std::shared_ptr<Edit::Object> object = found->second.lock();
    // The layer is tested before it is used as an index below; a negative one means that the
    // object lies on no layer.
    if (!object || object->layer < 0) {
        return nullptr;
    }
    // Its own scene holds it on its layer; a handle of another scene would move that scene's object.
    const auto& objects = scene.getLayer(object->layer).objects;
    return std::find(objects.begin(), objects.end(), object) == objects.end() ? nullptr : object;
}

CommonPluginService::Section* CommonPluginService::section() {
    // The thread first: the section is the running thread's own.
    if (sectionThread_.load() != std::this_thread::get_id()) {
        return nullptr;
    }
    return section_.scope ? &section_ : nullptr;
}

std::optional<std::string> CommonPluginService::projectKey() const {
    // On another thread this returns before projectKey_ is touched, so that plain member needs no
    // lock. The running handler's thread gets a copy, which stays valid after the handler ends.
    if (handlerThread_.load() != std::this_thread::get_id()) {
        return std::nullopt;
    }
    return projectKey_;
}

} // namespace Plugin
