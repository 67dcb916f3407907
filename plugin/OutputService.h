#pragma once

#include "core/EventTargets.h"
#include "core/Provider.h"
#include "core/Sync.h"
#include "core/WorkerThread.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputHost.h"
#include "plugin/OutputPlugin.h"
#include "render/CacheHooks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Ui {
class MessageBoxCloser;
}
namespace System {
class IniFile;
}

namespace Plugin {

class OutputService;

// Registers the writers of the trusted plug-in files; the external writer's host provides it.
// UI thread only.
class ExternalOutputPlugins {
public:
    virtual ~ExternalOutputPlugins() = default;
    virtual void registerPlugins(OutputService& service) = 0;
};

// The edit service's current scene as an export sees it; fails without an edit service.
ExportScene currentEditScene();

// The progress line of an export: percent and counts, and after 15 s and 15 frames the remaining time
// and the rate.
std::u16string progressText(uint32_t done, uint32_t total, uint64_t elapsedMs);

// The writers and the one export that runs at a time. The UI thread starts, shows, aborts and ends
// exports; `save` runs on the worker "OutputFileWorker", which posts the end (event command 9) back.
// Only the UI thread touches the fields; other threads read outputting only. The caches ask it whether an
// export runs.
class OutputService final : public Event::OutputEnd, public Cache::ExportState {
public:
    using Factory = std::function<std::unique_ptr<OutputPlugin>()>;
    using Clock = std::function<uint64_t()>; // milliseconds

    // Every export reads its frames from source and its scene from currentScene; the writers' settings
    // load from settings and are written back there when the service goes.
    OutputService(ExportSource& source, std::function<ExportScene()> currentScene,
                  System::IniFile* settings = nullptr);
    ~OutputService() override;
    OutputService(const OutputService&) = delete;
    OutputService& operator=(const OutputService&) = delete;

    static OutputService* instance() { return System::findService<OutputService>(); }

    // Makes a writer and appends it; a writer that fails to construct is reported and dropped.
    void registerPlugin(const char* typeName, const Factory& make);
    // Starts an export with the writer at that position; nothing while one runs.
    void outputFile(int index);
    // Ends the current export once its worker has finished (event command 9).
    void outputFileEnd() override;
    // Any thread.
    bool isOutputting() const { return outputting.load(); }
    bool exportRunning() const override { return isOutputting(); }
    const std::vector<std::shared_ptr<OutputPlugin>>& plugins() const { return writers; }

    // Input that reaches the main window while an export runs.
    void onInput(OutputHost::Input input);
    // The question whether to abort; only the export that is still current when it is answered stops.
    void askAbort();
    void showProgress();

    void setClock(Clock clock) { this->clock = std::move(clock); }

private:
    ExportSource& source;
    const std::function<ExportScene()> currentScene;
    System::IniFile* const settings;
    uint32_t nextIndex = 0;
    std::vector<std::shared_ptr<OutputPlugin>> writers;
    std::shared_ptr<OutputFile> current;
    std::shared_ptr<Platform::Ui::MessageBoxCloser> abortQuestion; // while the question shows
    uint64_t startTime = 0;
    std::atomic<bool> outputting{false};
    Clock clock;
    Sync::Timer timer;
    Worker::WorkerThread worker{"OutputFileWorker"};
    System::Provider<OutputService> provider{*this};
    System::Provider<Event::OutputEnd> endProvider{*this};
    System::Provider<Cache::ExportState> exportStateProvider{*this};
};

} // namespace Plugin
