/*
 * Checks the filters that change a picture's size or layout: resize, frame line, image loop,
 * object divide and temporary draw. Results that come back as one picture are compared with CPU
 * versions of the sampling written out here. Filters that split the object return no picture; they
 * send each piece through the effects that follow, so PieceTest builds an object whose output
 * effect records the pieces and whose last filter notes their size. PieceRun, the limit on pieces
 * per object, is checked alone and through those filters.
 */
#include "filters/LayoutFilters.h"

#include "ConstantLayout.h"
#include "SamplingReference.h"
#include "core/Log.h"
#include "render/RenderObject.h"
#include "support/LogCapture.h"
#include "timeline/Object.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace SamplingReference;
using Effect::EffectBase;
using Render::RenderObject;

class LayoutFilterTest : public MediaGpu::Test {};

TEST(LayoutFilterBlocks, MatchTheirPrograms) {
    using Effect::FrameLineBlock;
    const std::vector<FilterTest::ConstantMember> frameLine = {
        {"color", offsetof(FrameLineBlock, color)},   {"center", offsetof(FrameLineBlock, center)},
        {"offset", offsetof(FrameLineBlock, offset)}, {"dist", offsetof(FrameLineBlock, dist)},
        {"radius", offsetof(FrameLineBlock, radius)}, {"len", offsetof(FrameLineBlock, len)},
    };
    // Four colour floats, three pairs and two single values fill the 48 bytes without a gap; a
    // constant buffer has to be a multiple of 16.
    EXPECT_EQ(sizeof(FrameLineBlock), 48u);
    FilterTest::expectConstantLayout("frameLine", sizeof(FrameLineBlock), frameLine);
    FilterTest::expectConstantLayout("frameLinePattern", sizeof(FrameLineBlock), frameLine);
    using Effect::ImageLoopBlock;
    FilterTest::expectConstantLayout(
        "imageLoopTiles", sizeof(ImageLoopBlock),
        {{"step", offsetof(ImageLoopBlock, step)}, {"offset", offsetof(ImageLoopBlock, offset)}});
}

// ---- resize ----

// The resized picture as the averaging program reads it: one bilinear sample, or a grid of them over
// the footprint of a shrunk pixel.
Image resized(const Image& in, int32_t w, int32_t h, float fx, float fy, bool nearest) {
    Image out(w, h);
    // Source pixels per target pixel: at a factor of 1/3 each target pixel covers 3.
    const float rx = 1 / fx, ry = 1 / fy;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (nearest) {
                // Nearest sampling spreads the whole source over the rounded output size and
                // leaves fx and fy unused: from 15 to 8 columns, column 0 is centred on 0.94 and
                // takes texel 0.
                out(x, y) = point(in, (float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
                continue;
            }
            // Uses the exact factor, not the rounded size. For 101 columns at 50 % the last of the
            // 51 targets is centred on 101, right at the source's edge, and Clamp keeps it on the
            // last texel.
            const float u = (float(x) + 0.5f) * rx / float(in.width);
            const float v = (float(y) + 0.5f) * ry / float(in.height);
            // Enlarging, or shrinking by less than about 5 %, needs just one sample. As soon as
            // one axis shrinks further, both go through the grid below.
            if (std::fabs(rx) < 1.05f && std::fabs(ry) < 1.05f) {
                out(x, y) = bilinear(in, u, v, Address::Clamp);
                continue;
            }
            // One sample for roughly every two source pixels, as a bilinear sample blends two per
            // axis, with at most 16: a ratio of 3 gives 3 samples, and 30 gives 16.5, cut to 16.
            const int32_t nx = int32_t(std::min(std::fabs(rx) * 0.5f + 1.5f, 16.0f));
            const int32_t ny = int32_t(std::min(std::fabs(ry) * 0.5f + 1.5f, 16.0f));
            // The samples sit in the middle of equal parts of the footprint. At a ratio of 3 with
            // 3 samples they lie at -1, 0 and +1 source pixels from its centre.
            const float dx = rx / float(in.width) / float(nx), dy = ry / float(in.height) / float(ny);
            Pixel sum{0, 0, 0, 0};
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i)
                    sum = sum + bilinear(in, u - rx / float(in.width) / 2 + (float(i) + 0.5f) * dx,
                                         v - ry / float(in.height) / 2 + (float(j) + 0.5f) * dy,
                                         Address::Clamp);
            out(x, y) = sum * (1.0f / float(nx * ny));
        }
    return out;
}

TEST_F(LayoutFilterTest, ResizeSizesAndSamplesByItsValues) {
    struct Case {
        const char* name;
        int32_t width, height;
        double zoom, x, y;
        bool nearest, byPixels;
        int32_t outWidth, outHeight; // 0: none
    };
    // Each side is the source size times 拡大率 and its own factor, rounded; a side that rounds to 0,
    // such as 20 at 1 %, gives no picture at all. By ピクセル数 the pair names a size in pixels, which
    // 拡大率 still scales: 64 x 48 at 50 % is 32 x 24.
    const Case cases[] = {
        {"拡大率 50 rounds halves up", 101, 100, 50, 100, 100, false, false, 51, 50},
        {"X 0 gives none", 20, 10, 100, 0, 100, false, false, 0, 0},
        {"拡大率 0 gives none", 20, 10, 0, 100, 100, false, false, 0, 0},
        {"below one pixel gives none", 20, 10, 1, 100, 100, false, false, 0, 0},
        {"a third averages 3 x 3", 30, 24, 100, 100 / 3.0, 100 / 3.0, false, false, 10, 8},
        {"a thirtieth averages 16 x 16", 60, 32, 100, 100 / 30.0, 100 / 30.0, false, false, 2, 1},
        {"enlarged, X only", 16, 12, 100, 250, 100, false, false, 40, 12},
        // Sizes whose target pixel centres never fall on a texel edge.
        {"補間なし enlarges by nearest texels", 16, 12, 200, 100, 100, true, false, 32, 24},
        {"補間なし shrinks by nearest texels", 15, 11, 50, 100, 100, true, false, 8, 6},
        {"ピクセル数 64 x 48", 20, 10, 100, 64, 48, false, true, 64, 48},
        {"ピクセル数 64 x 48 at 50 %", 20, 10, 50, 64, 48, false, true, 32, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::ResizeFilter filter;
        filter.zoom.storeValue(c.zoom, 0);
        filter.x.storeValue(c.x, 0);
        filter.y.storeValue(c.y, 0);
        filter.nearest.value = c.nearest;
        filter.byPixels.value = c.byPixels;
        RenderObject render;
        const Image source = gradient(c.width, c.height, 2);
        auto out = filter.filterVideo(render, upload(source));
        if (c.outWidth == 0) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        ASSERT_EQ(int32_t(out->width), c.outWidth);
        ASSERT_EQ(int32_t(out->height), c.outHeight);
        // By pixel count the factor depends on the source: 64 over 20 columns is 3.2, and 50 %
        // brings it to 1.6.
        const float fx = float(c.zoom * 0.01) *
                         (c.byPixels ? float(std::lround(c.x)) / float(c.width) : float(c.x * 0.01));
        const float fy = float(c.zoom * 0.01) *
                         (c.byPixels ? float(std::lround(c.y)) / float(c.height) : float(c.y * 0.01));
        expectClose(download(*out), resized(source, c.outWidth, c.outHeight, fx, fy, c.nearest), 4e-3f);
    }
}

TEST_F(LayoutFilterTest, ResizeAtItsDefaultsHandsTheInputBack) {
    Effect::ResizeFilter filter;
    RenderObject render;
    auto input = upload(gradient(8, 6));
    auto* const given = input.get();
    EXPECT_EQ(filter.filterVideo(render, std::move(input)).get(), given);
}

// ---- frame line ----

// The frame line as the program defines it, for a plain colour or a tiled pattern.
Image framed(const Image& in, const Effect::FrameLineFilter::Shape& shape, const Image* pattern) {
    const Effect::FrameLineBlock& b = shape.block;
    Image out(int32_t(shape.width), int32_t(shape.height));
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // How far the pixel lies inside the nearer vertical and horizontal edge; negative
            // values are outside.
            const float ax = b.dist[0] - std::fabs(px - b.center[0]);
            const float ay = b.dist[1] - std::fabs(py - b.center[1]);
            const float m = std::min(ax, ay);
            const float ex = ax - b.radius, ey = ay - b.radius;
            // Within radius of both edges the distance is taken to the corner's arc. With radius 8
            // and ax = ay = 1 it is 8 - 9.9 = -1.9, so a pixel inside the rectangle is still cut
            // away.
            const float d = ex < 0 && ey < 0 ? std::min(b.radius - std::hypot(ex, ey), m) : m;
            const Pixel band = pattern ? pattern->at(x % pattern->width, y % pattern->height)
                                       : Pixel{b.color[0], b.color[1], b.color[2], b.color[3]};
            if (d < 0)
                continue;
            if (d < b.len) {
                // The outer edge fades in over one pixel: at d = 0.25 the band has a quarter of
                // its strength.
                out(x, y) = band * std::min(d, 1.0f);
                continue;
            }
            // Behind the band the picture takes over within one pixel: at len 10 and d = 10.25 it
            // is a quarter picture and three quarters band. With len 0 the band's weight is 0, so
            // bare rounded corners fade to transparent.
            const float t = std::min(d - b.len, 1.0f);
            const Pixel inside =
                in.at(int32_t(std::floor(px + b.offset[0])), int32_t(std::floor(py + b.offset[1])));
            out(x, y) = inside * t + band * (std::min(b.len, 1.0f) * (1 - t));
        }
    return out;
}

TEST_F(LayoutFilterTest, FrameLineGrowsAndDrawsItsBand) {
    struct Case {
        const char* name;
        int32_t width, height;
        double x, y, size, roundness;
        int32_t outWidth, outHeight; // 0: none
        float radius;
    };
    // Each side grows by twice the sum of margin and size: 20 + 2 × (0 + 10) = 40. A negative
    // margin moves the band onto the picture, and 30 - 2 × 16 leaves nothing. 丸み stops at half the
    // shorter output side, 20 for 50 x 40.
    const Case cases[] = {
        {"defaults", 20, 16, 0, 0, 10, 0, 40, 36, 0},
        {"over the outer pixels", 30, 30, -10, -10, 10, 0, 30, 30, 0},
        {"rounded corners only", 24, 20, 0, 0, 0, 8, 24, 20, 8},
        {"丸み limited by the shorter side", 20, 10, 5, 5, 10, 100, 50, 40, 20},
        {"uneven margins", 12, 10, 3, -2, 4, 5, 26, 14, 5},
        {"nothing left", 30, 30, -16, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::FrameLineFilter filter;
        filter.createCommonResource();
        filter.x.storeValue(c.x, 0);
        filter.y.storeValue(c.y, 0);
        filter.size.storeValue(c.size, 0);
        filter.roundness.storeValue(c.roundness, 0);
        filter.color.red = 255;
        filter.color.green = 128;
        filter.color.blue = 0;
        RenderObject render;
        const Image source = gradient(c.width, c.height);
        auto out = filter.filterVideo(render, upload(source));
        if (c.outWidth == 0) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        ASSERT_EQ(int32_t(out->width), c.outWidth);
        ASSERT_EQ(int32_t(out->height), c.outHeight);
        auto shape = Effect::FrameLineFilter::shapeFor(uint32_t(c.width), uint32_t(c.height), int32_t(c.x),
                                                       int32_t(c.y), int32_t(c.size), int32_t(c.roundness));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->block.radius, c.radius);
        const float color[4] = {1, 128 / 255.0f, 0, 1};
        // shapeFor is given no colour, so the filter's colour is filled in here, with 0 to 255
        // scaled to 0 to 1.
        std::copy(color, color + 4, shape->block.color);
        expectClose(download(*out), framed(source, *shape, nullptr), 4e-3f);
    }
}

TEST_F(LayoutFilterTest, FrameLineAtItsDefaultsKeepsThePictureInsideAWhiteBand) {
    Effect::FrameLineFilter filter;
    filter.createCommonResource();
    RenderObject render;
    const Image source = gradient(16, 12);
    const Image out = download(*filter.filterVideo(render, upload(source)));
    ASSERT_EQ(out.width, 36);
    ASSERT_EQ(out.height, 32);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            // The picture's 16 x 12 pixels start at (10, 10). The comparison holds right up to the
            // border, so neither side of it may carry a trace of the other.
            const bool band = x < 10 || y < 10 || x >= 26 || y >= 22;
            const Pixel expected = band ? Pixel{1, 1, 1, 1} : source.at(x - 10, y - 10);
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            MediaGpu::expectPixel(out.at(x, y), expected);
        }
}

TEST_F(LayoutFilterTest, FrameLinePatternTilesFromTheTopLeftCorner) {
    Effect::FrameLineFilter filter;
    filter.createCommonResource();
    const Image source = gradient(10, 8);
    Image pattern(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            pattern(x, y) = {0.25f * float(x), 0.5f * float(y), 0.5f, 1};
    auto patternPicture = MediaGpu::picture(3, 2, pattern.pixels);
    // Margins 1 and 0 with size 3 make 18 x 14. The pattern goes straight into frame() below, so
    // no picture file has to be read.
    auto shape = Effect::FrameLineFilter::shapeFor(10, 8, 1, 0, 3, 4);
    ASSERT_TRUE(shape);
    auto input = upload(source);
    const Image out = download(*filter.frame(*input, *shape, patternPicture.get()));
    expectClose(out, framed(source, *shape, &pattern), 4e-3f);
}

// ---- image loop ----

TEST_F(LayoutFilterTest, ImageLoopRepeatsTheShiftedPicture) {
    struct Case {
        const char* name;
        double columns, rows, offsetX, offsetY;
    };
    const Case cases[] = {
        {"3 x 2, exact copies", 3, 2, 0, 0},
        {"half a width to the left", 2, 1, 0.5, 0},
        {"negative and past one", 1, 3, -1.25, 2.5},
        {"a fraction between texels", 2, 2, 0.13, -0.3},
    };
    const Image source = gradient(20, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect::ImageLoop filter;
        filter.createCommonResource();
        filter.columns.storeValue(c.columns, 0);
        filter.rows.storeValue(c.rows, 0);
        filter.offsetX.storeValue(c.offsetX, 0);
        filter.offsetY.storeValue(c.offsetY, 0);
        RenderObject render;
        auto out = filter.filterVideo(render, upload(source));
        ASSERT_TRUE(out);
        Image expected(20 * int32_t(c.columns), 10 * int32_t(c.rows));
        // An offset counts in picture widths or heights and moves the picture left or up: at 0.5,
        // output column 0 reads source column 10. Wrap makes -1.25 the same as 0.75, and 0.13 of
        // 20 is 2.6 pixels, which blends neighbouring texels.
        for (int32_t y = 0; y < expected.height; ++y)
            for (int32_t x = 0; x < expected.width; ++x)
                expected(x, y) = bilinear(source, (float(x) + 0.5f) / 20 + float(c.offsetX),
                                          (float(y) + 0.5f) / 10 + float(c.offsetY), Address::Wrap);
        expectClose(download(*out), expected, 4e-3f);
    }
}

// ---- pieces drawn as objects of their own ----

constexpr uint16_t kInputVideo = 0x0101;
constexpr uint16_t kOutputVideo = 0x0102;
constexpr uint16_t kFilterVideo = 0x0103;

// What the output got for one piece.
struct Drawn {
    float x, y;
    int32_t index, num;
    Image picture;
    std::vector<std::string> seenBy; // the following filters that ran on the piece
};

// The output effect: notes each piece it is given instead of drawing it.
class RecordingOutput : public EffectBase {
public:
    explicit RecordingOutput(std::vector<Drawn>& drawn)
        : EffectBase(u"記録出力", kOutputVideo, 1, u"テスト"), drawn_(drawn) {}
    // A clone writes to the same list but starts with keepPictures true again.
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<RecordingOutput>(drawn_); }
    // Switched off when only the numbers matter, to save reading every piece back.
    bool keepPictures = true;
    void outputVideo(RenderObject& render, Media::RenderBuffer&, Media::RenderBuffer* image) override {
        drawn_.push_back({render.view.x,
                          render.view.y,
                          render.index,
                          render.num,
                          keepPictures ? download(*image) : Image(),
                          {}});
    }

private:
    std::vector<Drawn>& drawn_;
};

// The object's input effect, which the pieces never reach.
class ObjectInput : public EffectBase {
public:
    ObjectInput() : EffectBase(u"入力", kInputVideo, 1, u"テスト") {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<ObjectInput>(); }
};

// A following filter: notes that it ran and how big the piece was.
class NotingFilter : public EffectBase {
public:
    NotingFilter(std::vector<std::string>& notes)
        : EffectBase(u"記録", kFilterVideo, 1, u"テスト"), notes_(notes) {}
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<NotingFilter>(notes_); }
    Media::RenderBufferPtr filterVideo(RenderObject& render, Media::RenderBufferPtr image) override {
        notes_.push_back(std::to_string(image->width) + "x" + std::to_string(image->height));
        return image;
    }

private:
    std::vector<std::string>& notes_;
};

// drawn and notes keep growing, so a test that loops over cases clears what it counts.
class PieceTest : public LayoutFilterTest {
protected:
    // An object whose filters are `filters` followed by a noting filter, individual object `index` of
    // `num`, at (x, y).
    RenderObject renderOf(std::vector<std::shared_ptr<EffectBase>> filters, int32_t index = 0,
                          int32_t num = 1) {
        output = std::make_shared<RecordingOutput>(drawn);
        // The output comes directly behind the input and the filters follow, so a piece filter has
        // the rest of the list, ending in the noting filter, still to run on its pieces.
        std::vector<std::shared_ptr<EffectBase>> effects{std::make_shared<ObjectInput>(), output};
        effects.insert(effects.end(), filters.begin(), filters.end());
        effects.push_back(std::make_shared<NotingFilter>(notes));
        own = Edit::Object::create(0, 0, 100);
        own->effects = std::move(effects);
        RenderObject render;
        render.frame = 10;
        render.time = 10;
        render.setObject(own);
        render.objectList = std::make_shared<std::vector<Edit::ObjectHandle>>(std::vector{own});
        render.view.frame = &frame;
        // Off centre, so a piece that drops the object's own position is noticed.
        render.view.x = 7;
        render.view.y = -3;
        render.index = index;
        render.num = num;
        return render;
    }

    MediaGpu::Shared& gpu = MediaGpu::shared();
    // The recording output ignores its frame argument, so an empty buffer will do.
    Media::RenderBuffer frame;
    Edit::ObjectHandle own;
    std::shared_ptr<RecordingOutput> output;
    std::vector<Drawn> drawn;
    std::vector<std::string> notes;
};

std::shared_ptr<Effect::ObjectDivide> divide(double columns, double rows) {
    auto filter = std::make_shared<Effect::ObjectDivide>();
    filter->columns.storeValue(columns, 0);
    filter->rows.storeValue(rows, 0);
    return filter;
}

std::shared_ptr<Effect::ImageLoop> loopOf(double columns, double rows, double offsetX) {
    auto filter = std::make_shared<Effect::ImageLoop>();
    filter->createCommonResource();
    filter->columns.storeValue(columns, 0);
    filter->rows.storeValue(rows, 0);
    filter->offsetX.storeValue(offsetX, 0);
    // Sends each tile on as an object of its own, where the default returns one repeated picture.
    filter->individual.value = true;
    return filter;
}

Image region(const Image& in, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    Image out(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out(x, y) = in.at(x0 + x, y0 + y);
    return out;
}

TEST_F(PieceTest, ObjectDivideDrawsEachPieceWhereItLay) {
    struct Piece {
        int32_t x0, y0, w, h;
    };
    struct Case {
        const char* name;
        double columns, rows;
        int32_t index, num;
        std::vector<Piece> pieces; // row by row
    };
    // Borders are cut down to whole pixels: three columns of 10 begin at 0, 3 and 6, so the last
    // is 4 wide, and two rows of 7 are 3 and 4 high.
    const Case cases[] = {
        {"1 x 1 draws the object once", 1, 1, 0, 1, {{0, 0, 10, 7}}},
        {"3 x 2 on 10 x 7",
         3,
         2,
         0,
         1,
         {{0, 0, 3, 3}, {3, 0, 3, 3}, {6, 0, 4, 3}, {0, 3, 3, 4}, {3, 3, 3, 4}, {6, 3, 4, 4}}},
        {"object 2 of 3", 2, 1, 2, 3, {{0, 0, 5, 7}, {5, 0, 5, 7}}},
    };
    const Image source = gradient(10, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn.clear();
        notes.clear();
        auto filter = divide(c.columns, c.rows);
        RenderObject render = renderOf({filter}, c.index, c.num);
        // Null because the pieces were already drawn; there is no picture left to pass on.
        EXPECT_FALSE(filter->filterVideo(render, upload(source)));
        const auto pieces = int32_t(c.pieces.size());
        ASSERT_EQ(drawn.size(), c.pieces.size());
        EXPECT_EQ(notes.size(), c.pieces.size());
        EXPECT_TRUE(render.transformFixed);
        for (int32_t i = 0; i < pieces; ++i) {
            SCOPED_TRACE(testing::Message() << "piece " << i);
            const Piece& p = c.pieces[size_t(i)];
            // Pieces are numbered inside the object's own number: object 2 of 3 cut in 2 gives 4
            // and 5 of 6.
            EXPECT_EQ(drawn[size_t(i)].index, c.index * pieces + i);
            EXPECT_EQ(drawn[size_t(i)].num, c.num * pieces);
            // The view position is a centre. The first piece, 3 of 10 wide, moves by -3.5 from x =
            // 7 to 3.5, and the last, 4 wide from column 6, to 10.
            EXPECT_FLOAT_EQ(drawn[size_t(i)].x, 7 + float(p.w - 10) / 2 + float(p.x0));
            EXPECT_FLOAT_EQ(drawn[size_t(i)].y, -3 + float(p.h - 7) / 2 + float(p.y0));
            EXPECT_EQ(notes[size_t(i)], std::to_string(p.w) + "x" + std::to_string(p.h));
            expectClose(drawn[size_t(i)].picture, region(source, p.x0, p.y0, p.w, p.h), 0);
        }
    }
}

TEST_F(PieceTest, ObjectDivideSkipsEmptyPiecesButCountsThem) {
    auto filter = divide(5, 1);
    RenderObject render = renderOf({filter});
    EXPECT_FALSE(filter->filterVideo(render, upload(gradient(3, 2))));
    // Columns 0 ... 4 begin at 0, 0, 1, 1, 2: columns 0, 2 and 4 are empty.
    ASSERT_EQ(drawn.size(), 3u);
    // Numbers follow the place in the grid, so empty columns leave gaps and num stays 5.
    EXPECT_EQ(drawn[0].index, 1);
    EXPECT_EQ(drawn[1].index, 3);
    EXPECT_EQ(drawn[2].index, 4);
    EXPECT_EQ(drawn[2].num, 5);
}

TEST_F(PieceTest, ImageLoopDrawsEachTileAsAnObject) {
    const Image source = gradient(20, 10);
    auto filter = loopOf(3, 2, 0.25);
    RenderObject render = renderOf({filter});
    EXPECT_FALSE(filter->filterVideo(render, upload(source)));
    ASSERT_EQ(drawn.size(), 6u);
    Image tile(20, 10);
    // An offset of 0.25 of 20 columns shifts by 5, and columns leaving on the left come back on
    // the right.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            tile(x, y) = source.at((x + 5) % 20, y);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "tile " << i);
        EXPECT_EQ(drawn[size_t(i)].index, i);
        EXPECT_EQ(drawn[size_t(i)].num, 6);
        // Tile centres lie around the object's own: x is -13, 7 or 27 and y is -8 or 2. i / 3 is
        // meant as a whole-number division giving the row.
        EXPECT_FLOAT_EQ(drawn[size_t(i)].x, 7 + float(i % 3 - 1) * 20);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].y, -3 + (float(i / 3) - 0.5f) * 10);
        expectClose(drawn[size_t(i)].picture, tile, 4e-3f);
    }
    EXPECT_EQ(notes.size(), 6u);
    EXPECT_TRUE(render.transformFixed);
}

TEST_F(PieceTest, NestedPiecesMultiplyTheirNumbers) {
    // A loop of 2 whose tiles are divided in 3: six objects, numbered tile by tile.
    auto loop = loopOf(2, 1, 0);
    auto cut = divide(3, 1);
    // As object 1 of 2, the loop numbers its tiles 2 and 3 of 4, and the division turns these into
    // 6 to 11 of 12.
    RenderObject render = renderOf({loop, cut}, 1, 2);
    EXPECT_FALSE(loop->filterVideo(render, upload(gradient(6, 2))));
    ASSERT_EQ(drawn.size(), 6u);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(drawn[size_t(i)].index, 6 + i);
        EXPECT_EQ(drawn[size_t(i)].num, 12);
    }
}

TEST(PieceRun, NestedRunsShareOneBudgetAndWarnOnce) {
    TestSupport::LogCapture log;
    {
        Effect::PieceRun outer;
        int32_t taken = 0;
        // The bound of 70000 just ends the loop if take never refuses.
        while (taken < 70000 && outer.take("outer"))
            ++taken;
        EXPECT_EQ(taken, Effect::kMaxPiecesPerObject);
        // Made while outer is alive, so it joins that budget instead of opening one; its refusal
        // adds no second warning.
        Effect::PieceRun inner;
        EXPECT_FALSE(inner.take("inner"));
        EXPECT_FALSE(outer.take("outer"));
    }
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
    // The next object or frame has its own budget, nested runs drawing from it.
    Effect::PieceRun next;
    Effect::PieceRun nested;
    // Each round takes one piece from either run, so half the limit in rounds uses up the shared
    // budget exactly.
    for (int32_t i = 0; i < Effect::kMaxPiecesPerObject / 2; ++i)
        EXPECT_TRUE(nested.take("nested") && next.take("next"));
    EXPECT_FALSE(next.take("next"));
}

TEST_F(PieceTest, PiecesDrawFromTheRunOfTheirObject) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EffectBase>()> make;
        int32_t left;
        size_t drawn;
    };
    const Case cases[] = {
        {"object divide", [] { return divide(5, 1); }, 3, 3},
        {"image loop", [] { return loopOf(4, 1, 0); }, 1, 1},
        {"nothing left", [] { return divide(2, 2); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn.clear();
        TestSupport::LogCapture log;
        // As an enclosing piece filter of the object holds it, nearly spent.
        Effect::PieceRun run;
        // Uses up all but c.left pieces, and run stays alive during the drawing below: of the five
        // columns only three are drawn.
        for (int32_t i = 0; i < Effect::kMaxPiecesPerObject - c.left; ++i)
            ASSERT_TRUE(run.take("enclosing"));
        auto filter = c.make();
        RenderObject render = renderOf({filter});
        EXPECT_FALSE(filter->filterVideo(render, upload(gradient(5, 2))));
        EXPECT_EQ(drawn.size(), c.drawn);
        // Read while run is still alive, so the warning has to come with the refusal itself.
        EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
    }
}

TEST_F(PieceTest, DeeplyNestedCountsStayWithin32Bits) {
    // Three levels of 10,000 pieces: 6 × 10^12 objects, kept at the largest count.
    auto a = divide(100, 100), b = divide(100, 100), c = divide(100, 100);
    // 2 x 2 pixels cut 100 x 100 leave four pieces of one pixel, and each further cut leaves one.
    // num goes to 60,000, then 600,000,000, and the third level would pass the 32-bit limit of
    // 2,147,483,647.
    RenderObject render = renderOf({a, b, c}, 5, 6);
    output->keepPictures = false;
    EXPECT_FALSE(a->filterVideo(render, upload(gradient(2, 2))));
    ASSERT_EQ(drawn.size(), 4u);
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.num, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(d.index, std::numeric_limits<int32_t>::max());
    }
}

// ---- temporary draw ----

TEST_F(LayoutFilterTest, TempDrawPutsTheObjectWhereTheFrameShowsIt) {
    auto frame = MediaGpu::frame(32, 24);
    RenderObject render;
    render.view.frame = frame.get();
    render.view.x = 4;
    render.view.y = -2;
    render.view.alpha = 0.5f;
    Effect::TempDraw filter;
    const Image source = gradient(8, 6);
    auto out = filter.filterVideo(render, upload(source));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, 32u);
    ASSERT_EQ(out->height, 24u);
    Image expected(32, 24);
    // The object's centre goes to the frame's centre plus the view position: (16 + 4, 12 - 2).
    // Less half of 8 x 6, its top-left pixel lands on (16, 7).
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            expected(16 + 4 - 4 + x, 12 - 2 - 3 + y) = source.at(x, y);
    expectClose(download(*out), expected, 4e-3f);
    EXPECT_TRUE(render.alternateDraw);
    EXPECT_TRUE(render.drawn);
    EXPECT_EQ(render.view.x, 0);
    EXPECT_EQ(render.view.y, 0);
    // The position is used up by the drawing and reset, while alpha is kept: the picture above has
    // full strength, so a later draw can still apply it.
    EXPECT_EQ(render.view.alpha, 0.5f);

    Effect::TempDraw second;
    auto* const given = out.get();
    // render is already marked as drawn this way, so a second filter has nothing to do and returns
    // the same buffer.
    EXPECT_EQ(second.filterVideo(render, std::move(out)).get(), given);
}

} // namespace
