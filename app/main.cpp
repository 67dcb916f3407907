#include "app/QuitSignals.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/LogService.h"
#include "core/Process.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "media/Direct3DService.h"
#include "platform/ui/UiLoop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace {

constexpr const char* Caption = "Zelto Sablo2";

// Start-up failures and exceptions that leave the loop end the program after one message.
void showFatalError(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    if (QGuiApplication::platformName() != "offscreen") {
        QMessageBox::critical(nullptr, Caption, QString::fromUtf8(text));
    }
}

void showWarning(const std::u16string& text) {
    if (QGuiApplication::platformName() != "offscreen") {
        QMessageBox::warning(nullptr, Caption, QString::fromStdU16String(text));
    }
}

// Services are created in start-up order and released in reverse; the settings document is written
// back when the settings service goes.
int runEditor() {
    System::FileName::initializeVariableList();
    Setting::SettingService settings;
    System::Process::SetThreadPriority("MainThreadPriority");
    System::LogService log;
    Translate::TranslateService translate;
    translate.loadLanguage();
    Media::Direct3DService direct3d(*Setting::getSettingDocument(), settings.system.systemConf, showWarning);
    Platform::Ui::UiLoop loop;
    Event::EventService events(loop);

    // The window service and the panes come later; until then the main window stays empty.
    QMainWindow window;
    window.setWindowTitle(Caption);
    window.resize(1280, 720);
    window.show();
    return loop.run();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    try {
        App::QuitSignals quitSignals;
        if (App::hasQuitAfterStartSwitch(argc, argv))
            quitSignals.quitWhenRunning();
        return runEditor();
    } catch (const std::exception& e) {
        showFatalError(e.what());
        return 1;
    }
}
