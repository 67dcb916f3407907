/*
 * Shows a window handed in by a plug-in as a pane, below a title header that the pane draws
 * itself. The foreign window is adopted on construction but placed and made visible only by the
 * first paint while the pane is not hidden. From then on moves reposition it, until hiding the
 * pane resets that state.
 */
#include "shell/CommonWindowClient.h"

#include "core/Error.h"
#include "core/SettingValue.h"
#include "core/Text.h"

#include <algorithm>

namespace Plugin {

namespace {

// Plug-in panes start hidden at the bottom, until the user shows them.
constexpr Window::DefaultLayout DefaultLayout{0.0f, 0.7f, 1.0f, 1.0f, 4, false};

} // namespace

// Held in a base class so that settingsSection exists when its c_str() goes to
// WindowClientRenderTarget; this base must stay ahead of that one.
CommonWindowClientParams::CommonWindowClientParams(const std::u16string& name)
    : settingsSection("Window." + System::toUtf8String(name)) {
}

CommonWindowClient::CommonWindowClient(const std::u16string& name, HWND window)
    : CommonWindowClientParams(name),
      WindowClientRenderTarget(name, settingsSection.c_str(), DefaultLayout, 0) {
    title_ = std::make_unique<Control::TitleHeaderControl>(controls, name);
    // Without a main window nothing is adopted, and window_ stays null, which the later methods
    // check for.
    if (Platform::Ui::HostWindow* host = owner().mainWindow()) {
        window_ = Platform::Ui::ForeignWindow::adopt(window, *host);
    }
}

CommonWindowClient::~CommonWindowClient() {
    window_.reset();
    title_.reset();
}

// The client area below the title: 300 high with a title of 24 leaves 276. The min keeps the
// height from going negative in a pane smaller than its title.
Window::Rect CommonWindowClient::windowRect() const {
    Window::Rect rect = clientRect();
    const int32_t top = std::min(title_->height(), rect.height);
    rect.y += top;
    rect.height -= top;
    return rect;
}

void CommonWindowClient::placeWindow() {
    if (!window_) {
        return;
    }
    const Window::Rect rect = windowRect();
    window_->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

void CommonWindowClient::procPaint() {
    if (hidden()) {
        return;
    }
    if (!windowShown_) {
        // Placed before it is shown, so it does not appear at an old position.
        placeWindow();
        if (window_) {
            window_->setVisible(true);
        }
        windowShown_ = true;
    }
    auto scope = beginClientDraw();
    paintControls(controls);
}

void CommonWindowClient::procMove() {
    layoutControls(controls);
    // While the window is not shown, its geometry can wait, as procPaint places it before showing
    // it.
    if (windowShown_) {
        placeWindow();
    }
}

void CommonWindowClient::setShow(bool show) {
    WindowClient::setShow(show);
    if (!show && windowShown_) {
        if (window_) {
            window_->setVisible(false);
        }
        // Makes the next visible paint place and show the window again.
        windowShown_ = false;
    }
}

void CommonWindowClient::recreateClient() {
    throw System::Error::withNote("Plugin::CommonWindowClient::recreateClient",
                                  "not support floating window");
}

void CommonWindowClientHost::registerWindowClient(const std::u16string& name, HWND window) {
    panes_.push_back(std::make_unique<CommonWindowClient>(name, window));
}

} // namespace Plugin
