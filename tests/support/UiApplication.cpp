#include "support/UiApplication.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace TestSupport {

namespace {

std::unique_ptr<QApplication>& application() {
    static std::unique_ptr<QApplication> instance;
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
    application() = std::make_unique<QApplication>(argc, argv);
}

} // namespace TestSupport
