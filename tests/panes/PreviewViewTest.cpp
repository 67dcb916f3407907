/*
 * Checks the placing, scrolling, zooming and drawing of a preview frame. The table tests call the
 * pure functions for placement, fit zoom and zoom list directly, and one test prepares frames to
 * see released pictures used again. The remaining tests share a fixture whose pane holds a 190 x
 * 80 view: show() takes a picture through request, render and pump, after which a test reads the
 * bars, the frame rectangle or single pixels. Zoom is in percent, with 0 for fitting the whole
 * frame.
 */
#include "panes/PreviewView.h"

#include "PreviewFixture.h"
#include "controls/WindowMenu.h"
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Component::FramePlacement;
using Component::FrameRectF;
using namespace PaneTest;

// One call of placeFrame with its expected result. A zoom of zero or below means fit; the content
// size is 0 x 0 unless the bars are shown.
struct PlacementCase {
    const char* name;
    int32_t bitmapWidth, bitmapHeight, viewportWidth, viewportHeight, zoom, scrollX, scrollY;
    FrameRectF rect;
    bool bars;
    int32_t contentWidth, contentHeight;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlacementCase; a failure then prints the case name instead of the raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class FramePlacementRule : public testing::TestWithParam<PlacementCase> {};

TEST_P(FramePlacementRule, PlacesTheBitmapInTheViewport) {
    const PlacementCase& c = GetParam();
    const FramePlacement placed = Component::placeFrame(c.bitmapWidth, c.bitmapHeight, c.viewportWidth,
                                                        c.viewportHeight, c.zoom, c.scrollX, c.scrollY);
    EXPECT_FLOAT_EQ(placed.rect.left, c.rect.left);
    EXPECT_FLOAT_EQ(placed.rect.top, c.rect.top);
    EXPECT_FLOAT_EQ(placed.rect.right, c.rect.right);
    EXPECT_FLOAT_EQ(placed.rect.bottom, c.rect.bottom);
    EXPECT_EQ(placed.bars, c.bars);
    EXPECT_EQ(placed.contentWidth, c.contentWidth);
    EXPECT_EQ(placed.contentHeight, c.contentHeight);
}

// Fitting takes the smaller ratio: 1920 x 1080 in 960 x 720 scales by 0.5 to 960 x 540, leaving
// (720 - 540) / 2 = 90 above. An axis on which the frame fits is centred and ignores its scroll
// value, as with the 7 in the small frame and the 40 in OnlyTooHighScrollsOnlyY. A scrolled axis
// begins at minus the scroll value. Fitting may place an edge on half a pixel (277.5), while a
// fixed zoom starts on whole ones.
const PlacementCase kPlacements[] = {
    {"FitWideFrameIsWidthLimited", 1920, 1080, 960, 720, 0, 0, 0, {0, 90, 960, 630}, false, 0, 0},
    {"FitTallFrameIsHeightLimited", 1080, 1920, 960, 720, 0, 0, 0, {277.5f, 0, 682.5f, 720}, false, 0, 0},
    {"FitSameShapeFillsTheViewport", 400, 200, 200, 100, 0, 0, 0, {0, 0, 200, 100}, false, 0, 0},
    {"NegativeZoomFits", 400, 200, 200, 100, -3, 5, 5, {0, 0, 200, 100}, false, 0, 0},
    {"ZeroSizeBitmapIsNoBitmap", 0, 0, 960, 720, 0, 0, 0, {}, false, 0, 0},
    {"ZeroWidthBitmapIsNoBitmap", 0, 10, 960, 720, 100, 0, 0, {}, false, 0, 0},
    {"HundredCentresASmallFrame", 100, 50, 200, 100, 100, 7, 7, {50, 25, 150, 75}, false, 0, 0},
    // 151.5 wide: the centring drops the fraction, the rectangle keeps it.
    {"OddZoomCentresOnWholePixels", 101, 51, 200, 100, 150, 0, 0, {24, 12, 175.5f, 88.5f}, false, 0, 0},
    {"TooWideAndHighScrollsBothAxes",
     1920,
     1080,
     960,
     720,
     200,
     100,
     200,
     {-100, -200, 3740, 1960},
     true,
     3840,
     2160},
    {"OnlyTooHighScrollsOnlyY", 100, 300, 200, 100, 100, 40, 60, {50, -60, 150, 240}, true, 100, 300},
    {"ContentRoundsToNearest", 101, 201, 100, 100, 150, 0, 0, {0, 0, 151.5f, 301.5f}, true, 152, 302},
};

// The names become part of the test names, so each has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FramePlacementRule, testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitZoom, IsTheLargerZoomAtWhichTheWholeFrameFits) {
    struct Case {
        int32_t bw, bh, vw, vh, expected;
    };
    // The result is the smaller ratio in whole percent, rounded down so the frame never overflows:
    // 199 / 100 gives 199 although the height would allow 200, and 1 / 3 gives 33. A bitmap with
    // no width yields 100, whatever its height.
    const Case cases[] = {
        {1920, 1080, 960, 720, 50}, {100, 50, 200, 100, 200}, {100, 50, 199, 100, 199},
        {0, 0, 200, 100, 100},      {0, 50, 200, 100, 100},   {3, 3, 1, 1, 33},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Component::fitZoom(c.bw, c.bh, c.vw, c.vh), c.expected)
            << c.bw << "x" << c.bh << " in " << c.vw << "x" << c.vh;
    }
}

TEST(ZoomList, KeepsTheNumbersFromZeroUpInOrder) {
    struct Case {
        const char* text;
        std::vector<int32_t> expected;
    };
    // Empty fields, words and negative numbers are dropped without ending the list, and a space
    // before a number is accepted. The order is that of the text, not sorted: 400 stays before 33.
    const Case cases[] = {
        {"0,25,50,abc,-5,100", {0, 25, 50, 100}},
        {"", {}},
        {",200,,", {200}},
        {"400, 33", {400, 33}},
        {"-1,x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Component::parseZoomList(c.text), c.expected) << c.text;
}

// The bytes of every row of a surface, without the padding at their ends.
std::vector<uint8_t> rowBytes(const Canvas::Surface& surface) {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < surface.height(); ++y) {
        const uint8_t* row = surface.bits() + size_t(y) * surface.pitch();
        // A pixel takes four bytes. Rows are found by the pitch but cut at the width, because
        // padding bytes may differ between two equal pictures.
        bytes.insert(bytes.end(), row, row + size_t(surface.width()) * 4);
    }
    return bytes;
}

// Playback lets a prepared frame go on the UI thread: its pictures are reused by a frame prepared later,
// which then holds its own pixels only, as new pictures would.
TEST(PreparedFrames, PicturesLetGoAreReusedWithTheNewFramesPixels) {
    // A frame size no other test prepares, shrunk to sizes no other test shrinks to: no spares of them
    // are there yet. A reused shrunk picture is not cleared, so the frame drawn must cover every pixel.
    const uint32_t width = 203, height = 101;
    // The earlier frame is plain white and the later one patterned, so any pixel left over from
    // the reused picture shows up in the comparison.
    const auto white = PaneTest::picture(width, height, [](uint32_t, uint32_t) { return 0xffffffu; });
    const auto pattern = PaneTest::picture(width, height, [](uint32_t x, uint32_t y) {
        return (x * 37 + y * 11) % 256 << 16 | (x * y) % 256 << 8 | (x ^ y) % 256;
    });
    const Canvas::Surface source(width, height, Canvas::PixelFormat::Rgbx8, pattern->data.data(),
                                 pattern->pitch);
    for (const auto& [shrunkWidth, shrunkHeight] : {std::pair{71, 37}, {150, 99}, {202, 50}, {13, 100}}) {
        SCOPED_TRACE(std::to_string(shrunkWidth) + "x" + std::to_string(shrunkHeight));
        // The size travels as one number, width in the upper 32 bits and height in the lower.
        const uint64_t shrink = uint64_t(shrunkWidth) << 32 | uint32_t(shrunkHeight);
        // This reference stays alive to the end of the pass, so its pictures are not free when the
        // later frame looks for some to reuse.
        const auto expected = Component::prepareFrame(*pattern, shrink);
        auto earlier = Component::prepareFrame(*white, shrink);
        // The addresses must be taken before the reset. Afterwards they are only compared, never
        // read through.
        const uint8_t* earlierBitmap = earlier->bitmap->surface.bits();
        const uint8_t* earlierShrunk = earlier->shrunk->surface.bits();
        earlier.reset();

        const auto later = Component::prepareFrame(*pattern, shrink);
        // An equal address proves the reuse; the row comparisons below then prove that the
        // contents are the new frame's.
        EXPECT_EQ(later->bitmap->surface.bits(), earlierBitmap);
        EXPECT_EQ(later->shrunk->surface.bits(), earlierShrunk);
        EXPECT_EQ(rowBytes(later->bitmap->surface), rowBytes(source));
        EXPECT_EQ(rowBytes(later->shrunk->surface), rowBytes(expected->shrunk->surface));
    }
}

// Builds the pane in the constructor, so every test starts with a view that has no frame yet.
class PreviewViewTest : public PreviewFixture {
protected:
    PreviewViewTest() { makePane(); }

    // Shows a picture as an edit frame.
    void show(std::shared_ptr<Media::ImageBuffer> image) {
        // Emptying the list first keeps requests left by earlier steps, such as a zoom change,
        // apart from the one made here. Request, render and pump have to run in this order, since
        // the tests read the view as soon as show() returns.
        renderer.requests.clear();
        preview->requestFrame(0);
        renderer.render(0, std::move(image));
        ui.pump();
    }
    Component::PreviewControl& view() { return preview->view(); }
    Canvas::Color at(uint32_t x, uint32_t y) { return pixel(x, y); }
};

TEST_F(PreviewViewTest, LaysTheViewOutBesideThePlayerStripAndLevelColumn) {
    // The numbers of the tests below build on this 190 x 80 area; bars 10 thick reduce it to 180 x
    // 70.
    EXPECT_EQ(view().fullRect(), (Window::Rect{0, 0, 190, 80}));
    EXPECT_EQ(view().viewport().fullRect(), (Window::Rect{0, 0, 190, 80}));
}

TEST_F(PreviewViewTest, WithoutABitmapTheBarsGoAndTheSurfaceFillsTheViewport) {
    EXPECT_EQ(view().getFrameRect(), FrameRectF{});
    EXPECT_FALSE(view().barsShown());
    EXPECT_EQ(view().surface().fullRect(), (Window::Rect{0, 0, 190, 80}));
    // The same answer fitZoom gives for a bitmap without a size.
    EXPECT_EQ(view().getFitZoom(), 100);
}

TEST_F(PreviewViewTest, AFrameLargerThanTheViewportShowsBothBarsCentred) {
    view().setZoom(100);
    show(solid(400, 200, 0xff0000));
    ASSERT_TRUE(view().barsShown());
    EXPECT_EQ(view().surface().fullRect(), (Window::Rect{0, 0, 180, 70}));
    const auto& horizontal = view().horizontalBar();
    const auto& vertical = view().verticalBar();
    EXPECT_EQ(horizontal.fullRect(), (Window::Rect{0, 70, 180, 10}));
    EXPECT_EQ(vertical.fullRect(), (Window::Rect{180, 0, 10, 70}));
    EXPECT_EQ(horizontal.maximum, 400);
    EXPECT_EQ(vertical.maximum, 200);
    // The span from start to end is the page, as long as the visible surface: 180 of 400 across
    // and 70 of 200 down.
    EXPECT_EQ(horizontal.end() - horizontal.start(), 180);
    EXPECT_EQ(vertical.end() - vertical.start(), 70);
    // Centred means (400 - 180) / 2 = 110 and (200 - 70) / 2 = 65; one pixel of rounding is
    // allowed.
    EXPECT_NEAR(horizontal.start(), 110, 1);
    EXPECT_NEAR(vertical.start(), 65, 1);
    const FrameRectF rect = view().getFrameRect();
    EXPECT_FLOAT_EQ(rect.left, -float(horizontal.start()));
    EXPECT_FLOAT_EQ(rect.top, -float(vertical.start()));
}

TEST_F(PreviewViewTest, ScrollingStopsAtTheEndsOfEachBar) {
    view().setZoom(100);
    show(solid(400, 200, 0xff0000));
    struct Case {
        int32_t x, y, startX, startY;
    };
    // The largest starts are 400 - 180 = 220 and 200 - 70 = 130. Values beyond either end are held
    // there, and the last case asks for exactly the ends.
    const Case cases[] = {{1000, 1000, 220, 130}, {-50, -7, 0, 0}, {30, 40, 30, 40}, {220, 130, 220, 130}};
    for (const Case& c : cases) {
        view().scrollTo(c.x, c.y);
        EXPECT_EQ(view().horizontalBar().start(), c.startX) << c.x;
        EXPECT_EQ(view().verticalBar().start(), c.startY) << c.y;
        EXPECT_EQ(view().getFrameRect().left, -float(c.startX));
    }
}

TEST_F(PreviewViewTest, ABarGestureScrollsThatAxisOnly) {
    view().setZoom(100);
    show(solid(400, 200, 0xff0000));
    // Both axes start away from zero, so a gesture that reset the other axis would be noticed.
    view().scrollTo(10, 20);
    // Dragging the thumb far past the end asks for a start the view holds at max - page.
    view().horizontalBar().onChange(view().horizontalBar(), 5000);
    EXPECT_EQ(view().horizontalBar().start(), 220);
    EXPECT_EQ(view().verticalBar().start(), 20);
    view().verticalBar().onChange(view().verticalBar(), 3);
    EXPECT_EQ(view().horizontalBar().start(), 220);
    EXPECT_EQ(view().verticalBar().start(), 3);
}

TEST_F(PreviewViewTest, ChangingTheZoomKeepsTheVisibleCentre) {
    view().setZoom(100);
    show(solid(400, 200, 0xff0000));
    view().scrollTo(100, 50); // centre x at 190 of 400, y at 85 of 200
    view().setZoom(200);
    const auto& horizontal = view().horizontalBar();
    const auto& vertical = view().verticalBar();
    EXPECT_EQ(horizontal.maximum, 800);
    EXPECT_EQ(vertical.maximum, 400);
    // The centre pixel's middle, 190.5 of 400, lands at 381 of 800, and 85.5 of 200 at 171 of 400.
    // The tolerance of 2 covers the whole-pixel starts, for example 290 with a page of 180, whose
    // centre is 380.
    EXPECT_NEAR((horizontal.start() + horizontal.end()) / 2.0, 2 * 190.5, 2);
    EXPECT_NEAR((vertical.start() + vertical.end()) / 2.0, 2 * 85.5, 2);
}

TEST_F(PreviewViewTest, FitHidesTheBarsAgain) {
    view().setZoom(100);
    show(solid(400, 200, 0xff0000));
    ASSERT_TRUE(view().barsShown());
    // At 40 % the 400 x 200 frame becomes 160 x 80, which needs no scrolling, so the surface gets
    // back the strips the bars had taken.
    view().setZoom(0);
    EXPECT_FALSE(view().barsShown());
    EXPECT_EQ(view().surface().fullRect(), (Window::Rect{0, 0, 190, 80}));
    EXPECT_EQ(view().horizontalBar().visibleRect().width, 0);
    EXPECT_EQ(view().getFitZoom(), 40); // min(190 / 4, 80 / 2)
}

TEST_F(PreviewViewTest, FitDrawsTheFrameCentredOnTheOutsideColour) {
    show(solid(160, 80, 0xff0000)); // fits at 160 x 80 into 190 x 80: 15 columns each side
    // The frame covers columns 15 to 174, so 5 and 180 lie outside it and 20 lies inside.
    TestSupport::expectColour(at(5, 40), {0, 0, 1, 1}, "left of the frame");
    TestSupport::expectColour(at(20, 40), {1, 0, 0, 1}, "inside the frame");
    TestSupport::expectColour(at(180, 40), {0, 0, 1, 1}, "right of the frame");
}

TEST_F(PreviewViewTest, FromHundredPercentEachFramePixelIsACrispBlock) {
    // Two pixels, black and white, at 300 %: 6 x 3 from (92, 38).
    view().setZoom(300);
    show(PaneTest::picture(2, 1, [](uint32_t x, uint32_t) { return x == 0 ? 0x000000u : 0xffffffu; }));
    // The frame starts at (190 - 6) / 2 = 92, so black fills columns 92 to 94 and white 95 to 97.
    // Columns 94 and 95 touch at the edge between the two pixels, where smoothing would give grey.
    for (const uint32_t x : {92u, 94u})
        TestSupport::expectColour(at(x, 39), {0, 0, 0, 1}, "black block column " + std::to_string(x));
    for (const uint32_t x : {95u, 97u})
        TestSupport::expectColour(at(x, 39), {1, 1, 1, 1}, "white block column " + std::to_string(x));
}

TEST_F(PreviewViewTest, BelowHundredPercentTheFramePixelsAreAveraged) {
    // One white column in three, shrunk to a third in fit mode: every screen pixel covers one white and
    // two black columns. Sampling one source pixel would show black or white.
    show(
        PaneTest::picture(570, 240, [](uint32_t x, uint32_t) { return x % 3 == 0 ? 0xffffffu : 0x000000u; }));
    // 570 x 240 fits at exactly 190 x 80, three source columns to each screen column. The
    // tolerance of 0.08 is far too small to let a plain black or white sample through.
    for (const uint32_t x : {10u, 11u, 100u, 150u}) {
        const Canvas::Color shown = at(x, 40);
        EXPECT_NEAR(shown.r, 1.0 / 3.0, 0.08) << x;
    }
}

// An edit frame comes shrunk ahead to the size the view drew at; painted, it must look exactly as the same
// picture shrunk by the paint itself, at any fit or zoom that shrinks.
TEST_F(PreviewViewTest, AFrameShrunkAheadPaintsAsTheViewWouldShrinkIt) {
    struct Case {
        uint32_t width, height;
        int32_t zoom;
    };
    // The first size shrinks by a whole factor of three, the next two by uneven ones. 400 x 200 at
    // 47 % is 188 x 94, too high for the viewport, so that case also runs with the bars shown.
    for (const Case c : {Case{570, 240, 0}, Case{577, 241, 0}, Case{301, 97, 0}, Case{400, 200, 47}}) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        view().setZoom(c.zoom);
        const auto image = PaneTest::picture(c.width, c.height, [](uint32_t x, uint32_t y) {
            return (x * 37 + y * 11) % 256 << 16 | (x * y) % 256 << 8 | (x ^ y) % 256;
        });
        // The first paint tells the size; the frame after it comes shrunk to it.
        show(image);
        show(image);
        const uint64_t size = view().shrinkSize()->load();
        // Without a size, or without a bitmap shrunk to it, the view would do the shrinking in
        // both passes and the comparison would prove nothing.
        ASSERT_NE(size, 0u) << name;
        ASSERT_NE(view().shrunkBitmap(int32_t(size >> 32), int32_t(size & 0xffffffff)), nullptr) << name;
        std::vector<Canvas::Color> ahead;
        for (uint32_t y = 0; y < 80; ++y)
            for (uint32_t x = 0; x < 190; ++x)
                ahead.push_back(at(x, y));

        // Shown this way the same picture arrives without a shrunk copy, as the next check
        // confirms, so the paint has to shrink it itself.
        view().showPlaybackFrame(*image);
        ASSERT_EQ(view().shrunkBitmap(int32_t(size >> 32), int32_t(size & 0xffffffff)), nullptr) << name;
        // Every pixel must match exactly. Counting the differences reports one number per case
        // instead of up to 15200 separate failures.
        size_t differing = 0;
        for (uint32_t y = 0; y < 80; ++y)
            for (uint32_t x = 0; x < 190; ++x)
                differing += !(at(x, y) == ahead[y * 190 + x]);
        EXPECT_EQ(differing, 0u) << name;
    }
}

TEST_F(PreviewViewTest, TheZoomMenuListsTheZoomsAndChecksTheCurrentOne) {
    view().setZoom(50);
    Window::PopupMenu menu;
    view().buildZoomMenu(menu);
    Platform::Ui::Menu& items = menu.menu();
    ASSERT_EQ(items.itemCount(), 4);
    const std::vector<std::u16string> texts = {u"WindowSize", u"25%", u"50%", u"100%"};
    // Only index 2, the current 50 %, may be checked; the fit entry at the top counts as a zoom of
    // its own and stays unchecked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items.textAt(i), texts[size_t(i)]);
        EXPECT_EQ(items.isItemChecked(items.idAt(i)), i == 2) << i;
    }
    menu.runCommand(items.idAt(3));
    EXPECT_EQ(view().zoom(), 100);
}

} // namespace
