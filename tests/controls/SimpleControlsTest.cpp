/*
 * Checks simple controls by their rectangles, their painted pixels and their response to pointer
 * messages. The base fixture writes a style file, builds settings and resources, and lays one pane
 * over a 400 × 300 picture; the list and title fixtures add their control to it. Input goes
 * through send() into the mouse router, and painting lands in the picture that pixel() reads. The
 * set-up order matters: files and path variables come before the settings, and the service gets
 * its window, root and resources before the pane is made.
 */
#include "PaneFixture.h"
#include "RouterDoubles.h"
#include "controls/ButtonIcons.h"
#include "controls/LayoutControl.h"
#include "controls/ListItemControl.h"
#include "controls/PaneFrameService.h"
#include "controls/RectControl.h"
#include "controls/TextControl.h"
#include "controls/TitleHeaderControl.h"
#include "controls/WindowClient.h"
#include "controls/WindowMouseService.h"
#include "controls/WindowResourceSet.h"
#include "controls/WindowTitleControl.h"
#include "core/EventTargets.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "platform/ui/Menu.h"
#include "support/TempFolder.h"
#include "support/UiApplication.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Window::Rect;

// Paints nothing itself, so the colours the tests read come from the controls or from what a test
// painted beforehand.
class Pane : public Window::WindowClientRenderTarget {
public:
    Pane() : WindowClientRenderTarget(u"Pane", "Window.simple", {0, 0, 1, 1, 4, true}, 1) {}
    void procPaint() override {}
    void recreateClient() override {}
};

// A row of a list: a plain control with an order key.
class Row : public Window::WindowControl, public Control::ListItemBase {
public:
    // Width 0 makes the row take the width of the list's row host, which is how the bar narrows
    // it. The base gets the row itself, so the list can reach the control through its item.
    Row(Control::ListItemControl& list, int key, bool canMove)
        : WindowControl(list.rowHost, 0, 0, 0, 30), ListItemBase(list, *this), key(key), canMove(canMove) {}
    void procPaint() override {}
    int orderKey() const override { return key; }
    void setOrderKey(int value) override { key = value; }
    bool movable() const override { return canMove; }

    int key;
    bool canMove;
};

// A main window of 400 × 300 with one pane filling it, its picture and its style.
class SimpleControls : public testing::Test {
protected:
    SimpleControls() {
        ensureUiApplication();
        // Each slot has its own colour, so a single pixel tells which brush painted it.
        folder.writeFile("install/style.conf", "[Color]\nBackground=102030\nText=ffffff\nTextDisable=808080\n"
                                               "TitleHeader=405060\nGrouping=203040\nGroupingSelect=a0b0c0\n"
                                               "ButtonBody=c0c0c0\nButtonBodyHover=00ff00\n"
                                               "ButtonBodyPress=0000ff\nButtonBodyDisable=404040\n"
                                               "Border=ff0000\n"
                                               "[Layout]\nScrollBarSize=20\nTitleHeaderHeight=22\n"
                                               "[Font]\nControl=12\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        resources = std::make_unique<Window::WindowResourceSet>(root);
        service.window = &window;
        service.root = &root;
        service.resources = resources.get();
        service.laidOut = {0, 0, 400, 300};
        pane = std::make_unique<Pane>();
        pane->updateRect(false);
    }

    Canvas::Color pixel(int x, int y) { return picture.surface().pixel(uint32_t(x), uint32_t(y)); }
    static Canvas::Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }
    // Alpha is not compared. The tolerance of 0.01 is about two and a half steps of 255, which
    // forgives rounding but still separates neighbouring style colours such as 0x10 and 0x20.
    void expectColor(int x, int y, Canvas::Color expected) {
        const Canvas::Color got = pixel(x, y);
        EXPECT_NEAR(got.r, expected.r, 0.01) << x << "," << y;
        EXPECT_NEAR(got.g, expected.g, 0.01) << x << "," << y;
        EXPECT_NEAR(got.b, expected.b, 0.01) << x << "," << y;
    }
    // The right and bottom edges are exclusive. The area must lie inside the picture, because
    // pixel() casts to unsigned and a negative coordinate would wrap to a huge one.
    int countColor(Rect area, Canvas::Color color) {
        int found = 0;
        for (int32_t y = area.y; y < area.y + area.height; ++y)
            for (int32_t x = area.x; x < area.x + area.width; ++x) {
                const Canvas::Color shown = pixel(x, y);
                found += std::abs(shown.r - color.r) < 0.01f && std::abs(shown.g - color.g) < 0.01f &&
                         std::abs(shown.b - color.b) < 0.01f;
            }
        return found;
    }
    // The target that the pointer at the point hovers.
    Window::WindowMouse* under(int32_t x, int32_t y) {
        // This is a real move through the router, so hover changes and their repainting happen as
        // well; the title tests rely on that to light the bar.
        send(MessageKind::MouseMove, x, y);
        return router.hoverTarget;
    }
    bool send(MessageKind kind, int32_t x, int32_t y, int32_t delta = 0) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        message.wheelDelta = delta;
        return router.handleMessage(&window, message);
    }

    TempFolder folder;
    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{400, 300};
    Media::RenderTarget root{picture};
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Window::WindowResourceSet> resources;
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    PictureClientService service;
    // Declared last so that the pane is destroyed first, while the service, router and resources
    // still exist.
    std::unique_ptr<Pane> pane;
};

struct FractionCase {
    const char* name;
    Rect spec;
    float left, top, right, bottom;
    Rect full;
    Rect visible;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FractionCase& c, std::ostream* out) {
    *out << c.name;
}

class LayoutFractions : public SimpleControls, public testing::WithParamInterface<FractionCase> {};

TEST_P(LayoutFractions, PlacesTheFractionsOfItsBox) {
    const FractionCase& c = GetParam();
    Control::LayoutControl node(pane->controls, c.spec.x, c.spec.y, c.spec.width, c.spec.height);
    node.left = c.left;
    node.top = c.top;
    node.right = c.right;
    node.bottom = c.bottom;
    // The fractions are set after construction, so the rectangle has to be computed again before
    // it is read.
    node.updateRect();
    EXPECT_EQ(node.fullRect(), c.full);
    EXPECT_EQ(node.visibleRect(), c.visible);
}

// A zero width or height reaches to the pane's edge, and a negative position counts from the far
// edge: -100 in 400 gives 300. Fractions then cut that box, each edge truncated: thirds of 100
// give 33 and 66, hence a width of 33. In the last case half of 200 added to 300 starts at 400, so
// the full width stays 100 and the visible width is 0.
const FractionCase kFractions[] = {
    {"WholeBox", {10, 20, 100, 50}, 0, 0, 1, 1, {10, 20, 100, 50}, {10, 20, 100, 50}},
    {"RightHalfOfThePane", {0, 0, 0, 0}, 0.5f, 0, 1, 1, {200, 0, 200, 300}, {200, 0, 200, 300}},
    {"ThirdsTruncate", {0, 0, 100, 0}, 1 / 3.0f, 0, 2 / 3.0f, 1, {33, 0, 33, 300}, {33, 0, 33, 300}},
    {"FromTheRightEdge", {-100, 0, 100, 100}, 0, 0.25f, 1, 0.75f, {300, 25, 100, 50}, {300, 25, 100, 50}},
    {"PastThePaneIsClipped", {300, 0, 200, 100}, 0.5f, 0, 1, 1, {400, 0, 100, 100}, {400, 0, 0, 100}},
};

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, LayoutFractions, testing::ValuesIn(kFractions),
                         [](const testing::TestParamInfo<FractionCase>& info) { return info.param.name; });

TEST_F(SimpleControls, ChildOfALayoutNodeIsPlacedInTheNode) {
    Control::LayoutControl node(pane->controls, 0, 0, 0, 0);
    node.left = 0.5f;
    node.top = 0.5f;
    Control::TextControl label(node, -50, 0, 0, 20, u"x", Control::TextControl::Left);
    Window::WindowClient::layoutControls(pane->controls);
    // The node covers the lower right quarter, from (200, 150) to (400, 300). The label starts 50
    // left of the node's right edge, at 350, and its zero width fills the remaining 50.
    EXPECT_EQ(label.fullRect(), (Rect{350, 150, 50, 20}));
}

// A list 200 × 100 at (10, 10) of rows 30 high.
class ListTest : public SimpleControls {
protected:
    // The fixture owns the rows and the list holds bare pointers to them, so a test that starts
    // over clears both vectors before calling this again. The layout is brought up to date here,
    // and rectangles can be read straight afterwards.
    void addRows(int count, bool movable = false) {
        for (int i = 0; i < count; ++i) {
            rows.push_back(std::make_unique<Row>(list, i, movable));
            list.rows.push_back(rows.back().get());
        }
        list.updateLayout();
        list.procMove();
    }
    std::vector<int> order() const {
        std::vector<int> keys;
        for (Control::ListItemBase* row : list.rows)
            keys.push_back(row->control->fullRect().y);
        return keys;
    }

    ManualTimers timers; // the bar's arrows repeat while held
    Control::ListItemControl list{pane->controls, 10, 10, 200, 100};
    // Declared after the list, so the rows are destroyed while the host they were built on still
    // exists.
    std::vector<std::unique_ptr<Row>> rows;
};

TEST_F(ListTest, BarShowsOnlyWhenTheRowsDoNotFitAndNarrowsTheRows) {
    struct Case {
        int rows;
        bool bar;
        int32_t rowWidth;
    };
    // Three rows are 90 high and fit in 100; four are 120 and need the bar, which takes 20 of the
    // 200 pixels. The empty list comes after that one, so the bar also has to disappear again.
    for (const Case& c : {Case{3, false, 200}, Case{4, true, 180}, Case{0, false, 200}}) {
        SCOPED_TRACE(c.rows);
        rows.clear();
        list.rows.clear();
        addRows(c.rows);
        EXPECT_EQ(list.barShown(), c.bar);
        EXPECT_EQ(list.contentHeight, 30 * c.rows);
        for (const auto& row : rows)
            EXPECT_EQ(row->fullRect().width, c.rowWidth);
    }
}

TEST_F(ListTest, ScrollStopsAtTheLastPageAndMovesTheRows) {
    struct Case {
        int rows;
        int32_t offset;
        int32_t start;
    };
    // The largest offset is content less view: four rows give 120 - 100 = 20, so 1000 stops at 20
    // and -5 at 0. Three rows or none fit, which leaves 0 as the only position.
    const Case cases[] = {{4, 1000, 20}, {4, -5, 0}, {4, 7, 7}, {0, 50, 0}, {3, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows to " << c.offset);
        rows.clear();
        list.rows.clear();
        addRows(c.rows);
        list.scroll(c.offset);
        // The row rectangles are read after a layout pass, which applies the new offset to them.
        Window::WindowClient::layoutControls(list.rowHost);
        EXPECT_EQ(list.start(), c.start);
        if (!rows.empty()) {
            EXPECT_EQ(rows[1]->fullRect().y, 10 + 30 - c.start);
        }
    }
}

TEST_F(ListTest, WheelMovesTwoAverageRowsAndRightDragPans) {
    addRows(6); // 180 high: up to 80
    // The average row is 180 / 6 = 30, and a step is two of them.
    EXPECT_EQ(list.scrollBar.lineStep, 60);
    send(MessageKind::MouseWheel, 50, 50, -120);
    EXPECT_EQ(list.start(), 60);
    // A second notch would reach 120, but the last page starts at 80.
    send(MessageKind::MouseWheel, 50, 50, -120);
    EXPECT_EQ(list.start(), 80);

    send(MessageKind::RButtonDown, 50, 50);
    send(MessageKind::MouseMove, 50, 80); // down by 30: the content follows the pointer
    EXPECT_EQ(list.start(), 50);
    EXPECT_EQ(devices.cursor, Window::Cursor::SizeAll);
    // Moving up by 60 would bring the offset from 50 to 110; it stops at 80.
    send(MessageKind::MouseMove, 50, 20);
    EXPECT_EQ(list.start(), 80);
    send(MessageKind::RButtonUp, 50, 20);
}

TEST_F(ListTest, ScrollBarGesturesMoveTheRows) {
    // Six rows of 30 in 100 pixels: the bar's arrows are 20 high at y 10 and 90, its track 60 long.
    struct Gesture {
        const char* name;
        int32_t from;
        int32_t pressY, dragY;
        int32_t start;
    };
    // The thumb is 60 × 100 / 180, about 33 pixels long, and at offset 0 covers y 30 to 63. A
    // press at 40 therefore grabs it, while one at 80 hits the track below and pages by a view,
    // cut to the limit of 80. The arrow presses at 15 and 100 fall within the first and last 20
    // pixels.
    const Gesture gestures[] = {
        {"ForwardArrowStepsTwoAverageRows", 0, 100, 100, 60},
        {"BackArrowStepsBack", 60, 15, 15, 0},
        {"TrackBelowTheThumbPagesForward", 0, 80, 80, 80},
        {"ThumbDragFollowsThePointer", 0, 40, 50, 30}, // 10 of 60 pixels: a sixth of 180
    };
    addRows(6);
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        list.scroll(g.from);
        // Both hosts are laid out before the gesture, so the thumb and rows stand where the
        // starting offset puts them.
        Window::WindowClient::layoutControls(list.barHost);
        Window::WindowClient::layoutControls(list.rowHost);
        send(MessageKind::MouseMove, 200, g.pressY);
        send(MessageKind::LButtonDown, 200, g.pressY);
        send(MessageKind::MouseMove, 200, g.dragY);
        send(MessageKind::LButtonUp, 200, g.dragY);
        EXPECT_EQ(list.start(), g.start);
        // No layout pass is made after the gesture: the gesture itself has to move the rows and
        // keep the bar's position equal to the list's.
        EXPECT_EQ(rows[0]->fullRect().y, 10 - g.start);
        EXPECT_EQ(list.scrollBar.start(), g.start);
    }
}

TEST_F(ListTest, HitTestFindsTheRowUnderThePointerAndTheBarInItsStrip) {
    addRows(4);
    list.scroll(20);
    Window::WindowClient::layoutControls(list.barHost);
    Window::WindowClient::layoutControls(list.rowHost);
    // At offset 20 row 0 spans y -10 to 20 and is cut off at the list's top, 10; row 1 follows
    // from 20 to 50.
    EXPECT_EQ(under(50, 15), rows[0].get()); // row 0 shows its last 10 pixels
    EXPECT_EQ(under(50, 25), rows[1].get());
    // The track runs from y 30 to 90. With 120 pixels of content the thumb starts at 30 + 20 × 60
    // / 120 = 40, so y 32 is bare track.
    EXPECT_EQ(under(200, 32), &list.scrollBar); // the track above the thumb
    EXPECT_EQ(list.indexOf(*rows[2]), 2);
    // It shares the row host but is not in the list's rows, so there is no index for it.
    Row stranger(list, 9, false);
    EXPECT_EQ(list.indexOf(stranger), -1);
}

TEST_F(ListTest, MoveItemExchangesOnlyMovableRows) {
    for (bool movable : {true, false}) {
        SCOPED_TRACE(movable);
        rows.clear();
        list.rows.clear();
        addRows(3, movable);
        // This is an exchange, not an insertion: the middle row keeps its place in both cases.
        list.moveItem(*rows[0], *rows[2]);
        // The fixture's vector keeps the order of creation while the list reorders its own, so the
        // expected order can be named from it.
        const std::vector<Row*> expected =
            movable ? std::vector<Row*>{rows[2].get(), rows[1].get(), rows[0].get()}
                    : std::vector<Row*>{rows[0].get(), rows[1].get(), rows[2].get()};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list.rows[i], expected[i]);
            EXPECT_EQ(expected[i]->fullRect().y, 10 + 30 * int32_t(i));
        }
    }
}

TEST_F(ListTest, PaintsTheBackgroundBelowShortContentAndTheBarThumb) {
    {
        // Red underneath shows which pixels a later paint leaves untouched. The inner block ends
        // this drawing scope before the list paints.
        auto scope = root.beginDraw(0, 0, 400, 300, true);
        root.fillRectangle(resources->brush(Window::BrushSlot::Border));
    }
    // Two rows end at y 70, so y 80 belongs to the list's background and y 50 to a row.
    addRows(2);
    list.procPaint();
    expectColor(100, 80, rgb(0x10, 0x20, 0x30)); // below the rows
    expectColor(100, 50, rgb(0xff, 0, 0));       // the rows paint nothing here
    rows.clear();
    list.rows.clear();
    addRows(4);
    list.procPaint();
    // The bar's arrows take 20 pixels at each end; its thumb covers the first 100 of 120 rows' pixels.
    expectColor(200, 50, rgb(0xc0, 0xc0, 0xc0)); // thumb at the top of the track
    expectColor(192, 50, rgb(0x10, 0x20, 0x30)); // inset beside the thumb
    expectColor(200, 87, rgb(0x10, 0x20, 0x30)); // track below the thumb
}

TEST_F(SimpleControls, LabelLetsThePointerThroughAndPaintsItsFillAndFrame) {
    Control::LayoutControl below(pane->controls, 0, 0, 100, 40);
    // The label is added later over the same area, so it would be hovered if it took input. Its
    // empty text keeps the sampled middle pixel clear of ink.
    Control::TextControl label(pane->controls, 0, 0, 100, 40, u"", Control::TextControl::Centred);
    EXPECT_EQ(under(10, 10), &below);
    label.backgroundBrush = Window::BrushSlot::Background;
    label.frameBrush = Window::BrushSlot::Border;
    label.procPaint();
    expectColor(0, 20, rgb(0xff, 0, 0));
    expectColor(50, 20, rgb(0x10, 0x20, 0x30));
}

TEST_F(SimpleControls, LabelWiderThanItsControlIsPlacedByAlignmentAndClipped) {
    struct Case {
        const char* name;
        Control::TextControl::Alignment alignment;
        bool inkInside;
    };
    // Two solid blocks far apart: centred, only the gap between them falls inside the 20 pixels.
    const std::u16string text = u"\u2588" + std::u16string(20, u' ') + u"\u2588";
    const Rect area{100, 100, 20, 30};
    // Text is ffffff in the style and nothing else painted here is white, so white pixels are ink.
    // Solid blocks give fully white pixels, which the narrow colour match needs.
    const Canvas::Color white = rgb(0xff, 0xff, 0xff);
    for (const Case& c : {Case{"Left", Control::TextControl::Left, true},
                          Case{"CentredStartsLeftOfItsRectangle", Control::TextControl::Centred, false}}) {
        SCOPED_TRACE(c.name);
        {
            // Painting the whole picture again removes the ink of the previous pass, which would
            // otherwise be counted.
            auto scope = root.beginDraw(0, 0, 400, 300, true);
            root.fillRectangle(resources->brush(Window::BrushSlot::Background));
        }
        Control::TextControl label(pane->controls, area.x, area.y, area.width, area.height, text,
                                   c.alignment);
        label.procPaint();
        const int inside = countColor(area, white);
        EXPECT_EQ(inside > 0, c.inkInside);
        EXPECT_EQ(countColor({0, 0, 400, 300}, white), inside); // nothing past the rectangle
    }
}

TEST_F(SimpleControls, RectangleFillsThenLetsItsOwnerDrawInItsScope) {
    Control::RectControl box(pane->controls, 100, 100, 50, 50);
    box.fillBrush = Window::BrushSlot::Background;
    // Runs after the fill, or the fill would cover its square. Its (0, 0) is the control's corner,
    // so the red square lands at 100 to 110 in the picture.
    box.onPaint = [this](Control::RectControl& control) {
        control.fillRect(0, 0, 10, 10, resources->brush(Window::BrushSlot::Border));
    };
    box.procPaint();
    expectColor(105, 105, rgb(0xff, 0, 0)); // the owner's drawing is relative to the control
    expectColor(120, 120, rgb(0x10, 0x20, 0x30));
    expectColor(155, 155, rgb(0, 0, 0));
}

TEST_F(SimpleControls, TitleHeaderSpansTheTopUnlessThePaneFloats) {
    Control::TitleHeaderControl header(pane->controls, u"Title");
    EXPECT_EQ(header.fullRect(), (Rect{0, 0, 400, 24}));
    // The header takes no input; the pane beneath it is hovered.
    EXPECT_EQ(under(10, 10), pane.get());
    header.procPaint();
    expectColor(395, 5, rgb(0x40, 0x50, 0x60));
    expectColor(395, 23, rgb(0x10, 0x20, 0x30));

    // The flag is set before the second header is constructed, because its rectangle is read
    // without another update.
    pane->layout.floating = 1;
    Control::TitleHeaderControl hidden(pane->controls, u"Title");
    EXPECT_EQ(hidden.visibleRect().width, 0);
    EXPECT_EQ(hidden.visibleRect().height, 0);
}

// The floating frame as the title bar sees it: a move may shift it.
class FakeFrames : public Window::PaneFrameService {
public:
    Rect frameRect(Window::WindowClient&) override { return frame; }
    void startSystemMove(Window::WindowClient&) override {
        ++moves;
        // The frame moves within the call, so the caller can compare the rectangle from before the
        // move with the one after it. A shift of 0 plays a press that is released without
        // dragging.
        frame.x += shift;
    }
    void showFrameMenu(Window::WindowClient&, Point screen) override { menuAt.push_back(screen); }
    void setFloating(Window::WindowClient&, bool floating) override { floated.push_back(floating); }

    Rect frame{100, 100, 300, 200};
    int32_t shift = 0;
    int moves = 0;
    std::vector<Point> menuAt;
    std::vector<bool> floated;

private:
    // The title bar is never handed this object and finds it through the provider. As the last
    // member it is constructed after the data it exposes and destroyed before it.
    System::Provider<Window::PaneFrameService> provider_{*this};
};

class TitleTest : public SimpleControls {
protected:
    TitleTest() {
        title.onClick = [this](Component::WindowTitleControl&) { ++clicks; };
    }

    // Declared before the title, so the frame service exists for the title's whole life.
    FakeFrames frames;
    Component::WindowTitleControl title{pane->controls, 24, u"Colour", Window::BitmapSlot::ColourCircles};
    int clicks = 0;
};

TEST_F(TitleTest, PressClicksDockedAndOnReleaseOnlyWhenTheFloatingFrameStayed) {
    struct Case {
        const char* name;
        bool floating;
        int32_t shift;
        int afterPress, afterRelease, moves;
    };
    // Docked, the press clicks at once and starts no move. Floating, the press starts a move and
    // the click waits for the release, where a frame shifted by 15 suppresses it.
    const Case cases[] = {
        {"Docked", false, 0, 1, 1, 0},
        {"FloatingStayed", true, 0, 0, 1, 1},
        {"FloatingMoved", true, 15, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one title, so the counters start again for each.
        clicks = 0;
        frames.moves = 0;
        frames.shift = c.shift;
        pane->layout.floating = c.floating;
        // With x at 100 the press lands on the bar itself, clear of the icon at 2 to 22.
        send(MessageKind::LButtonDown, 100, 10);
        EXPECT_EQ(clicks, c.afterPress);
        send(MessageKind::LButtonUp, 100, 10);
        EXPECT_EQ(clicks, c.afterRelease);
        EXPECT_EQ(frames.moves, c.moves);
    }
}

TEST_F(TitleTest, IconOpensTheFrameMenuFloatingAndOffersToDetachDocked) {
    pane->layout.floating = 1;
    send(MessageKind::LButtonDown, 10, 10);
    send(MessageKind::LButtonUp, 10, 10);
    ASSERT_EQ(frames.menuAt.size(), 1u);
    // Screen coordinates: the title is 24 high, and the client point (0, 24) comes out as (1000,
    // 524) through the test window.
    EXPECT_EQ(frames.menuAt[0], (Point{1000, 524})); // below the title's left edge
    EXPECT_EQ(clicks, 0);

    pane->layout.floating = 0;
    std::vector<std::u16string> offered;
    // Records the first item and chooses it, which should detach the pane through setFloating.
    Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) {
        offered.push_back(menu.textAt(0));
        return menu.idAt(0);
    });
    send(MessageKind::LButtonDown, 10, 10);
    send(MessageKind::LButtonUp, 10, 10);
    // The runner refers to a local vector, so it is removed before that vector goes out of scope.
    Platform::Ui::Menu::setRunner({});
    EXPECT_EQ(offered, std::vector<std::u16string>{u"個別ウィンドウ"});
    EXPECT_EQ(frames.floated, std::vector<bool>{true});
    EXPECT_EQ(clicks, 0);
}

TEST_F(TitleTest, LabelAndStripTakeNoInputAndHoverLightsTheBar) {
    // The label starts after the 24 pixel icon square and a gap of 2, and takes the remaining 374
    // of 400.
    EXPECT_EQ(title.label.fullRect(), (Rect{26, 0, 374, 24}));
    EXPECT_EQ(title.label.text, u"Colour");
    EXPECT_EQ(title.label.textBrush, Window::BrushSlot::TextDisable);
    title.procPaint();
    expectColor(30, 1, rgb(0x20, 0x30, 0x40));
    EXPECT_EQ(under(399, 10), &title);
    EXPECT_EQ(under(200, 10), &title);
    // No paint call stands between the hover and this check: entering the bar has to repaint it,
    // and so does leaving it below.
    expectColor(30, 1, rgb(0xa0, 0xb0, 0xc0));
    under(200, 100);
    expectColor(30, 1, rgb(0x20, 0x30, 0x40));

    title.onClick = nullptr; // nothing to click: the bar stays unlit
    under(200, 10);
    // Painted explicitly, so the check covers the colour the bar would choose and not merely the
    // lack of a repaint.
    title.procPaint();
    expectColor(30, 1, rgb(0x20, 0x30, 0x40));
}

TEST_F(TitleTest, StripGrowsLeftwardOneTitleHeightPerButton) {
    title.addBitmapButton(nullptr);
    title.addIconButton(&Control::IconPlus);
    title.addCloseButton(*pane);
    EXPECT_EQ(title.buttonCount, 3);
    // The right edge stays at 400 while each button adds 24 on the left: three of them start at
    // 328.
    EXPECT_EQ(title.strip.fullRect(), (Rect{400 - 3 * 24, 2, 3 * 24, 20}));
    // The close button is an icon button too, so it sits second in that vector. The three stand at
    // 328, 352 and 376, each 20 wide in a step of 24.
    const Window::WindowControl* buttons[] = {title.bitmapButtons[0].get(), title.iconButtons[0].get(),
                                              title.iconButtons[1].get()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->fullRect(), (Rect{400 - 3 * 24 + i * 24, 2, 20, 20})); // in the order added
        EXPECT_EQ(under(buttons[i]->fullRect().x + 10, 12), buttons[i]);
    }
    EXPECT_EQ(title.iconButton.fullRect(), (Rect{2, 2, 20, 20}));
}

// Counts the times the window lays its panes out.
class LayoutCount : public Event::LayoutUpdater {
public:
    void updateLayout() override { ++count; }
    int count = 0;

private:
    // The close button is given only the pane, so the layout request reaches this counter through
    // the provider.
    System::Provider<Event::LayoutUpdater> provider_{*this};
};

TEST_F(TitleTest, CloseButtonHidesOnlyAShownPaneAndLaysTheWindowOut) {
    struct Case {
        const char* name;
        bool hiddenBefore;
        int layouts;
    };
    LayoutCount layouts;
    title.addCloseButton(*pane);
    for (const Case& c : {Case{"Shown", false, 1}, Case{"AlreadyHidden", true, 0}}) {
        SCOPED_TRACE(c.name);
        pane->layout.hide = c.hiddenBefore;
        layouts.count = 0;
        // The only button spans x 376 to 396 and y 2 to 22, so this press and release fall inside
        // it.
        send(MessageKind::LButtonDown, 390, 12);
        send(MessageKind::LButtonUp, 390, 12);
        EXPECT_TRUE(pane->hidden());
        // The pane is hidden at the end of both cases; the layout count is what tells them apart.
        EXPECT_EQ(layouts.count, c.layouts);
        EXPECT_EQ(clicks, 0); // the button takes the press from the bar
    }
}

TEST_F(TitleTest, ButtonsTakeTheBarsBackgroundUntilHovered) {
    const Canvas::Color grouping = rgb(0x20, 0x30, 0x40), lit = rgb(0xa0, 0xb0, 0xc0);
    const Canvas::Color hover = rgb(0, 0xff, 0);
    // Adding the close button moves this one left by 24, from 376 to 352, so the test asks for its
    // rectangle each time. A null bitmap leaves its background bare.
    Control::BitmapButtonControl& plain = title.addBitmapButton(nullptr);
    Control::IconButtonControl& close = title.addCloseButton(*pane);
    title.procPaint();
    expectColor(plain.fullRect().x + 1, 3, grouping);
    expectColor(close.fullRect().x + 1, 3, grouping);
    // The middle of the button lies on the cross, while the samples at offset 1 stay near the edge
    // and read the background.
    expectColor(close.fullRect().x + 10, 12, rgb(0xff, 0xff, 0xff)); // the cross in "Text"

    under(200, 10); // the bar lights, and its buttons with it
    expectColor(plain.fullRect().x + 1, 3, lit);
    expectColor(close.fullRect().x + 1, 3, lit);

    // Going from the bar to a button changes the hover target: the button shows its own hover
    // colour and the bar loses its light.
    under(close.fullRect().x + 10, 12);
    expectColor(close.fullRect().x + 1, 3, hover);
    under(plain.fullRect().x + 10, 12);
    expectColor(plain.fullRect().x + 1, 3, hover);
    // Leaving the close button returns it to the bar's current background, which is unlit because
    // the pointer is on the other button.
    expectColor(close.fullRect().x + 1, 3, grouping); // the bar is no longer under the pointer
}

} // namespace
