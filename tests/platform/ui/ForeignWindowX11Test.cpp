#include "XServerProbe.h"
#include "platform/ui/ForeignWindow.h"
#include "platform/ui/TopWindow.h"

#include <QGuiApplication>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace Platform::Ui;
using TestSupport::XWindowState;

// Runs only on the X11 platform: the test entries "platform_ui_x11_*" start the program under a virtual
// server.
class ForeignWindowX11 : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            // The X11 entries set the variable: there a missing server fails instead of passing.
            ASSERT_FALSE(qEnvironmentVariableIsSet("ZELTO_X11_TESTS")) << "not on the X11 platform";
            GTEST_SKIP() << "needs an X server; the platform_ui_x11 test entries run it under one";
        }
        x_ = std::make_unique<TestSupport::XServerProbe>();
        ASSERT_TRUE(x_->connected()) << "the toolkit's X server cannot be opened";
        host_ = std::make_unique<TopWindow>(TopWindow::Options{},
                                            [](TopWindow&, const Message&) { return false; });
        host_->widget()->resize(320, 240);
        host_->widget()->show();
        ASSERT_TRUE(x_->settle([&] { return x_->state(topLevel()).viewable; })) << "the host never showed";
    }
    void TearDown() override {
        host_.reset();
        x_.reset();
    }

    TestSupport::XWindowId topLevel() const { return TestSupport::XServerProbe::topLevel(*host_->widget()); }

    std::unique_ptr<TestSupport::XServerProbe> x_;
    std::unique_ptr<TopWindow> host_;
};

TEST_F(ForeignWindowX11, TheAdoptedWindowLivesInTheHostUntilDroppedAndSurvivesIt) {
    const TestSupport::XWindowId plugin = x_->makeWindow(true);
    std::unique_ptr<ForeignWindow> foreign = ForeignWindow::adopt(plugin, *host_);
    ASSERT_NE(foreign, nullptr);

    // Taken into the host's window at once, and hidden there until asked to show.
    EXPECT_TRUE(x_->settle([&] { return x_->isInside(plugin, topLevel()); }));
    EXPECT_NE(x_->state(plugin).parent, x_->root());
    EXPECT_FALSE(x_->state(plugin).viewable);

    for (bool visible : {true, false, true}) {
        SCOPED_TRACE(visible);
        foreign->setVisible(visible);
        EXPECT_TRUE(x_->settle([&] { return x_->state(plugin).viewable == visible; }));
    }

    // Device pixels of the client area; a fractional or doubled ratio may round each edge by up to
    // one device pixel.
    const double ratio = host_->clientWidget()->devicePixelRatioF();
    const int slack = ratio == 1.0 ? 0 : int(std::ceil(ratio / 2));
    struct Case {
        int x, y, width, height;
    };
    for (const Case& c :
         {Case{10, 20, 100, 60}, Case{0, 0, 1, 1}, Case{33, 7, 201, 151}, Case{-8, 50, 40, 300}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " at ratio " + std::to_string(ratio));
        foreign->setGeometry(c.x, c.y, c.width, c.height);
        const auto near = [slack](int shown, int wanted) { return std::abs(shown - wanted) <= slack; };
        const auto placed = [&] {
            const XWindowState now = x_->state(plugin);
            const QPoint at = x_->placeIn(plugin, *host_->clientWidget());
            return near(now.width, c.width) && near(now.height, c.height) && near(at.x(), c.x) &&
                   near(at.y(), c.y);
        };
        const bool done = x_->settle(placed);
        const XWindowState now = x_->state(plugin);
        const QPoint at = x_->placeIn(plugin, *host_->clientWidget());
        EXPECT_TRUE(done) << "shown at " << at.x() << "," << at.y() << " " << now.width << "x" << now.height;
        EXPECT_TRUE(now.viewable);
    }

    // Dropped while shown, the window goes back to the desktop hidden; the plug-in still owns it alive.
    foreign.reset();
    EXPECT_TRUE(x_->settle([&] { return x_->state(plugin).parent == x_->root(); }));
    const XWindowState after = x_->state(plugin);
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.parent, x_->root());
    EXPECT_FALSE(after.viewable);
    EXPECT_FALSE(x_->isInside(plugin, topLevel()));
}

TEST_F(ForeignWindowX11, IdsThatNameNoWindowGiveNothingAndLeaveTheToolkitWorking) {
    // Ids wider than 32 bits would be cut down to another window's.
    const TestSupport::XWindowId gone = x_->goneWindow();
    const TestSupport::XWindowId real = x_->makeWindow(false);
    for (uint64_t id : {uint64_t(0), uint64_t(gone), uint64_t(0x7fffffff), uint64_t(1) << 40,
                        (uint64_t(1) << 32) | uint64_t(real)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ForeignWindow::adopt(id, *host_), nullptr);
        x_->pump(50);
    }
    EXPECT_FALSE(x_->isInside(real, topLevel()));

    // The toolkit's connection still serves: a real window is adopted afterwards.
    std::unique_ptr<ForeignWindow> foreign = ForeignWindow::adopt(real, *host_);
    ASSERT_NE(foreign, nullptr);
    foreign->setVisible(true);
    EXPECT_TRUE(x_->settle([&] { return x_->isInside(real, topLevel()) && x_->state(real).viewable; }));
}

} // namespace
