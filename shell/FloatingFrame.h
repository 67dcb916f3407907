#pragma once

#include "controls/WindowClient.h"
#include "controls/WindowLock.h"
#include "controls/WindowResourceSet.h"
#include "media/RenderTarget.h"
#include "platform/ui/TopWindow.h"
#include "shell/DockLayout.h"

#include <functional>
#include <memory>

namespace Window {

// Copies a window's drawn picture into the window and shows it.
void showPicture(Media::WindowPicture& picture, Platform::Ui::TopWindow& window);

// A top-level window as the modal scope disables and enables it. UI thread only.
class LockableTopWindow final : public LockableWindow {
public:
    explicit LockableTopWindow(Platform::Ui::TopWindow& window) : window_(window) {}
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    void setForeground() override { window_.setForeground(); }
    Platform::Ui::TopWindow* topWindow() override { return &window_; }

private:
    Platform::Ui::TopWindow& window_;
};

// The top-level window of a floating pane: a frame owned by the main window, without minimise box and,
// for panes of flags 2, without caption, with its own picture, drawing root and style brushes. Lives with
// the pane's record in the dock service. UI thread only.
class FloatingFrame {
public:
    using Procedure = Platform::Ui::TopWindow::Procedure;

    // What the frame needs of the window service.
    struct Host {
        Platform::Ui::TopWindow* owner = nullptr;        // the main window
        Procedure procedure;                             // the program's shared procedure, run first
        std::function<void(WindowClient& client)> close; // hides the pane and lays out again
    };

    // Made hidden at the pane's kept place, brought onto a screen and at least 256 × 256.
    FloatingFrame(WindowClient& client, DockPane& pane, const Host& host);
    // Gives the activation back to the main window.
    ~FloatingFrame();
    FloatingFrame(const FloatingFrame&) = delete;
    FloatingFrame& operator=(const FloatingFrame&) = delete;

    Platform::Ui::TopWindow& window() { return *window_; }
    Media::RenderTarget& target() { return target_; }
    WindowResourceSet& resources() { return *resources_; }
    LockableWindow& lockable() { return *lockable_; }

    // Shows the frame (maximised when the pane's "zoom" says so) or hides it.
    void setVisible(bool visible);
    bool visible() const;

    // The frame's outer rectangle on the screen.
    Rect screenRect() const;
    // The window system moves the frame while the button stays down.
    void startSystemMove();
    bool maximised() const;
    void setMaximised(bool maximised);

    // The frame's own handling of a record the shared procedure left: size, placement, close.
    bool procedure(const Platform::Ui::Message& message);

private:
    void resize(Point size);

    WindowClient& client_;
    DockPane& pane_;
    Host host_;
    Media::WindowPicture picture_{1, 1};
    Media::RenderTarget target_{picture_};
    std::unique_ptr<Platform::Ui::TopWindow> window_;
    std::unique_ptr<WindowResourceSet> resources_;
    std::unique_ptr<LockableTopWindow> lockable_;
};

} // namespace Window
