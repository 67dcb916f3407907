#include "app/EditorPanes.h"
#include "app/PaneViewsAdapter.h"
#include "app/QuitSignals.h"
#include "app/ResourceListsAdapter.h"
#include "app/UiAdapters.h"
#include "controls/Dialog.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "media/ResourceHolder.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char* Caption = "Zelto Sablo2";

// Makes the loop fail at once, as a worker's failure would: the recovery path checked from outside.
constexpr const char* FailAfterStartSwitch = "--fail-after-start";

bool hasSwitch(int argc, char** argv, const char* name) {
    return std::any_of(argv + 1, argv + argc,
                       [name](const char* argument) { return std::strcmp(argument, name) == 0; });
}

bool headless() {
    return QGuiApplication::platformName() == "offscreen";
}

void showWarning(const std::u16string& text) {
    if (!headless())
        QMessageBox::warning(nullptr, Caption, QString::fromStdU16String(text));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Before the first folder is made, so that a quit signal never finds the default action.
    App::QuitSignals quitSignals;
    if (App::hasQuitAfterStartSwitch(argc, argv))
        quitSignals.quitWhenRunning();
    System::FileName::initializeVariableList();
    App::DesktopAdapter desktop;
    App::UiLoopAdapter ui;
    // Without a screen nobody could answer a box or a dialog: each ends as if closed unanswered, so no
    // question is taken as agreed; the failure text still reaches stderr.
    if (headless()) {
        Platform::Ui::setMessageBoxRunner([](const Platform::Ui::MessageBoxRequest& request) {
            return request.buttons == Platform::Ui::MessageButtons::Ok ? Platform::Ui::MessageAnswer::Ok
                                                                       : Platform::Ui::MessageAnswer::Cancel;
        });
        Dialog::setDialogRunner([](Dialog::DialogTemplate&) { return false; });
        Platform::Ui::setFileDialogRunner(
            [](const Platform::Ui::FileDialogRequest&) { return Platform::Ui::FileDialogAnswer{}; });
    }

    Window::StartupHost host;
    host.ui = &ui;
    host.runLoop = [&ui] { ui.loop().run(); };
    host.relaunch = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {"-restart"}); };
    host.warn = showWarning;
    host.after["ResourceHolder"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<App::ResourceListsAdapter>(
            *Media::Direct2DService::Get().fontManager, Resource::ResourceHolder::Get().figures));
    };
    App::addPanes(host);
    host.after["Panes"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<App::PaneViewsAdapter>());
    };
    if (hasSwitch(argc, argv, FailAfterStartSwitch))
        host.after["StartupListeners"] = [] {
            Event::EventService::instance()->postEventCommand(
                Event::EventCommandType::WorkerException,
                std::make_exception_ptr(std::runtime_error("failure asked for")));
            return std::shared_ptr<void>();
        };
    return Window::runApplication(host);
}
