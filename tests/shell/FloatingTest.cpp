/*
 * Tests how floating windows are placed, how panes leave and rejoin the dock layout, and how a
 * drawn picture reaches its window. The placement functions are run over tables of rectangles and
 * frame changes. The pane tests share a fixture with a laid out main window, detach or dock a pane
 * with setPaneFloating and then read the state of both pane and layout. The last test draws into
 * render targets over one picture and compares the window's image with it after each showing.
 */
#include "shell/Floating.h"

#include "media/Direct2DService.h"
#include "media/RenderTarget.h"
#include "platform/ui/TopWindow.h"
#include "shell/FloatingFrame.h"
#include "support/UiApplication.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Window;

namespace {

TEST(Floating, FrameIsEnlargedAndBroughtBackOnAScreen) {
    // The second screen is narrower and lower than the first, so a frame pushed back shows which
    // screen's edges were used.
    const std::vector<Rect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        Rect kept;
        Rect opened;
    };
    // Each side is first raised to at least 256. A frame that touches a screen then stays put; at
    // x -399 and width 400 its last column is still visible. Any other is moved inside the first
    // screen: 3200 becomes 1920 - 400 = 1520, and y 1080 becomes 1080 - 300 = 780, since a frame
    // starting at the lower edge shows nothing. Where the frame is larger than the screen, the
    // left and top edges win and give 0.
    for (const Case& c : {Case{{100, 100, 400, 300}, {100, 100, 400, 300}},   // as kept
                          Case{{100, 100, 40, 300}, {100, 100, 256, 300}},    // too narrow
                          Case{{100, 100, 0, 0}, {100, 100, 256, 256}},       // never sized
                          Case{{3000, 500, 400, 300}, {3000, 500, 400, 300}}, // on the second screen
                          Case{{3200, 500, 400, 300}, {1520, 500, 400, 300}}, // right of every screen
                          Case{{-900, -700, 400, 300}, {0, 0, 400, 300}},    // above and left of every screen
                          Case{{-399, 10, 400, 300}, {-399, 10, 400, 300}},  // one column still shows
                          Case{{500, 1080, 400, 300}, {500, 780, 400, 300}}, // just below the first screen
                          Case{{5000, 5000, 3000, 2000}, {0, 0, 3000, 2000}},   // larger than the screen
                          Case{{5000, 5000, -10, 100}, {1664, 824, 256, 256}}}) // negative size, off screen
    {
        EXPECT_EQ(fitFloatingFrame(c.kept, screens), c.opened) << c.kept.x << "," << c.kept.y;
    }
    // Without screens there is nothing to move the frame onto, so its size is raised and its
    // position stays.
    EXPECT_EQ(fitFloatingFrame({-5000, 0, 10, 10}, {}), (Rect{-5000, 0, 256, 256}));
}

TEST(Floating, PlacementIsKeptUnlessMaximisedOrMinimised) {
    struct Case {
        FrameChange change;
        WindowClient::Layout kept; // from x 10, y 20, w 300, h 400, zoom 1
    };
    WindowClient::Layout base{0, 0, 1, 1, AreaCentre, 0};
    base.x = 10, base.y = 20, base.w = 300, base.h = 400, base.zoom = 1;
    // Builds an expected layout from a copy of base, so a case spells out just the five values
    // that are compared.
    auto with = [&base](int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom) {
        WindowClient::Layout layout = base;
        layout.x = x, layout.y = y, layout.w = w, layout.h = h, layout.zoom = zoom;
        return layout;
    };
    // With either flag set, position, size and zoom stay as kept, although the change carries a
    // full-screen or an off-screen place. Otherwise each given point replaces its pair, a missing
    // one leaves it alone, and zoom drops to 0.
    for (const Case& c :
         {Case{{true, false, Point{0, 0}, Point{1920, 1080}}, with(10, 20, 300, 400, 1)},
          Case{{false, true, Point{-32000, -32000}, Point{160, 28}}, with(10, 20, 300, 400, 1)},
          Case{{false, false, Point{50, 60}, std::nullopt}, with(50, 60, 300, 400, 0)},
          Case{{false, false, std::nullopt, Point{500, 600}}, with(10, 20, 500, 600, 0)},
          Case{{false, false, Point{-5, 7}, Point{256, 256}}, with(-5, 7, 256, 256, 0)}}) {
        // A fresh copy per case, because keepFramePlacement changes the layout it is given.
        WindowClient::Layout layout = base;
        keepFramePlacement(layout, c.change);
        EXPECT_EQ(layout.x, c.kept.x);
        EXPECT_EQ(layout.y, c.kept.y);
        EXPECT_EQ(layout.w, c.kept.w);
        EXPECT_EQ(layout.h, c.kept.h);
        EXPECT_EQ(layout.zoom, c.kept.zoom);
    }
}

struct StoredLayout {
    WindowClient::Layout stored{0, 0, 1, 1, AreaCentre, 0};
};

// Bases are initialised from left to right, so StoredLayout has to come first: its layout must
// exist when it is passed to DockPane. A member of Pane would be built too late.
struct Pane : StoredLayout, DockPane {
    Pane() : DockPane(stored) {}
};

// A left pane and a centre group of two, the first shown, in a main window of 1000 × 700.
class FloatingPaneTest : public ::testing::Test {
protected:
    FloatingPaneTest() {
        layout.metrics.clientWidth = 1000;
        layout.metrics.clientHeight = 700;
        // The fractions are left, top, right and bottom edges of the client area: 0.2 of 1000 puts
        // the border between the left pane and the centre group near x 200.
        add({0, 0, 0.2f, 1}, AreaLeft);
        add({0.2f, 0, 1, 1}, AreaCentre);
        add({0.2f, 0, 1, 1}, AreaCentre);
        layout.layoutClients();
        // Pane 1 is set last and ends up as the shown member, with pane 2 hidden behind it; the
        // group test asserts this start.
        layout.setGroup(pane(2), true);
        layout.setGroup(pane(1), true);
    }
    void add(Fractions fractions, int32_t area) {
        // Held by pointer so that a pane keeps its address while the vector grows, since the
        // layout is handed the pane itself.
        panes.push_back(std::make_unique<Pane>());
        panes.back()->setFractions(fractions);
        panes.back()->layout.area = area;
        layout.addDocked(*panes.back());
    }
    Pane& pane(int i) { return *panes[i]; }

    DockLayout layout;
    std::vector<std::unique_ptr<Pane>> panes;
};

TEST_F(FloatingPaneTest, DetachingKeepsTheScreenPlaceOfTheRectangle) {
    // A copy, because detaching may change the pane's own rectangle.
    const Rect rect = pane(0).rect;
    EXPECT_TRUE(setPaneFloating(layout, pane(0), true, {rect.x + 40, rect.y + 60}));
    // Detaching a floating pane again reports false and must not move it: the position checked
    // below is still the one from the first call.
    EXPECT_FALSE(setPaneFloating(layout, pane(0), true, {0, 0}));
    EXPECT_EQ(pane(0).layout.floating, 1);
    EXPECT_EQ(pane(0).layout.x, rect.x + 40);
    EXPECT_EQ(pane(0).layout.y, rect.y + 60);
    EXPECT_EQ(pane(0).layout.w, rect.width);
    EXPECT_EQ(pane(0).layout.h, rect.height);
    EXPECT_FALSE(layout.isDocked(pane(0)));
}

TEST_F(FloatingPaneTest, DetachingTheShownGroupMemberShowsAnotherInItsPlace) {
    // The starting state is asserted first, otherwise the checks after detaching could pass
    // without any change.
    ASSERT_TRUE(pane(1).shown());
    ASSERT_FALSE(pane(2).shown());
    EXPECT_TRUE(setPaneFloating(layout, pane(1), true, {0, 0}));
    // The detached pane leaves the group and stays visible as a floating one, while pane 2 takes
    // its place. Pane 2 still counts as grouped, although it is the last member.
    EXPECT_EQ(pane(1).layout.group, 0);
    EXPECT_TRUE(pane(1).shown());
    EXPECT_TRUE(pane(2).shown());
    EXPECT_TRUE(pane(2).grouped());
}

TEST_F(FloatingPaneTest, DockingBackReturnsThePaneToTheLayout) {
    setPaneFloating(layout, pane(0), true, {0, 0});
    EXPECT_TRUE(setPaneFloating(layout, pane(0), false, {0, 0}));
    EXPECT_EQ(pane(0).layout.floating, 0);
    EXPECT_TRUE(layout.isDocked(pane(0)));
    // The rectangles are read after a new layout pass. The pane is expected to the left of the
    // centre group again, so its area has survived the floating.
    layout.layoutClients();
    EXPECT_GT(pane(0).rect.width, 0);
    EXPECT_LT(pane(0).rect.x, pane(1).rect.x);
}

// Each showing copies only what was drawn since the last, and the window ends up with the whole picture.
TEST(ShowPicture, TheWindowKeepsWhatWasNotRedrawnAndTakesWhatWas) {
    TestSupport::ensureUiApplication();
    Media::Direct2DService direct2d;
    // Each target below is built on the one before it, so picture, window and control must be
    // declared in this order.
    Media::WindowPicture picture{16, 12};
    Media::RenderTarget window{picture};
    Media::RenderTarget control{window};
    Platform::Ui::TopWindow top{Platform::Ui::TopWindow::Options{},
                                [](Platform::Ui::TopWindow&, const Platform::Ui::Message&) { return false; }};
    const auto fill = [&](Media::RenderTarget& target, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, Canvas::Color color) {
        // The scope has to stay alive while the rectangle is filled. Coordinates inside it start
        // at its own corner: the call with 4, 2, 9, 7 fills from 0, 0 with a size of 5 by 5.
        auto scope = target.beginDraw(left, top, right, bottom, true);
        target.fillRect(0, 0, right - left, bottom - top, Media::SolidColorBrush(color));
    };
    // Compares with the picture itself and not with fixed colours, so a region that was drawn but
    // not copied shows up as a difference.
    const auto expectShown = [&](const char* step) {
        showPicture(picture, top);
        const QImage& image = top.image();
        ASSERT_EQ(image.size(), QSize(16, 12)) << step;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                const Canvas::Color expected = picture.surface().pixel(uint32_t(x), uint32_t(y));
                const QColor shown = image.pixelColor(x, y);
                // The tolerance absorbs rounding to 8-bit channels, at most about 0.002, but not a
                // wrong colour. Red and blue suffice because the test draws in pure red and pure
                // blue.
                ASSERT_NEAR(shown.redF(), expected.r, 0.01) << step << " at " << x << ", " << y;
                ASSERT_NEAR(shown.blueF(), expected.b, 0.01) << step << " at " << x << ", " << y;
            }
        }
    };
    fill(window, 0, 0, 16, 12, {1, 0, 0, 1});
    expectShown("the first showing takes the whole picture");
    fill(control, 4, 2, 9, 7, {0, 0, 1, 1});
    // Two separate areas are drawn before one showing, so copying just the latest of them would
    // leave red where blue is expected.
    fill(control, 12, 8, 15, 11, {0, 0, 1, 1});
    expectShown("two controls drawn");
    // Two showings in a row with nothing drawn between must leave the earlier image in the window
    // and not clear it.
    showPicture(picture, top);
    expectShown("nothing drawn");
}

} // namespace
