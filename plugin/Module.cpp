#include "plugin/Module.h"

#include "core/ErrorDialogs.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "platform/module/Library.h"
#include "platform/ui/UiLoop.h"
#include "plugin/ModuleService.h"
#include "plugin/PluginInterface.h"
#include "timeline/EditService.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace Plugin {

namespace {

// The HRESULTs the loader's failures are shown with; the loader's own text follows them.
constexpr auto ModuleNotFound = static_cast<int32_t>(0x8007007Eu);
constexpr auto BadExeFormat = static_cast<int32_t>(0x800700C1u);
constexpr auto ProcedureNotFound = static_cast<int32_t>(0x8007007Fu);
constexpr auto UnspecifiedFailure = static_cast<int32_t>(0x80004005u);

std::string_view lastComponent(std::string_view qualified) {
    const std::size_t colons = qualified.rfind("::");
    return colons == std::string_view::npos ? qualified : qualified.substr(colons + 2);
}

// The loaded libraries by handle, so that a fault on a plug-in's own thread finds its record.
std::mutex loadedMutex;
std::map<void*, ModuleLibrary*> loaded;

// Set once the run ends; see keepLibrariesLoaded.
bool keepingLoaded = false;

// The loop that watches the fault pipe; a loop made later (tests make several) watches it again.
Platform::Ui::UiLoop* watchingLoop = nullptr;

void watchThreadFaults() {
    auto* loop = Platform::Ui::UiLoop::instance();
    const int pipe = Platform::Module::threadFaultPipe();
    if (!loop || pipe < 0 || loop == watchingLoop || !loop->isUiThread()) {
        return;
    }
    watchingLoop = loop;
    loop->watchReadable(pipe, handleThreadFaults);
}

void reportThreadFault(const Platform::Module::ThreadFault& fault) {
    constexpr const char* place = "Plugin::handleThreadFaults";
    std::u16string text;
    {
        const std::lock_guard lock(loadedMutex);
        const auto found = loaded.find(fault.library);
        if (found == loaded.end()) {
            return;
        }
        ModuleLibrary& module = *found->second;
        System::Error::StructuredExceptionInfo info;
        System::Error::filterStructuredException(fault.fault.address, fault.fault.code, info);
        const std::runtime_error report =
            System::Error::fromPluginStructuredException("thread", place, info, module.path());
        module.faults().disable(report);
        text = System::toWideString(report.what());
    }
    // Outside an update scope: the loop runs this between events.
    if (auto* edit = Edit::EditService::instance()) {
        edit->backupHistory.autoBackupProject();
    }
    if (auto* dialogs = System::findService<System::ErrorDialogs>()) {
        dialogs->showError(text);
    }
}

// What the user would lose when the editor ends unasked: the exception backup and the recovery project,
// unless an edit is open on this thread, whose model is half changed.
void backUpBeforeEnding() {
    auto* edit = Edit::EditService::instance();
    if (edit && !edit->updatePending()) {
        edit->applicationRecovery();
    }
}

// The same when the process ends by a call of plug-in or system code: only on the UI thread, whose model
// it is.
void backUpOnUiThreadBeforeEnding() {
    const auto* loop = Platform::Ui::UiLoop::instance();
    if (loop && loop->isUiThread()) {
        backUpBeforeEnding();
    }
}

// A fault or an exception inside the loader, where a library's initialisers and finalisers run, leaves the
// loader's own lock taken for good: every other thread that loads, unloads or looks up a library, renders
// through one or ends, then waits for ever. Nothing can undo that, so the run ends here, after the plug-in
// loses its trust (it does not load at the next start unless the user trusts it again), the work is backed
// up and the user is told which file it was.
[[noreturn]] void endAfterLoaderFault(const std::exception& report, const std::u16string& path) {
    if (auto* modules = ModuleService::instance()) {
        modules->distrust(path);
    }
    backUpBeforeEnding();
    const std::string text =
        std::string(report.what()) +
        "\n\nThe plug-in failed inside the library loader, which stays locked: the editor "
        "ends. The plug-in is not loaded at the next start unless you trust it again.";
    std::fprintf(stderr, "%s\n", text.c_str());
    if (auto* dialogs = System::findService<System::ErrorDialogs>()) {
        dialogs->showError(System::toWideString(text));
    }
    _exit(EXIT_FAILURE);
}

// Runs the loader (`call`) on the library at `path`; see endAfterLoaderFault.
template <class F>
auto callLoader(F&& call, const char* label, const char* place, const std::u16string& path) {
    try {
        return callGuarded(std::forward<F>(call), label, place, path);
    } catch (const std::exception& report) {
        endAfterLoaderFault(report, path);
    }
}

} // namespace

void ModuleFaults::check() const {
    if (!disabled()) {
        return;
    }
    const std::lock_guard lock(mutex);
    std::rethrow_exception(first);
}

void ModuleFaults::disable(const std::runtime_error& report) noexcept {
    const std::lock_guard lock(mutex);
    if (first) {
        return;
    }
    first = std::make_exception_ptr(report);
    isDisabled.store(true, std::memory_order_release);
}

std::u16string pluginCallNote(std::u16string_view pluginName, const char* label) {
    return u"plug-in " + std::u16string(pluginName) + u" (" + System::toWideString(label) + u")";
}

void keepLibrariesLoaded() noexcept {
    keepingLoaded = true;
}

void showPluginFailure(const std::exception& failure) {
    Effect::showErrorBox(System::toWideString(failure.what()));
}

void handleThreadFaults() {
    Platform::Module::ThreadFault fault;
    while (Platform::Module::takeThreadFault(fault)) {
        reportThreadFault(fault);
    }
}

ModuleLibrary::ModuleLibrary(std::u16string_view path, std::string_view record)
    : path_(path), constructorPlace(std::string(record) + "::" + std::string(lastComponent(record))),
      destructorPlace(std::string(record) + "::~" + std::string(lastComponent(record))) {
    const char* place = constructorPlace.c_str();
    // The loading thread is the UI thread: plug-in code it runs outside a guard (a source the plug-in
    // attached to its loop) must not freeze it.
    Platform::Module::neverParkThisThread();
    Platform::Module::setBackupBeforeEnding(backUpOnUiThreadBeforeEnding);
    const std::string file = System::toUtf8String(path_);
    System::Log::info(place, "LoadLibrary: %s", file.c_str());
    std::string error;
    Platform::Module::InitialiserFault initialiser;
    // The library's initialisers run inside the loader.
    library =
        callLoader([&] { return Platform::Module::loadForeignLibrary(file.c_str(), error, initialiser); },
                   "LoadLibrary", place, path_);
    if (!library && initialiser.fault.code != 0) {
        System::Error::StructuredExceptionInfo info;
        info.address = initialiser.fault.address;
        info.code = initialiser.fault.code;
        std::snprintf(info.module, sizeof info.module, "%s", initialiser.module.c_str());
        throw System::Error::fromPluginStructuredException("LoadLibrary", place, info, path_);
    }
    if (!library) {
        const bool exists = access(file.c_str(), F_OK) == 0;
        throw System::Error::fromHResultText("LoadLibrary", place, exists ? BadExeFormat : ModuleNotFound,
                                             error.c_str());
    }
    Platform::Module::watchLibrary(library);
    {
        const std::lock_guard lock(loadedMutex);
        loaded[library] = this;
    }
    watchThreadFaults();
    auto initialize = reinterpret_cast<bool (*)(uint32_t)>(findExport("InitializePlugin"));
    if (!initialize) {
        return;
    }
    CallLimit limit(CallLimit::Kind::Start, path_, "InitializePlugin");
    bool initialized = false;
    try {
        initialized = callGuarded(
            [&limit, initialize] { return limit.enter<bool, uint32_t>(initialize, ZELTO_HOST_VERSION); },
            "(bool (*)(DWORD))initializeProc", place, path_);
    } catch (const std::exception&) {
        if (limit.cut()) {
            // Its frames were left unfinished: the library stays loaded and is never entered again.
            forget();
            throw limit.report(place);
        }
        unload(place);
        throw;
    }
    if (!initialized) {
        unload(place);
        throw System::Error::withNoteFormat(place, "initialize plugin failed", u"Plugin: %s", path_.c_str());
    }
}

ModuleLibrary::~ModuleLibrary() {
    const char* place = destructorPlace.c_str();
    if (faults_.disabled()) {
        // Never entered again: the library stays loaded, as its threads or locks may still be held.
        forget();
        return;
    }
    if (auto uninitialize = reinterpret_cast<void (*)()>(findExport("UninitializePlugin"))) {
        CallLimit limit(CallLimit::Kind::Exit, path_, "UninitializePlugin");
        try {
            callGuarded([&limit, uninitialize] { limit.enter(uninitialize); }, "(void (*)())uninitializeProc",
                        place);
        } catch (const std::exception&) {
            if (limit.cut()) {
                std::fprintf(stderr, "%s\n", limit.report(place).what());
            }
            // Logged by the report; a library whose uninitialiser failed stays loaded.
            forget();
            return;
        }
    }
    if (keepingLoaded) {
        forget();
        return;
    }
    unload(place);
}

void* ModuleLibrary::requireExport(const char* name, const char* place) const {
    std::string error;
    void* found = Platform::Module::findSymbol(library, name, error);
    if (!found) {
        throw System::Error::fromHResultText("GetProcAddress", place, ProcedureNotFound, error.c_str());
    }
    return found;
}

void* ModuleLibrary::findExport(const char* name) const {
    std::string error;
    return Platform::Module::findSymbol(library, name, error);
}

void ModuleLibrary::forget() noexcept {
    {
        const std::lock_guard lock(loadedMutex);
        loaded.erase(library);
    }
    Platform::Module::unwatchLibrary(library);
}

void ModuleLibrary::unload(const char* place) noexcept {
    forget();
    try {
        std::string error;
        // The library's finalisers run inside the loader.
        if (!callLoader([&] { return Platform::Module::freeLibrary(library, error); }, "FreeLibrary", place,
                        path_)) {
            throw System::Error::fromHResultText("FreeLibrary", place, UnspecifiedFailure, error.c_str());
        }
    } catch (const std::exception&) {
        // Logged by the report; nothing more can be done while releasing.
    }
}

} // namespace Plugin
