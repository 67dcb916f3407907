/*
 * Draws borders, drop shadows and bevels on the GPU and compares the downloaded pictures with the
 * same effects computed pixel by pixel on the processor. Sources are small premultiplied discs,
 * which the reference functions turn into expected pictures, rounding stored pixels to half
 * floats. The references for border and shadow build the decoration first and then lay the source
 * over it. The tests call the filters both directly and through filterVideo, where the render
 * view's position and centre and the handing back of an untouched input are checked too. A last
 * test ties the constant blocks in C++ to the layouts the programs declare.
 */
#include "filters/DecorationFilters.h"

#include "../effect/RegistryFixture.h"
#include "BlurReference.h"
#include "ConstantLayout.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "effect/EffectService.h"
#include "filters/BlurFilters.h"
#include "media/ImageService.h"
#include "render/CacheService.h"
#include "render/RenderObject.h"
#include "render/StillImageInput.h"
#include "support/TempFolder.h"
#include "timeline/Object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using BlurReference::half;
using BlurReference::operator+;
using BlurReference::operator*;
using BlurReference::download;
using BlurReference::expectClose;
using BlurReference::Image;
using BlurReference::upload;
using Effect::BevelFilter;
using Effect::BorderFilter;
using Effect::DropShadowFilter;
using MediaGpu::Pixel;

// A soft opaque disc in a transparent margin, its colour changing across the picture.
Image softDisc(int32_t w, int32_t h) {
    // Colours are multiplied by alpha from the start, so each colour channel stays at or below
    // alpha. The radius leaves 1.5 pixels of margin on the shorter side: 24 × 16 gives 6.5. A side
    // of 1 gives a negative radius and a wholly transparent picture.
    Image image(w, h);
    const float cx = float(w) / 2, cy = float(h) / 2, radius = float(std::min(w, h)) / 2 - 1.5f;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Distances run from pixel centres, hence the 0.5; alpha then falls from 1 to 0 over
            // the last pixel of the radius.
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            const float a = std::clamp(radius - d, 0.0f, 1.0f);
            image(x, y) = half({a * float(x) / float(w), a * float(y) / float(h), a * 0.5f, a});
        }
    return image;
}

// Both operands must be premultiplied: the top is added unscaled and only the part below is
// weakened by the top's alpha.
Pixel over(Pixel top, Pixel below) {
    return top + below * (1 - top.a);
}

// Clamping comes first because the polynomial turns back outside 0 to 1; the border's sum divided
// by its limit often exceeds 1 and must then count as full cover.
float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Bilinear, transparent black outside, on texture coordinates.
Pixel sampleBorder(const Image& in, float u, float v) {
    // Texel centres lie at half-integers, so 0.5 comes off before flooring. At width 4, u = 0.5
    // gives x = 1.5: texels 1 and 2 in equal parts. floor rather than a cast keeps the fractions
    // within 0 to 1 for negative coordinates.
    const float x = u * float(in.width) - 0.5f, y = v * float(in.height) - 0.5f;
    const auto x0 = int32_t(std::floor(x)), y0 = int32_t(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    return (in.at(x0, y0) * (1 - fx) + in.at(x0 + 1, y0) * fx) * (1 - fy) +
           (in.at(x0, y0 + 1) * (1 - fx) + in.at(x0 + 1, y0 + 1) * fx) * fy;
}

// The picture averaged over k × k blocks from the top-left corner, rows first, edge indices clamped.
Image reduced(const Image& in, int32_t k) {
    // Rounds up so that a partial block at the right or bottom still gets a pixel: 10 pixels by k
    // = 3 make 4. That last block repeats the edge pixel for the indices it lacks, and the divisor
    // stays k.
    const int32_t rw = (in.width + k - 1) / k, rh = (in.height + k - 1) / k;
    // Columns are shortened into `tall` first, then its rows into `small`. Both passes round to
    // half floats, so the second averages values that are already rounded.
    Image tall(in.width, rh), small(rw, rh);
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            Pixel sum{0, 0, 0, 0};
            for (int32_t i = 0; i < k; ++i)
                sum = sum + in.clamped(x, y * k + i);
            tall(x, y) = half(sum * (1.0f / float(k)));
        }
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < rw; ++x) {
            Pixel sum{0, 0, 0, 0};
            for (int32_t i = 0; i < k; ++i)
                sum = sum + tall.clamped(x * k + i, y);
            small(x, y) = half(sum * (1.0f / float(k)));
        }
    return small;
}

// The border alone (colour or tiled pattern), by the direct or the reduced reading of the shape.
Image borderOnly(const Image& in, int32_t size, int32_t blur, Pixel color, const Image* pattern) {
    // Sums the source's alpha around each output pixel, weighted by distance, and turns the sum
    // into cover for the paint. The size must be at least 1, since the reach divides the weights
    // and steps.
    Image out(in.width + 2 * size, in.height + 2 * size);
    const bool sampled = size > BorderFilter::directMax;
    // Splits the reach into fewer samples over a smaller copy. Size 41 with directMax 40 gives k =
    // 2 and range (41 + 2) / 2 = 21, so 43 samples a side instead of 83.
    const int32_t k = size / BorderFilter::directMax + 1;
    const int32_t range = sampled ? (size + k) / k : size;
    const float start = sampled ? 0.5f : 1.0f;
    // The sum at which the border becomes opaque. Size 5 with blur 10 gives (0.5 + 1)² = 2.25;
    // blur 0 gives 1, so that little shape within reach is needed and the edge is hard. The
    // division has to be in floats, or 5 * 10 / 100 would vanish.
    const float limit = std::pow(float(range) * float(blur) / 100 + 1, 2.0f);
    const Image small = sampled ? reduced(in, k) : Image();
    const float ratio[2] = {1 / float(in.width), 1 / float(in.height)};
    float step[2], offset[2];
    for (int axis = 0; axis < 2; ++axis) {
        // One sample step in the source's texture coordinates, chosen so that `range` steps reach
        // size + 2(k - 1) source pixels: for size 41, 43 / 21 or about 2.05 pixels each.
        step[axis] = float(2 * (k - 1) + size) * ratio[axis] / float(range);
        // Joins the shift by the border's width with the start of the window, so samples can be
        // counted from 0. For size 41, output column 41 at its middle sample reads 41.5 - 41 - 43
        // + 43 = 0.5, the centre of the source's first column.
        offset[axis] = -float(size) * ratio[axis] - step[axis] * float(range);
    }
    const int32_t side = 2 * range + 1;
    // Weights depend only on the offset, so they are worked out once for all pixels. In the direct
    // reading at range 5, the centre weighs 1.2, a distance of 1 weighs 1 and a distance of 5
    // weighs 0.2. The min keeps the corners of the square at 0 rather than negative, which makes
    // the reach round.
    std::vector<float> weights(size_t(side) * size_t(side));
    for (int32_t dy = -range; dy <= range; ++dy)
        for (int32_t dx = -range; dx <= range; ++dx)
            weights[size_t((dy + range) * side + dx + range)] =
                1 - std::min((std::hypot(float(dx), float(dy)) - start) / float(range), 1.0f);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            float s = 0;
            for (int32_t dy = -range; dy <= range; ++dy)
                for (int32_t dx = -range; dx <= range; ++dx) {
                    const float w = weights[size_t((dy + range) * side + dx + range)];
                    if (w == 0)
                        continue;
                    // The direct reading takes whole pixels; output (size, size) is the source's
                    // top-left pixel. Positions outside the source add nothing.
                    if (!sampled) {
                        s += in.at(x - size + dx, y - size + dy).a * w;
                        continue;
                    }
                    const float u = (float(x) + 0.5f) * ratio[0] + offset[0] + float(dx + range) * step[0];
                    const float v = (float(y) + 0.5f) * ratio[1] + offset[1] + float(dy + range) * step[1];
                    s += sampleBorder(small, u, v).a * w;
                }
            // The pattern is indexed by output position, so its tiles start at the corner of the
            // grown picture, not at the source. Scaling all four channels by the cover keeps the
            // paint premultiplied.
            const Pixel paint = pattern ? pattern->at(x % pattern->width, y % pattern->height) : color;
            out(x, y) = half(paint * smooth(s / limit));
        }
    return out;
}

// Lays the source, moved in by `size` on both axes, over the finished border. Outside the source
// the top pixel is transparent and the border comes through unchanged.
Image bordered(const Image& in, int32_t size, int32_t blur, Pixel color, const Image* pattern = nullptr) {
    Image out = borderOnly(in, size, blur, color, pattern);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            out(x, y) = half(over(in.at(x - size, y - size), out(x, y)));
    return out;
}

// Gives its tests a border filter at its default settings, with its common resource created once
// the base class has set up.
class BorderTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        border.createCommonResource();
    }
    BorderFilter border;
};

// Covers both readings of the shape on either side of directMax. Sources stay small because the
// reference takes up to 81 × 81 samples for each output pixel at size 40.
TEST_F(BorderTest, GrowsByTheSizeAndPaintsWhatLiesWithinReach) {
    struct Case {
        int32_t size, blur, width, height;
        float tolerance;
    };
    const Case cases[] = {
        {5, 5, 24, 16, 3e-3f},    // defaults
        {5, 10, 24, 16, 3e-3f},   // a soft edge only with real division
        {3, 0, 16, 16, 3e-3f},    // hard edge
        {10, 100, 16, 12, 3e-3f}, // limit 121
        {40, 5, 12, 10, 3e-3f},   // the widest direct border
        {41, 5, 12, 10, 2e-2f},   // reduced by 2, 21 samples each way, sampled bilinearly
        {50, 30, 8, 6, 2e-2f},
    };
    const Pixel color{0.25f, 0.5f, 1, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " blur " << c.blur);
        const Image source = softDisc(c.width, c.height);
        auto out =
            border.border(upload(source), c.size, c.blur, {color.r, color.g, color.b, color.a}, nullptr);
        ASSERT_EQ(out->width, uint32_t(c.width + 2 * c.size));
        ASSERT_EQ(out->height, uint32_t(c.height + 2 * c.size));
        expectClose(download(*out), bordered(source, c.size, c.blur, color), c.tolerance);
    }
}

// The tile's sides differ, so swapped axes would show, and at size 4 the 24 × 20 output is a
// multiple of neither side, so tiles are cut at the far edges. Sizes 4 and 45 take the direct and
// the reduced reading.
TEST_F(BorderTest, APatternTilesFromTheTopLeftCorner) {
    Image tile(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            tile(x, y) = half({float(x) / 4, float(y) / 2, 0.5f, 1});
    auto pattern = MediaGpu::picture(5, 3, tile.pixels);
    const Image source = softDisc(16, 12);
    for (int32_t size : {4, 45}) {
        SCOPED_TRACE(size);
        auto out = border.border(upload(source), size, 20, {1, 1, 1, 1}, pattern.get());
        expectClose(download(*out), bordered(source, size, 20, {1, 1, 1, 1}, &tile),
                    size > 40 ? 2e-2f : 3e-3f);
    }
}

TEST_F(BorderTest, APatternFileComesThroughTheCachesAndAMissingOneLeavesTheColour) {
    TestSupport::TempFolder folder;
    System::FileName::initializeVariableList(folder.wide(), folder.wide());
    Media::ImageService images;
    Render::StillImageInput input;
    System::IniFile settings;
    Cache::CacheService caches(settings);
    // Premultiplied BGRA: blue, green, red, white at half alpha, grey and clear.
    const std::vector<std::array<uint8_t, 4>> bgra = {{255, 0, 0, 255},  {0, 255, 0, 255},
                                                      {0, 0, 255, 255},  {128, 128, 128, 128},
                                                      {51, 51, 51, 255}, {0, 0, 0, 0}};
    // The stride of 12 is three pixels of four bytes.
    images.saveToFile(folder.wide("tile.png"), bgra.data(), 3, 2, 12, Media::ImagePixelFormat::Pbgra32,
                      Media::ImageContainer::Png, std::nullopt);
    Image tile(3, 2);
    // Reorders blue-green-red to the red-green-blue order of Pixel and scales bytes to 0 to 1. The
    // bytes are already premultiplied, so alpha is not applied again.
    for (size_t i = 0; i < bgra.size(); ++i)
        tile.pixels[i] = half(
            Pixel{float(bgra[i][2]), float(bgra[i][1]), float(bgra[i][0]), float(bgra[i][3])} * (1 / 255.0f));
    const Image source = softDisc(12, 10);
    // Without red the default white becomes cyan, which tells the fallback colour apart from an
    // untouched default.
    border.color.red = 0;
    for (const char* name : {"tile.png", "missing.png"}) {
        SCOPED_TRACE(name);
        // The same filter takes both paths in turn, so a tile kept from the first round would
        // spoil the second. The pattern is fetched in preInputVideo, after the caches start their
        // frame and before filterVideo draws.
        border.pattern.path = folder.wide(name);
        Render::RenderObject render;
        caches.startNewFrame();
        border.preInputVideo(render);
        auto out = border.filterVideo(render, upload(source));
        const bool found = std::string(name) == "tile.png";
        expectClose(download(*out), bordered(source, 5, 5, {0, 1, 1, 1}, found ? &tile : nullptr), 3e-3f);
    }
}

// The border adds the same width on opposite sides, so the picture's middle does not move and the
// view's centre needs no correction.
TEST_F(BorderTest, SizeZeroHandsTheInputBackAndTheCentreStays) {
    Render::RenderObject render;
    render.view.centerX = 3;
    render.view.centerY = -2;
    auto input = upload(softDisc(10, 10));
    // The address is noted before the move empties `input`; comparing it proves that the same
    // buffer comes back, not an equal copy.
    auto* const given = input.get();
    border.size.storeValue(0, 0);
    EXPECT_EQ(border.filterVideo(render, std::move(input)).get(), given);
    border.size.storeValue(5, 0);
    auto out = border.filterVideo(render, upload(softDisc(10, 10)));
    EXPECT_EQ(out->width, 20u);
    EXPECT_EQ(out->height, 20u);
    EXPECT_EQ(render.view.centerX, 3);
    EXPECT_EQ(render.view.centerY, -2);
    // The default colour is white.
    expectClose(download(*out), bordered(softDisc(10, 10), 5, 5, {1, 1, 1, 1}), 3e-3f);
}

TEST_F(BorderTest, TwoThreadsDrawingBordersAtOnceKeepTheirOwnConstants) {
    // Two filters sharing the class resource, one reading the picture and one a reduced copy through the
    // shared block: constants written by one thread and drawn by the other would give the wrong border.
    BorderFilter other;
    other.shareResource(border);
    const Image source = softDisc(12, 10);
    // Each thread writes only the results of its own job, and the expected pictures are ready
    // before either starts. Size 3 reads the picture directly and size 45 takes the reduced path.
    struct Job {
        BorderFilter& filter;
        int32_t size;
        Image expected;
        float tolerance;
        Image results[4];
    } jobs[2] = {
        {border, 3, bordered(source, 3, 50, {1, 0, 0, 1}), 3e-3f, {}},
        {other, 45, bordered(source, 45, 50, {1, 0, 0, 1}), 2e-2f, {}},
    };
    auto run = [&](Job& job) {
        for (auto& result : job.results)
            result = download(*job.filter.border(upload(source), job.size, 50, {1, 0, 0, 1}, nullptr));
    };
    // std::thread copies its arguments, and such a copy could not bind to Job&; std::ref hands
    // over the job itself, so the results land where the main thread looks for them.
    std::thread first(run, std::ref(jobs[0]));
    std::thread second(run, std::ref(jobs[1]));
    first.join();
    second.join();
    // Comparing waits until both joins are done, since only then are all the results written and
    // visible here.
    for (const auto& job : jobs)
        for (const auto& result : job.results)
            expectClose(result, job.expected, job.tolerance);
}

// The registry's blur, which the drop shadow borrows.
class RegisteredBlurTest : public TestSupport::RegistryFixture {
protected:
    // The device comes first: the blur makes its shaders when it is registered.
    MediaGpu::Shared& gpu = MediaGpu::shared();
    Effect::EffectService service{
        [](Effect::EffectService& registry) { registry.registerEffect<Effect::BokashiFilter>(); }};
};

// The shadow (silhouette in colour × density, grown by the blur) moved by (dx, dy) behind the object.
Image shadowed(const Image& in, int32_t dx, int32_t dy, float density, Pixel color, int32_t spread) {
    Image silhouette(in.width, in.height);
    // Only the source's alpha shapes the shadow. Multiplying colour and alpha alike by density ×
    // alpha gives a premultiplied silhouette.
    for (size_t i = 0; i < in.pixels.size(); ++i)
        silhouette.pixels[i] = half(Pixel{color.r, color.g, color.b, 1} * (density * in.pixels[i].a));
    const Image blurred = BlurReference::blurPass(silhouette, spread, 0, 0);
    // The blurred shadow already has `spread` on each side; the shift adds its absolute value
    // once. A side of 100 with spread 10 and dx -40 gives 40 + 120 = 160.
    Image out(std::abs(dx) + blurred.width, std::abs(dy) + blurred.height);
    // Moves the origin so that the leftmost or topmost part starts at 0. With dx = -40 the shadow
    // begins at column 0 and the object at 40 + 10 = 50; with dx = 5 and no spread the object
    // begins at 0 and the shadow at 5.
    const int32_t ox = dx < 0 ? 0 : -dx, oy = dy < 0 ? 0 : -dy;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const Pixel shadow = blurred.at(x + ox, y + oy);
            out(x, y) = half(over(in.at(x + ox + dx - spread, y + oy + dy - spread), shadow));
        }
    return out;
}

TEST_F(RegisteredBlurTest, DropShadowGrowsThePictureAndKeepsTheObjectInPlace) {
    struct Case {
        const char* name;
        int32_t side, dx, dy;
        float density;
        int32_t spread;
        Pixel color;
        uint32_t width, height;
        float centerX, centerY;
    };
    // The expected centre is minus half the shift. In the first case the object's middle lies at
    // 50 + 50 = 100 while the 160-wide picture's is at 80, so centerX is 20. At density 0 the
    // picture still grows, though nothing of the shadow is visible.
    const Case cases[] = {
        {"defaults", 100, -40, 24, 0.4f, 10, {0, 0, 0, 1}, 160, 144, 20, -12},
        {"down right, hard", 16, 5, 3, 1, 0, {1, 0, 0, 1}, 21, 19, -2.5f, -1.5f},
        {"in place", 16, 0, 0, 0.5f, 3, {0, 0.5f, 1, 1}, 22, 22, 0, 0},
        {"density 0", 16, -4, -6, 0, 2, {1, 1, 1, 1}, 24, 26, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DropShadowFilter filter;
        filter.x.storeValue(c.dx, 0);
        filter.y.storeValue(c.dy, 0);
        // The filter holds density in percent, while the reference takes a fraction.
        filter.density.storeValue(c.density * 100, 0);
        filter.spread.storeValue(c.spread, 0);
        // The casts cut off fractions: 0.5 becomes 127, or about 0.498. At density 0.5 that is an
        // error of about 0.001, within the tolerance.
        filter.color.red = uint8_t(c.color.r * 255);
        filter.color.green = uint8_t(c.color.g * 255);
        filter.color.blue = uint8_t(c.color.b * 255);
        Render::RenderObject render;
        const Image source = softDisc(c.side, c.side);
        auto out = filter.filterVideo(render, upload(source));
        ASSERT_EQ(out->width, c.width);
        ASSERT_EQ(out->height, c.height);
        EXPECT_FLOAT_EQ(render.view.centerX, c.centerX);
        EXPECT_FLOAT_EQ(render.view.centerY, c.centerY);
        expectClose(download(*out), shadowed(source, c.dx, c.dy, c.density, c.color, c.spread), 4e-3f);
    }
}

// An output effect that keeps what it is asked to draw and where.
class RecordingOutput : public Effect::EffectBase {
public:
    RecordingOutput() : EffectBase(u"記録", 0x0002, 1, u"テスト") {}
    // A clone starts with an empty record, so draws made through a clone do not appear in the
    // original's list.
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<RecordingOutput>(); }
    void outputVideo(Render::RenderObject& render, Media::RenderBuffer&,
                     Media::RenderBuffer* image) override {
        // Downloads during the call, so the record holds the pixels as they were when drawn, along
        // with the view's position at that moment.
        drawn.push_back({download(*image), render.view.x, render.view.y});
    }
    struct Draw {
        Image picture;
        float x, y;
    };
    std::vector<Draw> drawn;
};

TEST_F(RegisteredBlurTest, ASeparateShadowIsDrawnAsItsOwnObjectFirst) {
    auto output = std::make_shared<RecordingOutput>();
    auto object = Edit::Object::create(0, 0, 10);
    // Two outputs are listed and only the last is examined, which must receive the shadow exactly
    // once.
    object->effects = {std::make_shared<RecordingOutput>(), output};
    auto frame = MediaGpu::frame(4, 4);
    Render::RenderObject render;
    render.setObject(object);
    render.objectList = std::make_shared<std::vector<std::shared_ptr<Edit::Object>>>(1, object);
    render.view.frame = frame.get();
    render.view.x = 7;
    render.view.y = -3;
    render.view.centerX = 1;
    DropShadowFilter filter;
    filter.separate.value = true;
    filter.x.storeValue(5, 0);
    filter.y.storeValue(-2, 0);
    filter.spread.storeValue(2, 0);
    const Image source = softDisc(12, 10);
    auto input = upload(source);
    auto* const given = input.get();
    auto out = filter.filterVideo(render, std::move(input));
    // The object itself passes through as the same buffer, and the position used for drawing the
    // shadow is put back afterwards.
    EXPECT_EQ(out.get(), given);
    EXPECT_EQ(render.view.x, 7);
    EXPECT_EQ(render.view.y, -3);
    EXPECT_EQ(render.view.centerX, 1);
    ASSERT_EQ(output->drawn.size(), 1u);
    // The shadow's position is the object's plus the shift: 7 + 5 = 12 and -3 - 2 = -5.
    EXPECT_EQ(output->drawn[0].x, 12);
    EXPECT_EQ(output->drawn[0].y, -5);
    // The shadow alone, grown by the blur margin.
    Image alone(12, 10);
    // Black at 0.4 is the filter's default colour and density, which this test leaves alone.
    for (size_t i = 0; i < alone.pixels.size(); ++i)
        alone.pixels[i] = half(Pixel{0, 0, 0, 0.4f * source.pixels[i].a});
    expectClose(output->drawn[0].picture, BlurReference::blurPass(alone, 2, 0, 0), 4e-3f);
}

// The lit and shaded edges: alpha differences along the light's direction.
Image bevelled(const Image& in, int32_t samples, float height, float degrees) {
    // Turns degrees into negative radians. At 0 the step is (0, 1), down the picture, so the top
    // edge is lit; at 90 it points left and the right edge is lit.
    const float angle = degrees * -0.017453292f;
    const float sx = std::sin(angle), sy = std::cos(angle);
    // The alpha differences add up to at most `samples`, so dividing by it limits the change in
    // brightness to half the height, however wide the bevel: height 1 with 4 samples gives 0.125 a
    // sample and 0.5 at most.
    const float depth = height * 0.5f / float(samples);
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel c = in.at(x, y);
            // Nearly clear pixels are copied as they are, because the lighting below divides by
            // alpha.
            if (c.a < 0.001f) {
                out(x, y) = c;
                continue;
            }
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float s = 0;
            // Adds alpha ahead of the pixel and takes away alpha behind it: inside the shape they
            // cancel, at an edge one side is missing. The casts pick whole pixels without
            // blending, so 10.5 - 0.707 reads column 9.
            for (int32_t i = 1; i <= samples; ++i)
                s += in.at(int32_t(px + float(i) * sx), int32_t(py + float(i) * sy)).a -
                     in.at(int32_t(px - float(i) * sx), int32_t(py - float(i) * sy)).a;
            // Light is added to the colour freed from its alpha, then the result is limited and
            // multiplied back. The limit works even where s is 0, so a colour of 2.5 times its
            // alpha comes down to alpha.
            auto lit = [&](float v) { return std::clamp(v / c.a + s * depth, 0.0f, 1.0f) * c.a; };
            out(x, y) = half({lit(c.r), lit(c.g), lit(c.b), c.a});
        }
    return out;
}

// The requested width is cut to half the shorter side, so `samples` is what the reference must
// use: 100 on a 6 × 20 picture becomes 3.
TEST_F(BorderTest, BevelLightsOneSideAndShadesTheOther) {
    BevelFilter bevel;
    bevel.createCommonResource();
    struct Case {
        int32_t width, height, requested, samples;
        float height_, degrees;
        float gain; // of the colours: above 1 they exceed their alpha, as a brightened picture's may
    };
    const Case cases[] = {
        {24, 16, 4, 4, 1, 45, 1},    // defaults
        {24, 16, 10, 8, 3, -130, 1}, // half the height at most
        {6, 20, 100, 3, 0.5f, 90, 1}, {16, 16, 1, 1, 2, 3600, 1},
        {24, 16, 4, 4, 1, 45, 2.5f}, // colours above alpha are limited to it
        {24, 16, 4, 4, 0, 45, 2.5f}, // at height 0 too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " width " << c.requested
                                        << " height " << c.height_ << " gain " << c.gain);
        // Only the colours take the gain. Blue, half of alpha in the disc, becomes 1.25 times
        // alpha at gain 2.5.
        Image source = softDisc(c.width, c.height);
        for (Pixel& p : source.pixels)
            p = half({p.r * c.gain, p.g * c.gain, p.b * c.gain, p.a});
        auto out = bevel.bevel(upload(source), c.requested, c.height_, c.degrees);
        expectClose(download(*out), bevelled(source, c.samples, c.height_, c.degrees), 3e-3f);
    }
    // No samples: the input itself.
    auto input = upload(softDisc(1, 8));
    auto* const given = input.get();
    EXPECT_EQ(bevel.bevel(std::move(input), 4, 1, 45).get(), given);
}

TEST(DecorationConstants, BlocksMatchThePrograms) {
    using Effect::BorderBlock;
    using FilterTest::expectConstantLayout;
    // All four programs are filled from one BorderBlock, so each must place every member at the
    // same offset, including those it does not need itself.
    for (const char* program :
         {"borderDirect", "borderDirectPattern", "borderReduced", "borderReducedPattern"})
        expectConstantLayout(program, sizeof(BorderBlock),
                             {{"color", offsetof(BorderBlock, color)},
                              {"offset", offsetof(BorderBlock, offset)},
                              {"step", offsetof(BorderBlock, step)},
                              {"ratio", offsetof(BorderBlock, ratio)},
                              {"range", offsetof(BorderBlock, range)},
                              {"inverseRange", offsetof(BorderBlock, inverseRange)},
                              {"limit", offsetof(BorderBlock, limit)}});
    using Effect::BevelBlock;
    expectConstantLayout("bevel", sizeof(BevelBlock),
                         {{"step", offsetof(BevelBlock, step)},
                          {"depth", offsetof(BevelBlock, depth)},
                          {"sampleNum", offsetof(BevelBlock, sampleNum)}});
    // The checks above compare struct with program and would still pass if both grew together; the
    // fixed sizes, four rows of 16 bytes and one, catch that.
    EXPECT_EQ(sizeof(BorderBlock), 64u);
    EXPECT_EQ(sizeof(BevelBlock), 16u);
}

} // namespace
