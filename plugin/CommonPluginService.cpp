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
#include "plugin/ScriptModuleService.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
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
    auto* found = CommonPluginService::instance();
    if (!found) {
        throw std::runtime_error("no general plugin service");
    }
    return *found;
}

// The name between the last separator and the last "."; the whole name without a ".".
std::u16string stemOf(const std::u16string& path) {
    const std::u16string name = System::FileName::getName(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// The file name of the library that holds the address, or "unknown".
std::u16string moduleNameAt(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) {
        return u"unknown";
    }
    return System::FileName::getName(System::toWideString(info.dli_fname));
}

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
bool callEditSection(void (*function)(EDIT_SECTION*)) {
    return hostCall("Plugin::CommonPluginService::callEditSection",
                    [&] { return service().requestEditSection(function); });
}

// A request of another thread; the sender may give up before the UI thread takes it.
struct SectionRequest : Event::EditSectionRequest {
    explicit SectionRequest(CommonPluginService::SectionFunction function) : function(function) {}
    enum State { Waiting, Started, Withdrawn };
    CommonPluginService::SectionFunction function;
    std::atomic<int> state{Waiting};
};

} // namespace

CommonPlugin::CommonPlugin(const std::u16string& path)
    : module(std::make_shared<ModuleLibrary>(path, "Plugin::CommonPlugin")), name(stemOf(path)),
      information(System::FileName::getName(path)) {
}

CommonPluginService::CommonPluginService(const std::u16string& folder) {
    host = {
        Plugin::setPluginInformation,       Plugin::registerInputPlugin,       Plugin::registerOutputPlugin,
        Plugin::registerFilterPlugin,       Plugin::registerScriptModule,      Plugin::registerImportMenu,
        Plugin::registerExportMenu,         Plugin::registerWindowClient,      Plugin::createEditHandle,
        Plugin::registerProjectLoadHandler, Plugin::registerProjectSaveHandler};
    auto* modules = ModuleService::instance();
    const auto files = System::FileName::getFileList(folder + u"/*.zex2");
    for (const auto* file : System::File::sortFileNames(files)) {
        if (modules && !modules->confirmTrust(file->name)) {
            continue;
        }
        try {
            registerPlugin(file->name);
        } catch (const std::exception& failure) {
            Effect::showErrorBox(u"failed to register general plugin.\n\n" +
                                 System::toWideString(failure.what()));
        }
    }
    initialized = true;
}

CommonPluginService::~CommonPluginService() {
    imports.clear();
    exports.clear();
    editHandles.clear();
    current.reset();
    // Each plug-in takes its listeners with it, then uninitialises and frees its library once nothing
    // it registered holds that any more.
    plugins_.clear();
}

void CommonPluginService::registerPlugin(const std::u16string& path) {
    constexpr const char* place = "Plugin::CommonPluginService::registerPlugin";
    auto plugin = std::make_shared<CommonPlugin>(path);
    System::Log::info(place, u"register common plugin [%s]", path.c_str());
    plugins_.push_back(plugin);
    current = plugin;
    currentPath = path;
    auto proc =
        reinterpret_cast<void (*)(HOST_APP_TABLE*)>(plugin->module->requireExport("RegisterPlugin", place));
    plugin->module->call([this, proc] { proc(&host); }, "(void(*)(HOST_APP_TABLE*))proc", place, path);
}

void CommonPluginService::requireLoading(const char* place, const char* error) const {
    if (initialized || !current) {
        throw System::Error::withNote(place, error);
    }
}

void CommonPluginService::setPluginInformation(const char16_t* information) {
    constexpr const char* place = "Plugin::CommonPluginService::setPluginInformation";
    requireLoading(place);
    if (!information) {
        System::Log::warn(place, "null information");
        return;
    }
    current->information = information;
    System::Log::info(place, u"set plugin information [%s]", information);
}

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
    auto* input = dynamic_cast<InputPluginService*>(System::findService<InputService>());
    if (!acceptTable("Plugin::CommonPluginService::registerInputPlugin", table, input)) {
        return;
    }
    input->registerPlugin("Plugin::ExternalInputPlugin", [table, owner = current->module] {
        return std::make_shared<ExternalInputPlugin>(table, owner);
    });
}

void CommonPluginService::registerOutputPlugin(const OUTPUT_PLUGIN_TABLE* table) {
    auto* output = OutputService::instance();
    if (!acceptTable("Plugin::CommonPluginService::registerOutputPlugin", table, output)) {
        return;
    }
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
    modules->registerPlugin(table, currentPath, current->module);
}

void CommonPluginService::addMenu(std::vector<MenuEntry>& list, const char* place, const char* kind,
                                  const char16_t* name, SectionFunction function) {
    requireLoading(place);
    if (!name || !function) {
        System::Log::warn(place, "invalid %s menu entry", kind);
        return;
    }
    list.push_back({name, function, current->module});
    System::Log::info(place, u"register %s menu [%s]", System::toWideString(kind).c_str(), name);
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
    System::Log::info(place, u"register window client [%s]", name);
    if (auto* clients = System::findService<CommonWindowClients>()) {
        clients->registerWindowClient(name, window);
    }
}

EDIT_HANDLE* CommonPluginService::createEditHandle() {
    constexpr const char* place = "Plugin::CommonPluginService::createEditHandle";
    requireLoading(place, "not create except initialize");
    editHandles.push_back(std::make_unique<EDIT_HANDLE>(EDIT_HANDLE{Plugin::callEditSection}));
    System::Log::info(place, u"create edit handle [%s]", currentPath.c_str());
    return editHandles.back().get();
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
    CommonPlugin* plugin = current.get();
    const char* label = load ? "funcProjectLoad" : "funcProjectSave";
    const char* listenerPlace = load ? "Plugin::CommonPlugin::registerProjectLoadHandler::onProjectLoaded"
                                     : "Plugin::CommonPlugin::registerProjectSaveHandler::onProjectSaving";
    auto listener = [this, plugin, function, label, listenerPlace] {
        PROJECT_FILE project = makeProjectFile();
        projectKey_ = System::toUtf8String(plugin->name);
        struct Clear {
            std::optional<std::string>& key;
            ~Clear() { key.reset(); }
        } clear{projectKey_};
        plugin->module->call([&] { function(&project); }, label, listenerPlace, plugin->name);
    };
    (load ? events->projectLoadedListeners : events->projectSavingListeners).add(plugin, listener);
    System::Log::info(place, u"register project %s handler [%s]", load ? u"load" : u"save",
                      plugin->name.c_str());
}

std::vector<std::u16string> CommonPluginService::namesOf(const std::vector<MenuEntry>& entries) {
    std::vector<std::u16string> names;
    for (const MenuEntry& entry : entries) {
        names.emplace_back(entry.name);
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
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        throw System::Error::withNote(place, error);
    }
    callEditSection(list[static_cast<std::size_t>(index)].function);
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
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || !holder) {
        return nullptr;
    }
    const auto found = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& plugin) {
        link_map* map = nullptr;
        return dlinfo(plugin->module->handle(), RTLD_DI_LINKMAP, &map) == 0 && map == holder;
    });
    return found == plugins_.end() ? nullptr : *found;
}

void CommonPluginService::callEditSection(Event::EditSectionRequest& request) {
    auto& section = static_cast<SectionRequest&>(request);
    int waiting = SectionRequest::Waiting;
    if (section.state.compare_exchange_strong(waiting, SectionRequest::Started)) {
        callEditSection(section.function);
    }
}

void CommonPluginService::callEditSection(SectionFunction function) {
    constexpr const char* place = "Plugin::CommonPluginService::callEditSection";
    auto* edit = Edit::EditService::instance();
    if (!edit) {
        return;
    }
    const std::u16string name = moduleNameAt(reinterpret_cast<const void*>(function));
    const std::shared_ptr<CommonPlugin> plugin = pluginAt(reinterpret_cast<const void*>(function));
    Edit::UpdateSection scope = edit->beginUpdate();
    if (auto* undo = Undo::UndoService::instance()) {
        undo->beginRecord(scope);
    }
    section_ = Section{};
    section_.scope = &scope;
    section_.pluginName = name;
    const Edit::Scene& scene = *scope.scene;
    section_.info = {scene.width,        scene.height,    scene.videoRate,
                     scene.videoScale,   scene.audioRate, scene.cursorFrame,
                     scene.displayLayer, scene.lastFrame, scene.lastUsedLayer};
    struct Close {
        Section& section;
        ~Close() { section = Section{}; }
    } close{section_};
    EDIT_SECTION table = makeEditSection(&section_.info);
    auto body = [&] { function(&table); };
    if (plugin) {
        plugin->module->call(body, "callback", place, name);
    } else {
        callGuarded(body, "callback", place, name);
    }
    scope.end();
}

bool CommonPluginService::requestEditSection(SectionFunction function) {
    constexpr const char* place = "Plugin::CommonPluginService::callEditSection";
    if (const auto* output = OutputService::instance(); output && output->isOutputting()) {
        return false;
    }
    if (Worker::WorkerThread::isWorkerThread()) {
        System::Log::warn(place, "edit section refused on a thread the UI thread may wait for");
        return false;
    }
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
    auto request = std::make_shared<SectionRequest>(function);
    if (events->sendEventCommand(Event::EventCommandType::EditSection, request)) {
        return true;
    }
    // Posted while the UI thread waits for other threads: withdrawn unless it has started meanwhile.
    int waiting = SectionRequest::Waiting;
    return !request->state.compare_exchange_strong(waiting, SectionRequest::Withdrawn);
}

void* CommonPluginService::handleOf(const std::shared_ptr<Edit::Object>& object) {
    if (!object) {
        return nullptr;
    }
    void* handle = object.get();
    handedOut[handle] = object;
    return handle;
}

std::shared_ptr<Edit::Object> CommonPluginService::objectOf(void* handle) const {
    const auto found = handedOut.find(handle);
    if (found == handedOut.end()) {
        return nullptr;
    }
    std::shared_ptr<Edit::Object> object = found->second.lock();
    return object && object->layer >= 0 ? object : nullptr;
}

} // namespace Plugin
