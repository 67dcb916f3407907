#include "app/EditWiring.h"
#include "app/QuitSignals.h"
#include "app/ResourceListsAdapter.h"
#include "app/UiAdapters.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/LogService.h"
#include "core/Process.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/FontManager.h"
#include "media/ImageService.h"
#include "media/ResourceHolder.h"
#include "render/CacheService.h"
#include "render/StillImageInput.h"
#include "shell/WindowService.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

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

// The process-wide services, made in start-up order by the constructor and destroyed in reverse by the
// members' order; the settings document is written back when the settings service goes. UI thread only.
class EditorServices {
public:
    EditorServices() {
        System::FileName::initializeVariableList();
        desktop_ = std::make_unique<App::DesktopAdapter>();
        settings_ = std::make_unique<Setting::SettingService>();
        System::Process::SetThreadPriority("MainThreadPriority");
        log_ = std::make_unique<System::LogService>();
        translate_ = std::make_unique<Translate::TranslateService>();
        translate_->loadLanguage();
        images_ = std::make_unique<Media::ImageService>();
        direct2d_ = std::make_unique<Media::Direct2DService>();
        direct3d_ = std::make_unique<Media::Direct3DService>(*Setting::getSettingDocument(),
                                                             settings_->system.systemConf, showWarning);
        resources_ = std::make_unique<Resource::ResourceHolder>();
        resourceLists_ =
            std::make_unique<App::ResourceListsAdapter>(*direct2d_->fontManager, resources_->figures);
        stillImages_ = std::make_unique<Render::StillImageInput>();
        caches_ = std::make_unique<Cache::CacheService>(*Setting::getSettingDocument());
        ui_ = std::make_unique<App::UiLoopAdapter>();
        events_ = std::make_unique<Event::EventService>(*ui_);
        mouse_ = std::make_unique<Window::WindowMouseService>(Platform::Ui::desktopInput());
        window_ = std::make_unique<Window::WindowService>();
        edit_ = std::make_unique<App::EditWiring>(*Setting::getSettingDocument(), *direct3d_,
                                                  settings_->system.systemConf, settings_->styleConf);
    }

    Platform::Ui::UiLoop& loop() { return ui_->loop(); }
    App::EditWiring& edit() { return *edit_; }
    Event::EventService& events() { return *events_; }
    Window::WindowService& window() { return *window_; }

private:
    std::unique_ptr<App::DesktopAdapter> desktop_;
    std::unique_ptr<Setting::SettingService> settings_;
    std::unique_ptr<System::LogService> log_;
    std::unique_ptr<Translate::TranslateService> translate_;
    std::unique_ptr<Media::ImageService> images_;
    std::unique_ptr<Media::Direct2DService> direct2d_;
    std::unique_ptr<Media::Direct3DService> direct3d_;
    std::unique_ptr<Resource::ResourceHolder> resources_;
    std::unique_ptr<App::ResourceListsAdapter> resourceLists_;
    std::unique_ptr<Render::StillImageInput> stillImages_;
    std::unique_ptr<Cache::CacheService> caches_;
    std::unique_ptr<App::UiLoopAdapter> ui_;
    std::unique_ptr<Event::EventService> events_;
    std::unique_ptr<Window::WindowMouseService> mouse_;
    std::unique_ptr<Window::WindowService> window_;
    std::unique_ptr<App::EditWiring> edit_;
};

// Makes the loop fail at once, as a worker's failure would: the recovery path checked from outside.
constexpr const char* FailAfterStartSwitch = "--fail-after-start";

bool hasSwitch(int argc, char** argv, const char* name) {
    return std::any_of(argv + 1, argv + argc,
                       [name](const char* argument) { return std::strcmp(argument, name) == 0; });
}

int runEditor(bool failAfterStart) {
    EditorServices services;

    services.window().updateLayout();
    services.edit().begin();
    if (failAfterStart)
        services.events().postEventCommand(Event::EventCommandType::WorkerException,
                                           std::make_exception_ptr(std::runtime_error("failure asked for")));
    int code = 0;
    try {
        code = services.loop().run();
    } catch (const std::exception& e) {
        // The services are still there: the project goes to the exception backup before they go.
        services.edit().markFailed();
        showFatalError(e.what());
        services.edit().recover();
        return 1;
    }
    services.edit().end();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    try {
        App::QuitSignals quitSignals;
        if (App::hasQuitAfterStartSwitch(argc, argv))
            quitSignals.quitWhenRunning();
        return runEditor(hasSwitch(argc, argv, FailAfterStartSwitch));
    } catch (const std::exception& e) {
        showFatalError(e.what());
        return 1;
    }
}
