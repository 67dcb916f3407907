/*
 * Tests the anchors that effects draw over the preview and the edits that dragging them makes. The
 * fixture owns a scene with one object, two small effects, a fake pane and a render object. A test
 * arranges these, calls draw to refill the anchor list, looks up items by kind, flag or id, and
 * sends drag events back through the same effect. The assertions then compare the stored item
 * values, which are whole numbers of each item's step. The list and the render object outlive each
 * draw, so the tests that loop over cases reset what the previous case changed.
 */
#include "core/Provider.h"
#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/MovementLookup.h"
#include "effect/RenderMath.h"
#include "render/AnchorList.h"
#include "render/ControlSources.h"
#include "render/MoveEffect.h"
#include "render/RenderObject.h"
#include "support/ThrownText.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using namespace Anchor;
using Effect::EffectItemNumber;

// Stands in for an output effect with three position items and a zoom. The using declarations make
// the two single-anchor builders callable from a test, which expects both to throw.
class TestOutput : public Effect::BuiltinEffect<TestOutput, Effect::MoveEffect> {
public:
    ZELTO_EFFECT_HEAD(u"試験描画", 0x102, 1, u"")
    using MoveEffect::setCurrentAnchor;
    using MoveEffect::setSectionAnchor;

    // Values are stored as whole steps of the last argument: with 0.01, a stored 1000 reads as 10.
    // Code that assigns values directly works in these steps, while storeValue and valueAt work in
    // units.
    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    Effect::EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    // The step here is 0.001, ten times finer than the position items, so 100 percent is stored as
    // 100000.
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
};

// The two-item counterpart of TestOutput: it has no Z and no size, and the flag table expects
// plain points from it instead of a frame with scale corners.
class TestCentreFilter : public Effect::BuiltinEffect<TestCentreFilter, Effect::MoveXYAnchorEffect> {
public:
    ZELTO_EFFECT_HEAD(u"試験中心", 0x103, 1, u"")

    EffectItemNumber x{itemList(), u"中心X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"中心Y", 0, -100000, 100000, 0.01};
    Effect::EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
};

class TestInput : public Effect::BuiltinEffect<TestInput> {
public:
    ZELTO_EFFECT_HEAD(u"試験図形", 0x101, 1, u"")

    EffectItemNumber size{itemList(), u"サイズ", 100, 0, 4000, 1};
};

// Uses the default camera for 1920 x 1080, so its projection matches the preview, and keeps the
// last focus point it was given. An empty focus means that drawing never reported one.
class FakeCamera : public Effect::BuiltinEffect<FakeCamera>, public Render::CameraSource {
public:
    ZELTO_EFFECT_HEAD(u"試験カメラ", 0x104, 1, u"")

    Effect::Matrix viewProjection(const Effect::OutputView&) const override {
        return Render::makeDefaultCamera({}, 1920, 1080);
    }
    std::array<float, 3> targetPoint(const Effect::OutputView&) const override { return {}; }
    std::array<float, 3> lookDirection(const Effect::OutputView&) const override { return {0, 0, 1}; }
    void setFocusPoint(const Effect::OutputView&, const std::array<float, 3>& point) override {
        focus = point;
    }
    void settle(Render::RenderObject&) override {}

    std::optional<std::array<float, 3>> focus;
};

// A group whose world matrix a test can replace. The identity it starts with leaves positions
// alone; the zero-zoom test puts in a matrix that cannot be inverted.
class FakeGroup : public Effect::BuiltinEffect<FakeGroup>, public Render::GroupSource {
public:
    ZELTO_EFFECT_HEAD(u"試験グループ", 0x104, 1, u"")

    Effect::Matrix worldMatrix() const override { return world; }
    Effect::Matrix viewProjection() const override { return Render::makeDefaultCamera({}, 1920, 1080); }
    int32_t enclosingGroupLayer() const override { return -1; }
    void setEnclosingGroupLayer(int32_t) override {}

    Effect::Matrix world = Effect::Matrix::identity();
};

class FakePane : public PaneStateSource {
public:
    PaneState anchorPaneState() const override { return state; }
    // Tests write to this directly. The anchor list takes the state when a frame begins, so a
    // change shows only after the next draw.
    PaneState state;
};

// Records the calls that presses and double clicks make on the pane. The frames are optional so
// that no call at all differs from a call with frame 0, and flips are counted so that a repeated
// call would show.
class FakeHooks : public CursorControl, public SettingSectionView, public ClippingObjectView {
public:
    void moveCursorToFrame(int32_t frame) override { cursor = frame; }
    void selectSectionAtFrame(int32_t frame) override { section = frame; }
    void setVisibleClippingObjectView() override { ++clippingFlips; }

    std::optional<int32_t> cursor;
    std::optional<int32_t> section;
    int clippingFlips = 0;
};

const Effect::MovementBase& linear() {
    return Effect::MovementLookup::current().findMovement(u"直線移動");
}

// One focused object on layer 0, frames 0..100, shown in the setting pane of a 1920 x 1080 preview
// that matches the scene, so that a pixel of drag is one unit of X or Y.
class AnchorEffectTest : public ::testing::Test {
protected:
    // The object is both the scene's focus and the pane's setting object, and its only effect is
    // the output. Tests of the filter put it into the effects themselves, because an effect
    // outside the object draws nothing.
    AnchorEffectTest() {
        scene->reserveLayer(0);
        object->effects = {output};
        scene->focusObject = object;
        pane.state.settingObject = object;
        pane.state.frame = {0, 0, 1920, 1080};
    }

    // Gives a moving item one value for the start, one for each boundary and one for the end, so
    // {50} makes three. A still item keeps its single value: the whole-path drag test expects just
    // one Z value after this call.
    void setSections(std::vector<int32_t> points) {
        object->sections = std::move(points);
        for (EffectItemNumber* item : {&output->x, &output->y, &output->z, &filter->x, &filter->y})
            item->resizeValues(object->sectionPointCount() + 2);
    }
    // Takes values in units, not stored steps: 50 for X ends up as 5000. It sizes the values from
    // the list given, so the caller passes one value per section point, which is three after
    // setSections({50}).
    static void makeMoving(EffectItemNumber& item, std::vector<double> values) {
        item.setMovement(linear());
        item.values.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            item.storeValue(values[i], int32_t(i));
    }

    void draw(Effect::EffectBase& effect, int32_t frame = 10) {
        // Beginning the frame empties the list and takes over the pane state, so it comes before
        // drawing, and anchors found by an earlier draw must not be used after it.
        list.beginFrame(*scene);
        render.scene = scene.get();
        render.object = object;
        render.objectFrames = object->frames();
        render.anchors = &list;
        render.frame = frame;
        render.time = frame;
        // Works out which section the frame falls in. The default frame 10 lies in section 0 for
        // the boundaries used here, the first of which is at 30 or 50.
        Effect::getSectionPosition(render.section, render.objectFrames, frame, frame);
        effect.drawAnchor(render, 100, 100);
    }

    // The pointers belong to the list and are good only until the next draw empties it.
    std::vector<const AnchorItem*> find(const std::function<bool(const AnchorItem&)>& wanted) const {
        std::vector<const AnchorItem*> found;
        for (const auto& item : list.items())
            if (wanted(*item))
                found.push_back(item.get());
        return found;
    }
    // Fails the test when the count is not one, but still returns a reference so that the caller
    // can go on: the first match, or the list's first item when nothing matched, which needs a
    // list that is not empty.
    const AnchorItem& only(const std::function<bool(const AnchorItem&)>& wanted) const {
        const auto found = find(wanted);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? *list.items().front() : *found.front();
    }
    // Drags an anchor by a total pixel offset, in the given steps.
    void drag(Effect::EffectBase& effect, const AnchorItem& item, std::vector<std::array<int32_t, 2>> steps) {
        // One record lasts for the whole drag and only its offset is replaced between events, as
        // when the pointer moves with the button held. Each event must report that it was handled,
        // even where the values are not meant to change.
        AnchorEventRecord record = AnchorEventRecord::fromItem(item, list, AnchorEventRecord::kDrag);
        for (const auto& offset : steps) {
            record.offset = offset;
            EXPECT_TRUE(effect.anchorEvent(record));
        }
    }

    std::shared_ptr<Edit::Scene> scene = Edit::Scene::create(1, 0);
    Edit::ObjectHandle object = Edit::Object::create(0, 0, 100);
    std::shared_ptr<TestOutput> output = std::make_shared<TestOutput>();
    std::shared_ptr<TestCentreFilter> filter = std::make_shared<TestCentreFilter>();
    FakePane pane;
    // Makes the pane available to the list for as long as the fixture lives. It is declared after
    // the pane, so it is destroyed first and never refers to a dead one.
    System::Provider<PaneStateSource> paneProvider{pane};
    AnchorList list;
    // Kept between draws. The draw helper overwrites the scene, object, frames, list, time and
    // section, but a view, fixedSizeFocus or firstClipping set by a test stays until the test
    // changes it.
    Render::RenderObject render;
};

// Leaves out the drawn-only kinds, such as path lines and dots, so that the comparisons see just
// the anchors a user can grab.
bool hitTestable(const AnchorItem& item) {
    return item.kind != kKindMarker && item.kind != kKindColorMarker && item.kind != kKindDot &&
           item.kind != kKindTrajectory;
}

using Seen = std::tuple<int32_t, uint32_t, int32_t>; // id, flags, kind

// Id 100000000 is the anchor at the current frame, and 0, 1 and 2 are the section points at frames
// 0, 50 and 100. Once the output moves, the scale corners change from the current id to id 0, the
// section that holds frame 10, and the current polygon gains 0x20000000.
TEST_F(AnchorEffectTest, IdsAndFlagsByFamilyAndState) {
    struct Case {
        const char* name;
        bool useFilter;
        bool focused;
        bool moving;
        std::vector<Seen> expected;
        bool fixedSize = false; // a script asked for the fixed-size focus frame
    };
    // The corners share 0x208000 and differ in two bits: 0x80 for top or 0x100 for bottom, with
    // 0x20 for left or 0x40 for right. The first entry, ending in a0, is therefore the top left.
    const uint32_t corner[] = {0x2080a0, 0x2080c0, 0x208120, 0x208140};
    const auto corners = [&](int32_t id, uint32_t flags) {
        std::vector<Seen> seen;
        for (const uint32_t c : corner)
            seen.emplace_back(id, flags | c, kKindCorner);
        return seen;
    };
    const auto join = [](std::vector<Seen> a, const std::vector<Seen>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"still output", false, true, false,
         join({{100000000, 0x6018000, kKindPolygon}}, corners(100000000, 0x6010000))},
        {"unfocused output", false, false, false, {{100000000, 0x26018000, kKindPolygon}}},
        {"moving output", false, true, true,
         join({{100000000, 0x26018000, kKindPolygon},
               {0, 0x2088000, kKindPolygon},
               {1, 0x2088000, kKindPolygon},
               {2, 0x2088000, kKindPolygon}},
              corners(0, 0x6010000))},
        {"still filter", true, true, false, {{100000000, 0x8000, kKindPointMedium}}},
        {"moving filter",
         true,
         true,
         true,
         {{100000000, 0x20008000, kKindPointMedium},
          {0, 0x88000, kKindPointMedium},
          {1, 0x88000, kKindPointMedium},
          {2, 0x88000, kKindPointMedium}}},
        {"unfocused filter", true, false, false, {}},
        // The picture's size gives no frame and no scale handles.
        {"still output, fixed size", false, true, false, {{100000000, 0x6018000, kKindPointLarge}}, true},
        {"moving output, fixed size",
         false,
         true,
         true,
         {{100000000, 0x26018000, kKindPointLarge},
          {0, 0x2088000, kKindPointLarge},
          {1, 0x2088000, kKindPointLarge},
          {2, 0x2088000, kKindPointLarge}},
         true},
        {"still filter, fixed size", true, true, false, {{100000000, 0x8000, kKindPointMedium}}, true},
    };
    for (const Case& c : cases) {
        // Each case starts from still items with one value, since the case before may have left
        // them moving. The boundary is set next and the movement last, because makeMoving supplies
        // the three values that the boundary calls for.
        object->effects = {output, filter};
        for (EffectItemNumber* item : {&output->x, &filter->x}) {
            item->setMovement(Effect::MovementLookup::current().defaultMovement());
            item->values = {0};
        }
        setSections({50});
        if (c.moving) {
            makeMoving(output->x, {0, 50, 100});
            makeMoving(filter->x, {0, 50, 100});
        }
        scene->focusObject = c.focused ? object : nullptr;
        render.fixedSizeFocus = c.fixedSize;
        Effect::EffectBase& effect = c.useFilter ? static_cast<Effect::EffectBase&>(*filter) : *output;
        draw(effect);
        std::vector<Seen> seen;
        for (const AnchorItem* item : find(hitTestable))
            seen.emplace_back(item->id, item->flags, item->kind);
        std::vector<Seen> expected = c.expected;
        // Both sides are sorted, so the test fixes which anchors exist but not the order in which
        // they are drawn.
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected) << c.name;
    }
}

TEST_F(AnchorEffectTest, LockedEffectOrLayerShowsNothing) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"locked effect", [&] { output->locked = true; }},
        {"locked layer", [&] { scene->reserveLayer(0).layer->lock = true; }},
        {"not in the object", [&] { object->effects = {filter}; }},
    };
    // Each cause is undone after its check, so that the next case is hidden by its own cause
    // alone.
    for (const auto& [name, lock] : cases) {
        lock();
        draw(*output);
        EXPECT_TRUE(list.items().empty()) << name;
        output->locked = false;
        scene->reserveLayer(0).layer->lock = false;
        object->effects = {output};
    }
}

TEST_F(AnchorEffectTest, PathHasSamplesPerSectionAndBoundaryPoints) {
    struct Case {
        std::vector<int32_t> sections;
        bool ignoreSections;
        bool dots;
        size_t points;
        size_t dotCount;
    };
    // A path has one point more than it has steps, plus one for each boundary: 96 steps and two
    // boundaries give 96 + 1 + 2 = 99. Dots fall on every fourth step, so 96 / 4 + 1 = 25, and the
    // boundary points add none.
    const Case cases[] = {
        {{}, false, true, 33, 9},        // 32 steps
        {{30, 60}, false, true, 99, 25}, // 96 steps and two boundaries
        {{30, 60}, true, true, 67, 17},  // 64 steps and two boundaries
        {{30, 60}, false, false, 99, 0},
    };
    for (const Case& c : cases) {
        object->effects = {filter};
        filter->x.flags = filter->y.flags = c.ignoreSections ? uint32_t(Effect::kFlagIgnoreSections) : 0u;
        // The movement is set before the sections, so that the resize finds a moving item and
        // gives it a value per section point. Only X moves, which is enough to get a path.
        filter->x.setMovement(linear());
        setSections(c.sections);
        pane.state.showMovePoints = c.dots;
        draw(*filter);
        const auto paths = find([](const AnchorItem& item) { return item.kind == kKindTrajectory; });
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths.front()->points.size(), c.points) << c.sections.size() << " boundaries";
        EXPECT_EQ(find([](const AnchorItem& item) { return item.kind == kKindDot; }).size(), c.dotCount);
    }
}

// A section boundary alone gives no path and no section anchors: without a moving item just the
// one current anchor remains.
TEST_F(AnchorEffectTest, StillItemsDrawNoPath) {
    object->effects = {filter};
    setSections({50});
    draw(*filter);
    EXPECT_TRUE(find([](const AnchorItem& item) { return item.kind == kKindTrajectory; }).empty());
    EXPECT_EQ(find(hitTestable).size(), 1u);
}

// The moving path has points at other frames, yet afterwards the render object must stand at frame
// 33 again, in section 0 since 33 comes before the boundary at 50. The view offset of 7 shows that
// the position is not left added either.
TEST_F(AnchorEffectTest, DrawingLeavesTheRenderObjectAsItFoundIt) {
    setSections({50});
    makeMoving(output->x, {0, 50, 100});
    render.view.x = 7;
    draw(*output, 33);
    EXPECT_EQ(render.view.x, 7);
    EXPECT_EQ(render.frame, 33);
    EXPECT_EQ(render.time, 33);
    EXPECT_EQ(render.section.index, 0);
}

TEST_F(AnchorEffectTest, CentreDragWithTheWholePathIdShiftsEveryValue) {
    setSections({50});
    makeMoving(output->x, {0, 50, 100});
    makeMoving(output->y, {0, -20, 0});
    // Snapping is off so that the values show the bare offset.
    pane.state.moveSnap = false;
    draw(*output);
    const AnchorItem& centre =
        only([](const AnchorItem& item) { return item.id == 100000000 && hitTestable(item); });
    // Two steps reach the total offset of the last one.
    drag(*output, centre, {{{4, -1}}, {{10, 5}}});
    // The offset (10, 5) adds 1000 and 500 stored steps to every value: X goes from 0, 5000, 10000
    // to 1000, 6000, 11000. Had the two steps been summed, the first X would be 1400. Z is still
    // and keeps its single value.
    EXPECT_THAT(output->x.values, ::testing::ElementsAre(1000, 6000, 11000));
    EXPECT_THAT(output->y.values, ::testing::ElementsAre(500, -1500, 500));
    EXPECT_THAT(output->z.values, ::testing::ElementsAre(0));
}

TEST_F(AnchorEffectTest, FilterCentreDragMovesItsTwoItems) {
    object->effects = {filter};
    filter->x.values = {1000};
    draw(*filter);
    drag(*filter, only(hitTestable), {{{-30, 12}}});
    // From 10 the drag by -30 leads to -20. The tolerance is just over one stored step of 0.01, so
    // rounding to the neighbouring step passes.
    EXPECT_NEAR(filter->x.valueAt(0), -20, 0.011);
    EXPECT_NEAR(filter->y.valueAt(0), 12, 0.011);
}

TEST_F(AnchorEffectTest, FilterCentreSitsWhereTheOutputPlacesTheObject) {
    object->effects = {std::make_shared<TestInput>(), output, filter};
    render.objectList = std::make_shared<std::vector<Edit::ObjectHandle>>(1, object);
    output->x.storeValue(400, 0);
    output->y.storeValue(-100, 0);
    filter->x.storeValue(10, 0);
    draw(*filter);
    const AnchorItem& centre = only(hitTestable);
    // Normalised coordinates run from -1 to 1, so half the preview's size turns them into pixels:
    // 960 across and 540 down, with Y negated because it points up. The output's 400 plus the
    // filter's own 10 give 410.
    EXPECT_NEAR(centre.points[0][0] * 960, 410, 0.01);
    EXPECT_NEAR(-centre.points[0][1] * 540, -100, 0.01);
    // Only the filter's own offset changes, from 10 to -20; the output's 400 places the anchor but
    // must not be written into the filter.
    drag(*filter, centre, {{{-30, 12}}});
    EXPECT_NEAR(filter->x.valueAt(0), -20, 0.011);
    EXPECT_NEAR(filter->y.valueAt(0), 12, 0.011);
    // The path follows the output's position at each of its points.
    setSections({50});
    makeMoving(filter->x, {0, 0, 0});
    makeMoving(output->x, {0, 200, 400});
    draw(*filter);
    // The filter's X is 0 at each section point, so the anchors' places come from the output
    // alone. isSectionId drops the current anchor, which has the same kind, and rounding removes
    // projection noise before the exact comparison.
    std::vector<float> sections;
    for (const AnchorItem* item :
         find([](const AnchorItem& item) { return item.kind == kKindPointMedium && isSectionId(item.id); }))
        sections.push_back(std::round(item->points[0][0] * 960));
    EXPECT_THAT(sections, ::testing::ElementsAre(0, 200, 400));
}

TEST_F(AnchorEffectTest, AxisHandleChangesOnlyItsItem) {
    const auto camera = std::make_shared<FakeCamera>();
    const auto cameraObject = Edit::Object::create(5, 0, 100);
    cameraObject->effects = {camera};
    // With a camera in the view the output offers axis handles and reports its position as the
    // camera's focus point. The flag table, drawn without a camera, lists no such handles.
    render.view.camera = cameraObject;
    output->x.values = {10000};
    output->y.values = {5000};
    draw(*output);
    ASSERT_TRUE(camera->focus);
    EXPECT_EQ(*camera->focus, (std::array<float, 3>{100, 50, 0}));
    const std::pair<uint32_t, EffectItemNumber*> cases[] = {{kFlagAxisX, &output->x},
                                                            {kFlagAxisY, &output->y}};
    for (const auto& [axis, item] : cases) {
        // Taken anew for each axis, because the second drag starts from the values that the first
        // one left. Both handles come from the one draw above.
        const std::vector<int32_t> before[] = {output->x.values, output->y.values, output->z.values};
        // Both bits are compared, since testing for a non-zero result would also accept a handle
        // of another axis. The capture copies the axis under its own name because C++17 lambdas
        // cannot capture a structured binding directly.
        const AnchorItem& handle = only([axis = axis](const AnchorItem& anchor) {
            return (anchor.flags & (kFlagAxis | axis)) == (kFlagAxis | axis);
        });
        // The offset has both an X and a Y part, so a handle that let the other direction through
        // would change a second item and fail.
        drag(*output, handle, {{{30, 20}}});
        const EffectItemNumber* items[] = {&output->x, &output->y, &output->z};
        for (size_t i = 0; i < 3; ++i) {
            if (items[i] == item)
                EXPECT_NE(items[i]->values, before[i]) << "axis " << axis;
            else
                EXPECT_EQ(items[i]->values, before[i]) << "axis " << axis << " item " << i;
        }
    }
}

TEST_F(AnchorEffectTest, DragSnapsToAnotherObjectWithinEightPixels) {
    struct Case {
        bool snapOn;
        std::array<int32_t, 2> offset;
        double x, y;
    };
    // The other object's point lies 480 px right of and 162 px above the dragged one.
    const Case cases[] = {
        {true, {475, 100}, 480, 100},   {true, {485, 100}, 480, 100},  {true, {471, 100}, 471, 100},
        {true, {100, -160}, 100, -162}, {false, {475, 100}, 475, 100},
    };
    for (const Case& c : cases) {
        output->x.values = {0};
        output->y.values = {0};
        pane.state.moveSnap = c.snapOn;
        // Positions are normalised: 0.5 of 960 is 480 pixels and 0.3 of 540 is 162. They are set
        // before drawing because the list takes the pane state as the frame begins.
        pane.state.objectPositions = {{object, {0, 0}, true},
                                      {Edit::Object::create(3, 0, 100), {0.5f, 0.3f}, false}};
        draw(*output);
        drag(*output, only([](const AnchorItem& item) { return item.kind == kKindPolygon; }), {c.offset});
        EXPECT_NEAR(output->x.valueAt(0), c.x, 0.011) << c.offset[0] << "," << c.offset[1];
        EXPECT_NEAR(output->y.valueAt(0), c.y, 0.011) << c.offset[0] << "," << c.offset[1];
    }
}

TEST_F(AnchorEffectTest, ScaleHandleKeepsTheOppositeCornerAndHasAFloor) {
    struct Case {
        std::array<int32_t, 2> offset;
        double size, position;
    };
    // The smallest zoom is the one at which the frame's diagonal measures 16. A 100 x 100 frame
    // has a diagonal of 141.42 at 100 percent, so the floor is about 11.31 and the centre then
    // stops at about 44.34.
    const double floor = 100.0 * 16 / std::hypot(100, 100);
    const Case cases[] = {
        {{-50, -50}, 150, -25},                // outwards: the bottom-right corner stays at 50
        {{25, 25}, 75, 12.5},                  // inwards
        {{100, 100}, floor, 50 - 0.5 * floor}, // onto the opposite corner
        {{300, 300}, floor, 50 - 0.5 * floor}, // past it
    };
    // The frame spans -50 to 50. Dragging the top left by -50 puts it at -100 while the other
    // corner stays at 50, so the size is 150 and the centre (-100 + 50) / 2 = -25. Position and
    // zoom are reset first, since every drag changes both.
    for (const Case& c : cases) {
        output->x.values = {0};
        output->y.values = {0};
        output->zoom.values = {100000};
        draw(*output);
        // The mask has the scale bit and both the top and the left bit. The neighbouring corners
        // have only one of those two sides, so just the top left matches in full.
        const AnchorItem& topLeft =
            only([](const AnchorItem& item) { return (item.flags & 0x2000a0) == 0x2000a0; });
        drag(*output, topLeft, {c.offset});
        EXPECT_NEAR(output->zoom.valueAt(0), c.size, 0.002) << c.offset[0];
        EXPECT_NEAR(output->x.valueAt(0), c.position, 0.011) << c.offset[0];
        EXPECT_NEAR(output->y.valueAt(0), c.position, 0.011) << c.offset[0];
    }
}

TEST_F(AnchorEffectTest, ScaleHandlesEditAStillInputSizeOrElseTheOwnScale) {
    const auto input = std::make_shared<TestInput>();
    object->effects = {input, output};
    // A still input size is edited in place of the output's own zoom. Once that size moves, the
    // handles fall back to the zoom. The flag on the corners, findSizeItem and the item the drag
    // changes must all agree on the choice.
    const std::pair<bool, bool> cases[] = {{false, true}, {true, false}}; // input size moves, edits it
    for (const auto& [moving, editsInput] : cases) {
        input->size.setMovement(moving ? linear() : Effect::MovementLookup::current().defaultMovement());
        input->size.values = {100};
        output->zoom.values = {100000};
        draw(*output);
        const auto corners = find([](const AnchorItem& item) { return (item.flags & kFlagScale) != 0; });
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_EQ((corners.front()->flags & kFlagInputSize) != 0, editsInput);
        EXPECT_EQ(output->findSizeItem(*object), editsInput ? &input->size : &output->zoom);
        // The first corner is the top left, so the drag points outwards and takes 100 to 150 as in
        // the test above. That is stored as 150 in the input, whose step is 1, and as 150000 in
        // the zoom.
        drag(*output, *corners.front(), {{{-50, -50}}});
        EXPECT_EQ(input->size.values.front(), editsInput ? 150 : 100) << "moving " << moving;
        EXPECT_EQ(output->zoom.values.front(), editsInput ? 100000 : 150000) << "moving " << moving;
    }
}

// The clipping marker is a button over the frame, whose picture shows the setting.
TEST_F(AnchorEffectTest, ClippingMarkerShowsTheClippingSetting) {
    struct Case {
        bool clipping;
        bool marker;
        bool visible;
        std::optional<int32_t> image;
    };
    const Case cases[] = {
        {true, true, true, 3}, {true, true, false, 4}, {true, false, true, {}}, {false, true, true, {}}};
    // The marker needs both a clipping object and firstClipping on the render object. Its picture
    // then follows the pane: 3 while the clipping object is shown and 4 while it is hidden.
    for (const Case& c : cases) {
        object->clipping = c.clipping;
        render.firstClipping = c.marker;
        pane.state.visibleClippingObject = c.visible;
        draw(*output);
        const auto markers = find([](const AnchorItem& item) { return item.id == kClippingMarkerId; });
        ASSERT_EQ(markers.size(), c.image ? 1u : 0u);
        if (c.image) {
            EXPECT_EQ(markers.front()->kind, kKindRectangle);
            EXPECT_EQ(markers.front()->image, *c.image);
        }
    }
}

TEST_F(AnchorEffectTest, PressesAndDoubleClicksReachThePaneHooks) {
    struct Case {
        int32_t kind;
        int32_t id;
        uint32_t flags;
        bool handled;
        std::optional<int32_t> cursor;
        std::optional<int32_t> section;
        int flips;
    };
    // Section id 1 is the boundary at frame 50 and id 2 the end at frame 100. A double click moves
    // the cursor there, while a press selects the section. On the current anchor both count as
    // handled but call no hook, and an unknown kind such as 7 is reported as not handled.
    const Case cases[] = {
        {AnchorEventRecord::kDoubleClick, 1, kFlagSection, true, 50, {}, 0},
        {AnchorEventRecord::kDoubleClick, 2, kFlagSection, true, 100, {}, 0},
        {AnchorEventRecord::kDoubleClick, 100000000, kFlagCurrent, true, {}, {}, 0},
        {AnchorEventRecord::kPress, 1, kFlagSection, true, {}, 50, 0},
        {AnchorEventRecord::kPress, 100000000, kFlagCurrent, true, {}, {}, 0},
        {AnchorEventRecord::kPress, kClippingMarkerId, 0x68000, true, {}, {}, 1},
        {7, 1, kFlagSection, false, {}, {}, 0},
    };
    setSections({50});
    for (const Case& c : cases) {
        // New hooks for each case keep the recorded calls apart. They are declared before the
        // providers that refer to them, so they outlive them.
        FakeHooks hooks;
        const System::Provider<CursorControl> cursor{hooks};
        const System::Provider<SettingSectionView> setting{hooks};
        const System::Provider<ClippingObjectView> clipping{hooks};
        AnchorEventRecord record;
        record.kind = c.kind;
        record.id = c.id;
        record.flags = c.flags;
        record.object = object;
        EXPECT_EQ(output->anchorEvent(record), c.handled) << c.kind << "/" << c.id;
        EXPECT_EQ(hooks.cursor, c.cursor) << c.kind << "/" << c.id;
        EXPECT_EQ(hooks.section, c.section) << c.kind << "/" << c.id;
        EXPECT_EQ(hooks.clippingFlips, c.flips) << c.kind << "/" << c.id;
    }
}

TEST_F(AnchorEffectTest, DragThroughAZeroZoomChangesNothing) {
    const auto group = std::make_shared<FakeGroup>();
    // Scaling by zero flattens every point onto one, so a pixel offset cannot be turned back into
    // a local one. The polygon is still listed, and the drag still counts as handled, but no value
    // may change.
    group->world = Effect::Matrix::scaling(0, 0, 0);
    const auto groupObject = Edit::Object::create(0, 0, 100);
    groupObject->effects = {group};
    render.view.group = groupObject;
    output->x.values = {500};
    draw(*output);
    drag(*output, only([](const AnchorItem& item) { return item.kind == kKindPolygon; }), {{{40, 40}}});
    EXPECT_THAT(output->x.values, ::testing::ElementsAre(500));
    EXPECT_THAT(output->y.values, ::testing::ElementsAre(0));
}

TEST_F(AnchorEffectTest, ThreeItemEffectsHaveNoSingleAnchorBuilders) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Effect::AnchorEffectBase::setCurrentAnchor",
         [&] { output->setCurrentAnchor(render, output, 0, 0); }},
        {"Effect::AnchorEffectBase::setSectionAnchor",
         [&] { output->setSectionAnchor(render, output, 0, 0); }},
    };
    // The message must name the builder as well as say that it is missing, so that a throw from
    // some other place does not pass.
    for (const auto& [place, call] : cases) {
        const std::string message = TestSupport::thrownText(call);
        EXPECT_THAT(message, ::testing::HasSubstr("not implement.")) << place;
        EXPECT_THAT(message, ::testing::HasSubstr(place)) << place;
    }
}

TEST_F(AnchorEffectTest, OutputViewAddsThePositionItems) {
    output->x.values = {1000};
    output->y.values = {-200};
    output->z.values = {350};
    render.view.x = 5;
    render.view.z = 1;
    // No draw is needed: the items are read at the render object's time and added to the view
    // already there. X is 5 + 10 = 15, Y is 0 - 2 = -2 and Z is 1 + 3.5 = 4.5.
    const Effect::OutputView view = output->getOutputView(render);
    EXPECT_FLOAT_EQ(view.x, 15);
    EXPECT_FLOAT_EQ(view.y, -2);
    EXPECT_FLOAT_EQ(view.z, 4.5f);
}

} // namespace
