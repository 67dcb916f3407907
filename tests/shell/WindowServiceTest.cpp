#include "shell/WindowService.h"

#include "InputDoubles.h"
#include "ShellFolders.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/SettingService.h"
#include "core/UiThread.h"
#include "media/Direct2DService.h"
#include "platform/ui/Menu.h"
#include "shell/Startup.h"
#include "support/UiApplication.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Window;
using Platform::Ui::Message;
using Platform::Ui::MessageKind;

namespace {

// The colours of the shipped style that the window's own drawing uses.
constexpr const char* StyleColours = "[Layout]\n"
                                     "FooterHeight=24\n"
                                     "WindowSeparatorSize=5\n"
                                     "[Color]\n"
                                     "Background=202020\n"
                                     "WindowBorder=0A0A0A\n"
                                     "WindowSeparator=141414\n"
                                     "BorderFocus=6A9BD8\n";

class Pane : public WindowClient {
public:
    Pane(const char* section, const DefaultLayout& layout) : WindowClient(u"Pane", section, layout, 1) {}
    void procPaint() override { ++paints; }
    void recreateClient() override {}
    int paints = 0;
};

class DirectUi : public System::UiThread {
public:
    bool isUiThread() const override { return true; }
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return true; }
    void endBlockingWait() override {}
};

// The services the window stands on, in a data folder with the given style.
struct StyledFolders : ShellTest::DataFolders {
    explicit StyledFolders(const std::string& style) {
        TestSupport::ensureUiApplication();
        install.writeFile("style.conf", style);
    }
};

struct ServiceStack {
    Setting::SettingService settings;
    DirectUi ui;
    Event::EventService events{ui};
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
};

struct Services : StyledFolders, ServiceStack {
    explicit Services(const std::string& style) : StyledFolders(style) {}
};

uint32_t rgbAt(WindowService& service, int x, int y) {
    return service.mainWindow().image().pixel(x, y) & 0xFFFFFF;
}

TEST(WindowService, ScreenshotShowsSeparatorBordersAndFrameInStyleColours) {
    Services services(StyleColours);
    WindowService service;
    Pane left{"Window.left", {0, 0, 0.2f, 1, AreaLeft, true}};
    Pane centre{"Window.centre", {0.2f, 0, 1, 1, AreaCentre, true}};
    service.layoutClients(1000, 700);
    ASSERT_EQ(service.mainWindow().image().size(), QSize(1000, 700));

    const Rect l = left.clientRect(), c = centre.clientRect();
    const int gapStart = l.x + l.width;
    ASSERT_GT(c.x, gapStart + 2);
    struct Case {
        int x, y;
        uint32_t rgb;
    };
    for (const Case& each : {
             Case{gapStart, 300, 0x0A0A0A},     // the left pane's border
             Case{gapStart + 2, 300, 0x141414}, // the separator between the panes
             Case{c.x - 1, 300, 0x0A0A0A},      // the centre pane's border
             Case{0, 300, 0x0A0A0A},            // the left pane's outer border
         })
        EXPECT_EQ(rgbAt(service, each.x, each.y), each.rgb) << each.x << "," << each.y;
    EXPECT_GT(left.paints, 0);

    // With every pane hidden the client area shows the frame, laid out again through command 7.
    left.layout.hide = 1;
    centre.layout.hide = 1;
    services.events.processEventCommandMessage(Event::EventCommandType::UpdateLayout, {});
    service.layoutClients(1000, 700);
    for (const Case& each : {Case{500, 300, 0x202020}, Case{1, 0, 0x202020}, Case{0, 300, 0x0A0A0A},
                             Case{999, 300, 0x0A0A0A}, Case{500, 676, 0x0A0A0A}})
        EXPECT_EQ(rgbAt(service, each.x, each.y), each.rgb) << each.x << "," << each.y;
}

TEST(WindowService, CommandSevenLaysTheWindowOutAgain) {
    Services services(StyleColours);
    WindowService service;
    service.mainWindow().clientWidget()->resize(640, 480);
    Pane centre{"Window.centre", {0, 0, 1, 1, AreaCentre, true}};
    services.events.processEventCommandMessage(Event::EventCommandType::UpdateLayout, {});
    const QSize client = service.mainWindow().clientWidget()->size();
    EXPECT_EQ(centre.clientRect().width, client.width() - 2);
}

TEST(WindowService, TheEditModelsTooltipShowsUnderThePointerUntilItMoves) {
    Services services(StyleColours);
    WindowService service;
    auto* tip = System::findService<Edit::ToolTip>();
    ASSERT_NE(tip, nullptr);
    tip->showToolTip(u"Video: 640 x 480");
    ASSERT_NE(ToolTips::instance(), nullptr);
    EXPECT_TRUE(ToolTips::instance()->shown());
    EXPECT_EQ(ToolTips::instance()->text(), u"Video: 640 x 480");
    EXPECT_LT(ToolTips::instance()->hideMode(), 0);
}

TEST(WindowService, ABrokenColourFailsAtTheFirstLayout) {
    Services services("[Color]\nBackground=nocolour\nWindowBorder=0A0A0A\nWindowSeparator=141414\n");
    WindowService service;
    EXPECT_THROW(service.updateLayout(), std::exception);
}

TEST(WindowService, ClosingAsksAndKeepsTheWindowOnCancel) {
    Services services(StyleColours);
    WindowService service;
    int asked = 0;
    bool answer = false;
    service.confirmClose = [&] {
        ++asked;
        return answer;
    };
    EXPECT_FALSE(service.close());
    EXPECT_FALSE(service.destroyed());
    EXPECT_EQ(asked, 1);

    // A close while an export runs is swallowed without a question.
    service.setInputEnabled(false, {});
    answer = true;
    EXPECT_FALSE(service.close());
    EXPECT_EQ(asked, 1);

    service.setInputEnabled(true, {});
    EXPECT_TRUE(service.close());
    EXPECT_TRUE(service.destroyed());
    EXPECT_FALSE(service.mainWindow().widget()->isVisible());
}

TEST(WindowService, ARestartClosesWithoutTheQuestion) {
    Services services(StyleColours);
    WindowService service;
    service.confirmClose = [] {
        ADD_FAILURE() << "asked";
        return false;
    };
    Window::restartRequested = true;
    EXPECT_TRUE(service.close());
    Window::restartRequested = false;
}

// A target over the whole window that counts the presses the router gives it.
class Counter : public WindowMouse {
public:
    Counter(HostWindow* window, Rect* rect) : WindowMouse(window, rect, 200) {}
    void onLButtonDown(int32_t, int32_t) override { ++presses; }
    int presses = 0;
};

TEST(WindowService, DisabledInputIsSwallowedUnlessTheHookTakesIt) {
    Services services(StyleColours);
    WindowService service;
    Rect everywhere{0, 0, 1000, 1000};
    Counter counter{&service.mainWindow(), &everywhere};
    Message press;
    press.kind = MessageKind::LButtonDown;
    press.button = Platform::Ui::MouseButton::Left;
    press.point = {10, 10};
    Message release = press;
    release.kind = MessageKind::LButtonUp;

    int hooked = 0;
    service.setInputEnabled(false, [&](Platform::Ui::TopWindow&, const Message& message) {
        ++hooked;
        return message.kind == MessageKind::LButtonUp;
    });
    EXPECT_TRUE(service.windowProc(service.mainWindow(), press));
    EXPECT_TRUE(service.windowProc(service.mainWindow(), release));
    EXPECT_EQ(counter.presses, 0);
    EXPECT_EQ(hooked, 2);
    for (int position = 0; position < 5; ++position)
        EXPECT_FALSE(service.menus().bar().isEnabledAt(position)) << position;

    service.setInputEnabled(true, {});
    service.windowProc(service.mainWindow(), press);
    service.windowProc(service.mainWindow(), release);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_TRUE(service.menus().bar().isEnabledAt(0));
}

TEST(WindowService, ThePlacementIsKeptInTheWindowGroup) {
    StyledFolders folders(StyleColours);
    {
        ServiceStack services;
        WindowService service;
        service.placement = {40, 30, 900, 600, 1};
    }
    const std::string written = folders.readData("zelto2.ini");
    EXPECT_NE(written.find("[Window]"), std::string::npos);
    EXPECT_NE(written.find("zoom=1"), std::string::npos);
    EXPECT_NE(written.find("w=900"), std::string::npos);
}

} // namespace
