#pragma once

#include <memory>
#include <string>

namespace Platform::Ui {

// The program's icon in the desktop's notification area, with a balloon of information; no menu and no
// clicks. UI thread only.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Shows the icon and its balloon.
    virtual void show(const std::u16string& title, const std::u16string& text) = 0;
    // Takes the icon away.
    virtual void hide() = 0;
};

// The desktop's notification area when it has one, else an icon that shows nothing.
std::unique_ptr<TrayIcon> desktopTrayIcon();

} // namespace Platform::Ui
