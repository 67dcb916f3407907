#include "app/Editor.h"

#include "app/EditorPanes.h"
#include "app/PaneViewsAdapter.h"
#include "app/QuitSignals.h"
#include "app/ResourceListsAdapter.h"
#include "app/UiAdapters.h"
#include "controls/Dialog.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Text.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "media/ResourceHolder.h"
#include "platform/ui/DisplayLoss.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TrustDialog.h"
#include "shell/Startup.h"
#include "timeline/EditService.h"
#include "timeline/RunMarker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace App {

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

// The data folder is taken for this copy alone: a second copy would name its backups in the same marker
// and write the same settings and lists.
bool claimDataFolder() {
    const std::u16string folder = System::FileName::expandToString(u"%AppData%");
    if (Edit::RunMarker::claim(folder))
        return true;
    const std::u16string text = u"同じデータフォルダで Zelto Sablo2 が既に起動しています\n\n" + folder;
    std::fprintf(stderr, "%s\n", System::toUtf8String(text).c_str());
    showWarning(text);
    return false;
}

// Without its display the editor cannot go on: the work is backed up as after a failure, unless a failure
// already did so or an edit is half made on this thread.
void backUpAfterDisplayLost() {
    auto* edit = Edit::EditService::instance();
    if (edit && !edit->updatePending() && !Edit::EditService::crashed)
        edit->applicationRecovery();
}

} // namespace

void answerNothing() {
    Platform::Ui::setMessageBoxRunner([](const Platform::Ui::MessageBoxRequest& request) {
        return request.buttons == Platform::Ui::MessageButtons::Ok ? Platform::Ui::MessageAnswer::Ok
                                                                   : Platform::Ui::MessageAnswer::Cancel;
    });
    Dialog::setDialogRunner([](Dialog::DialogTemplate&) { return false; });
    Platform::Ui::setFileDialogRunner(
        [](const Platform::Ui::FileDialogRequest&) { return Platform::Ui::FileDialogAnswer{}; });
    Platform::Ui::setTrustDialogRunner([](const Platform::Ui::TrustDialogRequest&) { return false; });
}

int runEditor(int argc, char** argv, const std::function<void(Window::StartupHost&)>& prepare) {
    QApplication application(argc, argv);
    // Before the first folder is made, so that a quit signal never finds the default action.
    QuitSignals quitSignals;
    const Platform::Ui::DisplayLossWatch displayLoss(backUpAfterDisplayLost);
    if (hasQuitAfterStartSwitch(argc, argv))
        quitSignals.quitWhenRunning();
    System::FileName::initializeVariableList();
    if (!claimDataFolder())
        return 1;
    DesktopAdapter desktop;
    UiLoopAdapter ui;
    // Without a screen nobody could answer a box or a dialog: each ends as if closed unanswered, so no
    // question is taken as agreed; the failure text still reaches stderr.
    if (headless())
        answerNothing();

    Window::StartupHost host;
    host.ui = &ui;
    host.runLoop = [&ui] { ui.loop().run(); };
    host.relaunch = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {"-restart"}); };
    host.warn = showWarning;
    host.after["ResourceHolder"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<ResourceListsAdapter>(
            *Media::Direct2DService::Get().fontManager, Resource::ResourceHolder::Get().figures,
            Resource::ResourceHolder::Get().transitions));
    };
    addPanes(host);
    host.after["Panes"] = [] { return std::static_pointer_cast<void>(std::make_shared<PaneViewsAdapter>()); };
    if (hasSwitch(argc, argv, FailAfterStartSwitch))
        host.after["StartupListeners"] = [] {
            Event::EventService::instance()->postEventCommand(
                Event::EventCommandType::WorkerException,
                std::make_exception_ptr(std::runtime_error("failure asked for")));
            return std::shared_ptr<void>();
        };
    if (prepare)
        prepare(host);
    return Window::runApplication(host);
}

} // namespace App
