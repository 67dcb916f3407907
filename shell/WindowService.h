#pragma once

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowResourceSet.h"
#include "core/Config.h"
#include "core/EventTargets.h"
#include "core/Provider.h"
#include "media/RenderTarget.h"
#include "media/TextFormat.h"
#include "platform/ui/EventHook.h"
#include "platform/ui/TopWindow.h"
#include "shell/DockService.h"
#include "shell/FloatingMenu.h"
#include "shell/MessageStrip.h"
#include "shell/SeparatorMouse.h"
#include "timeline/EditTargets.h"
#include "timeline/ProjectTargets.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Window {

// The main window: its frame with the menu bar, its picture and style brushes, the docked panes and their
// separators, the floating panes' frames, the message strip, the placement kept in the configuration
// group "Window", and the procedure through which every input record of the program's windows reaches the
// mouse router. One instance; UI thread only.
class WindowService : public Event::LayoutUpdater,
                      public Edit::ToolTip,
                      public PaneWindowHost,
                      public Edit::MessageStrip {
public:
    // Sees the records while input is disabled; true when it used the record.
    using InputHook = std::function<bool(Platform::Ui::TopWindow& window, const Message& message)>;

    static constexpr int32_t MinimumSize = 256;

    // Needs the settings service, the 2D service and the mouse router; shows the main window.
    WindowService();
    ~WindowService() override;
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    // The living service, or null.
    static WindowService* instance();

    // The shared procedure of the program's top-level windows: the input filter while input is disabled,
    // then the router, then the main window's own handling. True when the record was used.
    bool windowProc(Platform::Ui::TopWindow& window, const Message& message);

    // Lays the docked panes out for a client area in device pixels and draws the whole window.
    void layoutClients(int32_t width, int32_t height);
    // Lays out for the current client area, then shows the frames of the shown floating panes and hides
    // the others.
    void updateLayout() override;
    // Posts the layout refresh command to the main window.
    void postLayoutRefresh() override;
    // The project's messages on the strip; an empty text clears it.
    void showMessage(const std::u16string& text) override;
    // The edit model's information tooltip, just under the pointer until it moves.
    void showToolTip(const std::u16string& text) override;
    // Draws the panes, the frame, the message strip and the separators.
    void paint();
    // Closing asked by the user, or by the installer with the restart flag set (then without the question):
    // true when the window went (the loop then ends).
    bool close();

    // While an export runs: every window's input, commands and closing are swallowed unless the hook takes
    // them, and the menus are greyed.
    void setInputEnabled(bool enabled, InputHook hook);
    bool inputEnabled() const { return inputEnabled_; }

    Platform::Ui::TopWindow& mainWindow() { return *window_; }
    Media::RenderTarget& target() { return target_; }
    WindowResourceSet& resources() { return *resources_; }
    WindowMenuManager& menus() { return menus_; }
    DockService& dock() { return *dock_; }
    Window::MessageStrip& messageStrip() { return messageStrip_; }
    bool destroyed() const { return destroyed_; }

    // Asked before the main window closes; the edit service's discard question by default.
    std::function<bool()> confirmClose;

    // The placement of the main window's frame, kept across starts.
    struct Placement {
        int32_t x = 0, y = 0, w = 1280, h = 720, zoom = 0;
    };
    Placement placement;

private:
    bool frameEvent(QEvent* event);
    bool clientEvent(QEvent* event);
    void storePlacement();
    void paintFrameAndSeparators();
    void paintMessageStrip();
    void destroyWindow();

    System::Config group_{"Window"};
    System::Config::Int x_{group_, "x", &placement.x, 0};
    System::Config::Int y_{group_, "y", &placement.y, 0};
    System::Config::Int w_{group_, "w", &placement.w, 1280};
    System::Config::Int h_{group_, "h", &placement.h, 720};
    System::Config::Int zoom_{group_, "zoom", &placement.zoom, 0};
    std::shared_ptr<System::IniFile> document_;
    WindowMenuManager menus_;
    std::unique_ptr<Platform::Ui::TopWindow> window_;
    std::unique_ptr<LockableTopWindow> mainLock_;
    Media::WindowPicture picture_{1, 1};
    Media::RenderTarget target_{picture_};
    std::unique_ptr<WindowResourceSet> resources_;
    std::unique_ptr<DockService> dock_;
    std::unique_ptr<PaneFrames> paneFrames_;
    Rect clientRect_;
    std::unique_ptr<SeparatorMouse> separators_;
    Platform::Ui::EventHook frameHook_;
    Platform::Ui::EventHook clientHook_;
    bool inputEnabled_ = true;
    InputHook inputHook_;
    bool destroyed_ = false;
    bool laidOut_ = false;
    ToolTips toolTips_;
    Window::MessageStrip messageStrip_{[this] { paintMessageStrip(); }};
    Resource::TextFormat footerFont_;
    System::Provider<Event::LayoutUpdater> layoutProvider_{*this};
    System::Provider<Edit::ToolTip> toolTipProvider_{*this};
    System::Provider<PaneWindowHost> paneHostProvider_{*this};
    System::Provider<Edit::MessageStrip> messageProvider_{*this};
    // The windows that a modal scope disables: the main window and the floating frames.
    class Lockables final : public LockableWindows {
    public:
        explicit Lockables(WindowService& service) : service_(service) {}
        LockableWindow* mainWindow() override { return service_.mainLock_.get(); }
        std::vector<LockableWindow*> floatingFrames() override;

    private:
        WindowService& service_;
    };
    Lockables lockables_{*this};
    System::Provider<LockableWindows> lockProvider_{lockables_};
    System::Provider<WindowService> provider_{*this};
};

} // namespace Window
