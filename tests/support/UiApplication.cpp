#include "support/UiApplication.h"

#include "app/UiAdapters.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace TestSupport {

namespace {

// The application object and the desktop adapter that the application makes with it.
struct UiApplication {
    UiApplication(int& argc, char** argv) : application(argc, argv) {}
    QApplication application;
    App::DesktopAdapter desktop;
};

std::unique_ptr<UiApplication>& application() {
    static std::unique_ptr<UiApplication> instance;
    return instance;
}

// Destroys the application before main returns, not among the static destructors.
class UiApplicationEnvironment : public testing::Environment {
public:
    void TearDown() override { application().reset(); }
};

[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new UiApplicationEnvironment); // gtest owns it

} // namespace

void ensureUiApplication() {
    if (application())
        return;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application() = std::make_unique<UiApplication>(argc, argv);
}

} // namespace TestSupport
