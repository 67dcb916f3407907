/*
 * Checks 2D drawing on two kinds of target: a window picture, whose pixels are read straight from
 * its surface, and GPU textures, which are read back after drawing. The window tests open scopes
 * with beginDraw on a render target or on a control sharing its root, and the closing of the
 * outermost scope ends the drawing. The texture tests take a surface from a buffer, then call
 * beginDraw, paint and call endDraw, which brings the pixels to the texture. The tests also pin
 * down coordinates and origins, the area reported as drawn, alpha handling, and the lock that lets
 * threads draw at once.
 */
#include "MediaGpu.h"
#include "media/Direct2DService.h"
#include "media/RenderTarget.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using MediaGpu::Pixel;

// Wide enough for 8-bit rounding, where a half is stored as 128 / 255 = 0.502, and still far too
// narrow to take a half covered pixel for an empty or a full one.
constexpr float edge = 0.03f;
const Pixel clearPixel{0, 0, 0, 0};
const Pixel red{1, 0, 0, 1};
const Pixel green{0, 1, 0, 1};
const Pixel blue{0, 0, 1, 1};

// Values pass through unchanged, so a Pixel that is not opaque must already be in the form the
// brush expects.
Canvas::Color colorOf(Pixel p) {
    return {p.r, p.g, p.b, p.a};
}

// Window drawing needs no device: the service only has to exist.
class WindowDrawing : public testing::Test {
protected:
    // Alpha alone tells drawn from untouched pixels here: the fixture's brush is opaque red and
    // the picture starts transparent.
    float alphaAt(uint32_t x, uint32_t y) { return picture.surface().pixel(x, y).a; }
    // Checks as many pixels as the list has; callers pass 16 values to cover the whole width, as a
    // shorter list would leave the rest of the row unchecked.
    void expectRow(uint32_t y, const std::vector<float>& alphas) {
        for (uint32_t x = 0; x < alphas.size(); ++x)
            EXPECT_NEAR(alphaAt(x, y), alphas[x], edge) << "pixel " << x << ", " << y;
    }

    // Members are built in this order and destroyed in reverse, so the service outlives the
    // picture and the window, and the picture outlives the window made on it.
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{16, 16};
    Media::RenderTarget window{picture};
    Media::SolidColorBrush brush{colorOf(red)};
};

// drawCount at the root counts the open scopes. Each scope sets the area and origin of its target
// and puts back what it found when it closes.
TEST_F(WindowDrawing, NestedScopesDrawOnceAndRestoreAreaAndOrigin) {
    {
        auto outer = window.beginDraw(0, 0, 16, 16, true);
        EXPECT_TRUE(picture.drawing());
        {
            auto same = window.beginDraw(0, 0, 16, 16, true);
            EXPECT_EQ(window.root->drawCount, 2u);
        }
        EXPECT_TRUE(picture.drawing()) << "the inner scope ends no drawing";
        // Moved by hand inside the outer scope, so that the relative scope has a base other than
        // zero and restoring can be told from resetting.
        window.x = 100;
        window.y = 50;
        {
            // With false the rectangle is relative to the current area, and its last two numbers
            // are right and bottom: x = 100 + 2, y = 50 + 3, width = 12 - 2, height = 13 - 3. The
            // origin moves to the same corner.
            auto relative = window.beginDraw(2, 3, 12, 13, false);
            EXPECT_EQ((std::array{window.x, window.y, window.width, window.height}),
                      (std::array{102, 53, 10, 10}));
            EXPECT_EQ(window.originX, 102);
            EXPECT_EQ(window.originY, 53);
        }
        // The values from just before the inner scope come back, the hand-set 100 and 50 included,
        // not those the outer scope began with.
        EXPECT_EQ((std::array{window.x, window.y, window.originX, window.originY}),
                  (std::array{100, 50, 0, 0}));
        window.x = 0;
        window.y = 0;
    }
    // Only the fall of the count from 1 to 0 ends the drawing.
    EXPECT_FALSE(picture.drawing());
    EXPECT_EQ(window.root->drawCount, 0u);
}

// A control built on the window has the window as its root, so scopes on either raise the same
// count.
TEST_F(WindowDrawing, ControlScopesClipToTheirAreaAndShareTheRoot) {
    Media::RenderTarget control(window);
    EXPECT_EQ(control.root, &window);
    {
        auto scope = window.beginDraw(0, 0, 16, 16, true);
        auto controlScope = control.beginDraw(4, 2, 8, 6, true);
        // The control's origin shifts the rectangle to (-6, -8)-(104, 102); what remains after
        // clipping is columns 4 to 7 and rows 2 to 5.
        control.fillRect(-10, -10, 100, 100, brush); // clipped to the control
        EXPECT_EQ(window.drawCount, 2u);
    }
    // Rows 1 and 6 lie just outside the control, rows 2 and 5 are its first and last: the right
    // and bottom edges are exclusive.
    expectRow(1, std::vector<float>(16, 0));
    expectRow(2, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    expectRow(5, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    expectRow(6, std::vector<float>(16, 0));
}

// Coordinates are shifted by the origin; outlines and lines lie on pixel centres.
TEST_F(WindowDrawing, OutlinesAndLinesLieOnPixelCentres) {
    {
        auto scope = window.beginDraw(2, 2, 14, 14, true);
        window.drawRectangle(0, 0, 10, 10, brush, 1, nullptr);
        window.drawLine(3, 5, 6, 5, brush, 1, nullptr);
    }
    expectRow(1, std::vector<float>(16, 0));
    // Shifted by 2, the outline from 0 to 10 fills columns and rows 2 to 11: the far edge takes
    // the last pixel inside the rectangle, not the one after it.
    expectRow(2, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0});
    expectRow(4, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
    // The line from the centre of (3, 5) to the centre of (6, 5), flat ends: half of each end pixel.
    expectRow(7, {0, 0, 1, 0, 0, 0.5f, 1, 1, 0.5f, 0, 0, 1, 0, 0, 0, 0});
    expectRow(11, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0});
}

// fillRectangle uses the control's x, y, width and height as they stand. The control opens no
// scope of its own, since the one open on the window serves the shared root.
TEST_F(WindowDrawing, FillRectangleTakesTheAreaWithoutTheOrigin) {
    Media::RenderTarget control(window);
    control.x = 3;
    control.width = 2;
    control.height = 16;
    {
        auto scope = window.beginDraw(0, 0, 16, 16, true);
        // Adding this origin would fill columns 8 and 9 instead of 3 and 4.
        control.originX = 5; // would move a drawing that added it
        control.fillRectangle(brush);
    }
    expectRow(0, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(WindowDrawing, GradientsGetTheirPointsFromTheRectangle) {
    Media::LinearGradientBrush gradient(colorOf(red), colorOf(blue));
    auto scope = window.beginDraw(0, 0, 16, 16, true);
    window.fillGradientVertical(0, 0, 10, 20, gradient);
    EXPECT_EQ(gradient.gradient().start, (Canvas::Point{5, 0}));
    EXPECT_EQ(gradient.gradient().end, (Canvas::Point{5, 10}));
    // The brush is reused, so each fill overwrites the points left by the one before. Here they
    // lie on the left and right edges at half height, (4 + 8) / 2 = 6.
    window.fillGradientHorizontal(2, 4, 12, 8, gradient);
    EXPECT_EQ(gradient.gradient().start, (Canvas::Point{2, 6}));
    EXPECT_EQ(gradient.gradient().end, (Canvas::Point{12, 6}));
}

// Icon lines are as wide as the vertical scale times their width, horizontal ones too.
TEST_F(WindowDrawing, IconLinesScaleWithTheHeight) {
    // An icon's coordinates and line width are fractions of the rectangle it is drawn into. This
    // line lies at 0.5 * 16 = 8 and is 0.25 * 16 = 4 thick, so it fills rows 6 to 9; scaled by the
    // width it would be only 1 thick.
    Media::IconShape icon;
    icon.lines.push_back({0, 0.5f, 1, 0.5f, 0.25f});
    const Media::StrokeStyle round{{Canvas::Cap::Round, Canvas::Join::Round, 1, {}}};
    {
        auto scope = window.beginDraw(0, 0, 16, 16, true);
        window.drawIcon(icon, 0, 0, 4, 16, brush, round); // 4 pixels wide, centred on y 8
    }
    // Column 2 is the middle of the icon, away from the round ends, so its coverage depends on the
    // thickness alone.
    for (uint32_t y : {6u, 7u, 8u, 9u})
        EXPECT_NEAR(alphaAt(2, y), 1, edge) << y;
    EXPECT_NEAR(alphaAt(2, 5), 0, edge);
    EXPECT_NEAR(alphaAt(2, 10), 0, edge);
}

// pushImage saves a strip of the window beside the control's corner and popImage draws it back.
// Both are called here with no scope open.
TEST_F(WindowDrawing, TemporaryImagePutsTheStripBack) {
    Media::RenderTarget control(window);
    control.x = 2;
    control.y = 1;
    Media::WindowTemporaryImage saved;
    {
        auto scope = window.beginDraw(0, 0, 16, 16, true);
        window.fillRect(0, 0, 16, 16, brush);
    }
    saved.pushImage(control, 3, 2, 8); // columns 5 and 6, rows 1 to 8
    // Kept only to compare addresses: the second push must fill the bitmap already there.
    const Media::Bitmap* first = saved.bitmap.resource.get();
    saved.pushImage(control, 3, 2, 8);
    EXPECT_EQ(saved.bitmap.resource.get(), first) << "a strip of the same size reuses its bitmap";
    {
        auto scope = window.beginDraw(0, 0, 16, 16, true);
        // Blue covers everything, so any red left after popImage can only come from the saved
        // bitmap.
        window.fillRect(0, 0, 16, 16, Media::SolidColorBrush(colorOf(blue)));
    }
    saved.popImage();
    EXPECT_FALSE(picture.drawing());
    // These rows lie on both sides of the strip's first row 1 and last row 8, so a shift by one
    // pixel either way shows.
    for (uint32_t y : {0u, 1u, 8u, 9u}) {
        for (uint32_t x = 0; x < 16; ++x) {
            const bool strip = (x == 5 || x == 6) && y >= 1 && y <= 8;
            EXPECT_NEAR(picture.surface().pixel(x, y).r, strip ? 1 : 0, edge) << x << ", " << y;
        }
    }
}

// A width of 0 makes no bitmap, and popImage must then leave the window untouched.
TEST_F(WindowDrawing, EmptyTemporaryImageSavesNothing) {
    Media::WindowTemporaryImage saved;
    saved.pushImage(window, 0, 0, 8);
    EXPECT_FALSE(saved.bitmap.resource);
    saved.popImage();
    expectRow(0, std::vector<float>(16, 0));
}

// The window copies only what was drawn since it last looked, so every way of drawing must say where.
TEST_F(WindowDrawing, TheDrawnAreaCoversEveryScopeAndStripUntilTaken) {
    using Area = Media::WindowPicture::Area;
    // takeDrawn empties the area as it returns it, so each call reports only what was drawn since
    // the last. Right and bottom are exclusive.
    const auto taken = [this] {
        const Area area = picture.takeDrawn();
        return std::array{area.left, area.top, area.right, area.bottom};
    };
    Media::RenderTarget control(window);
    { auto scope = control.beginDraw(4, 2, 8, 6, true); }
    EXPECT_EQ(taken(), (std::array{4, 2, 8, 6}));
    EXPECT_TRUE(picture.takeDrawn().empty()) << "taking the area empties it";

    {
        auto scope = control.beginDraw(4, 2, 8, 6, true);
        // Lands at (5, 3)-(7, 5), inside the first area, so it adds nothing to the union; the
        // window's scope below stretches it to right 12 and bottom 15.
        auto inner = control.beginDraw(1, 1, 3, 3, false); // relative to the control's area
        auto apart = window.beginDraw(10, 9, 12, 15, true);
    }
    EXPECT_EQ(taken(), (std::array{4, 2, 12, 15}));

    { auto scope = control.beginDraw(-5, -5, 30, 30, true); }
    EXPECT_EQ(taken(), (std::array{0, 0, 16, 16})) << "within the picture";

    control.x = 2;
    control.y = 1;
    Media::WindowTemporaryImage saved;
    saved.pushImage(control, 3, 2, 8);
    saved.popImage();
    // The strip starts at 2 + 3 = 5 and 1, is 2 wide and 8 high, and so ends at 7 and 9. No
    // beginDraw is called here: the strip's own drawing must report its place.
    EXPECT_EQ(taken(), (std::array{5, 1, 7, 9}));

    picture.resize(20, 10);
    EXPECT_EQ(taken(), (std::array{0, 0, 20, 10})) << "a new picture is drawn whole";
}

// The preview's bitmap ignores the fourth byte; the colour circle's keeps it as premultiplied alpha.
TEST_F(WindowDrawing, BitmapsFromImageBuffersTakeTheirAlphaMode) {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, 2, 1);
    // Two pixels of red, green, blue and alpha bytes: half blue with half alpha, then full red
    // with alpha 0. The second tells the modes apart: it is opaque red when alpha is ignored, and
    // keeps both its red and its zero alpha when premultiplied.
    const uint8_t pixels[] = {0, 0, 0x80, 0x80, 0xff, 0, 0, 0};
    std::copy(std::begin(pixels), std::end(pixels), image->row(0));
    const struct {
        Media::AlphaMode mode;
        Canvas::Color first, second;
    } cases[] = {{Media::AlphaMode::Ignore, {0, 0, 128 / 255.0f, 1}, {1, 0, 0, 1}},
                 {Media::AlphaMode::Premultiplied, {0, 0, 128 / 255.0f, 128 / 255.0f}, {1, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto bitmap = image->createRenderTargetBitmap(window, c.mode);
        EXPECT_FALSE(bitmap.creator);
        const Canvas::Surface& surface = bitmap.createResource()->surface;
        EXPECT_EQ(surface.pixel(0, 0), c.first);
        EXPECT_EQ(surface.pixel(1, 0), c.second);
    }
}

// The surfaces are not handed this service, yet their beginDraw takes its lock, so it has to live
// as long as a test draws.
class TextureDrawing : public MediaGpu::Test {
protected:
    Media::Direct2DService direct2d;
};

// Expands (count, pixel) runs into one flat list, row after row; a run may cross the end of a row.
std::vector<Pixel> rows(std::initializer_list<std::pair<int, Pixel>> runs) {
    std::vector<Pixel> out;
    for (const auto& [count, pixel] : runs)
        out.insert(out.end(), size_t(count), pixel);
    return out;
}

void expectPixels(const std::vector<Pixel>& actual, const std::vector<Pixel>& expected) {
    // Ends this helper on a size mismatch, before the loop could index past the shorter list; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        MediaGpu::expectPixel(actual[i], expected[i], edge);
    }
}

// The second drawing starts from what the first uploaded: it reads the texture back.
TEST_F(TextureDrawing, ReadModifyUploadKeepsEarlierPixels) {
    Media::ResourceBuffer buffer(8, 2);
    const float background[4] = {0, 0, 1, 1};
    buffer.clear(background);
    Media::SolidColorBrush redBrush(colorOf(red)), greenBrush(colorOf(green));
    {
        auto target = buffer.getSurface();
        target->beginDraw();
        target->painter().fillRectangle({0, 0, 4, 2}, redBrush.brush);
        target->endDraw();
    }
    // The clear made the buffer one colour; once something is drawn on it, that note must be gone.
    EXPECT_FALSE(buffer.plainColor);
    {
        auto target = buffer.getSurface();
        target->beginDraw();
        target->painter().fillRectangle({6, 0, 8, 1}, greenBrush.brush);
        target->endDraw();
    }
    // Row 0 holds 4 red, 2 blue and 2 green pixels; the green rectangle is one row high, so row 1
    // holds 4 red and 4 blue. A second drawing that started empty would have lost the red.
    expectPixels(MediaGpu::read(buffer), rows({{4, red}, {2, blue}, {2, green}, {4, red}, {4, blue}}));
}

TEST_F(TextureDrawing, NewTextureStartsTransparent) {
    Media::ResourceBuffer buffer(4, 1);
    auto target = buffer.getSurface();
    target->beginDraw();
    target->painter().fillRectangle({0, 0, 1, 1}, Media::SolidColorBrush(colorOf(red)).brush);
    target->endDraw();
    expectPixels(MediaGpu::read(buffer), rows({{1, red}, {3, clearPixel}}));
}

// The single channel holds alpha: the clear to 0.5 is stored as 128, and opaque red as 255.
TEST_F(TextureDrawing, MasksDrawIntoOneChannel) {
    auto& service = MediaGpu::service();
    auto mask = Media::ResourceBuffer::makeUnique(8, 1, service.maskFormat);
    const float half[4] = {0, 0, 0, 0.5f};
    mask->clear(half);
    {
        auto target = mask->getSurface();
        target->beginDraw();
        target->painter().fillRectangle({0, 0, 3, 1}, Media::SolidColorBrush(colorOf(red)).brush);
        target->endDraw();
    }
    // The mask has one row, so its bytes can be indexed by x without the row pitch.
    Media::CpuAccessBuffer staging(8, 1, service.maskFormat);
    staging.copyFrom(mask->texture);
    const std::vector<uint8_t> expected{255, 255, 255, 128, 128, 128, 128, 128};
    for (size_t x = 0; x < expected.size(); ++x)
        EXPECT_NEAR(staging.data()[x], expected[x], 1) << x;
}

// Render threads draw inside their GPU scope, other threads without one; neither order of taking the
// scope and the 2D lock may block the other, and every drawing reaches its own texture.
TEST_F(TextureDrawing, ThreadsDrawTheirTexturesAtOnce) {
    // Each thread owns a texture of one pixel per round and fills pixel number round, so the row
    // ends up all red only if each drawing kept those before it.
    constexpr uint32_t threads = 4, rounds = 8;
    std::vector<std::unique_ptr<Media::ResourceBuffer>> buffers;
    for (uint32_t i = 0; i < threads; ++i)
        buffers.push_back(std::make_unique<Media::ResourceBuffer>(rounds, 1));
    const Media::SolidColorBrush brush(colorOf(red));
    std::vector<std::thread> workers;
    for (uint32_t i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            for (uint32_t round = 0; round < rounds; ++round) {
                // Declared before the surface, so a thread that has a scope takes it before the 2D
                // lock and gives it up after the surface is gone. Odd threads leave it empty.
                std::optional<Media::Direct3DService::DrawScope> scope;
                if (i % 2 == 0)
                    scope.emplace();
                auto target = buffers[i]->getSurface();
                target->beginDraw();
                target->painter().fillRectangle({float(round), 0, float(round + 1), 1}, brush.brush);
                target->endDraw();
            }
        });
    }
    // The drawings must be finished before the textures are read.
    for (auto& worker : workers)
        worker.join();
    for (auto& buffer : buffers)
        expectPixels(MediaGpu::read(*buffer), rows({{int(rounds), red}}));
}

// Unwinding destroys the surface without endDraw: the red never reaches the texture and the lock
// is released.
TEST_F(TextureDrawing, DrawingLeftByAnExceptionIsDroppedAndFreesTheLock) {
    Media::ResourceBuffer buffer(2, 1);
    const float background[4] = {0, 1, 0, 1};
    buffer.clear(background);
    EXPECT_THROW(
        {
            auto target = buffer.getSurface();
            target->beginDraw();
            EXPECT_TRUE(direct2d.lock.heldByThisThread());
            target->painter().fillRectangle({0, 0, 2, 1}, Media::SolidColorBrush(colorOf(red)).brush);
            throw std::runtime_error("drawing failed");
        },
        std::runtime_error);
    EXPECT_FALSE(direct2d.lock.heldByThisThread());
    // Shows that another thread can take the lock; if it were still held, the join would hang.
    std::thread([&] {
        direct2d.lock.lock();
        direct2d.lock.unlock();
    }).join();
    expectPixels(MediaGpu::read(buffer), rows({{2, green}}));
}

// A format that 2D drawing cannot use gives an error from getSurface, not a null surface.
TEST_F(TextureDrawing, OtherFormatsHaveNoSurface) {
    auto buffer = Media::ResourceBuffer::makeUnique(4, 4, Media::Dxgi::R32_FLOAT);
    EXPECT_THROW(buffer->getSurface(), std::runtime_error);
}

struct GeometryCase {
    const char* name;
    bool fill;
    // 0 draws no outline, even though the test always passes a stroke brush.
    float strokeWidth;
    // Row 8 crosses only the left side of the square, well away from its top and bottom outlines.
    std::vector<Pixel> row; // row 8 from x 0 to 7
};

class GeometryTest : public TextureDrawing, public testing::WithParamInterface<GeometryCase> {};

// The square (4, 4)-(12, 12) moved by (0, 0), stroked blue 2 wide, then filled red: the fill covers
// the inner half of the outline.
TEST_P(GeometryTest, StrokesThenFills) {
    const GeometryCase& c = GetParam();
    Canvas::Path square;
    square.beginFigure({2, 4});
    square.lineTo({10, 4});
    square.lineTo({10, 12});
    square.lineTo({2, 12});
    square.endFigure(true);
    Media::ResourceBuffer buffer(16, 16);
    Media::SolidColorBrush fill(colorOf(red)), stroke(colorOf(blue));
    auto target = buffer.getSurface();
    target->beginDraw();
    // The path spans (2, 4)-(10, 12); the offset (2, 0) puts its left side at x 4. A null fill
    // brush leaves the inside empty.
    target->drawGeometry(square, c.fill ? &fill : nullptr, 2, 0, &stroke, c.strokeWidth, nullptr);
    target->endDraw();
    const auto pixels = MediaGpu::read(buffer);
    // Row 8 of a picture 16 wide starts at index 8 * 16 = 128.
    expectPixels(std::vector<Pixel>(pixels.begin() + 8 * 16, pixels.begin() + 8 * 16 + 8), c.row);
}

// The outline is centred on x 4, so a width of 2 covers columns 3 and 4. The fill starts at column
// 4 and is drawn later, which leaves only column 3 blue.
INSTANTIATE_TEST_SUITE_P(
    Geometry, GeometryTest,
    testing::Values(GeometryCase{"StrokeAndFill", true, 2, rows({{3, clearPixel}, {1, blue}, {4, red}})},
                    GeometryCase{"WidthZeroFillsOnly", true, 0, rows({{4, clearPixel}, {4, red}})},
                    GeometryCase{"NoFillStrokesOnly", false, 2,
                                 rows({{3, clearPixel}, {2, blue}, {3, clearPixel}})}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

} // namespace
