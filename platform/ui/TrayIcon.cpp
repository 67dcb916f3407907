/*
 * Shows an information balloon in the desktop's notification area through Qt's tray icon, or does
 * nothing where the desktop has no such area. Which of the two applies is settled once, when the
 * icon object is made.
 */
#include "platform/ui/TrayIcon.h"

#include <QGuiApplication>
#include <QString>
#include <QSystemTrayIcon>

namespace Platform::Ui {

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon() : icon_(QGuiApplication::windowIcon()) {}

    void show(const std::u16string& title, const std::u16string& text) override {
        // Qt drops a message for an icon that isn't visible, so the icon has to come first.
        icon_.show();
        icon_.showMessage(QString::fromStdU16String(title), QString::fromStdU16String(text),
                          QSystemTrayIcon::Information);
    }
    void hide() override { icon_.hide(); }

private:
    QSystemTrayIcon icon_;
};

class NoTrayIcon final : public TrayIcon {
public:
    void show(const std::u16string&, const std::u16string&) override {}
    void hide() override {}
};

} // namespace

std::unique_ptr<TrayIcon> desktopTrayIcon() {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_unique<SystemTrayIcon>();
    return std::make_unique<NoTrayIcon>();
}

} // namespace Platform::Ui
