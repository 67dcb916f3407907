#include "platform/ui/ForeignWindow.h"
#include "platform/ui/TopWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Last: its macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>

namespace {

using namespace Platform::Ui;

// Errors on the test's own connection are expected (asking about a window that is gone); the default
// handler would end the program.
int lastXError = 0;
int recordXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

struct XWindowState {
    bool exists = false;
    Window parent = 0;
    int mapState = IsUnmapped;
    int width = 0, height = 0;
};

// Checks, through a connection of its own, what the X server holds of the windows that a plug-in makes
// and the program adopts. Runs only on the X11 platform (the test entry "platform_ui_x11" starts the
// program under a virtual server).
class ForeignWindowX11 : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server; the platform_ui_x11 test entries run it under one";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "the X server of the toolkit cannot be opened";
        previousHandler_ = XSetErrorHandler(recordXError);
        root_ = DefaultRootWindow(display_);
        host_ = std::make_unique<TopWindow>(TopWindow::Options{},
                                            [](TopWindow&, const Message&) { return false; });
        host_->widget()->resize(320, 240);
        host_->widget()->show();
        ASSERT_TRUE(settle([&] { return state(topLevel()).mapState == IsViewable; }))
            << "the host never showed";
    }

    void TearDown() override {
        host_.reset();
        if (display_) {
            for (Window window : made_)
                XDestroyWindow(display_, window);
            XSync(display_, False);
            XSetErrorHandler(previousHandler_);
            XCloseDisplay(display_);
        }
    }

    // A top-level window of the plug-in's making, mapped as plug-ins often leave it.
    Window makePluginWindow(bool mapped) {
        const Window window = XCreateSimpleWindow(display_, root_, 30, 40, 64, 48, 0, 0, 0);
        if (mapped)
            XMapWindow(display_, window);
        XSync(display_, False);
        made_.push_back(window);
        return window;
    }

    Window topLevel() const { return Window(host_->widget()->window()->winId()); }

    XWindowState state(Window window) {
        XWindowState result;
        lastXError = 0;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes) || lastXError != 0)
            return result;
        result.exists = true;
        result.mapState = attributes.map_state;
        result.width = attributes.width;
        result.height = attributes.height;
        Window rootOfTree = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, window, &rootOfTree, &result.parent, &children, &count) && children)
            XFree(children);
        return result;
    }

    bool isInside(Window window, Window ancestor) {
        for (Window at = window; at != 0 && at != root_;) {
            at = state(at).parent;
            if (at == ancestor)
                return true;
        }
        return false;
    }

    // The window's top-left corner in device pixels of the host's client area.
    QPoint placeInClient(Window window) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, topLevel(), 0, 0, &x, &y, &child);
        const double ratio = host_->clientWidget()->devicePixelRatioF();
        const QPoint client = host_->clientWidget()->mapTo(host_->widget()->window(), QPoint(0, 0));
        return QPoint(x - int(std::lround(client.x() * ratio)), y - int(std::lround(client.y() * ratio)));
    }

    // The toolkit talks to the server on a connection of its own: its requests are seen once it ran its
    // events and the server answered this connection's round trip. True when the condition came true.
    bool settle(const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            XSync(display_, False);
            if (condition())
                return true;
            if (clock.elapsed() > 3000)
                return false;
        }
    }

    void pump(int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            QCoreApplication::processEvents();
            XSync(display_, False);
        }
    }

    Display* display_ = nullptr;
    XErrorHandler previousHandler_ = nullptr;
    Window root_ = 0;
    std::unique_ptr<TopWindow> host_;
    std::vector<Window> made_;
};

TEST_F(ForeignWindowX11, TheAdoptedWindowLivesInTheHostUntilDroppedAndSurvivesIt) {
    const Window plugin = makePluginWindow(true);
    std::unique_ptr<ForeignWindow> foreign = ForeignWindow::adopt(plugin, *host_);
    ASSERT_NE(foreign, nullptr);

    // Taken into the host's window, and hidden there until asked to show.
    EXPECT_TRUE(settle([&] { return isInside(plugin, topLevel()); }));
    EXPECT_NE(state(plugin).parent, root_);
    EXPECT_NE(state(plugin).mapState, IsViewable);

    foreign->setVisible(true);
    EXPECT_TRUE(settle([&] { return state(plugin).mapState == IsViewable; }));
    foreign->setVisible(false);
    EXPECT_TRUE(settle([&] { return state(plugin).mapState != IsViewable; }));
    foreign->setVisible(true);
    EXPECT_TRUE(settle([&] { return state(plugin).mapState == IsViewable; }));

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
                     std::to_string(c.height));
        foreign->setGeometry(c.x, c.y, c.width, c.height);
        const auto near = [slack](int shown, int wanted) { return std::abs(shown - wanted) <= slack; };
        const bool placed = settle([&] {
            const XWindowState now = state(plugin);
            const QPoint at = placeInClient(plugin);
            return near(now.width, c.width) && near(now.height, c.height) && near(at.x(), c.x) &&
                   near(at.y(), c.y);
        });
        const XWindowState now = state(plugin);
        const QPoint at = placeInClient(plugin);
        EXPECT_TRUE(placed) << "shown at " << at.x() << "," << at.y() << " " << now.width << "x"
                            << now.height;
        EXPECT_EQ(now.mapState, IsViewable);
    }

    // Dropped while shown, the window goes back to the desktop hidden; the plug-in still owns it alive.
    foreign.reset();
    EXPECT_TRUE(settle([&] { return state(plugin).parent == root_; }));
    const XWindowState after = state(plugin);
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.parent, root_);
    EXPECT_NE(after.mapState, IsViewable);
    EXPECT_FALSE(isInside(plugin, topLevel()));
}

TEST_F(ForeignWindowX11, IdsThatNameNoWindowGiveNothingAndLeaveTheToolkitWorking) {
    const Window gone = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display_, gone);
    XSync(display_, False);
    for (uint64_t id : {uint64_t(0), uint64_t(gone), uint64_t(0x7fffffff), uint64_t(1) << 40}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ForeignWindow::adopt(id, *host_), nullptr);
        pump(100);
    }

    // The toolkit's connection still serves: a real window is adopted afterwards.
    const Window plugin = makePluginWindow(false);
    std::unique_ptr<ForeignWindow> foreign = ForeignWindow::adopt(plugin, *host_);
    ASSERT_NE(foreign, nullptr);
    foreign->setVisible(true);
    EXPECT_TRUE(settle([&] { return isInside(plugin, topLevel()) && state(plugin).mapState == IsViewable; }));
}

} // namespace
