#pragma once

#include "core/Provider.h"
#include "core/Timer.h"
#include "platform/ui/TrayIcon.h"

#include <memory>
#include <string>

namespace Window {

// The program's icon in the notification area with the balloon of a finished export: one icon at a time,
// taken away after five seconds, at exit or when this goes. The export's windows reach it
// (System::Provider). UI thread only.
class NotifyIcon {
public:
    static constexpr int RemoveAfterMs = 5000;
    static constexpr size_t TextLimit = 255;
    static constexpr size_t TitleLimit = 63;

    explicit NotifyIcon(std::unique_ptr<Platform::Ui::TrayIcon> tray);
    ~NotifyIcon();
    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    // Replaces an icon still shown and arms the removal again.
    void showBalloon();
    // Takes a shown icon away; nothing otherwise.
    void remove();
    bool shown() const { return shown_; }

private:
    std::unique_ptr<Platform::Ui::TrayIcon> tray_;
    bool shown_ = false;
    bool exitListener_ = false;
    System::Timer timer_;
    System::Provider<NotifyIcon> provider_{*this};
};

// The text cut to at most `limit` units without splitting a surrogate pair.
std::u16string cutText(const std::u16string& text, size_t limit);

} // namespace Window
