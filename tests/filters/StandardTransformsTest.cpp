/*
 * Runs the filters that change an object's placement or its picture and compares the results with
 * values worked out on the processor. Placement filters get a plain render object and an empty
 * buffer. Picture filters get a small uploaded picture, and their output is read back from the
 * device and compared pixel by pixel. Buffers move into filterVideo and come back as its result,
 * so an unchanged address shows that a filter passed the picture on. The anchor tests draw a
 * move's handles into a list, then check the listed items or send a drag back to the move.
 */
#include "filters/StandardTransforms.h"

#include "FilterPictures.h"
#include "core/Provider.h"
#include "effect/MovementLookup.h"
#include "render/AnchorList.h"
#include "render/RenderObject.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

namespace FilterTest {

using namespace Effect;

// The placement fields that the transforms change, for comparing whole views.
auto placement(const OutputView& v) {
    // The tuple copies the values, so one taken from a saved view is independent of later changes.
    // A field missing here would go unchecked in the tests that compare placements.
    return std::make_tuple(v.x, v.y, v.z, v.rotationX, v.rotationY, v.rotationZ, v.scaleX, v.scaleY, v.scaleZ,
                           v.alpha, v.centerX, v.centerY, v.centerZ);
}

// Nonzero, mostly different values let the tests tell adding from overwriting and show when two
// axes are swapped. Fields not set here keep the defaults of OutputView.
OutputView startView() {
    OutputView view;
    view.x = 1;
    view.y = 2;
    view.z = 3;
    view.rotationX = 10;
    view.scaleX = 1;
    view.scaleY = 2;
    view.scaleZ = 3;
    view.alpha = 0.8f;
    view.centerX = 5;
    return view;
}

// Each expectation edits a fresh start view, so the fields it leaves alone are checked too: a
// filter that disturbs another field fails.
TEST(PlacementFilters, AddToOrMultiplyThePlacementAndPassThePictureOn) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EffectBase>()> make;
        std::function<void(OutputView&)> expect;
    } cases[] = {
        {"座標",
         [] {
             // The stored values are added to the start position: 1 + 10.5 = 11.5, 2 - 3 = -1, 3 +
             // 2 = 5.
             auto f = std::make_shared<BasicMove>();
             f->x.storeValue(10.5, 0);
             f->y.storeValue(-3, 0);
             f->z.storeValue(2, 0);
             return f;
         },
         [](OutputView& v) {
             v.x = 11.5f;
             v.y = -1;
             v.z = 5;
         }},
        {"拡大率",
         [] {
             // Values are percentages, and the common zoom multiplies each axis: X is 1 * 0.5 * 2
             // = 1, Z is 3 * 0.5 * 0.1. Y is not set, so the zoom alone halves it from 2 to 1.
             auto f = std::make_shared<BasicScale>();
             f->zoom.storeValue(50, 0);
             f->x.storeValue(200, 0);
             f->z.storeValue(10, 0);
             return f;
         },
         [](OutputView& v) {
             v.scaleX = 1.0f;
             v.scaleY = 1.0f;
             v.scaleZ = 3 * 0.5f * 0.1f;
         }},
        {"拡大率 0",
         [] {
             auto f = std::make_shared<BasicScale>();
             f->zoom.storeValue(0, 0);
             return f;
         },
         [](OutputView& v) { v.scaleX = v.scaleY = v.scaleZ = 0; }},
        {"透明度",
         [] {
             // Transparency scales the alpha already there instead of replacing it: 25 percent
             // leaves 0.75 of 0.8, which is 0.6.
             auto f = std::make_shared<BasicAlpha>();
             f->transparency.storeValue(25, 0);
             return f;
         },
         [](OutputView& v) { v.alpha = 0.8f * 0.75f; }},
        {"透明度 100",
         [] {
             auto f = std::make_shared<BasicAlpha>();
             f->transparency.storeValue(100, 0);
             return f;
         },
         [](OutputView& v) { v.alpha = 0; }},
        {"回転",
         [] {
             // Angles add up, 10 + 30 = 40 about X, and are not reduced to one turn: 370 stays
             // 370.
             auto f = std::make_shared<BasicAngle>();
             f->x.storeValue(30, 0);
             f->y.storeValue(-45.5, 0);
             f->z.storeValue(370, 0);
             return f;
         },
         [](OutputView& v) {
             v.rotationX = 40;
             v.rotationY = -45.5f;
             v.rotationZ = 370;
         }},
    };
    for (const Case& c : cases) {
        // A new render object for each case keeps the change of one filter from adding to the
        // next.
        Render::RenderObject render;
        render.view = startView();
        auto picture = std::make_unique<Media::RenderBuffer>();
        // The address is taken before the move empties the owning pointer, and serves only for the
        // comparison below.
        Media::RenderBuffer* const given = picture.get();
        const Media::RenderBufferPtr back = c.make()->filterVideo(render, std::move(picture));
        EXPECT_EQ(back.get(), given) << c.name;
        OutputView expected = startView();
        c.expect(expected);
        // The floats are compared exactly, so an expected value has to round just as the filter's
        // own arithmetic does.
        EXPECT_EQ(placement(render.view), placement(expected)) << c.name;
    }
}

class PictureFilterTest : public MediaGpu::Test {
protected:
    // Width and height differ, so a mix-up of rows and columns shows in the size or in the pixels.
    static constexpr uint32_t kWidth = 3;
    static constexpr uint32_t kHeight = 2;

    Render::RenderObject render;
    // Stored row by row: the pixel at (x, y) has the index y * kWidth + x.
    const std::vector<Pixel> pixels = distinctPixels(kWidth, kHeight);
};

// The expected picture is built from the border sizes; for top 1, left 2 and right 1 the 3 by 2
// picture grows to 6 by 3.
TEST_F(PictureFilterTest, AreaExpansionPlacesThePictureAndFillsOrClearsTheBorder) {
    struct Case {
        int top, bottom, left, right;
        bool fill;
    } cases[] = {{10, 0, 0, 0, false},
                 {10, 0, 0, 0, true},
                 {1, 0, 2, 1, false},
                 {1, 0, 2, 1, true},
                 {0, 3, 0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "上 " << c.top << " 下 " << c.bottom << " 左 " << c.left << " 右 "
                                        << c.right << (c.fill ? " 塗りつぶし" : ""));
        BasicExpand expand;
        expand.top.storeValue(c.top, 0);
        expand.bottom.storeValue(c.bottom, 0);
        expand.left.storeValue(c.left, 0);
        expand.right.storeValue(c.right, 0);
        expand.fill.value = c.fill;
        const OutputView before = render.view;
        const Media::RenderBufferPtr out = expand.filterVideo(render, objectPicture(kWidth, kHeight, pixels));
        const uint32_t width = kWidth + uint32_t(c.left + c.right);
        const uint32_t height = kHeight + uint32_t(c.top + c.bottom);
        ASSERT_EQ(out->width, width);
        ASSERT_EQ(out->height, height);
        std::vector<Pixel> expected;
        for (int y = 0; y < int(height); ++y) {
            for (int x = 0; x < int(width); ++x) {
                // Maps an output pixel back to the source. With left = 2, column 0 gives -2, which
                // lies in the border, and column 2 gives source column 0.
                const int sx = x - c.left, sy = y - c.top;
                const bool inside = sx >= 0 && sx < int(kWidth) && sy >= 0 && sy < int(kHeight);
                // Without filling, the border is transparent black. With filling, clamping the
                // source position repeats the nearest edge pixel, and a corner of the border takes
                // the corner pixel.
                if (!inside && !c.fill)
                    expected.push_back({0, 0, 0, 0});
                else
                    expected.push_back(pixels[size_t(std::clamp(sy, 0, int(kHeight) - 1)) * kWidth +
                                              size_t(std::clamp(sx, 0, int(kWidth) - 1))]);
            }
        }
        expectPictures(MediaGpu::read(*out), expected, width);
        // The centre stays: the output effect centres the larger picture.
        EXPECT_EQ(placement(render.view), placement(before));
    }
}

// With all borders at their defaults the same buffer has to come back, not a copy of equal size.
TEST_F(PictureFilterTest, AreaExpansionOfNothingPassesThePictureThrough) {
    BasicExpand expand;
    Media::RenderBufferPtr picture = objectPicture(kWidth, kHeight, pixels);
    Media::RenderBuffer* const given = picture.get();
    EXPECT_EQ(expand.filterVideo(render, std::move(picture)).get(), given);
}

// 4000 + 14000 would make 18000 columns, but the output stops at 16384. The new left border is
// kept whole and the last 1616 source columns are lost.
TEST_F(PictureFilterTest, AreaExpansionBeyondTheSideLimitCutsTheRightPart) {
    constexpr uint32_t kWide = 14000;
    std::vector<Pixel> row;
    for (uint32_t x = 0; x < kWide; ++x)
        row.push_back({float(x % 1000) / 1000.0f, 0, 0, 1});
    BasicExpand expand;
    expand.left.storeValue(4000, 0);
    const Media::RenderBufferPtr out = expand.filterVideo(render, objectPicture(kWide, 1, row));
    ASSERT_EQ(out->width, 16384u);
    ASSERT_EQ(out->height, 1u);
    const std::vector<Pixel> read = MediaGpu::read(*out);
    // Columns 3999 and 4000 are the two sides of the seam. The first source pixel is opaque black,
    // so its alpha tells it from the transparent border.
    MediaGpu::expectPixel(read[3999], {0, 0, 0, 0});
    MediaGpu::expectPixel(read[4000], row[0]);
    // The last column left shows source column 12383, which proves that the picture was cut and
    // not shrunk to fit.
    MediaGpu::expectPixel(read[16383], row[16383 - 4000]);
}

// The inversion passes on the CPU, in the order the filter runs them.
std::vector<Pixel> invertReference(const std::vector<Pixel>& in, uint32_t width, uint32_t height,
                                   bool horizontal, bool vertical, bool luminance, bool hue,
                                   bool transparency) {
    // The flips read from the input and write to a separate picture, since flipping in place would
    // overwrite pixels still to be read. In a row of 3, a horizontal flip fills column 0 from
    // column 2.
    std::vector<Pixel> out(in.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out[y * width + x] =
                in[(vertical ? height - 1 - y : y) * width + (horizontal ? width - 1 - x : x)];
    for (Pixel& p : out) {
        // Colours are premultiplied, so they are divided by alpha before the conversion. Nearly
        // transparent pixels are skipped, which keeps the division away from zero.
        if ((luminance || hue) && p.a >= 0.001f) {
            const float r = p.r / p.a, g = p.g / p.a, b = p.b / p.a;
            // Splits the colour into brightness and two colour differences. For white these are 1,
            // 0 and 0, so inverting the luminance gives black.
            float Y = 0.299f * r + 0.587f * g + 0.114f * b;
            float cb = -0.169f * r - 0.331f * g + 0.5f * b;
            float cr = 0.5f * r - 0.419f * g - 0.081f * b;
            if (luminance)
                Y = 1 - Y;
            // Negating both differences turns the hue to its opposite and leaves the brightness Y
            // as it is.
            if (hue) {
                cb = -cb;
                cr = -cr;
            }
            p = {(Y + 1.402f * cr) * p.a, (Y - 0.344f * cb - 0.714f * cr) * p.a, (Y + 1.772f * cb) * p.a,
                 p.a};
        }
        // Transparency has to come last: an opaque pixel ends with alpha 0 and loses its colour,
        // so the steps above could no longer work on it.
        if (!transparency)
            continue;
        // A pixel without alpha has no colour to recover, so it becomes opaque white.
        if (p.a < 0.001f) {
            p = {1, 1, 1, 1};
            continue;
        }
        // The colour itself stays and is premultiplied again with the new alpha: red 0.25 at alpha
        // 0.25 becomes 0.75 at alpha 0.75.
        const float a = 1 - p.a;
        p = {p.r / p.a * a, p.g / p.a * a, p.b / p.a * a, a};
    }
    return out;
}

TEST_F(PictureFilterTest, InversionPasses) {
    struct Case {
        // Vertical comes first here, while invertReference takes horizontal first; keep the two
        // orders apart when adding cases.
        bool vertical, horizontal, luminance, hue, transparency;
    } cases[] = {
        {true, false, false, false, false}, {false, true, false, false, false},
        {true, true, false, false, false},  {false, false, true, false, false},
        {false, false, false, true, false}, {false, false, true, true, false},
        {false, false, false, false, true}, {true, true, true, true, true},
    };
    // The prototype creates the common resource once, and the filters below take it over with
    // shareResource before they run.
    BasicInvert prototype;
    prototype.createCommonResource();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "上下 " << c.vertical << " 左右 " << c.horizontal << " 輝度 "
                                        << c.luminance << " 色相 " << c.hue << " 透明度 " << c.transparency);
        BasicInvert invert;
        invert.shareResource(prototype);
        invert.vertical.value = c.vertical;
        invert.horizontal.value = c.horizontal;
        invert.luminance.value = c.luminance;
        invert.hue.value = c.hue;
        invert.transparency.value = c.transparency;
        const Media::RenderBufferPtr out = invert.filterVideo(render, objectPicture(kWidth, kHeight, pixels));
        ASSERT_EQ(out->width, kWidth);
        ASSERT_EQ(out->height, kHeight);
        expectPictures(MediaGpu::read(*out),
                       invertReference(pixels, kWidth, kHeight, c.horizontal, c.vertical, c.luminance, c.hue,
                                       c.transparency),
                       kWidth, 4e-3f);
    }
    // With no inversion switched on, the filter has to return the very buffer it was given.
    BasicInvert none;
    none.shareResource(prototype);
    Media::RenderBufferPtr picture = objectPicture(kWidth, kHeight, pixels);
    Media::RenderBuffer* const given = picture.get();
    EXPECT_EQ(none.filterVideo(render, std::move(picture)).get(), given);
}

// "座標" with its anchors open to the test.
class AnchoredMove : public BasicMove {
public:
    using BasicMove::drawAnchors;
};

class FakePane : public Anchor::PaneStateSource {
public:
    // Returns the state by value at each call, so a test can change the public field between
    // draws.
    Anchor::PaneState anchorPaneState() const override { return state; }
    Anchor::PaneState state;
};

// An object on layer 0, frames 0..100 with a section point at 50, moved by "座標" X = 10 (or moving), drawn
// at frame 10 where the filters have already put it at X 110.
class MoveAnchorsTest : public ::testing::Test {
protected:
    MoveAnchorsTest() {
        scene->reserveLayer(0);
        object->sections = {50};
        // The object and the fixture share one move, so values a test stores through move are
        // those of the object's effect.
        object->effects = {move};
        move->x.storeValue(10, 0);
    }

    // Draws one frame and returns its point anchors. Selection is decided by the scene's focus
    // object alone; the pane shows the object either way. Tests call this repeatedly and expect
    // the items of the latest draw alone.
    std::vector<std::tuple<int32_t, bool, bool, float>> draw(bool selected) {
        scene->focusObject = selected ? object : nullptr;
        pane.state.settingObject = object;
        pane.state.frame = {0, 0, 1920, 1080};
        list.beginFrame(*scene);
        render.scene = scene.get();
        render.object = object;
        render.objectFrames = object->frames();
        render.anchors = &list;
        render.frame = render.time = 10;
        Effect::getSectionPosition(render.section, render.objectFrames, 10, 10);
        // Stands in for the filters having run: 100 from elsewhere plus the value of the move at
        // this frame. The frame and section are filled in first because getValue reads the render
        // object.
        render.view.x = 100 + float(move->x.getValue(render));
        move->drawAnchors(render, move, 100, 100);
        std::vector<std::tuple<int32_t, bool, bool, float>> seen; // id, hidden, section, local x
        for (const auto& item : list.items()) {
            if (item->kind == Anchor::kKindPointMedium)
                seen.emplace_back(item->id, (item->flags & Anchor::kFlagHidden) != 0,
                                  (item->flags & Anchor::kFlagSection) != 0, item->startPoint[0]);
        }
        return seen;
    }

    std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    Edit::ObjectHandle object = Edit::Object::create(0, 0, 100);
    std::shared_ptr<AnchoredMove> move = std::make_shared<AnchoredMove>();
    FakePane pane;
    // Members are built in the order of declaration, so pane must stay above the provider that
    // refers to it; it is also destroyed after it.
    System::Provider<Anchor::PaneStateSource> paneProvider{pane};
    Anchor::AnchorList list;
    Render::RenderObject render;
};

// The anchor is listed in both cases at 100 + 10 = 110; selection changes its hidden flag and not
// its presence.
TEST_F(MoveAnchorsTest, AStillPointShowsOneAnchorHiddenUnlessSelected) {
    using Seen = std::vector<std::tuple<int32_t, bool, bool, float>>;
    EXPECT_EQ(draw(false), (Seen{{kAllSections, true, false, 110.0f}}));
    EXPECT_EQ(draw(true), (Seen{{kAllSections, false, false, 110.0f}}));
}

TEST_F(MoveAnchorsTest, AMovingPointOfTheSelectedObjectShowsItsSectionAnchors) {
    move->x.setMovement(MovementLookup::current().findMovement(u"直線移動"));
    // One value for each point of the object: its start, the section point at 50 and its end. They
    // become 0, 20 and 40, hence the anchors at 100, 120 and 140.
    move->x.values.resize(3);
    for (int32_t i = 0; i < 3; ++i)
        move->x.storeValue(20.0 * i, i);
    using Seen = std::vector<std::tuple<int32_t, bool, bool, float>>;
    // At frame 10, a fifth of the way to the section point, X is 4.
    const Seen selected{{kAllSections, true, false, 104.0f},
                        {0, false, true, 100.0f},
                        {1, false, true, 120.0f},
                        {2, false, true, 140.0f}};
    EXPECT_EQ(draw(true), selected);
    // Without selection the section anchors are not listed at all, while the common anchor remains
    // but is hidden. It stands at 100 + 20 * 10 / 50 = 104.
    EXPECT_EQ(draw(false), (Seen{{kAllSections, true, false, 104.0f}}));
}

// A preview as large as the scene: a pixel of drag is one unit of X or Y.
TEST_F(MoveAnchorsTest, DraggingTheAnchorAddsToXAndY) {
    // The drag record is made from a listed item, so a draw has to fill the list first.
    draw(true);
    const auto found = std::find_if(list.items().begin(), list.items().end(),
                                    [](const auto& item) { return item->kind == Anchor::kKindPointMedium; });
    ASSERT_NE(found, list.items().end());
    Anchor::AnchorEventRecord record =
        Anchor::AnchorEventRecord::fromItem(**found, list, Anchor::AnchorEventRecord::kDrag);
    record.offset = {30, -12};
    EXPECT_TRUE(move->anchorEvent(record));
    // The offset is added to the stored values: 10 + 30 = 40 for X and 0 - 12 = -12 for Y. A drag
    // in the plane leaves Z at 0.
    EXPECT_NEAR(move->x.valueAt(0), 40, 0.011);
    EXPECT_NEAR(move->y.valueAt(0), -12, 0.011);
    EXPECT_NEAR(move->z.valueAt(0), 0, 0.011);
}

} // namespace FilterTest
