#include "shell/Startup.h"

#include "controls/ErrorDisplay.h"
#include "controls/InputDialogs.h"
#include "controls/MessageBox.h"
#include "controls/ProjectDialogService.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"
#include "core/Error.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/LogService.h"
#include "core/Number.h"
#include "core/Process.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/ResourceHolder.h"
#include "media/XAudio2Service.h"
#include "objects/BuiltinEffects.h"
#include "objects/ShapeFileHost.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/UiLoop.h"
#include "plugin/CommonPluginService.h"
#include "plugin/ExportReadAhead.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/FilterPlugin.h"
#include "plugin/InputPluginService.h"
#include "plugin/Module.h"
#include "plugin/ModuleService.h"
#include "plugin/OutputService.h"
#include "plugin/RenderAudioExport.h"
#include "plugin/RenderVideoExport.h"
#include "plugin/ScriptModuleService.h"
#include "render/AnchorList.h"
#include "render/CacheHooks.h"
#include "render/CacheService.h"
#include "render/EditWaitStop.h"
#include "render/PlaybackCursor.h"
#include "render/PlaybackSources.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "script/ScriptPluginService.h"
#include "shell/CommonWindowClient.h"
#include "shell/DialogHooks.h"
#include "shell/DisplayMenu.h"
#include "shell/DockLayout.h"
#include "shell/EditMenu.h"
#include "shell/EtcMenu.h"
#include "shell/FileMenu.h"
#include "shell/NotifyIcon.h"
#include "shell/OutputWindows.h"
#include "shell/ProjectOpenBox.h"
#include "shell/SettingMenu.h"
#include "shell/ShortcutService.h"
#include "shell/ToolkitLook.h"
#include "shell/WindowService.h"
#include "timeline/EditScopeHost.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectCommandHost.h"
#include "timeline/ProjectTargets.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace Window {

namespace {

// The section name lives as long as the pane, whose settings group keeps a pointer to it.
struct SectionName {
    std::string section;
};

// A pane whose own issue has not landed: its title, section and default layout, painted in the
// background colour of the window that hosts it.
class PlaceholderPane final : private SectionName, public WindowClientRenderTarget {
public:
    PlaceholderPane(std::u16string title, std::string section, const DefaultLayout& layout, uint32_t flags)
        : SectionName{std::move(section)},
          WindowClientRenderTarget(std::move(title), SectionName::section.c_str(), layout, flags) {}

    void procPaint() override {
        if (hidden())
            return;
        const Rect& r = clientRect();
        auto scope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
        fillRectangle(owner().windowResources(window()).brush(BrushSlot::Background));
    }
    void recreateClient() override {
        if (rebuild)
            rebuild();
    }

    // Makes the pane anew, which brings or drops its floating frame.
    std::function<void()> rebuild;
};

struct PaneSpec {
    std::u16string title;
    std::string section;
    DefaultLayout layout;
    uint32_t flags;
};

// Owns placeholder panes, released in reverse creation order. A pane that floats or docks is made anew
// from the loop, since the request comes from one of its own handlers.
class PaneList : public std::enable_shared_from_this<PaneList> {
public:
    ~PaneList() {
        for (auto slot = entries.rbegin(); slot != entries.rend(); ++slot) {
            slot->pane.reset();
            slot->made.reset();
        }
    }

    void add(PaneSpec spec) {
        entries.push_back({std::move(spec), nullptr, nullptr});
        make(entries.size() - 1);
    }

    // A pane of a layer above, which rebuilds itself.
    void add(PaneSpec spec, const StartupHost::Maker& maker) {
        entries.push_back({std::move(spec), nullptr, maker()});
    }

private:
    struct Slot {
        PaneSpec spec;
        std::unique_ptr<PlaceholderPane> pane;
        std::shared_ptr<void> made;
    };

    void make(size_t index) {
        const PaneSpec& spec = entries[index].spec;
        auto pane = std::make_unique<PlaceholderPane>(spec.title, spec.section, spec.layout, spec.flags);
        pane->rebuild = [list = weak_from_this(), index] {
            auto* loop = Platform::Ui::UiLoop::instance();
            if (!loop)
                return;
            loop->post([list, index] {
                if (auto held = list.lock())
                    held->remake(index);
            });
        };
        entries[index].pane = std::move(pane);
    }

    void remake(size_t index) {
        // The old pane goes first: it stores its layout, which the new one reads.
        entries[index].pane.reset();
        make(index);
        if (auto* window = WindowService::instance())
            window->updateLayout();
    }

    std::vector<Slot> entries;
};

// In creation order; the status pane draws in the message strip and is no pane of its own.
const PaneSpec Panes[] = {
    {u"レイヤー編集", "Window.edit", {0.2f, 0.7f, 0.5f, 1.0f, AreaBottom, true}, 0},
    {u"オブジェクト設定", "Window.setting", {0.8f, 0.3f, 1.0f, 0.7f, AreaRight, true}, 1},
    {u"プレビュー編集", "Window.preview", {0.2f, 0.0f, 0.8f, 0.7f, AreaCentre, true}, 0},
    {u"色設定", "Window.setting.color", {0.8f, 0.7f, 1.0f, 1.0f, AreaRight, false}, 2},
    {u"時間制御編集", "Window.setting.time", {0.5f, 0.7f, 0.8f, 1.0f, AreaBottom, false}, 2},
    {u"テキスト編集", "Window.setting.text", {0.5f, 0.7f, 0.8f, 1.0f, AreaBottom, false}, 2},
    {u"シーンリスト", "Window.scene.list", {0.0f, 0.7f, 0.2f, 1.0f, AreaLeft, true}, 1},
    {u"オブジェクトリスト", "Window.object.list", {0.8f, 0.0f, 1.0f, 0.3f, AreaRight, true}, 1},
};

std::shared_ptr<void> makePanes(const StartupHost& host) {
    auto list = std::make_shared<PaneList>();
    for (const PaneSpec& pane : Panes) {
        if (const auto maker = host.panes.find(pane.section); maker != host.panes.end())
            list->add(pane, maker->second);
        else
            list->add(pane);
    }
    return list;
}

std::shared_ptr<void> makeExplorerPanes(const StartupHost& host) {
    if (const auto maker = host.panes.find("Window.explorer"); maker != host.panes.end())
        return maker->second();
    auto list = std::make_shared<PaneList>();
    for (int32_t index = 0; index < explorerWindowCount(); ++index) {
        const std::string number = std::to_string(index + 1);
        list->add({u"メディアエクスプローラー:" + std::u16string(number.begin(), number.end()),
                   "Window.explorer:" + number, DefaultLayout{0.0f, 0.0f, 0.2f, 0.7f, AreaLeft, index == 0},
                   0});
    }
    return list;
}

std::shared_ptr<void> makeLogPane(const StartupHost& host) {
    if (const auto maker = host.panes.find("Window.log"); maker != host.panes.end())
        return maker->second();
    auto list = std::make_shared<PaneList>();
    list->add({u"ログ表示", "Window.log", DefaultLayout{0.0f, 0.7f, 1.0f, 1.0f, AreaCentre, false}, 1});
    return list;
}

// The event service with the display of the errors that it delivers from other threads. A failure that the
// end of an edit could not throw is rethrown on the UI thread as a worker's is, and ends the program in
// order. A refusal that reaches the loop is shown in an error box and the loop goes on: one box at a time,
// since the refusals of a held model come in runs.
struct EventPieces final : Edit::FailureCarrier {
    explicit EventPieces(System::UiThread& ui) : events(ui) {
        if (auto* loop = Platform::Ui::UiLoop::instance())
            loop->setFailureFilter(
                [this](const std::exception_ptr& failure) { return showRefusal(failure); });
    }
    ~EventPieces() {
        if (auto* loop = Platform::Ui::UiLoop::instance())
            loop->setFailureFilter({});
    }
    void carryFailure(std::exception_ptr failure) override {
        events.postEventCommand(Event::EventCommandType::WorkerException, std::move(failure));
    }
    bool showRefusal(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const System::Error::Refusal& refusal) {
            if (showingRefusal)
                return true;
            showingRefusal = true;
            const struct Shown {
                bool& showing;
                ~Shown() { showing = false; }
            } shown{showingRefusal};
            errors.showError(System::toWideString(refusal.what()));
            return true;
        } catch (...) {
            return false;
        }
    }

    Event::EventService events;
    Dialog::ErrorDisplay errors;
    bool showingRefusal = false;
    System::Provider<Edit::FailureCarrier> carrier{*this};
};

// The builders of the menu bar, in the order they fill it; they run again after a language change, which
// they hear of in place of the shell's own language listener while they live.
struct MainMenus final : Translate::LanguageShell {
    MainMenus(WindowMenuManager& manager, Edit::EditService& editService)
        : manager(manager), file(manager.windowMenu(WindowMenuManager::File), *fileCommands),
          edit(manager.windowMenu(WindowMenuManager::Edit), editService),
          display(manager.windowMenu(WindowMenuManager::Display), *displayCommands),
          setting(manager.windowMenu(WindowMenuManager::Setting), *settingCommands),
          etc(manager.windowMenu(WindowMenuManager::Etc), *etcCommands) {
        for (MenuBase* builder : builders())
            builder->build();
    }
    std::vector<MenuBase*> builders() { return {&file, &edit, &display, &setting, &etc}; }

    void rebuildTranslatedTexts() override {
        applyLanguageToToolkit();
        manager.rebuildMenus(builders());
        if (auto* window = WindowService::instance())
            window->updateLayout();
    }
    void showInformation(const std::u16string& text) override { Dialog::showInformation(text); }

    WindowMenuManager& manager;
    std::unique_ptr<Menu::FileCommands> fileCommands = Menu::serviceFileCommands();
    std::unique_ptr<Menu::DisplayCommands> displayCommands = Menu::serviceDisplayCommands();
    std::unique_ptr<Menu::SettingCommands> settingCommands = Menu::serviceSettingCommands();
    std::unique_ptr<Menu::EtcCommands> etcCommands = Menu::serviceEtcCommands();
    Menu::FileMenu file;
    Menu::EditMenu edit;
    Menu::DisplayMenu display;
    Menu::SettingMenu setting;
    Menu::EtcMenu etc;
    System::Provider<Translate::LanguageShell> provider{*this};
};

// The movie player's cursor switch, made the router's default cursor while playback runs.
class RouterPlaybackCursor final : public Render::PlaybackCursor {
public:
    explicit RouterPlaybackCursor(WindowMouseService& router) : router_(router) {}
    void showPlaying(bool playing) override {
        const int wanted = playing ? Cursor::AppStarting : Cursor::Arrow;
        if (router_.cursor.defaultCursor == wanted)
            return;
        router_.cursor.defaultCursor = wanted;
        router_.cursor.asked = wanted;
        router_.updateWindowCursor();
    }

private:
    WindowMouseService& router_;
    System::Provider<Render::PlaybackCursor> provider_{*this};
};

// The keys and the cursor of the camera's drags, through the router.
class RouterDragInput final : public Anchor::DragInput {
public:
    explicit RouterDragInput(WindowMouseService& router) : router_(router) {}
    bool shiftHeld() const override { return router_.isKeyHeld(Platform::Ui::Key::Shift); }
    bool controlHeld() const override { return router_.isKeyHeld(Platform::Ui::Key::Control); }
    void showRefusedCursor() override {
        router_.cursor.asked = Cursor::No;
        router_.updateWindowCursor();
    }

private:
    WindowMouseService& router_;
    System::Provider<Anchor::DragInput> provider_{*this};
};

struct MousePieces {
    WindowMouseService router{Platform::Ui::desktopInput()};
    RouterPlaybackCursor playbackCursor{router};
    RouterDragInput dragInput{router};
};

// What a language change asks of the shell: until the main menus come, a new layout that redraws every
// pane.
class ShellLanguage final : public Translate::LanguageShell {
public:
    explicit ShellLanguage(WindowService& window) : window(window) {}
    void rebuildTranslatedTexts() override {
        applyLanguageToToolkit();
        window.updateLayout();
    }
    void showInformation(const std::u16string& text) override { Dialog::showInformation(text); }

private:
    WindowService& window;
    System::Provider<Translate::LanguageShell> provider{*this};
};

// The window service with the dialogs that the edit commands and the menus ask through and the export's
// notification icon, which go before it.
struct WindowPieces {
    WindowService window;
    ShellLanguage language{window};
    Dialog::ProjectDialogService projectDialogs;
    Menu::ProjectOpenBox projectOpen;
    Dialog::CommandDialogService commandDialogs;
    Dialog::AliasDialogService aliasDialogs;
    Menu::DialogHooks dialogHooks;
    NotifyIcon notifyIcon{Platform::Ui::desktopTrayIcon()};
};

// Reads the script files again after "キャッシュを破棄".
struct ScriptEffectsReload final : Cache::ScriptEffectsReload {
    void registerScriptEffects() override {
        if (auto* registry = Effect::EffectService::instance())
            registry->registerScriptEffects();
    }
    System::Provider<Cache::ScriptEffectsReload> provider{*this};
};

// The registry of the built-in and script effects with the objects' answer to which figure files load.
struct EffectPieces {
    // The filter plug-ins' effects come after the built-in and the script effects.
    EffectPieces() {
        if (auto* filters = Plugin::FilterPluginService::instance())
            registry.registerFilterPlugin(filters->effectMakers());
    }

    Effect::ShapeFileHost shapes;
    Effect::EffectService registry{Effect::registerEffectsWithScripts};
    ScriptEffectsReload scriptReload;
};

// The edit service with the hosts through which the effect framework reaches it.
struct EditPieces {
    Edit::EditService edit{Setting::getSettingDocument().get()};
    Edit::EditScopeHost scopes{edit};
    Edit::EffectCommandHost commands{edit};
};

// The general plug-ins with the panes of their windows, and the File menu's view of their entries. The
// readers they bring are in the extension maps once they are loaded.
struct CommonPluginPieces final : Menu::PluginMenuEntries {
    CommonPluginPieces() {
        if (auto* input =
                dynamic_cast<Plugin::InputPluginService*>(System::findService<Plugin::InputService>()))
            input->updateExtTypeList();
    }
    std::vector<std::u16string> importEntries() override { return service.importEntries(); }
    std::vector<std::u16string> exportEntries() override { return service.exportEntries(); }
    void importMenuCallback(int index) override { service.importMenuCallback(index); }
    void exportMenuCallback(int index) override { service.exportMenuCallback(index); }
    // The panes go first, while the plug-ins that made their windows are still loaded.
    ~CommonPluginPieces() override { panes.clear(); }

    Plugin::CommonWindowClientHost panes;
    Plugin::CommonPluginService service{System::FileName::expandToString(u"%Plugin%")};
    System::Provider<Menu::PluginMenuEntries> provider{*this};
};

// The render workers, made video first and released the other way.
struct RenderPieces {
    std::unique_ptr<Render::RenderVideoWorker> video;
    std::unique_ptr<Render::RenderAudioWorker> audio;
    std::unique_ptr<Render::PlayerPieces> player;
    std::unique_ptr<Render::EditWaitStop> editWaitStop;
};

// The output service comes before the render workers, so its read-ahead finds them at each request;
// without them every frame of an export comes back missing.
struct WorkerVideoExport : Plugin::ExportVideoRenderer {
    void requestRenderingFrame(int32_t frame, uint32_t format, bool straightAlpha,
                               Delivery deliver) override {
        if (auto* worker = Render::RenderVideoWorker::instance())
            Plugin::RenderVideoExport(*worker).requestRenderingFrame(frame, format, straightAlpha,
                                                                     std::move(deliver));
    }
    void waitRendered() override {
        if (auto* worker = Render::RenderVideoWorker::instance())
            worker->waitRequests();
    }
    bool stopFrameScripts(int32_t frame) override {
        auto* worker = Render::RenderVideoWorker::instance();
        return worker && Plugin::RenderVideoExport(*worker).stopFrameScripts(frame);
    }
    uint32_t framesAtOnce() const override {
        const auto* worker = Render::RenderVideoWorker::instance();
        return worker ? worker->frameThreads() : 1;
    }
    bool rendersDibRows() const override { return true; }
};

struct WorkerAudioExport : Plugin::ExportAudioRenderer {
    void requestRenderingAudio(int32_t frame, uint32_t formatTag, Delivery deliver) override {
        if (auto* worker = Render::RenderAudioWorker::instance())
            Plugin::RenderAudioExport(*worker).requestRenderingAudio(frame, formatTag, std::move(deliver));
    }
    void waitRendered() override {
        if (auto* worker = Render::RenderAudioWorker::instance())
            worker->waitRequests();
    }
    bool stopFrameScripts(int32_t frame) override {
        auto* worker = Render::RenderAudioWorker::instance();
        return worker && Plugin::RenderAudioExport(*worker).stopFrameScripts(frame);
    }
};

// The readers of the input plug-in files register while the service is made.
struct InputPieces {
    Plugin::ExternalInputModules modules;
    System::Provider<Plugin::ExternalInputReaders> modulesProvider{modules};
    Plugin::InputPluginService service{*Setting::getSettingDocument()};
};

StartupHost::Maker makeInputService() {
    return [] { return std::static_pointer_cast<void>(std::make_shared<InputPieces>()); };
}

// Members go in reverse: the service first, so no export runs while the read-ahead or the windows go.
struct OutputPieces {
    OutputWindows windows;
    WorkerVideoExport video;
    WorkerAudioExport audio;
    Plugin::ExportReadAhead readAhead{video, Plugin::currentEditScene};
    // The writers of the output plug-in files register while the service is made.
    Plugin::ExternalOutputModules modules;
    System::Provider<Plugin::ExternalOutputPlugins> modulesProvider{modules};
    std::unique_ptr<Plugin::OutputService> service;
};

StartupHost::Maker makeOutputService() {
    return [] {
        auto output = std::make_shared<OutputPieces>();
        output->readAhead.connectAudio(&output->audio);
        output->service = std::make_unique<Plugin::OutputService>(output->readAhead, Plugin::currentEditScene,
                                                                  Setting::getSettingDocument().get());
        return std::static_pointer_cast<void>(output);
    };
}

// The module service with the restart flag as the edit service asks for it: set, a restart carries the
// project in the restart file, so nothing asks to discard it and no backup is offered for it.
struct ModulePieces final : Edit::RestartState {
    bool restartRequested() const override { return Window::restartRequested; }

    Plugin::ModuleService modules;
    System::Provider<Edit::RestartState> provider{*this};
};

// The installer's restart: the flag, then the loop's end; shutdown makes the copies.
StartupHost::Maker makeModuleService() {
    return [] {
        auto pieces = std::make_shared<ModulePieces>();
        pieces->modules.loadTrustList();
        pieces->modules.setRestart([] {
            restartRequested = true;
            if (auto* loop = Platform::Ui::UiLoop::instance())
                loop->quit(0);
        });
        return std::static_pointer_cast<void>(pieces);
    };
}

template <typename T, typename... Args> StartupHost::Maker make(Args&&... args) {
    return [... args = std::forward<Args>(args)] {
        return std::static_pointer_cast<void>(std::make_shared<T>(args...));
    };
}

StartupHost::Maker step(std::function<void()> action) {
    return [action = std::move(action)] {
        action();
        return std::shared_ptr<void>();
    };
}

Setting::SettingService& settings() {
    auto* service = Setting::SettingService::instance();
    assert(service);
    return *service;
}

struct Step {
    const char* name;
    StartupHost::Maker make; // empty: a service of a later issue, kept in its place
};

std::vector<Step> steps(StartupHost& host) {
    return {
        {"ComApartment", {}},
        {"OleInitialize", {}},
        {"DpiAwareness", {}},
        {"SettingService", make<Setting::SettingService>()},
        {"MainThreadPriority", step([] { System::Process::SetThreadPriority("MainThreadPriority"); })},
        {"LogService", make<System::LogService>()},
        {"TranslateService",
         [] {
             auto translate = std::make_shared<Translate::TranslateService>();
             translate->loadLanguage();
             return std::static_pointer_cast<void>(translate);
         }},
        {"ModuleService", makeModuleService()},
        {"ImageService", make<Media::ImageService>()},
        {"Direct2DService", make<Media::Direct2DService>()},
        {"Direct3DService",
         [&host] {
             return std::static_pointer_cast<void>(std::make_shared<Media::Direct3DService>(
                 *Setting::getSettingDocument(), settings().system.systemConf, host.warn));
         }},
        {"AudioService", make<Media::XAudio2Service>()},
        {"ResourceHolder", make<Resource::ResourceHolder>()},
        {"EventService",
         [&host] { return std::static_pointer_cast<void>(std::make_shared<EventPieces>(*host.ui)); }},
        {"ShortcutService", make<ShortcutService>()},
        {"WindowMouseService",
         [] {
             auto mouse = std::make_shared<MousePieces>();
             ShortcutService::instance()->attach(mouse->router);
             return std::static_pointer_cast<void>(mouse);
         }},
        {"WindowService",
         [] {
             auto pieces = std::make_shared<WindowPieces>();
             ShortcutService::instance()->findCommand = [menus = &pieces->window.menus()](uint32_t id) {
                 return menus->findCommand(id);
             };
             return std::static_pointer_cast<void>(pieces);
         }},
        {"InitializingMessage", step([] {
             WindowService::instance()->messageStrip().setMessage(u"Initializing...", nullptr, 0.0f);
         })},
        {"InputService", makeInputService()},
        {"OutputService", makeOutputService()},
        {"ScriptService", make<Plugin::ScriptPluginService>()},
        {"FilterPluginService", make<Plugin::FilterPluginService>()},
        {"ScriptModuleService", make<Plugin::ScriptModuleService>()},
        {"CommonPluginService", make<CommonPluginPieces>()},
        {"CacheService",
         [] {
             return std::static_pointer_cast<void>(
                 std::make_shared<Cache::CacheService>(*Setting::getSettingDocument()));
         }},
        {"EffectService", make<EffectPieces>()},
        {"UndoService",
         [] {
             return std::static_pointer_cast<void>(
                 std::make_shared<Undo::UndoService>(Setting::getSettingDocument().get()));
         }},
        {"EditService", make<EditPieces>()},
        {"RenderService",
         [] {
             auto render = std::make_shared<RenderPieces>();
             render->video = std::make_unique<Render::RenderVideoWorker>(
                 *Edit::EditService::instance(), Media::Direct3DService::Get(),
                 *Setting::getSettingDocument(), settings().system.systemConf, settings().styleConf);
             render->audio = std::make_unique<Render::RenderAudioWorker>(*Edit::EditService::instance());
             render->player = std::make_unique<Render::PlayerPieces>(
                 *Edit::EditService::instance(), *render->video, *render->audio, Media::XAudio2Service::Get(),
                 *Setting::getSettingDocument());
             render->editWaitStop = std::make_unique<Render::EditWaitStop>(
                 std::vector<Render::RenderWorkerBase*>{render->video.get(), render->audio.get()});
             return std::static_pointer_cast<void>(render);
         }},
        {"Panes", [&host] { return makePanes(host); }},
        {"ExplorerPanes", [&host] { return makeExplorerPanes(host); }},
        {"LogPane", [&host] { return makeLogPane(host); }},
        {"MainMenus",
         [] {
             return std::static_pointer_cast<void>(std::make_shared<MainMenus>(
                 WindowService::instance()->menus(), *Edit::EditService::instance()));
         }},
        {"SaveTrustList", step([] { Plugin::ModuleService::instance()->saveTrustList(); })},
        {"UpdateLayout", step([] { WindowService::instance()->updateLayout(); })},
        {"ClearMessage",
         step([] { WindowService::instance()->messageStrip().setMessage(u"", nullptr, 0.0f); })},
        {"StartupListeners", step([] { Event::EventService::instance()->startupListeners.notify(); })},
    };
}

// What the steps made, released in reverse when it goes, also while a failure unwinds.
class Made {
public:
    explicit Made(StartupHost& host) : host(host) {}
    ~Made() {
        while (!held.empty()) {
            const std::string name = held.back().first;
            held.pop_back();
            if (host.observer)
                host.observer(name, false);
        }
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;

    void run(const char* name, const StartupHost::Maker& maker) {
        std::shared_ptr<void> piece = maker ? maker() : nullptr;
        if (piece)
            held.emplace_back(name, std::move(piece));
    }

    void runAll() {
        for (const Step& each : steps(host)) {
            if (host.observer)
                host.observer(each.name, true);
            run(each.name, each.make);
            if (const auto extra = host.after.find(each.name); extra != host.after.end())
                run(each.name, extra->second);
        }
    }

private:
    StartupHost& host;
    std::vector<std::pair<std::string, std::shared_ptr<void>>> held;
};

// After the loop no queued waveform load runs any more: each gives up at once and the loader ends.
void stopWaveformLoader() {
    auto* caches = Cache::CacheService::instance();
    if (!caches)
        return;
    caches->waveformCache().drainCancelled();
    caches->waveformCache().cache().stop();
}

// The render threads end before the services that they use go, video first. False when one of them is
// held for good (a plug-in's frame that never returns).
bool stopRenderThreads() {
    // Playback waits for the render threads, so it ends while they still run.
    if (auto* playback = System::findService<Edit::PlaybackControl>())
        playback->stopPlayback();
    auto* video = Render::RenderVideoWorker::instance();
    auto* audio = Render::RenderAudioWorker::instance();
    // A request given up on that has ended since holds nothing: the stop is tried again, a few times, so
    // that work that keeps stalling without a request to blame cannot hold the exit either.
    for (int tries = 0; tries < 3; ++tries) {
        const bool videoEnded = !video || video->stopThreads();
        const bool audioEnded = !audio || audio->stopThreads();
        if (videoEnded && audioEnded)
            return true;
        const size_t held = (video ? video->stuckThreads() : 0) + (audio ? audio->stuckThreads() : 0);
        if (held > 0)
            return false;
    }
    return false;
}

// A render thread held for good still uses the services, so none of them may go: the program ends here.
// The exit listeners have backed up the work that nobody let go; the settings and the recent projects are
// written as their release would write them.
[[noreturn]] void endWithRenderThreadsHeld() {
    const char* text = "a render thread does not end: the program ends without releasing its services.";
    System::Log::error("Window::runApplication", "%s", text);
    std::fprintf(stderr, "%s\n", text);
    try {
        if (auto* edit = Edit::EditService::instance())
            edit->projectHistory.save();
        Setting::writeSettingDocument();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
    }
    std::fflush(nullptr);
    ::_exit(1);
}

// The loop ended by a failure: no more automatic backups, the text shown over the main window, then the
// exception backup and the recovery project.
void recoverFrom(const std::exception& failure) {
    Edit::EditService::crashed = true;
    auto* edit = Edit::EditService::instance();
    if (edit)
        edit->backupHistory.stopAutoBackup();
    std::fprintf(stderr, "%s\n", failure.what());
    Dialog::showException(failure);
    if (edit)
        edit->applicationRecovery();
}

} // namespace

int32_t explorerWindowCount() {
    const auto* settings = Setting::SettingService::instance();
    assert(settings);
    const std::string& text = settings->styleConf.findSection("Layout").findValue("ExplorerWindowNum").text;
    return System::Number::parseInt(text).value_or(1);
}

int runApplication(StartupHost& host) {
    bool failed = false;
    try {
        Made made(host);
        made.runAll();
        if (host.observer)
            host.observer("MessageLoop", true);
        try {
            host.runLoop();
        } catch (const std::exception& failure) {
            failed = true;
            recoverFrom(failure);
        }
        Plugin::keepLibrariesLoaded();
        stopWaveformLoader();
        if (host.observer)
            host.observer("ExitListeners", true);
        Event::EventService::instance()->exitListeners.notify();
        if (host.observer)
            host.observer("StopWorkers", true);
        if (!stopRenderThreads())
            endWithRenderThreadsHeld();
    } catch (const std::exception& failure) {
        failed = true;
        std::fprintf(stderr, "%s\n", failure.what());
        Dialog::showErrorMessageA(failure.what(), Dialog::kExceptionCaption);
    }
    if (restartRequested && host.relaunch)
        host.relaunch();
    return failed ? 1 : 0;
}

} // namespace Window
