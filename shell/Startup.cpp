#include "shell/Startup.h"

#include "controls/WindowMouseService.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"
#include "core/EventService.h"
#include "core/LogService.h"
#include "core/Number.h"
#include "core/Process.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/ResourceHolder.h"
#include "media/XAudio2Service.h"
#include "objects/BuiltinEffects.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/MessageBox.h"
#include "plugin/InputPluginService.h"
#include "render/CacheService.h"
#include "render/RenderVideoWorker.h"
#include "shell/DockLayout.h"
#include "shell/ShortcutService.h"
#include "shell/WindowService.h"
#include "timeline/EditScopeHost.h"
#include "timeline/EditService.h"
#include "timeline/EffectCommandHost.h"
#include "timeline/UndoService.h"

#include <QString>
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace Window {

namespace {

constexpr const char16_t* ExceptionCaption = u"Zelto Sablo2 [2.0vazi18d] : Application Exception";
constexpr const char16_t* BackupNotice = u"\n\nプロジェクトをバックアップしてアプリケーションを終了します";

std::u16string wide(const char* text) {
    const QString converted = QString::fromUtf8(text);
    return converted.toStdU16String();
}

// The section name lives as long as the pane, whose settings group keeps a pointer to it.
struct SectionName {
    std::string section;
};

// A pane whose own issue has not landed: its title, section and default layout, painted in the
// background colour.
class PlaceholderPane final : private SectionName, public WindowClientRenderTarget {
public:
    PlaceholderPane(std::u16string title, std::string section, const DefaultLayout& layout, uint32_t flags)
        : SectionName{std::move(section)},
          WindowClientRenderTarget(std::move(title), SectionName::section.c_str(), layout, flags) {}

    void procPaint() override {
        auto* window = WindowService::instance();
        if (!window || hidden())
            return;
        const Rect& r = clientRect();
        auto scope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
        fillRectangle(window->resources().brush(BrushSlot::Background));
    }
    void recreateClient() override {}
};

struct PaneDefaults {
    const char16_t* title;
    const char* section;
    DefaultLayout layout;
    uint32_t flags;
};

// In creation order; the status pane draws in the message strip and is no pane of its own.
const PaneDefaults Panes[] = {
    {u"レイヤー編集", "Window.edit", {0.2f, 0.7f, 0.5f, 1.0f, AreaBottom, true}, 0},
    {u"オブジェクト設定", "Window.setting", {0.8f, 0.3f, 1.0f, 0.7f, AreaRight, true}, 1},
    {u"プレビュー編集", "Window.preview", {0.2f, 0.0f, 0.8f, 0.7f, AreaCentre, true}, 0},
    {u"色設定", "Window.setting.color", {0.8f, 0.7f, 1.0f, 1.0f, AreaRight, false}, 2},
    {u"時間制御編集", "Window.setting.time", {0.5f, 0.7f, 0.8f, 1.0f, AreaBottom, false}, 2},
    {u"テキスト編集", "Window.setting.text", {0.5f, 0.7f, 0.8f, 1.0f, AreaBottom, false}, 2},
    {u"シーンリスト", "Window.scene.list", {0.0f, 0.7f, 0.2f, 1.0f, AreaLeft, true}, 1},
    {u"オブジェクトリスト", "Window.object.list", {0.8f, 0.0f, 1.0f, 0.3f, AreaRight, true}, 1},
};

// Owns what a step made; destroyed in the order given, front first.
struct PaneList {
    ~PaneList() {
        for (auto& pane : panes)
            pane.reset();
    }
    std::vector<std::unique_ptr<PlaceholderPane>> panes;
};

std::shared_ptr<void> makePanes() {
    auto list = std::make_shared<PaneList>();
    for (const PaneDefaults& pane : Panes)
        list->panes.push_back(
            std::make_unique<PlaceholderPane>(pane.title, pane.section, pane.layout, pane.flags));
    // Released in reverse creation order.
    std::reverse(list->panes.begin(), list->panes.end());
    return list;
}

std::shared_ptr<void> makeExplorerPanes() {
    const auto* settings = Setting::SettingService::instance();
    assert(settings);
    const std::string& text = settings->styleConf.findSection("Layout").findValue("ExplorerWindowNum").text;
    const int32_t count = System::Number::parseInt(text).value_or(1);
    auto list = std::make_shared<PaneList>();
    for (int32_t index = 0; index < count; ++index) {
        const std::string number = std::to_string(index + 1);
        list->panes.push_back(std::make_unique<PlaceholderPane>(
            u"メディアエクスプローラー:" + std::u16string(number.begin(), number.end()),
            "Window.explorer:" + number, DefaultLayout{0.0f, 0.0f, 0.2f, 0.7f, AreaLeft, index == 0}, 0));
    }
    return list;
}

// The edit service with the hosts through which the effect framework reaches it.
struct EditPieces {
    Edit::EditService edit{Setting::getSettingDocument().get()};
    Edit::EditScopeHost scopes{edit};
    Edit::EffectCommandHost commands{edit};
};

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
        {"ModuleService", {}},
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
         [&host] { return std::static_pointer_cast<void>(std::make_shared<Event::EventService>(*host.ui)); }},
        {"ShortcutService", make<ShortcutService>()},
        {"WindowMouseService",
         [] {
             auto router = std::make_shared<WindowMouseService>(Platform::Ui::desktopInput());
             ShortcutService::instance()->attach(*router, Platform::Ui::desktopInput());
             return std::static_pointer_cast<void>(router);
         }},
        {"WindowService",
         [] {
             auto window = std::make_shared<WindowService>();
             ShortcutService::instance()->findCommand = [menus = &window->menus()](uint32_t id) {
                 return menus->findCommand(id);
             };
             return std::static_pointer_cast<void>(window);
         }},
        {"InitializingMessage", {}},
        {"InputService",
         [] {
             return std::static_pointer_cast<void>(
                 std::make_shared<Plugin::InputPluginService>(*Setting::getSettingDocument()));
         }},
        {"OutputService", {}},
        {"ScriptService", {}},
        {"FilterPluginService", {}},
        {"ScriptModuleService", {}},
        {"CommonPluginService", {}},
        {"CacheService",
         [] {
             return std::static_pointer_cast<void>(
                 std::make_shared<Cache::CacheService>(*Setting::getSettingDocument()));
         }},
        {"EffectService", make<Effect::EffectService>(Effect::registerBuiltinEffects)},
        {"UndoService",
         [] {
             return std::static_pointer_cast<void>(
                 std::make_shared<Undo::UndoService>(Setting::getSettingDocument().get()));
         }},
        {"EditService", make<EditPieces>()},
        {"RenderService",
         [] {
             return std::static_pointer_cast<void>(std::make_shared<Render::RenderVideoWorker>(
                 *Edit::EditService::instance(), Media::Direct3DService::Get(),
                 *Setting::getSettingDocument(), settings().system.systemConf, settings().styleConf));
         }},
        {"Panes", makePanes},
        {"ExplorerPanes", makeExplorerPanes},
        {"LogPane",
         [] {
             return std::static_pointer_cast<void>(std::make_shared<PlaceholderPane>(
                 u"ログ表示", "Window.log", DefaultLayout{0.0f, 0.7f, 1.0f, 1.0f, AreaCentre, false}, 1));
         }},
        {"MainMenus", {}},
        {"SaveTrustList", {}},
        {"UpdateLayout", step([] { WindowService::instance()->updateLayout(); })},
        {"ClearMessage", {}},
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

// The loop ended by a failure: no more automatic backups, the text shown over the main window, then the
// exception backup and the recovery project.
void recoverFrom(const std::exception& failure) {
    Edit::EditService::crashed = true;
    auto* edit = Edit::EditService::instance();
    if (edit)
        edit->backupHistory.stopAutoBackup();
    std::fprintf(stderr, "%s\n", failure.what());
    auto* window = WindowService::instance();
    Platform::Ui::showMessageBox({ExceptionCaption, wide(failure.what()) + BackupNotice,
                                  Platform::Ui::MessageIcon::Error, Platform::Ui::MessageButtons::Ok,
                                  window ? &window->mainWindow() : nullptr});
    if (edit)
        edit->applicationRecovery();
}

} // namespace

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
        if (host.observer)
            host.observer("ExitListeners", true);
        Event::EventService::instance()->exitListeners.notify();
    } catch (const std::exception& failure) {
        failed = true;
        std::fprintf(stderr, "%s\n", failure.what());
        Platform::Ui::showMessageBox({ExceptionCaption, wide(failure.what()),
                                      Platform::Ui::MessageIcon::Error, Platform::Ui::MessageButtons::Ok,
                                      nullptr});
    }
    if (restartRequested && host.relaunch)
        host.relaunch();
    return failed ? 1 : 0;
}

} // namespace Window
