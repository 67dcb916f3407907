/*
 * Sends a small picture, red on the left and blue on the right, through one transform after
 * another and checks where and in what colour it lands in a drawn frame. A table gives each case a
 * factory, a picture size and probe pixels; one loop builds the picture, runs filterVideo, draws
 * the result with drawObject and reads the frame back. A transform may act through the view in the
 * RenderObject or through the buffer it returns; the draw takes both, so the probes are plain
 * frame positions.
 */
#include "FilterPictures.h"
#include "filters/StandardTransforms.h"
#include "render/OutputShaderEffect.h"
#include "render/RenderObject.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace FilterTest {

using namespace Effect;

class Drawer : public OutputShaderEffect {};

// Each standard transform on an object, drawn by the object drawing into a 64 x 48 frame: two pixels that
// must show the picture and two just outside it (without camera and group the picture lands on whole
// pixels).
class TransformFramesTest : public MediaGpu::Test {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    void SetUp() override {
        MediaGpu::Test::SetUp();
        // Constructed here and not with the fixture, so that the base SetUp has run before it.
        drawer.emplace();
    }

    std::optional<Drawer> drawer;
};

TEST_F(TransformFramesTest, EachTransformPlacesOrChangesTheDrawnPicture) {
    using Probes = std::array<uint32_t, 4>; // (x, y) of two pixels
    const Pixel left{1, 0, 0, 1}, right{0, 0, 1, 1}, none{0, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EffectBase>()> make;
        uint32_t width, height;
        Probes inside, outside;
        Pixel insideColor;
    };
    // An 8 x 8 picture centred in the frame covers columns 28 to 35 and rows 20 to 27, with red in
    // columns 28 to 31; the other cases are worked out from this.
    const Case cases[] = {
        {"none",
         [] { return std::make_shared<BasicMove>(); },
         8,
         8,
         {28, 20, 31, 27},
         {27, 20, 36, 27},
         left},
        {"座標",
         [] {
             auto f = std::make_shared<BasicMove>();
             f->x.storeValue(10, 0);
             f->y.storeValue(-5, 0);
             return f;
         },
         8,
         8,
         {38, 15, 41, 22},
         {37, 15, 46, 23},
         left},
        {"拡大率",
         [] {
             // Twice the size is 16 x 16: columns 24 to 39 and rows 16 to 31, red up to column 31.
             auto f = std::make_shared<BasicScale>();
             f->zoom.storeValue(200, 0);
             return f;
         },
         8,
         8,
         {25, 17, 30, 30},
         {23, 16, 40, 32},
         left},
        {"拡大率 X",
         [] {
             // Half the width leaves columns 30 to 33, of which 30 and 31 are red.
             auto f = std::make_shared<BasicScale>();
             f->x.storeValue(50, 0);
             return f;
         },
         8,
         8,
         {31, 21, 31, 26},
         {29, 21, 34, 26},
         left},
        {"回転",
         [] {
             // Half a turn covers the same area but brings red to columns 32 to 35.
             auto f = std::make_shared<BasicAngle>();
             f->z.storeValue(180, 0);
             return f;
         },
         8,
         8,
         {32, 20, 35, 27},
         {27, 20, 36, 27},
         left},
        {"透明度",
         [] {
             auto f = std::make_shared<BasicAlpha>();
             f->transparency.storeValue(50, 0);
             return f;
         },
         8,
         8,
         {28, 20, 31, 27},
         {27, 20, 36, 27},
         {0.5f, 0, 0, 0.5f}},
        // Four rows more above: the centred picture's rows move down by two.
        {"領域拡張",
         [] {
             // The picture is now 12 rows high and covers rows 18 to 29; row 21 is the last of the
             // added clear ones.
             auto f = std::make_shared<BasicExpand>();
             f->top.storeValue(4, 0);
             return f;
         },
         8,
         8,
         {28, 22, 31, 29},
         {28, 21, 28, 30},
         left},
        {"反転",
         [] {
             auto f = std::make_shared<BasicInvert>();
             f->createCommonResource();
             f->horizontal.value = true;
             return f;
         },
         8,
         8,
         {32, 20, 35, 27},
         {27, 20, 36, 27},
         left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Red in the left half, blue in the right.
        std::vector<Pixel> pixels;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                pixels.push_back(x < c.width / 2 ? left : right);
        // A new object for each case, so that a view changed by one transform does not reach the
        // next.
        Render::RenderObject render;
        const Media::RenderBufferPtr picture =
            c.make()->filterVideo(render, objectPicture(c.width, c.height, pixels));
        ASSERT_TRUE(picture);
        const Media::RenderBufferPtr frame =
            objectPicture(kWidth, kHeight, std::vector<Pixel>(kWidth * kHeight, none));
        drawer->drawObject(render, render.view, *frame, picture.get());
        const std::vector<Pixel> drawn = MediaGpu::read(*frame);
        const auto at = [&](uint32_t x, uint32_t y) { return drawn[size_t(y) * kWidth + x]; };
        // The probes are x, y pairs, so i takes the values 0 and 2.
        for (size_t i = 0; i < 4; i += 2) {
            MediaGpu::expectPixel(at(c.inside[i], c.inside[i + 1]), c.insideColor);
            MediaGpu::expectPixel(at(c.outside[i], c.outside[i + 1]), none);
        }
    }
}

} // namespace FilterTest
