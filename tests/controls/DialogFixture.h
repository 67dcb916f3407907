#pragma once

#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/ToolTips.h"
#include "controls/WindowLock.h"
#include "controls/WindowMenu.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Timer.h"
#include "media/TextFormat.h"
#include "platform/ui/TopWindow.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The application, settings, owner window and tooltip that dialogs need, and their layout without a
// modal loop.
namespace DialogTestSupport {

using Dialog::DialogTemplate;
using Platform::Ui::Box;
using Platform::Ui::DialogWindow;

// No callback is ever run, so nothing that waits on a timer happens during a test and a shown tip
// stays up until it is hidden by a call.
class NoTimers : public System::UiTimers {
public:
    // A non-zero id is returned unchanged, while id 0 gets a fresh number: two calls with 0 give 1
    // and then 2.
    unsigned setTimer(unsigned id, int, TimerProc) override { return id != 0 ? id : ++last; }
    bool killTimer(unsigned) override { return true; }
    unsigned last = 0;

private:
    System::Provider<System::UiTimers> provider_{*this};
};

// The tooltip as the checks leave it.
class TipLabel : public Platform::Ui::ToolTipWindow {
public:
    void setText(const std::u16string&) override {}
    int32_t width() const override { return 10; }
    void moveTo(Platform::Ui::Point) override {}
    void setVisible(bool) override {}
    // With a width of 10 and a right edge this far out, a tip has room at the x of its control.
    int32_t virtualScreenRight() const override { return 100000; }
};

// The owner as the window lock sees it: disabled for real while a dialog runs.
struct LockedWindow : Window::LockableWindow {
    explicit LockedWindow(QWidget* widget) : widget(widget) {}
    bool isEnabled() const override { return widget->isEnabled(); }
    void setEnabled(bool value) override { widget->setEnabled(value); }
    void setForeground() override {}
    QWidget* widget;
};

// Offers one main window and no floating frames. It does not own the widget, which must outlive
// it.
struct Lockables : Window::LockableWindows {
    explicit Lockables(QWidget* mainWidget) : main(mainWidget) {}
    Window::LockableWindow* mainWindow() override { return &main; }
    std::vector<Window::LockableWindow*> floatingFrames() override { return {}; }
    LockedWindow main;
    System::Provider<Window::LockableWindows> provider{*this};
};

// Looks at direct children only, in the order Qt lists them. The cast is unchecked, so className
// must name a widget class.
inline std::vector<QWidget*> childrenOf(QObject* window, const char* className) {
    std::vector<QWidget*> found;
    for (QObject* child : window->children()) {
        if (child->inherits(className))
            found.push_back(static_cast<QWidget*>(child));
    }
    return found;
}

// The position is relative to the parent, and control must be a widget because the cast result is
// used at once.
inline Box boxOf(QObject* control) {
    auto* widget = qobject_cast<QWidget*>(control);
    return {widget->x(), widget->y(), widget->width(), widget->height()};
}

// Rounds up to whole pixels, so a measured 41.2 becomes 42.
inline int32_t widthOf(const std::u16string& text) {
    const Resource::GdiFontList fonts;
    return int32_t(std::ceil(Canvas::measureText(fonts.normal, text).width));
}

// Made before the fixture's windows.
struct Application {
    Application() { TestSupport::ensureUiApplication(); }
};

class DialogTest : public testing::Test {
protected:
    DialogTest() {
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        owner.widget()->setGeometry(100, 50, 1000, 700);
        owner.widget()->winId(); // its frame, as a shown window has one
        ownerFrame = Platform::Ui::windowScreenBox(&owner);
        Window::MenuState::active = false;
    }
    ~DialogTest() override { Window::MenuState::active = false; }

    // Lays the dialog out in a window of its own without running it.
    std::unique_ptr<DialogWindow> layOut(DialogTemplate& dialog) {
        // The callback refers to the dialog by reference and reads running when it fires, so the
        // dialog must outlive the window and a second layOut redirects earlier callbacks.
        auto window = std::make_unique<DialogWindow>(
            &owner, Dialog::dialogTitle(dialog.title),
            [this, &dialog](int32_t id, int32_t code) { dialog.dialogProc(*running, id, code); });
        running = window.get();
        dialog.createItems(*window, &owner);
        return window;
    }

    std::u16string tip() const { return tips.shown() ? tips.text() : u"(none)"; }

    // Members are built in this order, and Qt needs its application object before the owner widget
    // exists.
    Application application;
    TestSupport::TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
    Platform::Ui::TopWindow owner{
        Platform::Ui::TopWindow::Options{},
        [](Platform::Ui::TopWindow&, const Platform::Ui::Message&) { return false; }};
    Box ownerFrame;
    DialogWindow* running = nullptr;
    NoTimers timers;
    Window::ToolTips tips{[] { return std::make_unique<TipLabel>(); }};
};

} // namespace DialogTestSupport
