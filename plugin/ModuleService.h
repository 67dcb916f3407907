#pragma once

#include "core/BusyNote.h"
#include "core/Provider.h"
#include "effect/FrameworkHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Plugin {

// Decides which plug-in libraries and script files may run, from the trust list in
// %AppData%/module.ini and the user's answers, and installs plug-in and script files dropped on
// the preview. UI thread only: loaders ask during start-up, installs run in the drop handler and
// when the service goes at shutdown.
class ModuleService : public Effect::ScriptFileTrust, public System::HeldWorkListener {
public:
    // Install types by extension.
    static constexpr int PluginFile = 1;
    static constexpr int ScriptFile = 2;

    // What an install does once the files are queued, until the application wires its own.
    struct RestartHooks {
        // Saves the project quietly to the path; by default through the edit service, when one lives.
        std::function<void(const std::u16string& path)> saveProjectQuietly;
        // Sets the application's restart flag and ends its main loop; nothing by default.
        std::function<void()> restart;
    };

    ModuleService();
    // Makes the queued installs.
    ~ModuleService() override;
    ModuleService(const ModuleService&) = delete;
    ModuleService& operator=(const ModuleService&) = delete;

    static ModuleService* instance() { return System::findService<ModuleService>(); }

    void loadTrustList();
    // Writes the entries seen in this run, unless every entry was seen and none answered.
    void saveTrustList();

    // The question every plug-in loader asks before loading a library.
    bool confirmTrust(const std::u16string& path);
    // Asks the user unless the key (folder "\" name, or the name) is trusted; a confirmation is
    // remembered. An install always asks.
    bool confirmModule(const std::u16string& name, const std::u16string& folder, bool install);
    // A library that must not load again without the user's word: its entry loses its trust, and the list
    // is written at once with every entry, as the run ends before the other files are asked about.
    void distrust(const std::u16string& path);
    // The modules whose calls hold a frame for good lose their trust, as after a fault in the loader.
    void workHeld(const std::vector<std::u16string>& modules) override;
    // Script discovery's question about a file of %Script% or of its sub-folder.
    bool confirmFileTrust(const std::u16string& path, const std::u16string& folder) override;

    // True when every path has an install extension (an empty list too).
    static bool isInstallFileList(const std::vector<std::u16string>& paths);
    static int getInstallFileType(const std::u16string& name);
    // The unexpanded folder an install type goes to.
    static std::u16string getInstallPluginScriptPath(int type, const std::u16string& folder);
    // The first sub-folder of %Script% that holds a file of that name, or empty.
    static std::u16string findScriptFolder(const std::u16string& name);

    // Asks about each dropped file, queues the confirmed ones and restarts to install them.
    void restartAfterInstall(const std::vector<std::u16string>& paths);
    void executeInstallPluginScriptFile();

    void setRestartHooks(RestartHooks hooks) { hooks_ = std::move(hooks); }
    // The application's restart alone; the quiet save stays the default.
    void setRestart(std::function<void()> restart) { hooks_.restart = std::move(restart); }

private:
    struct Entry {
        int32_t trust = 0;
        bool seen = false;
        bool changed = false;
    };
    struct Install {
        std::u16string source;
        std::u16string target;
    };

    // Keys compared exactly; ordered so that the file is written the same way each time.
    std::map<std::u16string, Entry> trustList_;
    bool installPending_ = false;
    std::vector<Install> pendingInstalls_;
    RestartHooks hooks_;
    System::Provider<ModuleService> provider_{*this};
    System::Provider<Effect::ScriptFileTrust> trustProvider_{*this};
    System::Provider<System::HeldWorkListener> heldProvider_{*this};
};

} // namespace Plugin
