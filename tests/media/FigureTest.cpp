/*
 * Checks the built-in figure outlines twice, first as stored path data and geometry, then as
 * pictures and masks drawn on the GPU and read back pixel by pixel. The path tests call PathData
 * directly. The drawing tests share a fixture that sets up a temporary program folder, settings
 * and the 2D service, and builds the figure list on the first figures() call, so SVG files have to
 * be written before it. Positions in that list start with the background at 0, then the built-in
 * shapes, then the SVG files. Expected pixels hold colour multiplied by alpha, so half-covered red
 * is 0.5 in both red and alpha.
 */
#include "media/Figure.h"

#include "MediaGpu.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "media/Direct2DService.h"
#include "support/TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace Resource;
using MediaGpu::Pixel;

namespace {

// Expects one command of a shape, counted from the opening move at 0, to end at (x, y) in the
// shape's own units, with y growing downwards.
struct PointCase {
    PathData::Shape shape;
    size_t command;
    float x, y;
};

// The end point of a command, whatever its kind.
std::pair<float, float> endPoint(const PathCommand& command) {
    // A pointer dynamic_cast gives null for another kind, so the chain falls through to the one
    // that matches.
    if (const auto* move = dynamic_cast<const PathCommandMoveTo*>(&command))
        return {move->x, move->y};
    if (const auto* line = dynamic_cast<const PathCommandLineTo*>(&command))
        return {line->x, line->y};
    if (const auto* curve = dynamic_cast<const PathCommandBezier2To*>(&command))
        return {curve->x, curve->y};
    if (const auto* arc = dynamic_cast<const PathCommandArcTo*>(&command))
        return {arc->x, arc->y};
    // A closing command has no end point. NaN fails each EXPECT_NEAR, so a table row that points
    // at such a command fails instead of matching by chance.
    return {NAN, NAN};
}

} // namespace

TEST(PathDataTest, BuiltInShapesAreAsTabled) {
    const auto shapes = PathData::buildShapes();
    struct ShapeCase {
        PathData::Shape shape;
        // innerRatio is the distance from the centre to the edges for an outer radius of 1: cos
        // 60° = 0.5 for the triangle, cos 36° = 0.809017 for the pentagon, cos 72° = 0.309017 for
        // the star.
        float left, top, width, height, innerRatio;
        size_t commands;
    };
    const ShapeCase boxes[] = {
        {PathData::Circle, 0, 0, 1, 1, 1, 4},
        {PathData::Square, 0, 0, 1, 1, 1, 5},
        {PathData::Triangle, -1, -1, 2, 2, 0.5f, 4},
        {PathData::Pentagon, -1, -1, 2, 2, 0.809017f, 6},
        {PathData::Hexagon, -1, -1, 2, 2, 0.866025f, 7},
        {PathData::Star, -1, -1, 2, 2, 0.309017f, 11},
        {PathData::Heart, 0.09f, 0.09f, 0.82f, 0.82f, 0.6666f, 6},
        {PathData::Diamond, 0, 0, 1, 1, 1, 5},
    };
    for (const auto& c : boxes) {
        SCOPED_TRACE(c.shape);
        const PathData& data = *shapes[c.shape];
        EXPECT_EQ(data.left, c.left);
        EXPECT_EQ(data.top, c.top);
        EXPECT_EQ(data.width, c.width);
        EXPECT_EQ(data.height, c.height);
        EXPECT_NEAR(data.innerRatio, c.innerRatio, 1e-6f);
        // The count includes the opening move and the close, so the star's ten corners make 11. It
        // is an ASSERT because front() and back() need a list that isn't empty, and the indexes
        // used further down rely on these counts.
        ASSERT_EQ(data.commands.size(), c.commands);
        EXPECT_TRUE(dynamic_cast<const PathCommandMoveTo*>(data.commands.front().get()));
        EXPECT_TRUE(dynamic_cast<const PathCommandClosePath*>(data.commands.back().get()));
    }
    // Angles clockwise from straight up; the star's inner points at cos 72° / cos 36° of the outer.
    const PointCase points[] = {
        {PathData::Circle, 1, 0, 0.5f},
        {PathData::Circle, 2, 1, 0.5f},
        {PathData::Triangle, 1, 0.866025f, 0.5f},
        {PathData::Triangle, 2, -0.866025f, 0.5f},
        {PathData::Pentagon, 1, 0.951057f, -0.309017f},
        {PathData::Pentagon, 4, -0.951057f, -0.309017f},
        {PathData::Hexagon, 3, 0, 1},
        {PathData::Star, 0, 0, -1},
        {PathData::Star, 1, 0.224514f, -0.309017f},
        {PathData::Star, 2, 0.951057f, -0.309017f},
        {PathData::Star, 9, -0.224514f, -0.309017f},
        {PathData::Heart, 2, 0.9f, 0.35f},
        {PathData::Heart, 3, 0.5f, 0.9f},
        {PathData::Diamond, 2, 0.5f, 1},
    };
    for (const auto& c : points) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " command " << c.command);
        // Star command 1 lies at 36° with radius 0.309017 / 0.809017 = 0.381966, so x = 0.381966 ×
        // sin 36° = 0.224514 and y = -0.309017, level with the outer point that follows it.
        const auto [x, y] = endPoint(*shapes[c.shape]->commands[c.command]);
        EXPECT_NEAR(x, c.x, 1e-6f);
        EXPECT_NEAR(y, c.y, 1e-6f);
    }
    // A reference dynamic_cast throws std::bad_cast when the command is of another kind, which
    // fails the test.
    const auto& circleArc = dynamic_cast<const PathCommandArcTo&>(*shapes[PathData::Circle]->commands[1]);
    EXPECT_TRUE(circleArc.largeArc && circleArc.clockwise);
    const auto& heartArc = dynamic_cast<const PathCommandArcTo&>(*shapes[PathData::Heart]->commands[1]);
    EXPECT_TRUE(!heartArc.largeArc && heartArc.clockwise);
    // The stored radius is 0.2, slightly too short to join the arc's ends. It grows only when the
    // geometry is made, as the heart's bounds in the next test show.
    EXPECT_EQ(heartArc.rx, 0.2f);
    const auto& heartCurve = dynamic_cast<const PathCommandBezier2To&>(*shapes[PathData::Heart]->commands[3]);
    EXPECT_EQ(heartCurve.cx, 0.9f);
    EXPECT_EQ(heartCurve.cy, 0.5f);
}

// Each axis is scaled on its own, so the aspect ratio is not kept: the hexagon in a 200 × 100
// rectangle is 173.2 wide and 100 high. Shapes that don't reach the sides of their box leave the
// same share of the rectangle empty.
TEST(PathDataTest, TheBoxFillsTheRectangle) {
    const auto shapes = PathData::buildShapes();
    struct Case {
        PathData::Shape shape;
        Canvas::Rect rect; // x, y, width, height
        // Edges, unlike rect: a square at (10, 20) of size 30 × 40 ends at (40, 60).
        Canvas::Rect bounds;
    };
    const Case cases[] = {
        {PathData::Square, {10, 20, 30, 40}, {10, 20, 40, 60}},
        {PathData::Circle, {5.5f, 5.5f, 89, 89}, {5.5f, 5.5f, 94.5f, 94.5f}},
        {PathData::Hexagon, {0, 0, 200, 100}, {100 - 86.6025f, 0, 100 + 86.6025f, 100}},
        // The arcs' radii grow to join their ends: half circles of radius 0.2016 about (0.3, 0.325) and
        // (0.7, 0.325), so the shape reaches a little inside its box at the top and sides.
        {PathData::Heart, {0, 0, 82, 82}, {0.844f, 3.344f, 81.156f, 81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // rect.right and rect.bottom carry the width and height here. For the heart, 82 / 0.82
        // gives a scale of 100, so the left edge is (0.3 - 0.2016 - 0.09) × 100 = 0.844.
        const Canvas::Rect bounds = PathData::createPathGeometry(*shapes[c.shape], c.rect.left, c.rect.top,
                                                                 c.rect.right, c.rect.bottom)
                                        .bounds();
        EXPECT_NEAR(bounds.left, c.bounds.left, 0.01f);
        EXPECT_NEAR(bounds.top, c.bounds.top, 0.01f);
        EXPECT_NEAR(bounds.right, c.bounds.right, 0.01f);
        EXPECT_NEAR(bounds.bottom, c.bounds.bottom, 0.01f);
    }
}

namespace {

// Deriving from FigureResource gives the tests a way to read the figure list next to the drawing
// calls.
struct FigureDrawer : FigureResource {
    const FigureList& list() const { return *figures; }
};

// A program folder of the test's own with its %Figure% folder, the settings the drawing resources read
// and the 2D service the drawing needs.
class FigureTest : public MediaGpu::Test {
protected:
    // The settings file and the folder variables are in place before SettingService is built on
    // them.
    void SetUp() override {
        MediaGpu::Test::SetUp();
        folder.writeFile("install/style.conf", "[Font]\nControl=12\n");
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
    }

    // Releases in the reverse order of creation, and before the base class takes down its part.
    // Left to the destructors, these objects would outlive the base TearDown.
    void TearDown() override {
        drawer_.reset();
        holder.reset();
        settings.reset();
        MediaGpu::Test::TearDown();
    }

    void writeFigure(const std::string& name, const std::string& svg) {
        folder.writeFile("install/data/Figure/" + name, svg);
    }

    // The holder lists %Figure% when it is made: figure files are written before the first call.
    const FigureDrawer& figures() {
        // The holder comes first because the drawer works on the resources it holds. Both are
        // built once per test.
        if (!holder) {
            holder = std::make_unique<ResourceHolder>();
            drawer_.emplace();
        }
        return *drawer_;
    }

    TestSupport::TempFolder folder;
    // Being a plain member, it exists before SetUp runs and lasts until after TearDown.
    Media::Direct2DService direct2d;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<ResourceHolder> holder;
    std::optional<FigureDrawer> drawer_;
};

const Media::Color red{1, 0, 0, 1};
const Pixel opaqueRed{1, 0, 0, 1};
const Pixel clear{0, 0, 0, 0};
// Canvas pixels go through 8-bit coverage.
constexpr float coverageTolerance = 1.0f / 255.0f + MediaGpu::halfTolerance;

// One pixel of a picture, counted from the top left corner, and what it should hold.
struct Sample {
    uint32_t x, y;
    Pixel expected;
    float tolerance = coverageTolerance;
};

// Half covered: an edge pixel that the outline's edge cuts through the middle.
const Pixel halfRed{0.5f, 0, 0, 0.5f};
// Wide enough for differences in antialiasing: a channel from 0.35 to 0.65 passes as half, while a
// clear or full pixel does not.
constexpr float edgeTolerance = 0.15f;

} // namespace

// A figure is outlined when its inner size m is more than twice the line width, otherwise the line
// would close over the middle and the figure is filled. m is the size times innerRatio, so the
// triangle on 200 pixels has m = 200 × 0.5 = 100, which is not above 2 × 60. Equality fills too,
// as the wide-lined square shows.
TEST_F(FigureTest, ShapesAreFilledOrOutlinedByTheirInnerSize) {
    struct Case {
        const char* name;
        // Index in the figure list, not a PathData::Shape: 1 is the circle, 2 the square, 3 the
        // triangle and 6 the star.
        int32_t position;
        uint32_t width, height;
        float lineWidth;
        // Rounds the corners of the line. It also keeps the wide-lined triangle an outline, since
        // a filled one would have a sharp apex.
        bool round;
        std::vector<Sample> samples;
    };
    // In the round case the inset triangle has radius 40, so its centre is 20 from each side. Half
    // the line is 30, which is why (100, 100) is covered although nothing is filled. The join
    // reaches up to y = 60 - 30 = 30, between the samples at 20 and 40.
    const Case cases[] = {
        // m = 99 > 20: a ring of width 10 on the circle mapped to (5.5, 5.5, 89, 89), radius 44.5 about
        // (50, 50), covering 39.5 to 49.5.
        {"circle outlined",
         1,
         100,
         100,
         10,
         false,
         {{50, 50, clear},
          {50, 6, opaqueRed},
          {50, 93, opaqueRed},
          {6, 50, opaqueRed},
          {50, 15, clear},
          {2, 2, clear},
          {0, 50, halfRed, edgeTolerance},
          {99, 50, halfRed, edgeTolerance},
          {50, 0, halfRed, edgeTolerance}}},
        // m = 100 <= 120: filled, apex at (100, 0), base at y = 150.
        {"triangle filled",
         3,
         200,
         200,
         60,
         false,
         {{100, 20, opaqueRed},
          {100, 100, opaqueRed},
          {100, 148, opaqueRed},
          {100, 160, clear},
          {10, 10, clear}}},
        // Round: a 60-wide outline inset by 120, apex at (100, 60) with a round join of radius 30.
        {"triangle outlined round",
         3,
         200,
         200,
         60,
         true,
         {{100, 20, clear},
          {100, 40, opaqueRed},
          {100, 100, opaqueRed},
          {100, 148, opaqueRed},
          {100, 160, clear}}},
        // 25 × 2 >= 50: the whole picture is the colour.
        {"square with a wide line",
         2,
         50,
         80,
         25,
         false,
         {{0, 0, opaqueRed}, {49, 79, opaqueRed}, {25, 40, opaqueRed}}},
        // 2 × 2 < 40: an outline of width 2 inset by 2, so the edge pixels are covered and the middle is not.
        {"square outlined",
         2,
         40,
         40,
         2,
         false,
         {{0, 0, opaqueRed}, {39, 20, opaqueRed}, {1, 20, opaqueRed}, {20, 20, clear}, {3, 20, clear}}},
        {"star filled", 6, 64, 64, 64, false, {{32, 32, opaqueRed}, {32, 8, opaqueRed}, {2, 2, clear}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = figures().createFigureImage(c.position, {1920, 1080}, c.width, c.height, red,
                                                   c.lineWidth, c.round);
        ASSERT_TRUE(picture);
        // The picture takes the requested size, not the 1920 × 1080 scene. The width is also the
        // row length used to index the pixels below.
        ASSERT_EQ(picture->width, c.width);
        ASSERT_EQ(picture->height, c.height);
        const auto pixels = MediaGpu::read(*picture);
        for (const auto& sample : c.samples) {
            SCOPED_TRACE(testing::Message() << "(" << sample.x << ", " << sample.y << ")");
            // Pixels are stored row by row: (50, 6) in a picture 100 wide is element 650.
            MediaGpu::expectPixel(pixels[sample.y * c.width + sample.x], sample.expected, sample.tolerance);
        }
    }
}

// Position 0 ignores the requested 100 × 100 and the line width, and covers each of the 6 × 4
// scene pixels with the colour.
TEST_F(FigureTest, BackgroundsTakeTheSceneSize) {
    auto background = figures().createFigureImage(0, {6, 4}, 100, 100, red, 4000, false);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->width, 6u);
    EXPECT_EQ(background->height, 4u);
    for (const auto& pixel : MediaGpu::read(*background))
        MediaGpu::expectPixel(pixel, opaqueRed);
    // An empty size gives a null picture. The background looks at the scene size, the triangle in
    // the next line at its own width.
    EXPECT_FALSE(figures().createFigureImage(0, {0, 0}, 100, 100, red, 4000, false));
    EXPECT_FALSE(figures().createFigureImage(3, {1920, 1080}, 0, 100, red, 4000, false));
}

TEST_F(FigureTest, PositionsOutsideTheListGiveNothing) {
    // The first position past the end, signed like the position argument so that it can stand
    // beside -1.
    const auto length = int32_t(figures().list().size());
    for (const int32_t position : {-1, length}) {
        EXPECT_FALSE(figures().createFigureImage(position, {1920, 1080}, 8, 8, red, 1, false)) << position;
        EXPECT_FALSE(figures().createFigureMask(position, {1920, 1080}, 8, 8)) << position;
    }
}

// createFigureMask takes neither colour nor line width, so the middle of the star has to be
// covered.
TEST_F(FigureTest, MasksAlwaysFill) {
    auto mask = figures().createFigureMask(6, {1920, 1080}, 64, 64);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->format, Media::Dxgi::A8_UNORM);
    Media::CpuAccessBuffer coverage(64, 64, Media::Dxgi::A8_UNORM);
    coverage.copyFrom(mask->texture);
    // One byte per pixel. Rows may be padded, so they are stepped by rowPitch() and not by the
    // width of 64.
    auto at = [&](uint32_t x, uint32_t y) { return coverage.data()[y * coverage.rowPitch() + x]; };
    EXPECT_EQ(at(32, 32), 255) << "the centre of a filled star";
    // The star's tip is at (32, 0) and widens by tan 18° on each side, about 2.6 pixels at y = 8,
    // so this pixel lies wholly inside.
    EXPECT_EQ(at(32, 8), 255) << "the top point";
    EXPECT_EQ(at(2, 2), 0);
}

TEST_F(FigureTest, SvgFilesFollowTheBuiltInFiguresInCodeUnitOrder) {
    const std::string square =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"><rect width=\"1\" "
        "height=\"1\"/></svg>";
    // Written out of order on purpose. The extension matches in either case, c.svgz and d.txt are
    // left out, and the file that shares the circle's name still gets an entry of its own.
    for (const char* name : {"b.svg", "円.svg", "B.svg", "a.svg", "E.SVG", "c.svgz", "d.txt"})
        writeFigure(name, square);
    const std::vector<std::u16string> names = figures().list().names();
    const std::vector<std::u16string> expected = {u"背景",   u"円",   u"四角形", u"三角形", u"五角形",
                                                  u"六角形", u"星型", u"ハート", u"B",      u"E",
                                                  u"a",      u"b",    u"円"};
    EXPECT_EQ(names, expected);
    // Eight built-in entries come first, then B, E, a and b at 8 to 11, which puts this file at
    // 12.
    const FigureEntry& file = figures().list()[12];
    EXPECT_FALSE(file.pathData);
    EXPECT_TRUE(file.file.ends_with(u"/Figure/円.svg"));
    // The rectangle names no fill, which SVG paints black, so the red comes from the colour
    // argument.
    auto picture = figures().createFigureImage(12, {1920, 1080}, 4, 4, red, 0, false);
    ASSERT_TRUE(picture);
    for (const auto& pixel : MediaGpu::read(*picture))
        MediaGpu::expectPixel(pixel, opaqueRed, coverageTolerance);
}

// Render threads draw figures and SVG files at once: each gets the picture it gets alone.
TEST_F(FigureTest, ThreadsDrawFiguresAtOnce) {
    writeFigure("two.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 1\"><rect width=\"1\" "
                "height=\"1\" fill=\"red\"/><rect x=\"1\" width=\"1\" height=\"1\" fill=\"lime\"/></svg>");
    // Fetched once before the threads start, because the first figures() call builds the holder
    // and must not run on several threads.
    const FigureDrawer& drawer = figures();
    // Circle, triangle, star, heart and, first after the built-in figures, two.svg.
    const int32_t positions[] = {1, 3, 6, 7, 8};
    std::vector<std::vector<Pixel>> alone;
    for (const int32_t position : positions)
        alone.push_back(
            MediaGpu::read(*drawer.createFigureImage(position, {1920, 1080}, 24, 12, red, 3, true)));
    // Sized before the threads start and not changed afterwards, so each thread's reference stays
    // valid and it fills its own element without a lock.
    std::vector<std::vector<std::vector<Pixel>>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& results : drawn) {
        threads.emplace_back([&] {
            for (const int32_t position : positions) {
                auto picture = drawer.createFigureImage(position, {1920, 1080}, 24, 12, red, 3, true);
                results.push_back(MediaGpu::read(*picture));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& results : drawn) {
        ASSERT_EQ(results.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i) {
            SCOPED_TRACE(positions[i]);
            // Tolerance 0: drawing at the same time must not change a single value.
            for (size_t p = 0; p < alone[i].size(); ++p)
                MediaGpu::expectPixel(results[i][p], alone[i][p], 0);
        }
    }
}
