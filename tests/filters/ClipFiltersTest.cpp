/*
 * Tests the clip filters: the edge clip, the line and fan masks, the layout of their constant
 * blocks, and the anchors for dragging clipped edges. The picture tests send a small picture
 * through a filter, read it back and compare it with the source pixels, cut or multiplied by a
 * mask computed on the processor. The anchor tests draw the anchors into a list, turn one of them
 * into an event record and check the value that the filter stores. Filters, render state and scene
 * belong to the fixtures, so values set in one step of a test stay for the next.
 */
#include "filters/ClipFilters.h"

#include "ClipReference.h"
#include "FilterPictures.h"
#include "core/Provider.h"
#include "effect/BuiltinEffect.h"
#include "media/Shader.h"
#include "media/ShaderList.h"
#include "render/AnchorList.h"
#include "render/RenderObject.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace FilterTest {

using namespace ClipReference;

using namespace Effect;

namespace {

// Multiplies colour and alpha alike by the mask at each pixel. The position comes from the index,
// so w must be the picture's row length: with w = 40, index 85 is x 5, y 2.
std::vector<Pixel> masked(const std::vector<Pixel>& pixels, int32_t w,
                          const std::function<float(int32_t, int32_t)>& mask) {
    std::vector<Pixel> out;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const float m = mask(int32_t(i % size_t(w)), int32_t(i / size_t(w)));
        const Pixel& p = pixels[i];
        out.push_back({p.r * m, p.g * m, p.b * m, p.a * m});
    }
    return out;
}

// A mask computed in float is compared where it does not sit right on a rounding edge.
constexpr float kMaskTolerance = 4e-3f;

} // namespace

// Both mask filters create their common resources once per test, after the base class has set up
// and before anything is drawn with them.
class ClipFiltersTest : public MediaGpu::Test {
protected:
    void SetUp() override {
        MediaGpu::Test::SetUp();
        line.createCommonResource();
        fan.createCommonResource();
    }

    // Width and height differ, so swapped axes show up as a wrong size or a wrong pixel.
    static constexpr int32_t kWidth = 40;
    static constexpr int32_t kHeight = 30;
    const std::vector<Pixel> pixels = distinctPixels(kWidth, kHeight);
    Render::RenderObject render;
    LineClipFilter line;
    AngleClipFilter fan;
};

TEST_F(ClipFiltersTest, EdgeClipCutsWholePixelsAndKeepsThePartInPlace) {
    // centerX and centerY are the view centre expected after the clip.
    struct Case {
        int32_t top, bottom, left, right;
        bool recentre;
        float centerX, centerY;
    };
    // Without recentring the centre becomes half of right minus left and half of bottom minus top:
    // 7 off the left and 3 off the right give -2, 2 off the top and 4 off the bottom give 1. The
    // last case leaves a single column, 39 / 2 = 19.5.
    const Case cases[] = {
        {0, 0, 5, 0, false, -2.5f, 0}, {3, 1, 0, 0, false, 0, -1},     {2, 4, 7, 3, false, -2, 1},
        {2, 4, 7, 3, true, 0, 0},      {0, 0, 0, 39, false, 19.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.left << " " << c.right);
        // render is shared by the cases, and the clip moves its centre, so each case has to start
        // from 0.
        render.view.centerX = render.view.centerY = 0;
        auto out = ClipFilter::clip(objectPicture(kWidth, kHeight, pixels), render, c.top, c.bottom, c.left,
                                    c.right, c.recentre);
        ASSERT_TRUE(out);
        const int32_t w = kWidth - c.left - c.right, h = kHeight - c.top - c.bottom;
        ASSERT_EQ(out->width, uint32_t(w));
        ASSERT_EQ(out->height, uint32_t(h));
        std::vector<Pixel> expected;
        // Source pixels are taken from the kept rectangle unchanged, row by row, with (left, top)
        // as its first pixel.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                expected.push_back(pixels[size_t(y + c.top) * kWidth + size_t(x + c.left)]);
        expectPictures(MediaGpu::read(*out), expected, uint32_t(w));
        EXPECT_EQ(render.view.centerX, c.centerX);
        EXPECT_EQ(render.view.centerY, c.centerY);
    }
}

TEST_F(ClipFiltersTest, EdgeClipOfNothingOrOfEverything) {
    auto input = objectPicture(kWidth, kHeight, pixels);
    // The address is kept before the move, which leaves input empty. With nothing to cut, the same
    // buffer must come back rather than a copy.
    auto* const given = input.get();
    EXPECT_EQ(ClipFilter::clip(std::move(input), render, 0, 0, 0, 0, false).get(), given);
    // 20 from either side uses up all 40 columns, and 30 from the top all 30 rows; both give no
    // picture, with or without recentring.
    EXPECT_FALSE(ClipFilter::clip(objectPicture(kWidth, kHeight, pixels), render, 0, 0, 20, 20, false));
    EXPECT_FALSE(ClipFilter::clip(objectPicture(kWidth, kHeight, pixels), render, 30, 0, 0, 0, true));
}

// 左 100 of a 400-pixel-wide object leaves 300 pixels whose centre moves 50 to the left.
TEST_F(ClipFiltersTest, EdgeClipThroughItsItems) {
    ClipFilter clip;
    clip.left.storeValue(100, 0);
    auto out =
        clip.filterVideo(render, objectPicture(400, 2, std::vector<Pixel>(800, {0.5f, 0.5f, 0.5f, 1})));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 300u);
    EXPECT_EQ(render.view.centerX, -50);
    // With moveCenter on, the same cut must leave the centre where it was, hence the reset to 0
    // before the second run.
    clip.moveCenter.value = true;
    render.view.centerX = 0;
    out = clip.filterVideo(render, objectPicture(400, 2, std::vector<Pixel>(800, {0.5f, 0.5f, 0.5f, 1})));
    EXPECT_EQ(render.view.centerX, 0);
}

TEST_F(ClipFiltersTest, LineMasksMatchTheReference) {
    struct Case {
        float degrees;
        int32_t band;
        float cx, cy;
        int32_t blur;
    };
    // The cases cover slanted lines, centres off the middle, bands of either sign, a blur of 0 and
    // an angle of two full turns, which must act like 0.
    const Case cases[] = {
        {0, 0, 0, 0, 1},  {90, 0, 0, 0, 1},  {0, 0, 0, 0, 0},   {30, 0, 3.5f, -2, 6}, {-135, 0, -4, 5, 3},
        {0, 10, 0, 0, 1}, {0, -10, 0, 0, 1}, {45, 12, 2, 1, 4}, {0, -6, 0, 4, 0},     {720, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.degrees << " band " << c.band << " blur " << c.blur);
        // Each case stores all five values, so nothing carries over from the case before.
        line.angle.storeValue(c.degrees, 0);
        line.width.storeValue(c.band, 0);
        line.centerX.storeValue(c.cx, 0);
        line.centerY.storeValue(c.cy, 0);
        line.blur.storeValue(c.blur, 0);
        auto out = line.filterVideo(render, objectPicture(kWidth, kHeight, pixels));
        // The lambda refers to the current case, which is fine because masked calls it before
        // returning.
        const auto expected = masked(pixels, kWidth, [&](int32_t x, int32_t y) {
            return lineMask(kWidth, kHeight, x, y, c.degrees, c.band, c.cx, c.cy, c.blur);
        });
        expectPictures(MediaGpu::read(*out), expected, kWidth, kMaskTolerance);
    }
}

// The defaults keep the part above the centre; 90° the part to its right.
TEST_F(ClipFiltersTest, LineMaskKeepsTheSideItPointsTo) {
    // The picture is opaque white, so the alpha read back is the mask itself.
    auto opaque = std::vector<Pixel>(size_t(kWidth) * kHeight, {1, 1, 1, 1});
    auto out = line.filterVideo(render, objectPicture(kWidth, kHeight, opaque));
    auto read = MediaGpu::read(*out);
    // Row 2 lies well above the centre row 15 and row 27 well below, both far enough from the
    // blurred line to be exactly 1 and 0.
    EXPECT_EQ(read[2 * kWidth + 20].a, 1);
    EXPECT_EQ(read[(kHeight - 3) * kWidth + 20].a, 0);
    line.angle.storeValue(90, 0);
    out = line.filterVideo(render, objectPicture(kWidth, kHeight, opaque));
    read = MediaGpu::read(*out);
    // Now the test runs along row 15: column 38 is kept and column 1 cleared.
    EXPECT_EQ(read[15 * kWidth + kWidth - 2].a, 1);
    EXPECT_EQ(read[15 * kWidth + 1].a, 0);
}

TEST_F(ClipFiltersTest, FanMasksMatchTheReference) {
    struct Case {
        float base, sweep;
        bool middle;
        float cx, cy;
        int32_t blur;
        float first, resolved; // the fan's first edge and sweep as drawn
    };
    // A negative sweep is resolved to a positive one from its other end: 0 with -90 becomes -90
    // with 90. With middle set, a sweep of 90 starts half of it before the base, at -45, while -90
    // is expected from 135 to 225, on the side opposite the base. Sweeps above 180, a base beyond
    // a full turn and an empty fan are covered too.
    const Case cases[] = {
        {0, 90, false, 0, 0, 1, 0, 90},      {0, -90, false, 0, 0, 1, -90, 90},
        {30, 120, false, 3, -2, 4, 30, 120}, {10, 200, false, 0, 0, 2, 10, 200},
        {0, 180, false, -5, 4, 0, 0, 180},   {0, 90, true, 0, 0, 1, -45, 90},
        {0, -90, true, 0, 0, 1, 135, 90},    {-400, 359, false, 0, 0, 3, -400, 359},
        {0, 0, false, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "base " << c.base << " sweep " << c.sweep << " middle " << c.middle);
        fan.baseAngle.storeValue(c.base, 0);
        fan.rangeAngle.storeValue(c.sweep, 0);
        fan.centered.value = c.middle;
        fan.centerX.storeValue(c.cx, 0);
        fan.centerY.storeValue(c.cy, 0);
        fan.blur.storeValue(c.blur, 0);
        auto out = fan.filterVideo(render, objectPicture(kWidth, kHeight, pixels));
        // The reference gets the resolved first edge and sweep, while the filter got the raw
        // items, so resolving them is tested along with the mask.
        const auto expected = masked(pixels, kWidth, [&](int32_t x, int32_t y) {
            return fanMask(kWidth, kHeight, x, y, c.first, c.resolved, c.cx, c.cy, c.blur);
        });
        expectPictures(MediaGpu::read(*out), expected, kWidth, kMaskTolerance);
    }
}

// The defaults remove the quarter between left and up; a full turn either way clears the picture.
TEST_F(ClipFiltersTest, FanRemovesTheQuarterUpLeftAndAFullTurnClears) {
    auto opaque = std::vector<Pixel>(size_t(kWidth) * kHeight, {1, 1, 1, 1});
    auto read = MediaGpu::read(*fan.filterVideo(render, objectPicture(kWidth, kHeight, opaque)));
    // The three pixels sit near the upper left, upper right and lower left corners; only the first
    // lies in the removed quarter.
    EXPECT_EQ(read[3 * kWidth + 3].a, 0);
    EXPECT_EQ(read[3 * kWidth + kWidth - 3].a, 1);
    EXPECT_EQ(read[(kHeight - 3) * kWidth + 3].a, 1);
    // Both signs are tried because a full turn has its two edges on the same line, where the edges
    // alone cannot tell a full fan from an empty one.
    for (float sweep : {360.0f, -360.0f}) {
        fan.rangeAngle.storeValue(sweep, 0);
        read = MediaGpu::read(*fan.filterVideo(render, objectPicture(kWidth, kHeight, opaque)));
        for (const Pixel& p : read)
            ASSERT_EQ(p.a, 0) << sweep;
    }
}

// The resource picture that the transition masks draw into is masked like an object's picture.
TEST_F(ClipFiltersTest, MasksDrawIntoResourcePicturesAlike) {
    auto picture = MediaGpu::picture(kWidth, kHeight, pixels);
    // drawMask changes the picture in place and takes angle, band, centre and blur in the order
    // that lineMask does.
    line.drawMask(*picture, 30, 0, 2, -1, 3);
    expectPictures(
        MediaGpu::read(*picture),
        masked(pixels, kWidth,
               [&](int32_t x, int32_t y) { return lineMask(kWidth, kHeight, x, y, 30, 0, 2, -1, 3); }),
        kWidth, kMaskTolerance);
    // A fresh picture is needed, since the first one already carries the line mask.
    picture = MediaGpu::picture(kWidth, kHeight, pixels);
    // Base 90 with sweep -120 covers -30 to 90, so the reference starts at -30 with a sweep of
    // 120.
    fan.drawMask(*picture, 90, -120, 0, 0, 2, false);
    expectPictures(
        MediaGpu::read(*picture),
        masked(pixels, kWidth,
               [&](int32_t x, int32_t y) { return fanMask(kWidth, kHeight, x, y, -30, 120, 0, 0, 2); }),
        kWidth, kMaskTolerance);
    // The already masked picture can be used again here, as a full turn clears whatever is in it.
    fan.drawMask(*picture, 90, -360, 0, 0, 2, false);
    for (const Pixel& p : MediaGpu::read(*picture))
        ASSERT_EQ(p.a, 0);
}

// The class blocks are laid out as the programs read them.
TEST(ClipConstants, BlocksMatchThePrograms) {
    using Fields = std::vector<std::pair<std::string, uint32_t>>;
    // Member names and byte offsets expected of each program. The line and band programs share one
    // layout and the two fan programs another, so a member moved in one program has to move in its
    // partner and in the class block.
    const std::pair<const char*, Fields> programs[] = {
        {"clipLine", {{"offset", 0}, {"direction", 8}, {"length", 16}, {"range", 20}}},
        {"clipBand", {{"offset", 0}, {"direction", 8}, {"length", 16}, {"range", 20}}},
        {"clipFanNarrow",
         {{"offset", 0},
          {"directionS", 8},
          {"directionE", 16},
          {"directionL", 24},
          {"range", 32},
          {"limit", 36}}},
        {"clipFanWide",
         {{"offset", 0},
          {"directionS", 8},
          {"directionE", 16},
          {"directionL", 24},
          {"range", 32},
          {"limit", 36}}},
    };
    // The sizes are rounded up to whole 16-byte registers: the line members end at byte 24 and
    // take 32, the fan members end at 40 and take 48.
    EXPECT_EQ(sizeof(LineClipBlock), 32u);
    EXPECT_EQ(offsetof(LineClipBlock, direction), 8u);
    EXPECT_EQ(offsetof(LineClipBlock, range), 20u);
    EXPECT_EQ(sizeof(AngleClipBlock), 48u);
    EXPECT_EQ(offsetof(AngleClipBlock, directionL), 24u);
    EXPECT_EQ(offsetof(AngleClipBlock, limit), 36u);
    for (const auto& [name, fields] : programs) {
        SCOPED_TRACE(name);
        const auto reflection = Media::ShaderCompile::getShaderReflection(Shader::builtinShader(name));
        // These checks stop the test before the indexing below could run past the reflected
        // members.
        ASSERT_EQ(reflection.constantBuffers.size(), 1u);
        const auto& block = reflection.constantBuffers[0];
        ASSERT_EQ(block.members.size(), fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(block.members[i].name, fields[i].first);
            EXPECT_EQ(block.members[i].offset, fields[i].second);
        }
    }
}

} // namespace FilterTest

namespace FilterTest {

namespace {

// Answers with whatever state the test has put in, in place of a real pane.
class EdgePane : public Anchor::PaneStateSource {
public:
    Anchor::PaneState anchorPaneState() const override { return state; }
    Anchor::PaneState state;
};

// An output that places the picture at X 400 at half size, as 標準描画 with those values does.
class PlacingOutput : public BuiltinEffect<PlacingOutput> {
public:
    ZELTO_EFFECT_HEAD(u"置くテスト", 0x0102, 1, u"テスト")
    OutputView getOutputView(Render::RenderObject& render) override {
        // Works on a copy of the view, so render.view itself stays unmoved.
        OutputView view = render.view;
        view.x += 400;
        view.scaleX *= 0.5f;
        view.scaleY *= 0.5f;
        return view;
    }
};

// One edge anchor reduced to what the tests compare. Equality is exact, so the coordinates must be
// values a float holds exactly or be rounded first.
struct EdgeAnchor {
    uint32_t flag;
    float x, y;
    bool operator==(const EdgeAnchor&) const = default;
};

} // namespace

// A 200 × 100 picture of an object on layer 0 (frames 0..100), clipped by 50 on the left and right and 20
// at the top and bottom, in a preview as large as the scene: a pixel of drag is one pixel of the picture.
class ClipAnchorsTest : public ::testing::Test {
protected:
    // The object holds the same clip that the test keeps, so values stored through either are seen
    // by both. The pane names this object as the one being set, at the scene's full size.
    ClipAnchorsTest() {
        scene->reserveLayer(0);
        object->effects = {clip};
        for (EffectItemNumber* edge : {&clip->left, &clip->right})
            edge->storeValue(50, 0);
        for (EffectItemNumber* edge : {&clip->top, &clip->bottom})
            edge->storeValue(20, 0);
        pane.state.settingObject = object;
        pane.state.frame = {0, 0, 1920, 1080};
    }

    // Starts a new frame in the list, points render at frame 10 of the object and lets the clip
    // add its anchors. Returns the medium points in the order they were added; without focus the
    // scene has no focus object.
    std::vector<EdgeAnchor> draw(bool focus = true) {
        scene->focusObject = focus ? object : nullptr;
        list.beginFrame(*scene);
        render.scene = scene.get();
        render.object = object;
        render.objectFrames = object->frames();
        render.anchors = &list;
        render.frame = render.time = 10;
        Effect::getSectionPosition(render.section, render.objectFrames, 10, 10);
        clip->drawAnchor(render, 200, 100);
        std::vector<EdgeAnchor> seen;
        // The flags are masked down to the bits that the expected corner flags are compared with,
        // so other flags on an item do not matter.
        for (const auto& item : list.items())
            if (item->kind == Anchor::kKindPointMedium)
                seen.push_back({item->flags & 0x1E0u, item->startPoint[0], item->startPoint[1]});
        return seen;
    }

    // Sends one drag of (dx, dy) to the anchor carrying the flag. It draws first, so the record is
    // made from anchors that match the current values, and the filter must report the event as
    // handled.
    void drag(uint32_t flag, int32_t dx, int32_t dy) {
        draw();
        const auto found = std::find_if(list.items().begin(), list.items().end(),
                                        [flag](const auto& item) { return (item->flags & flag) != 0; });
        // Stops only this helper, before the end iterator would be dereferenced; the test itself
        // goes on.
        ASSERT_NE(found, list.items().end());
        auto record = Anchor::AnchorEventRecord::fromItem(**found, list, Anchor::AnchorEventRecord::kDrag);
        record.offset = {dx, dy};
        EXPECT_TRUE(clip->anchorEvent(record));
    }

    std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    Edit::ObjectHandle object = Edit::Object::create(0, 0, 100);
    std::shared_ptr<ClipFilter> clip = std::make_shared<ClipFilter>();
    // Declared before the provider, which refers to it, so it is built earlier and destroyed
    // later.
    EdgePane pane;
    System::Provider<Anchor::PaneStateSource> paneProvider{pane};
    Anchor::AnchorList list;
    Render::RenderObject render;
};

TEST_F(ClipAnchorsTest, OneAnchorInTheMiddleOfEachEdgeOfTheFocusObject) {
    // Coordinates count from the picture's centre with y down, so a 200 by 100 picture has its
    // edges at 100 and 50 on either side. The order left, top, right, bottom is part of the
    // comparison.
    const std::vector<EdgeAnchor> edges{{Anchor::kFlagCornerLeft, -100, 0},
                                        {Anchor::kFlagCornerTop, 0, -50},
                                        {Anchor::kFlagCornerRight, 100, 0},
                                        {Anchor::kFlagCornerBottom, 0, 50}};
    EXPECT_EQ(draw(), edges);
    EXPECT_TRUE(draw(false).empty());
    // A locked filter offers no anchors even on the focus object.
    clip->locked = true;
    EXPECT_TRUE(draw().empty());
}

TEST_F(ClipAnchorsTest, EdgesSitOnThePictureAsItsOutputPlacesIt) {
    // The clip stands behind an output that moves and shrinks the picture, and another clip filter
    // stands in front, so the anchors have to follow the output's view.
    object->effects = {std::make_shared<ClipFilter>(), std::make_shared<PlacingOutput>(), clip};
    render.objectList = std::make_shared<std::vector<Edit::ObjectHandle>>(1, object);
    draw();
    // Screen pixels from the frame's centre, y down.
    std::vector<EdgeAnchor> onScreen;
    // points run from -1 to 1 across the frame with y up, hence half of 1920 and half of 1080 as
    // factors and the changed sign.
    for (const auto& item : list.items())
        if (item->kind == Anchor::kKindPointMedium)
            onScreen.push_back({item->flags & 0x1E0u, std::round(item->points[0][0] * 960),
                                std::round(-item->points[0][1] * 540)});
    // The picture's edges at 100 and 50 shrink to 50 and 25 around X 400, giving 350 and 450
    // across and 25 up and down.
    const std::vector<EdgeAnchor> edges{{Anchor::kFlagCornerLeft, 350, 0},
                                        {Anchor::kFlagCornerTop, 400, -25},
                                        {Anchor::kFlagCornerRight, 450, 0},
                                        {Anchor::kFlagCornerBottom, 400, 25}};
    EXPECT_EQ(onScreen, edges);
    // At half size a pixel of drag is two of the picture.
    drag(Anchor::kFlagCornerRight, -10, 0);
    // Ten screen pixels inwards are twenty of the picture, so 50 becomes 70.
    EXPECT_EQ(clip->right.valueAt(0), 70);
}

TEST_F(ClipAnchorsTest, DraggingAnEdgeMovesItsOwnValueWithinItsRange) {
    // Dragging an edge outwards lowers its value and inwards raises it: the right edge goes 30
    // out, 50 - 30 = 20, and the bottom 12 out, 20 - 12 = 8.
    drag(Anchor::kFlagCornerRight, 30, 0);
    EXPECT_EQ(clip->right.valueAt(0), 20);
    drag(Anchor::kFlagCornerBottom, 0, 12);
    EXPECT_EQ(clip->bottom.valueAt(0), 8);
    // Only the movement across the edge counts; the 5 pixels along it are ignored, and 50 + 30
    // gives 80.
    drag(Anchor::kFlagCornerLeft, 30, 5);
    EXPECT_EQ(clip->left.valueAt(0), 80);
    // 20 - 30 would be -10, so the value stops at 0.
    drag(Anchor::kFlagCornerTop, 7, -30);
    EXPECT_EQ(clip->top.valueAt(0), 0);
    // The drags of the other edges have left the right value alone.
    EXPECT_EQ(clip->right.valueAt(0), 20);
    draw();
    auto record =
        Anchor::AnchorEventRecord::fromItem(*list.items().front(), list, Anchor::AnchorEventRecord::kPress);
    // A press alone is not handled, unlike a drag.
    EXPECT_FALSE(clip->anchorEvent(record));
}

} // namespace FilterTest
