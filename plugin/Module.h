#pragma once

#include "core/BusyNote.h"
#include "core/Guard.h"
#include "platform/ui/UiLoop.h"
#include "plugin/CallLimit.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace Plugin {

// Runs a call into plug-in code; a fault or an exception inside it is thrown as the plug-in
// structured-exception report naming the label, the calling place and the plug-in. On the UI thread the
// call counts as a wait for other threads, since the plug-in may wait for threads of its own: what they
// send to the UI thread meanwhile is posted instead of waiting for it.
template <class F>
auto callGuarded(F&& call, const char* label, const char* place, std::u16string_view pluginName) {
    const Platform::Ui::UiLoop::BlockingWait waiting;
    return System::Error::callGuarded(std::forward<F>(call), label, place, pluginName);
}

// The same without a plug-in name, for UninitializePlugin alone.
template <class F> auto callGuarded(F&& call, const char* label, const char* place) {
    const Platform::Ui::UiLoop::BlockingWait waiting;
    return System::Error::callGuarded(std::forward<F>(call), label, place);
}

// A plug-in that a fault left in the middle of a call may hold its own locks: it is never entered again
// this run, and each later call raises the first fault's report. So is one whose call a host error or a
// call that would end the process left by the guard's jump. Its own exception, which unwound its frames,
// or a refusal leaves it usable. Any thread.
class ModuleFaults {
public:
    ModuleFaults() = default;
    // `module`: the file of the library, which loses its trust when a call holds its frame for good.
    explicit ModuleFaults(std::u16string module) : module_(std::move(module)) {}

    // Raises the first report once disabled.
    void check() const;
    // Keeps the first report only.
    void disable(const std::runtime_error& report) noexcept;
    bool disabled() const noexcept { return isDisabled.load(std::memory_order_acquire); }
    const std::u16string& module() const noexcept { return module_; }

private:
    const std::u16string module_;
    std::atomic<bool> isDisabled{false};
    mutable std::mutex mutex;
    std::exception_ptr first;
};

// The note of a call in progress, for a wait that gives up on it: "plug-in <name> (<label>)".
std::u16string pluginCallNote(std::u16string_view pluginName, const char* label);

// callGuarded for a plug-in watched by `faults`: refused with the first report once disabled, and a call
// that left the plug-in's frames unfinished disables it. The call is noted on its thread while it runs.
template <class F>
auto callDisabling(ModuleFaults& faults, F&& body, const char* label, const char* place,
                   std::u16string_view pluginName) {
    faults.check();
    const Platform::Ui::UiLoop::BlockingWait waiting;
    const System::BusyNote calling(pluginCallNote(pluginName, label), faults.module());
    return System::Error::callGuarded(
        std::forward<F>(body), label, place, pluginName,
        [&faults](const System::Error::StructuredExceptionInfo& info, const std::runtime_error& report) {
            if (info.unfinished) {
                faults.disable(report);
            }
        });
}

// Shows a plug-in's failure in an error box. UI thread.
void showPluginFailure(const std::exception& failure);

// Runs a call into a plug-in that the user started through the main loop (a menu entry, a settings
// dialog): a failure is shown in an error box instead of ending the loop, and the editor goes on; the
// guard has already disabled a plug-in that a fault left in the middle. False after a failure. UI thread.
template <class F> bool showingFailure(F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& failure) {
        showPluginFailure(failure);
        return false;
    }
}

// The library behind one plug-in module record: the constructor loads and initialises it, the
// destructor uninitialises and unloads it. Made and released on the UI thread.
class ModuleLibrary {
public:
    // `record` is the module record's class ("Plugin::FilterPlugin"); the loading reports name its
    // constructor as their place and the path as the plug-in.
    ModuleLibrary(std::u16string_view path, std::string_view record);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // An export the kind needs; a missing one raises the "GetProcAddress" report for `place`.
    void* requireExport(const char* name, const char* place) const;

    // Calls the kind's table getter through the guard with its label.
    template <class Table> Table* getTable(const char* exportName, const char* label) const {
        auto getter = reinterpret_cast<Table* (*)()>(requireExport(exportName, constructorPlace.c_str()));
        return call([getter] { return getter(); }, label, constructorPlace.c_str(), path_);
    }

    // A start-up call (RegisterPlugin): call() within the start-up limit; a cut call raises the limit's
    // report and leaves the plug-in disabled and its library loaded.
    template <class... Args>
    void callStartUp(void (*function)(Args...), Args... args, const char* label, const char* place,
                     std::u16string_view pluginName, const char* callName) const {
        CallLimit limit(CallLimit::Kind::Start, pluginName, callName);
        try {
            call([&] { limit.enter(function, args...); }, label, place, pluginName);
        } catch (const std::exception&) {
            if (limit.cut()) {
                throw limit.report(place);
            }
            throw;
        }
    }

    // Every call into the library after loading, and into the tables it handed out: callDisabling with
    // the library's faults.
    template <class F>
    auto call(F&& body, const char* label, const char* place, std::u16string_view pluginName) const {
        return callDisabling(faults_, std::forward<F>(body), label, place, pluginName);
    }

    ModuleFaults& faults() const { return faults_; }

    void* handle() const { return library; }
    const std::u16string& path() const { return path_; }

private:
    void* findExport(const char* name) const;
    void unload(const char* place) noexcept;
    // Out of the loaded list and no longer watched.
    void forget() noexcept;

    std::u16string path_;
    std::string constructorPlace;
    std::string destructorPlace;
    void* library = nullptr;
    // Calls through a const record still disable it.
    mutable ModuleFaults faults_{path_};
};

// The run is ending: libraries released from now on stay loaded, as a thread that a plug-in started may
// still run their code until the process ends. UI thread.
void keepLibrariesLoaded() noexcept;

// A fault on a thread that a plug-in started itself (outside every guard) parks that thread; the UI
// loop then reports it, disables the plug-in whose library holds the address and writes a backup. Made
// to watch by the first library loaded while the UI loop runs. UI thread.
void handleThreadFaults();

} // namespace Plugin
