#include "PaneFixture.h"
#include "XServerProbe.h"
#include "platform/ui/TopWindow.h"
#include "shell/CommonWindowClient.h"
#include "support/UiApplication.h"

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace Plugin {
namespace {

// A plug-in pane over a real main window on the X11 platform: the test entry "shell_x11" runs it under a
// virtual server.
class CommonWindowClientX11 : public TestSupport::PaneFixture {
protected:
    void SetUp() override {
        TestSupport::ensureUiApplication();
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            // The X11 entries set the variable: there a missing server fails instead of passing.
            ASSERT_FALSE(qEnvironmentVariableIsSet("ZELTO_X11_TESTS")) << "not on the X11 platform";
            GTEST_SKIP() << "needs an X server; the shell_x11 test entry runs it under one";
        }
        x_ = std::make_unique<TestSupport::XServerProbe>();
        ASSERT_TRUE(x_->connected()) << "the toolkit's X server cannot be opened";
        main_ = std::make_unique<Platform::Ui::TopWindow>(
            Platform::Ui::TopWindow::Options{},
            [](Platform::Ui::TopWindow&, const Platform::Ui::Message&) { return false; });
        main_->widget()->resize(320, 240);
        main_->widget()->show();
        service.window = main_.get();
        ASSERT_TRUE(x_->settle([&] { return x_->state(topLevel()).viewable; }));
    }
    void TearDown() override {
        service.window = &window;
        main_.reset();
        x_.reset();
    }

    TestSupport::XWindowId topLevel() const { return TestSupport::XServerProbe::topLevel(*main_->widget()); }

    // Whether the plug-in's window covers the pane below its title strip.
    bool coversWindowRect(TestSupport::XWindowId plugin, const CommonWindowClient& client) {
        const Window::Rect rect = client.windowRect();
        const TestSupport::XWindowState now = x_->state(plugin);
        const QPoint at = x_->placeIn(plugin, *main_->clientWidget());
        return now.viewable && at == QPoint(rect.x, rect.y) && now.width == rect.width &&
               now.height == rect.height;
    }

    std::unique_ptr<TestSupport::XServerProbe> x_;
    std::unique_ptr<Platform::Ui::TopWindow> main_;
};

TEST_F(CommonWindowClientX11, ThePluginWindowFollowsThePaneAndIsGivenBackWhenThePaneGoes) {
    const TestSupport::XWindowId plugin = x_->makeWindow(true);
    CommonWindowClientHost host;
    System::findService<CommonWindowClients>()->registerWindowClient(u"窓", plugin);
    ASSERT_EQ(host.panes().size(), 1u);
    CommonWindowClient& client = *host.panes()[0];

    // Registered: inside the main window and hidden, also at a paint of the hidden pane.
    client.procPaint();
    EXPECT_TRUE(x_->settle([&] { return x_->isInside(plugin, topLevel()); }));
    EXPECT_FALSE(x_->state(plugin).viewable);

    // The first paint of the shown pane places and shows it; a new pane rectangle moves it along.
    client.setShow(true);
    client.updateRect(false);
    client.procPaint();
    EXPECT_TRUE(x_->settle([&] { return coversWindowRect(plugin, client); }));
    service.laidOut = {40, 30, 180, 120};
    client.updateRect(false);
    client.procMove();
    EXPECT_TRUE(x_->settle([&] { return coversWindowRect(plugin, client); }));
    EXPECT_EQ(client.windowRect().x, 40);

    client.setShow(false);
    EXPECT_TRUE(x_->settle([&] { return !x_->state(plugin).viewable; }));

    // The pane owns nothing of the window: it goes back to the desktop alive.
    host.clear();
    EXPECT_TRUE(x_->settle([&] { return x_->state(plugin).parent == x_->root(); }));
    EXPECT_TRUE(x_->state(plugin).exists);
}

} // namespace
} // namespace Plugin
