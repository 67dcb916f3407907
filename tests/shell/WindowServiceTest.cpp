/*
 * Exercises the main window service over a data folder with a known style, reading back pixels,
 * rectangles, window flags and stored settings. Test panes join the window by being constructed
 * and get their rectangles from a layout call, while input goes in as messages to windowProc or to
 * a frame's deliver. A pane that floats or docks has to be destroyed and built again under the
 * same section name, which is how the new object finds its changed state and its new host window.
 * Each test builds the supporting services before the WindowService, so they outlive it.
 */
#include "shell/WindowService.h"

#include "InputDoubles.h"
#include "ShellFolders.h"
#include "controls/ListBox.h"
#include "controls/WindowLock.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowRenderTarget.h"
#include "core/EventService.h"
#include "core/SettingService.h"
#include "core/UiThread.h"
#include "media/Direct2DService.h"
#include "platform/ui/Menu.h"
#include "shell/FloatingMenu.h"
#include "shell/Startup.h"
#include "support/UiApplication.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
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
                                     "[Font]\n"
                                     "Control=12\n"
                                     "Footer=12\n"
                                     "[Color]\n"
                                     "Background=202020\n"
                                     "WindowBorder=0A0A0A\n"
                                     "WindowSeparator=141414\n"
                                     "BorderFocus=6A9BD8\n"
                                     "Grouping=2A2A2A\n"
                                     "GroupingHover=343434\n"
                                     "GroupingSelect=36485E\n"
                                     "Footer=181818\n"
                                     "FooterProgress=242C38,3A6EA5\n"
                                     "Text=E0E0E0\n"
                                     "TextDisable=7A7A7A\n";

// Draws nothing and only counts its paints, so the pixels around it come from the window's own
// drawing. A rebuild request is ignored, which keeps the object valid for the whole test.
class Pane : public WindowClient {
public:
    Pane(const char* section, const DefaultLayout& layout) : WindowClient(u"Pane", section, layout, 1) {}
    void procPaint() override { ++paints; }
    void recreateClient() override {}
    int paints = 0;
};

// Treats every thread as the UI thread and runs posted work inside the call. Whatever the event
// service posts has therefore finished when the posting call returns, and tests need no event
// loop.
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
        // Widgets need the application object, so it is ensured before any service or window is
        // made.
        TestSupport::ensureUiApplication();
        install.writeFile("style.conf", style);
    }
};

// Members are built in declaration order: the event service takes a reference to ui and the mouse
// router one to devices, so both must stay above their users. Destruction runs the other way
// round, which keeps those references valid to the end.
struct ServiceStack {
    Setting::SettingService settings;
    DirectUi ui;
    Event::EventService events{ui};
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
};

// The base order is significant. StyledFolders comes first, so style.conf is on disk before the
// SettingService of ServiceStack is constructed, and the folder still exists while the services
// shut down.
struct Services : StyledFolders, ServiceStack {
    explicit Services(const std::string& style) : StyledFolders(style) {}
};

uint32_t rgbAt(WindowService& service, int x, int y) {
    // The mask drops the alpha byte of the ARGB pixel, so 0xFF0A0A0A compares equal to the style
    // value 0A0A0A.
    return service.mainWindow().image().pixel(x, y) & 0xFFFFFF;
}

TEST(WindowService, ScreenshotShowsSeparatorBordersAndFrameInStyleColours) {
    Services services(StyleColours);
    WindowService service;
    // The left pane ends and the centre pane begins at 0.2 of the width, so the separator under
    // test lies between them.
    Pane left{"Window.left", {0, 0, 0.2f, 1, AreaLeft, true}};
    Pane centre{"Window.centre", {0.2f, 0, 1, 1, AreaCentre, true}};
    service.layoutClients(1000, 700);
    ASSERT_EQ(service.mainWindow().image().size(), QSize(1000, 700));

    const Rect l = left.clientRect(), c = centre.clientRect();
    const int gapStart = l.x + l.width;
    // Without this width the sample at gapStart + 2 could fall into the centre pane, and the
    // separator check would mean nothing.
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
    // Laying out must also paint the panes, without a separate repaint request.
    EXPECT_GT(left.paints, 0);

    // With every pane hidden the client area shows the frame, laid out again through command 7.
    left.layout.hide = 1;
    centre.layout.hide = 1;
    services.events.processEventCommandMessage(Event::EventCommandType::UpdateLayout, {});
    service.layoutClients(1000, 700);
    // The side border is one column wide, at 0 and 999, and the top has none, so (1, 0) is already
    // background. With a 700 row window and a 24 row footer the strip starts at 700 - 24 = 676,
    // which makes row 675 the last one of the frame.
    for (const Case& each : {Case{500, 300, 0x202020}, Case{1, 0, 0x202020}, Case{0, 300, 0x0A0A0A},
                             Case{999, 300, 0x0A0A0A}, Case{500, 675, 0x202020},
                             // the message strip, drawn after the frame, covers its bottom edge
                             Case{500, 676, 0x181818}})
        EXPECT_EQ(rgbAt(service, each.x, each.y), each.rgb) << each.x << "," << each.y;
}

TEST(WindowService, CommandSevenLaysTheWindowOutAgain) {
    Services services(StyleColours);
    WindowService service;
    service.mainWindow().clientWidget()->resize(640, 480);
    Pane centre{"Window.centre", {0, 0, 1, 1, AreaCentre, true}};
    services.events.processEventCommandMessage(Event::EventCommandType::UpdateLayout, {});
    // The size is read back rather than assumed to be 640, and the pane must be narrower by one
    // border column on each side.
    const QSize client = service.mainWindow().clientWidget()->size();
    EXPECT_EQ(centre.clientRect().width, client.width() - 2);
}

TEST(WindowService, TheEditModelsTooltipShowsUnderThePointerUntilItMoves) {
    Services services(StyleColours);
    WindowService service;
    // The tooltip is reached through the service registry, by its Edit interface, and the result
    // is checked on the ToolTips instance. This shows that constructing the WindowService is
    // enough to connect the two.
    auto* tip = System::findService<Edit::ToolTip>();
    ASSERT_NE(tip, nullptr);
    tip->showToolTip(u"Video: 640 x 480");
    ASSERT_NE(ToolTips::instance(), nullptr);
    EXPECT_TRUE(ToolTips::instance()->shown());
    EXPECT_EQ(ToolTips::instance()->text(), u"Video: 640 x 480");
    EXPECT_LT(ToolTips::instance()->hideMode(), 0);
}

// No apply function is called here: constructing the WindowService must itself hand the style and
// the language to Qt, before the button box is made.
TEST(WindowService, QtsOwnDialogsShowTheWindowsColoursInJapanese) {
    Services services(StyleColours);
    WindowService service;
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.palette().color(QPalette::Window), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(buttons.palette().color(QPalette::ButtonText), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

TEST(WindowService, ABrokenColourFailsAtTheFirstLayout) {
    Services services("[Color]\nBackground=nocolour\nWindowBorder=0A0A0A\nWindowSeparator=141414\n");
    // Construction has to survive the unreadable colour, because an exception here would fail the
    // test. The error may surface only in updateLayout.
    WindowService service;
    EXPECT_THROW(service.updateLayout(), std::exception);
}

// Walks one window through three closes whose order matters: refused by the question, swallowed
// while input is off, and finally accepted. Only the last one destroys the window.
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
    // With the answer now yes, a question asked by mistake would let the close succeed, so both
    // the result and the unchanged count of 1 prove that it was not asked.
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
    // If the question were asked, the test would fail twice: through ADD_FAILURE, and because the
    // false answer would stop the close.
    service.confirmClose = [] {
        ADD_FAILURE() << "asked";
        return false;
    };
    Window::restartRequested = true;
    EXPECT_TRUE(service.close());
    // The flag is global to the program, so it is put back to keep later tests from closing
    // without their question.
    Window::restartRequested = false;
}

// A target over the whole window that counts the presses the router gives it.
class Counter : public WindowMouse {
public:
    // The rectangle is passed by pointer and belongs to the caller, so the tests declare it before
    // the counter, which makes it outlive the counter.
    Counter(HostWindow* window, Rect* rect) : WindowMouse(window, rect, 200) {}
    void onLButtonDown(int32_t, int32_t) override { ++presses; }
    int presses = 0;
};

// While input is off, each message goes to the hook first and never on to the mouse targets. The
// hook here accepts the release but not the press, and windowProc must report both as handled, so
// a refused message is swallowed rather than passed on.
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
    // Both messages reach the hook, including the press it turns down.
    EXPECT_EQ(hooked, 2);
    for (int position = 0; position < 5; ++position)
        EXPECT_FALSE(service.menus().bar().isEnabledAt(position)) << position;

    service.setInputEnabled(true, {});
    // The same two messages now get through, which shows that the counter was reachable all along
    // and that the earlier zero came from the disabled input.
    service.windowProc(service.mainWindow(), press);
    service.windowProc(service.mainWindow(), release);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_TRUE(service.menus().bar().isEnabledAt(0));
}

TEST(WindowService, ThePlacementIsKeptInTheWindowGroup) {
    // Only the folder lives in the outer scope. The services are made in the inner block so that
    // they are gone, and their values written, before the file is read.
    StyledFolders folders(StyleColours);
    {
        ServiceStack services;
        WindowService service;
        // Set as the last act before the block ends, so the values can reach the file only through
        // the shutdown of the service or of the settings.
        service.placement = {40, 30, 900, 600, 1};
    }
    const std::string written = folders.readData("zelto2.ini");
    EXPECT_NE(written.find("[Window]"), std::string::npos);
    EXPECT_NE(written.find("zoom=1"), std::string::npos);
    EXPECT_NE(written.find("w=900"), std::string::npos);
}

// A pane that fills itself with the background brush of the window hosting it.
class PaintedPane : public WindowClientRenderTarget {
public:
    PaintedPane(const char* section, const DefaultLayout& layout, uint32_t flags = 1)
        : WindowClientRenderTarget(u"Painted", section, layout, flags) {}
    void procPaint() override {
        if (hidden())
            return;
        const Rect& r = clientRect();
        // The scope object has to stay alive until after the fill, so it is held in a named
        // variable although nothing reads it.
        auto scope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
        // The brush is looked up through the window that hosts the pane now. A floating frame has
        // resources separate from the main window's, so a brush taken from the main window would
        // belong to the wrong set.
        fillRectangle(owner().windowResources(window()).brush(BrushSlot::Background));
    }
    void recreateClient() override { ++rebuilds; }
    int rebuilds = 0;
};

constexpr DefaultLayout WholeArea{0, 0, 1, 1, AreaCentre, true};

// Floats or docks the pane, then makes it anew as its owner does.
void setFloatingAndRebuild(WindowService& service, std::optional<PaintedPane>& pane, const char* section,
                           bool floating) {
    // Changes the stored state and asks the pane to be recreated; the pane object itself stays
    // with its old host. Since the count starts at zero with each new object, exactly one request
    // is expected.
    PaneMenu::setFloating(service.dock(), *pane, floating);
    EXPECT_EQ(pane->rebuilds, 1);
    pane.reset();
    // The new pane is given the default layout again, so its floating state and size can only come
    // from what was kept under the section name. The section must therefore equal the one the old
    // pane was built with.
    pane.emplace(section, WholeArea);
}

// Runs what is posted when the test asks, in posting order, as the UI loop does.
class QueuedUi : public DirectUi {
public:
    void post(std::function<void()> function) override { posted.push_back(std::move(function)); }
    void runPosted() {
        while (!posted.empty()) {
            // Each function is taken off the queue before it runs. Work that it posts itself lands
            // at the end and still runs within this same call, since the loop goes on until the
            // queue is empty.
            std::function<void()> next = std::move(posted.front());
            posted.pop_front();
            next();
        }
    }
    std::deque<std::function<void()>> posted;
};

// Repeats the ServiceStack members because the event service has to be bound to a queueing ui
// instead of the direct one. The same order rules hold: ui before events, devices before router.
struct QueuedServices : StyledFolders {
    explicit QueuedServices(const std::string& style) : StyledFolders(style) {}
    Setting::SettingService settings;
    QueuedUi ui;
    Event::EventService events{ui};
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
};

// A pane kept in a slot and made anew from the loop, as the program's panes are.
class SlotPane : public PaintedPane {
public:
    // Takes the very slot that holds it, so that it can later replace itself. Both the slot and
    // the ui must outlive the pane and any work still queued.
    SlotPane(std::optional<SlotPane>& slot, QueuedUi& ui)
        : PaintedPane("Window.slot", WholeArea), slot_(slot), ui_(ui) {}
    void recreateClient() override {
        // The captures bind to the slot and the ui themselves, not to members of this pane. That
        // matters because the first thing the function does is destroy the pane that posted it.
        // Posting also lets recreateClient return to its caller before the object goes away.
        ui_.post([&slot = slot_, &ui = ui_] {
            slot.reset();
            slot.emplace(slot, ui);
            slot->setShow(true);
        });
    }

private:
    std::optional<SlotPane>& slot_;
    QueuedUi& ui_;
};

// Floating must leave the picture where the user saw it: the frame opens at the pane's former
// screen position and size, already visible and painted. No layout call follows the rebuild, so
// showing the new pane has to bring all this about.
TEST(WindowService, ADetachedPaneShowsAtOncePaintedWhereItWas) {
    QueuedServices services(StyleColours);
    WindowService service;
    std::optional<SlotPane> pane;
    pane.emplace(pane, services.ui);
    service.mainWindow().clientWidget()->resize(640, 480);
    service.updateLayout();
    // Copied before the pane floats, because runPosted destroys this pane and the slot then holds
    // another object.
    const Rect docked = pane->clientRect();
    const Point screen = service.mainWindow().clientToScreen({docked.x, docked.y});

    PaneMenu::setFloating(service.dock(), *pane, true);
    // Until this runs, the slot still holds the old pane; the rebuild is only queued.
    services.ui.runPosted();
    FloatingFrame* frame = service.dock().frameOf(*pane);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->visible());
    const QRect placed = frame->window().widget()->geometry();
    EXPECT_EQ(placed.topLeft(), QPoint(screen.x, screen.y));
    EXPECT_EQ(placed.size(), QSize(docked.width, docked.height));
    const QImage& shown = frame->window().image();
    ASSERT_EQ(shown.size(), QSize(docked.width, docked.height));
    // The middle pixel must already be filled in the frame's own picture, so an empty frame that
    // is painted later would fail.
    EXPECT_EQ(shown.pixel(docked.width / 2, docked.height / 2) & 0xFFFFFF, 0x202020u);

    // Docked back, it fills the main window again and the frame is gone.
    PaneMenu::setFloating(service.dock(), *pane, false);
    services.ui.runPosted();
    EXPECT_EQ(service.dock().frameOf(*pane), nullptr);
    EXPECT_EQ(pane->clientRect(), docked);
}

TEST(WindowService, AFloatingPaneLivesAndDrawsInAFrameOfItsOwn) {
    Services services(StyleColours);
    WindowService service;
    std::optional<PaintedPane> pane;
    pane.emplace("Window.float", WholeArea);
    service.layoutClients(1000, 700);
    EXPECT_EQ(service.dock().frameOf(*pane), nullptr);

    setFloatingAndRebuild(service, pane, "Window.float", true);
    // The floating size is taken over from the docked rectangle. Of 1000 x 700, the two side
    // borders take 2 columns and the footer takes 24 rows, which leaves 998 x 676.
    EXPECT_EQ(pane->layout.w, 998);
    EXPECT_EQ(pane->layout.h, 676);
    FloatingFrame* frame = service.dock().frameOf(*pane);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pane->window(), &frame->window());
    // The frame must have drawing resources of its own; PaintedPane relies on this when it asks
    // for a brush by window.
    EXPECT_NE(&service.dock().windowResources(pane->window()), &service.resources());
    // Rebuilding the pane creates its frame hidden. It takes the next layout to show it.
    EXPECT_FALSE(frame->visible());
    service.updateLayout();
    EXPECT_TRUE(frame->visible());

    // The frame's size lays the pane out over its whole client area, in the frame's own picture.
    Message size;
    size.kind = MessageKind::Size;
    size.size = {300, 280};
    frame->window().deliver(size);
    EXPECT_EQ(pane->clientRect(), (Rect{0, 0, 300, 280}));
    ASSERT_EQ(frame->window().image().size(), QSize(300, 280));
    // The first and last pixels are sampled along with the centre, because a frame has no side
    // border or footer of its own: the pane covers 0 to 299 and 0 to 279.
    for (const auto& [x, y] : {std::pair{0, 0}, {150, 140}, {299, 279}})
        EXPECT_EQ(frame->window().image().pixel(x, y) & 0xFFFFFF, 0x202020u) << x << "," << y;

    // A frame moved or sized keeps its place; maximised it keeps the last normal place; minimised nothing.
    struct Case {
        Point at, extent;
        Platform::Ui::WindowState state;
        int32_t x, y, w, h, zoom;
    };
    using Platform::Ui::WindowState;
    // The rows run in order against one frame, each starting from what the last one left.
    // Maximising sets zoom but keeps 40, 50, 320, 300; minimising then changes nothing, so zoom is
    // still 1; the final normal row replaces the rectangle and clears zoom. Reordering the rows
    // would change the expected values.
    for (const Case& c : {Case{{40, 50}, {320, 300}, WindowState::Normal, 40, 50, 320, 300, 0},
                          Case{{0, 0}, {1920, 1080}, WindowState::Maximised, 40, 50, 320, 300, 1},
                          Case{{-32000, -32000}, {160, 28}, WindowState::Minimised, 40, 50, 320, 300, 1},
                          Case{{60, 70}, {330, 310}, WindowState::Normal, 60, 70, 330, 310, 0}}) {
        Message placed;
        placed.kind = MessageKind::Placed;
        placed.point = c.at;
        placed.size = c.extent;
        placed.state = c.state;
        frame->window().deliver(placed);
        const WindowClient::Layout& kept = pane->layout;
        EXPECT_EQ((std::array{kept.x, kept.y, kept.w, kept.h, kept.zoom}),
                  (std::array{c.x, c.y, c.w, c.h, c.zoom}))
            << c.at.x << "," << c.at.y;
    }

    // Made again, as at the next start, the frame opens where it was left.
    pane.reset();
    pane.emplace("Window.float", WholeArea);
    frame = service.dock().frameOf(*pane);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->window().widget()->geometry(), QRect(60, 70, 330, 310));
}

// Both flag values must give a frame without a minimise box that is a child of the main window.
// Only the value 2 also makes it frameless.
TEST(WindowService, FramesHaveNoMinimiseBoxAndPanesOfFlagsTwoNoCaption) {
    Services services(StyleColours);
    WindowService service;
    for (uint32_t flags : {1u, 2u}) {
        std::optional<PaintedPane> pane;
        pane.emplace("Window.float", WholeArea, flags);
        PaneMenu::setFloating(service.dock(), *pane, true);
        // The first pane was built docked, so it has to be replaced before a frame exists whose
        // flags can be read.
        pane.reset();
        pane.emplace("Window.float", WholeArea, flags);
        FloatingFrame* frame = service.dock().frameOf(*pane);
        ASSERT_NE(frame, nullptr);
        const Qt::WindowFlags shown = frame->window().widget()->windowFlags();
        EXPECT_FALSE(shown.testFlag(Qt::WindowMinimizeButtonHint)) << flags;
        EXPECT_EQ(shown.testFlag(Qt::FramelessWindowHint), flags == 2) << flags;
        EXPECT_EQ(frame->window().widget()->parentWidget(), service.mainWindow().widget());
        // Docked again for the next round.
        PaneMenu::setFloating(service.dock(), *pane, false);
    }
}

TEST(WindowService, ClosingAFrameHidesItsPaneUntilItIsShownAgain) {
    Services services(StyleColours);
    WindowService service;
    std::optional<PaintedPane> pane;
    pane.emplace("Window.float", WholeArea);
    service.layoutClients(1000, 700);
    setFloatingAndRebuild(service, pane, "Window.float", true);
    service.updateLayout();
    FloatingFrame* frame = service.dock().frameOf(*pane);
    ASSERT_NE(frame, nullptr);

    // While an export runs the close is swallowed.
    service.setInputEnabled(false, {});
    // The pane and its frame must both stay as they are, not just one of them, or the pane would
    // be marked hidden while its frame is still on screen.
    frame->window().widget()->close();
    EXPECT_FALSE(pane->hidden());
    EXPECT_TRUE(frame->visible());
    service.setInputEnabled(true, {});

    frame->window().widget()->close();
    EXPECT_TRUE(pane->hidden());
    EXPECT_FALSE(frame->visible());
    // Closing only hides: the frame object survives and still belongs to the pane, so showing the
    // pane again reuses it and the pointer held here stays usable below.
    EXPECT_EQ(service.dock().frameOf(*pane), frame);

    PaneMenu::toggleShown(service.dock(), *pane);
    EXPECT_FALSE(pane->hidden());
    EXPECT_TRUE(frame->visible());

    // Docked back, the pane lives in the main window again and its frame is gone.
    setFloatingAndRebuild(service, pane, "Window.float", false);
    EXPECT_EQ(service.dock().frameOf(*pane), nullptr);
    EXPECT_EQ(pane->window(), &service.mainWindow());
    service.layoutClients(1000, 700);
    // Back under the main window's layout, the pane starts one column in for the border and gets
    // 1000 - 2 = 998 columns and 700 - 24 = 676 rows.
    EXPECT_EQ(pane->clientRect(), (Rect{1, 0, 998, 676}));
}

// The title bars of floating panes open the frame's own menu at the point they give.
TEST(WindowService, FrameMenuMaximisesRestoresAndDocksBack) {
    Services services(StyleColours);
    WindowService service;
    std::optional<PaintedPane> pane;
    pane.emplace("Window.float", WholeArea);
    service.layoutClients(1000, 700);
    auto* frames = System::findService<PaneFrameService>();
    ASSERT_NE(frames, nullptr);
    // A docked pane has no frame, which is reported as an empty rectangle rather than as an error.
    EXPECT_EQ(frames->frameRect(*pane), Rect{});
    setFloatingAndRebuild(service, pane, "Window.float", true);
    service.updateLayout();
    FloatingFrame* frame = service.dock().frameOf(*pane);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frames->frameRect(*pane), frame->screenRect());

    struct Step {
        const char16_t* choose;
        std::vector<std::u16string> offered;
        bool maximisedAfter;
    };
    // The second step depends on the first. The entry at the second position names the opposite of
    // the current state, so the restore text is offered only because the frame has just been
    // maximised.
    const Step steps[] = {
        {u"最大化", {u"ウィンドウを統合", u"最大化", u"", u"ウィンドウを閉じる"}, true},
        {u"元のサイズに戻す", {u"ウィンドウを統合", u"元のサイズに戻す", u"", u"ウィンドウを閉じる"}, false},
    };
    for (const Step& step : steps) {
        std::vector<std::u16string> offered;
        Platform::Ui::Point at;
        // The runner stands in for the popup, which would otherwise wait for a user. It records
        // the texts and the position, then returns the id of the wanted entry as if it had been
        // clicked, or 0 when no entry matches.
        Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int x, int y) {
            at = {x, y};
            uint32_t chosen = 0;
            for (int i = 0; i < menu.itemCount(); ++i) {
                offered.push_back(menu.textAt(i));
                if (menu.textAt(i) == step.choose)
                    chosen = menu.idAt(i);
            }
            return chosen;
        });
        frames->showFrameMenu(*pane, {40, 60});
        // Removed straight away, because the function holds references to variables of this loop
        // round and must not be called after it.
        Platform::Ui::Menu::setRunner({});
        EXPECT_EQ(offered, step.offered);
        EXPECT_EQ(at, (Platform::Ui::Point{40, 60}));
        EXPECT_EQ(frame->maximised(), step.maximisedAfter);
    }

    frames->setFloating(*pane, false);
    // The pane was made anew when it floated, so its count began at zero and this single request
    // comes from docking back. The test does not carry out the rebuild; it checks the request and
    // the changed layout field.
    EXPECT_EQ(pane->rebuilds, 1);
    EXPECT_EQ(pane->layout.floating, 0);
}

// The lock disables all top windows for its lifetime but must remember which were enabled before.
// Simply enabling everything at the end would wake the frame that had been switched off on its own
// account.
TEST(WindowService, AModalScopeLeavesADisabledFrameDisabled) {
    Services services(StyleColours);
    WindowService service;
    std::optional<PaintedPane> kept, off;
    kept.emplace("Window.kept", WholeArea);
    off.emplace("Window.off", WholeArea);
    service.layoutClients(1000, 700);
    setFloatingAndRebuild(service, kept, "Window.kept", true);
    setFloatingAndRebuild(service, off, "Window.off", true);
    QWidget* main = service.mainWindow().widget();
    QWidget* keptFrame = service.dock().frameOf(*kept)->window().widget();
    QWidget* offFrame = service.dock().frameOf(*off)->window().widget();
    offFrame->setEnabled(false);
    {
        // The block sets the lock's lifetime: the first three checks run while it is held, and
        // those after the brace once it has been released.
        WindowLock lock;
        EXPECT_FALSE(main->isEnabled());
        EXPECT_FALSE(keptFrame->isEnabled());
        EXPECT_FALSE(offFrame->isEnabled());
    }
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(keptFrame->isEnabled());
    EXPECT_FALSE(offFrame->isEnabled());
}

TEST(WindowService, TabAndMessageStripsDrawInStyleColours) {
    Services services(StyleColours);
    WindowService service;
    Pane left{"Window.left", {0, 0, 0.2f, 1, AreaLeft, true}};
    Pane first{"Window.first", {0.2f, 0, 1, 1, AreaCentre, true}};
    Pane second{"Window.second", {0.2f, 0, 1, 1, AreaCentre, true}};
    service.layoutClients(1000, 700);
    DockLayout& layout = service.dock().layout;
    layout.setGroup(*service.dock().paneOf(second), true);
    layout.setGroup(*service.dock().paneOf(first), true);
    service.layoutClients(1000, 700);
    // Panes in one group share one area, so exactly one of the two is visible. The test does not
    // assume which, and works out every later position from this state.
    ASSERT_NE(first.hidden(), second.hidden());
    EXPECT_EQ(service.dock().tabsOf(left), nullptr);
    // The tab strip is found through the visible member only; asking for the hidden one gives
    // null, as does asking for a pane without a group.
    GroupTabControl* tabs = service.dock().tabsOf(first.hidden() ? second : first);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(service.dock().tabsOf(first.hidden() ? first : second), nullptr);
    const Rect strip = tabs->rect();
    ASSERT_GT(strip.height, 6);
    ASSERT_EQ(tabs->strip.members().size(), 2u);
    const bool firstTabShown = tabs->strip.members()[0]->shown();
    // The two tabs split the strip in half, and each is sampled 3 pixels in from its left edge to
    // miss the dividing lines. For a strip at x 200 that is 400 wide, the samples fall at 203 and
    // 403. The earlier height check keeps the row, also 3 pixels in, inside the strip.
    const int shownX = strip.x + (firstTabShown ? 3 : strip.width / 2 + 3);
    const int hiddenX = strip.x + (firstTabShown ? strip.width / 2 + 3 : 3);
    const int tabY = strip.y + 3;

    struct Case {
        int x, y;
        uint32_t rgb;
    };
    // Takes the caller's line number, because a failure inside this helper would otherwise point
    // here and not say which set of pixels was wrong.
    auto expectPixels = [&service](std::initializer_list<Case> cases, int line) {
        for (const Case& each : cases)
            EXPECT_EQ(rgbAt(service, each.x, each.y), each.rgb)
                << each.x << "," << each.y << " line " << line;
    };
    // The message strip spans the bottom 24 rows under the panes.
    expectPixels({{shownX, tabY, 0x36485E},
                  {hiddenX, tabY, 0x2A2A2A},
                  {strip.x + strip.width / 2, strip.y + strip.height / 2, 0x0A0A0A},
                  {300, 690, 0x181818},
                  {700, 699, 0x181818}},
                 __LINE__);

    // The pointer over the hidden member's tab lights it.
    Message move;
    move.kind = MessageKind::MouseMove;
    move.point = {hiddenX, tabY};
    service.windowProc(service.mainWindow(), move);
    expectPixels({{hiddenX, tabY, 0x343434}, {shownX, tabY, 0x36485E}}, __LINE__);

    // The context menu there is the hidden member's.
    std::vector<DockPane*> menus;
    // Replaces the menu with a recorder, so no popup opens and the test can see which member was
    // asked for.
    tabs->showMenu = [&menus](DockPane& member) { menus.push_back(&member); };
    Message context = move;
    context.kind = MessageKind::ContextMenu;
    service.windowProc(service.mainWindow(), context);
    // The menu belongs to the tab under the pointer, not to the visible pane, and must be asked
    // for exactly once.
    EXPECT_EQ(menus, (std::vector<DockPane*>{service.dock().paneOf(first.hidden() ? first : second)}));

    // A message fills the strip with the first progress colour, the progress part with the second.
    auto* messages = System::findService<Edit::MessageStrip>();
    ASSERT_NE(messages, nullptr);
    messages->showMessage(u"Saving");
    expectPixels({{300, 690, 0x242C38}, {700, 690, 0x242C38}}, __LINE__);
    service.messageStrip().setMessage(u"Saving", nullptr, 0.5f);
    // Half of 1000 columns is 500, so columns 0 to 499 carry the progress colour and column 500 is
    // the first with the plain message colour. Sampling both sides of that edge catches a boundary
    // that is off by one.
    expectPixels({{300, 690, 0x3A6EA5}, {499, 690, 0x3A6EA5}, {500, 690, 0x242C38}}, __LINE__);
    EXPECT_EQ(services.router.cursor.asked, Cursor::Wait);
    messages->showMessage(u"");
    expectPixels({{300, 690, 0x181818}}, __LINE__);
    EXPECT_EQ(services.router.cursor.asked, Cursor::Arrow);
}

TEST(WindowService, AnOpenListTakesTheClickThatClosesIt) {
    Services services(StyleColours);
    WindowService service;
    Rect everywhere{0, 0, 1000, 1000};
    Counter counter{&service.mainWindow(), &everywhere};
    // The list is a single shared object, so it is initialised here before the test adds its own
    // entry.
    ListBox& list = ListBox::shared();
    list.initialize();
    int chosen = 0;
    list.addEntry(
        u"one", [&chosen] { ++chosen; }, false);
    list.show({10, 10}, 100, 20, 0, {720, 1080});
    ASSERT_TRUE(list.shown());

    Message press;
    press.kind = MessageKind::LButtonDown;
    press.button = Platform::Ui::MouseButton::Left;
    press.point = {10, 10};
    Message release = press;
    release.kind = MessageKind::LButtonUp;
    EXPECT_TRUE(service.windowProc(service.mainWindow(), press));
    // The release has to be taken along with the press. The counter stays at zero, and the entry's
    // function does not run, although the click is at the very point passed to show.
    service.windowProc(service.mainWindow(), release);
    EXPECT_FALSE(list.shown());
    EXPECT_EQ(counter.presses, 0);
    EXPECT_EQ(chosen, 0);

    // An identical click now reaches the counter, so the list takes only the one click that closes
    // it.
    service.windowProc(service.mainWindow(), press);
    service.windowProc(service.mainWindow(), release);
    EXPECT_EQ(counter.presses, 1);
}

} // namespace
