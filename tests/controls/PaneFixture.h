/*
 * Builds the surroundings a window control needs in a test: a real picture to draw into, real
 * brushes, a router fed by hand and timers that tick on demand. PictureWindow owns these parts and
 * links them through the service's pointers; PaneFixture then writes the style file, makes the
 * settings and lays out the pane. Input enters as router messages, and results are read back as
 * pixels or timer intervals. Declaration order matters throughout, since later parts are built on
 * earlier ones.
 */
#pragma once

#include "RouterDoubles.h"
#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowResourceSet.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Timer.h"
#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// The window service of one main window whose picture and style brushes are real.
class PictureClientService : public Window::ClientService {
public:
    // Leaves the pointers null for PictureWindow to fill in; windowTarget and windowResources
    // dereference theirs, so they must not be called before that.
    PictureClientService() = default;
    PictureClientService(Platform::Ui::HostWindow& window, Media::RenderTarget& root,
                         Window::WindowResourceSet& resources, Window::Rect laidOut)
        : window(&window), root(&root), resources(&resources), laidOut(laidOut) {}

    Platform::Ui::HostWindow* mainWindow() override { return window; }
    Media::RenderTarget& windowTarget(Platform::Ui::HostWindow*) override { return *root; }
    Window::WindowResourceSet& windowResources(Platform::Ui::HostWindow*) override { return *resources; }
    Platform::Ui::HostWindow* hostWindow(Window::WindowClient&) override { return window; }
    void addClient(Window::WindowClient&) override {}
    void removeClient(Window::WindowClient&) override {}
    // Hands out whatever laidOut holds and ignores the flag, so a test resizes its pane by
    // changing laidOut and calling updateRect again.
    void updateClientRect(Window::WindowClient& client, bool) override { client.setClientRect(laidOut); }
    void appendWindowItems(Window::WindowClient&, Window::PopupMenu&) override {}
    void showWindowMenu(Window::WindowClient&) override {}

    Platform::Ui::HostWindow* window = nullptr;
    Media::RenderTarget* root = nullptr;
    Window::WindowResourceSet* resources = nullptr;
    Window::Rect laidOut{0, 0, 200, 100};

private:
    System::Provider<Window::ClientService> provider_{*this};
};

// The UI loop's timers: the test fires them and reads the intervals they were armed with.
class ManualTimers : public System::UiTimers {
public:
    unsigned setTimer(unsigned id, int intervalMs, TimerProc) override {
        // Id 0 asks for a new timer, any other id rearms that one. On a fresh object setTimer(0,
        // 400) returns 1, and setTimer(1, 30) then leaves running at {1: 30} and armed at {400,
        // 30}.
        const unsigned given = id != 0 ? id : ++last;
        running[given] = intervalMs;
        armed.push_back(intervalMs);
        return given;
    }
    bool killTimer(unsigned id) override { return running.erase(id) != 0; }
    void fire(unsigned id) {
        if (running.count(id))
            System::Timer::timerProc(id);
    }
    void fireAll() {
        // Loops over a copy, because a callback may set or kill timers and so change running
        // meanwhile. An id killed by an earlier callback of the same pass is still called.
        const std::map<unsigned, int> now = running;
        for (const auto& [id, interval] : now)
            System::Timer::timerProc(id);
    }

    unsigned last = 0;
    std::map<unsigned, int> running;
    std::vector<int> armed;

private:
    System::Provider<System::UiTimers> provider_{*this};
};

// Paints nothing itself, so the colours a test checks are left to the controls placed on it.
class TestPane : public Window::WindowClient {
public:
    TestPane() : WindowClient(u"Pane", "Window.test", {0, 0, 1, 1, 3, true}, 0) {}
    void procPaint() override {}
    void recreateClient() override {}
};

// Colours that tell every state brush of the range controls apart.
inline const char* const kRangeColours = "Background=000000\n"
                                         "ButtonBody=0000ff\n"
                                         "ButtonBodyHover=00ff00\n"
                                         "ButtonBodyPress=ff0000\n"
                                         "ButtonBodyDisable=808080\n"
                                         "Text=ffffff\n"
                                         "TextDisable=404040\n"
                                         "TrackBarRange=ffff00\n"
                                         "FrameRangeSelect=00ffff\n"
                                         "ZoomGauge=ff00ff\n"
                                         "ZoomGaugeHover=ff8000\n"
                                         "ZoomGaugeOff=202020\n"
                                         "ZoomGaugeOffHover=303030\n";

// One main window drawn into a picture of width x height, with its brushes, timers, router and window
// service; the style settings are made by the fixture once it has written them.
struct PictureWindow {
    PictureWindow(uint32_t width, uint32_t height) : picture(width, height) {
        service.window = &window;
        service.root = &root;
        service.resources = &resources;
    }
    // The service points at members of this very object, so a copy would still lead to the
    // original's window and target.
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    bool send(MessageKind kind, int32_t x, int32_t y, int32_t wheel = 0) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        message.wheelDelta = wheel;
        return router.handleMessage(&window, message);
    }
    Canvas::Color pixel(uint32_t x, uint32_t y) { return picture.surface().pixel(x, y); }

    // Empty until the fixture has written the style file. Declared first, so it is destroyed after
    // the members below.
    std::unique_ptr<Setting::SettingService> settings;
    Media::Direct2DService direct2d;
    Media::ImageService images;
    // The order from here on is a chain: root draws into picture, resources are built on root,
    // router takes devices, and window reports to router.
    Media::WindowPicture picture;
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    ManualTimers timers;
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    PictureClientService service;
};

// The data folder, made before the window so that it outlives it.
struct PaneFolder {
    TempFolder folder;
};

// A pane of 200 x 100 at the window's corner, with the router, the window picture and its brushes;
// input goes in as router messages.
class PaneFixture : public testing::Test, protected PaneFolder, protected PictureWindow {
protected:
    PaneFixture() : PictureWindow(200, 100) {
        folder.writeFile("install/style.conf", std::string("[Color]\n") + kRangeColours);
        folder.makeFolder("install/data");
        // The folder variables are set after the files exist and before SettingService is made, so
        // the settings start from the temporary folders.
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        pane = std::make_unique<TestPane>();
        pane->updateRect(false);
    }

    void press(int32_t x, int32_t y) { send(MessageKind::LButtonDown, x, y); }
    void release(int32_t x, int32_t y) { send(MessageKind::LButtonUp, x, y); }
    void move(int32_t x, int32_t y) { send(MessageKind::MouseMove, x, y); }
    void wheel(int32_t x, int32_t y, int32_t delta) { send(MessageKind::MouseWheel, x, y, delta); }

    // Destroyed before the base classes, so the pane goes while router, window and service still
    // exist.
    std::unique_ptr<TestPane> pane;
};

// On a channel of 0 to 1 the tolerance lets two 8-bit steps pass (2/255 is about 0.008) but not
// three (about 0.012). Alpha is not compared.
inline void expectColour(Canvas::Color shown, Canvas::Color expected, const std::string& where) {
    EXPECT_NEAR(shown.r, expected.r, 0.01) << where;
    EXPECT_NEAR(shown.g, expected.g, 0.01) << where;
    EXPECT_NEAR(shown.b, expected.b, 0.01) << where;
}

} // namespace TestSupport
