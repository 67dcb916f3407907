/*
 * Tests the anchor list without any effect: the section and coordinate helpers first, then hit
 * testing, the builders that project shapes into items, and last the state a frame takes over. The
 * builders take positions or matrices and add an item only where something lies in front of the
 * camera, so a null result or an unchanged list is a normal outcome. The frame tests show where
 * that state comes from: the pane while one is provided, and the scene for focus and size. The
 * last test runs a render thread against an edit to check that the edit lock orders the two.
 */
#include "render/AnchorList.h"

#include "core/Provider.h"
#include "effect/RenderMath.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace Anchor;

TEST(AnchorSections, ValueIndexFollowsTheItemsSectionLayout) {
    struct Case {
        int32_t section;
        size_t values;
        int32_t boundaries;
        std::optional<int32_t> index;
    };
    // An item with two boundaries has one value per point when it holds 2 + 2 = 4. With three
    // values, boundary 1 belongs to no value and gives none. The start and the end exist in every
    // layout, so they map to the first and the last value whatever the count, and sections outside
    // the range are clamped to them.
    const Case cases[] = {
        {0, 4, 2, 0},            // the start
        {-1, 4, 2, 0},           // before the start
        {1, 1, 2, 0},            // a still item has only value 0
        {2, 4, 2, 2},            // a boundary of an item with one value per point
        {1, 3, 2, std::nullopt}, // a boundary of an item laid out otherwise
        {3, 4, 2, 3},            // the end
        {3, 2, 2, 1},            // the end of a two-value item
        {7, 3, 2, 2},            // past the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sectionValueIndex(c.section, c.values, c.boundaries), c.index)
            << "section " << c.section << ", " << c.values << " values";
    }
}

TEST(AnchorSections, FrameOfASectionPoint) {
    const std::vector<int32_t> points = {30, 60};
    const Effect::ObjectFrames frames{100, 200, points};
    // Boundaries count from the object's start, so 30 means frame 130. Sections before the first
    // give the start at 100, and those past the last boundary give the end at 200.
    const std::pair<int32_t, int32_t> cases[] = {{-1, 100}, {0, 100}, {1, 130}, {2, 160}, {3, 200}, {9, 200}};
    for (const auto& [section, frame] : cases)
        EXPECT_EQ(sectionFrame(frames, section), frame) << "section " << section;
}

// A list whose pane shows the frame in `frame`.
AnchorList listWithFrame(FrameRect frame) {
    AnchorList list;
    list.paneState().frame = frame;
    return list;
}

TEST(AnchorScreenToLocal, ReachesTheCursorOffsetOnScreen) {
    // The size matters here, since the helper uses the list's pane frame to turn pixels into
    // normalised units.
    const AnchorList list = listWithFrame({0, 0, 800, 600});
    AnchorEventRecord record;
    record.list = &list;
    Effect::OutputView view;
    view.x = 30;
    view.y = -20;
    const Effect::Matrix transform = Render::makeDefaultCamera(view, 800, 600);
    // The point lies at depth 200, not 0, so perspective takes part: a result that took one pixel
    // for one unit would miss the cursor.
    const Point4 start{30, -20, 200, 1};
    const Point4 clip = transform.transform(start);
    const std::pair<float, float> offsets[] = {{0, 0}, {10, 0}, {0, -25}, {-120, 47}};
    for (const auto& [dx, dy] : offsets) {
        const std::optional<Point4> local = screenToLocal(record, transform, start, dx, dy);
        ASSERT_TRUE(local);
        const Point4 back = transform.transform(*local);
        // The 800 pixels span 2 normalised units, so 10 pixels are 0.025. Both points are divided
        // by their w before they are compared. Y has the opposite sign because pixels count
        // downwards: -25 of 600 is about +0.083.
        EXPECT_NEAR(back[0] / back[3] - clip[0] / clip[3], 2 * dx / 800, 1e-5) << dx << "," << dy;
        EXPECT_NEAR(back[1] / back[3] - clip[1] / clip[3], -2 * dy / 600, 1e-5) << dx << "," << dy;
        EXPECT_NEAR((*local)[2], start[2], 1e-3) << "the drag stays in the anchor's depth";
    }
}

TEST(AnchorScreenToLocal, ASingularTransformGivesNothing) {
    AnchorEventRecord record;
    // A matrix without an inverse yields no point, which is how a drag learns that it has nothing
    // to apply. The record has been given no list here, so the result must not depend on one.
    EXPECT_FALSE(screenToLocal(record, Effect::Matrix::scaling(0, 0, 0), {1, 2, 3, 1}, 5, 5));
}

TEST(AnchorItemHitTest, ByKind) {
    // Normalised (0, 0) lies at pixel (500, 350) of this frame.
    const FrameRect frame{100, 50, 900, 650};
    struct Case {
        int32_t kind;
        std::vector<Point2> points;
        float x, y;
        bool hit;
    };
    // A single point at the middle, which lets the point kinds be probed by their pixel distance
    // from (500, 350).
    const std::vector<Point2> centre = {{0, 0}};
    // In this frame the square covers pixels 300 to 700 across and 200 to 500 down.
    const std::vector<Point2> square = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    // The pairs of cases bracket each reach: a large point is hit 35 pixels away but not 37. The
    // corner is tested as a square, since 6 pixels off on both axes hits, though that is about 8.5
    // away, and 7 on one axis misses. An axis handle answers only at its end, here (700, 350), and
    // markers, dots and paths never do.
    const Case cases[] = {
        {kKindPointLarge, centre, 535, 350, true},
        {kKindPointLarge, centre, 537, 350, false},
        {kKindPointMedium, centre, 500, 369, true},
        {kKindPointMedium, centre, 500, 371, false},
        {kKindPointSmall, centre, 509, 350, true},
        {kKindPointSmall, centre, 511, 350, false},
        {kKindAxisEnd, {{0, 0}, {0.5f, 0}}, 704, 350, true},
        {kKindAxisEnd, {{0, 0}, {0.5f, 0}}, 500, 350, false},
        {kKindCorner, centre, 506, 344, true},
        {kKindCorner, centre, 507, 350, false},
        {kKindRectangle, {{0, 0}, {0.5f, 0.5f}}, 600, 300, true},
        {kKindRectangle, {{0, 0}, {0.5f, 0.5f}}, 600, 360, false},
        {kKindPolygon, square, 500, 350, true},
        {kKindPolygon, square, 650, 300, true},
        {kKindPolygon, square, 850, 350, false},
        {kKindMarker, centre, 500, 350, false},
        {kKindDot, centre, 500, 350, false},
        {kKindPath, {{0, 0}, {0.1f, 0}}, 500, 350, false},
    };
    for (const Case& c : cases) {
        AnchorItem item;
        item.kind = c.kind;
        item.points = c.points;
        EXPECT_EQ(item.hitTest(c.x, c.y, frame), c.hit) << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
}

TEST(AnchorListBuilders, PointsBehindTheCameraAreSkipped) {
    AnchorList list;
    const Effect::Matrix camera = Render::makeDefaultCamera({}, 1920, 1080);
    EXPECT_EQ(list.addProjectedPoint(nullptr, nullptr, 1, 0, {0, 0, -1000, 1}, camera, kKindPointLarge),
              nullptr);
    list.addMarker(nullptr, camera.transform({0, 0, -1000, 1}));
    EXPECT_TRUE(list.items().empty());
    // The same call with a point in front of the camera adds an item, so the null above is due to
    // the position. The builder itself adds 0x8000 to the flags it is passed: 0x10000 becomes
    // 0x18000.
    const AnchorItem* item = list.addProjectedPoint(nullptr, nullptr, 1, 0x10000, {0, 0, 0, 1}, camera, 8);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flags, 0x18000u);
    EXPECT_EQ(item->kind, kKindPointLarge);
}

TEST(AnchorListBuilders, ScaleCornersFaceTheirOppositeCorner) {
    AnchorList list;
    AnchorList::ScaleBox box;
    // The order is top left, top right, bottom left, bottom right, so the corner opposite to i is
    // 3 - i. The expectations below rely on this.
    box.corners = {{{-50, -40, 0}, {50, -40, 0}, {-50, 40, 0}, {50, 40, 0}}};
    box.position = {10, 0, 0}; // the pivot right of the middle
    box.base = {1, 2, 3};
    box.sizeValue = 250;
    list.addScaleCorners(nullptr, nullptr, 7, 0x10000, box, Render::makeDefaultCamera({}, 1920, 1080));
    ASSERT_EQ(list.items().size(), 4u);
    const uint32_t flags[] = {0x2080a0, 0x2080c0, 0x208120, 0x208140};
    for (size_t i = 0; i < 4; ++i) {
        const AnchorItem& item = *list.items()[i];
        EXPECT_EQ(item.flags, flags[i] | 0x10000u) << i;
        EXPECT_EQ(item.id, 7);
        EXPECT_EQ(item.scaleOrigin, box.corners[3 - i]) << i;
        // The offset is the position less the middle of the box: 10 - 0 = 10. The start scale is
        // the size value over 100, so 250 becomes 2.5.
        EXPECT_EQ(item.scaleOffset, (Point3{10, 0, 0})) << i;
        EXPECT_EQ(item.scaleBase, box.base);
        EXPECT_FLOAT_EQ(item.scaleStart, 2.5f);
    }
}

TEST(AnchorListBuilders, ScaleCornersKeepClearOfTheirNeighboursOnScreen) {
    const Effect::Matrix camera = Render::makeDefaultCamera({}, 1920, 1080);
    const FrameRect frame{0, 0, 1920, 1080};
    const ScreenMapping m = screenMapping(frame);
    AnchorList list;
    AnchorList::ScaleBox box;
    box.corners = {{{-2, -2, 0}, {2, -2, 0}, {-2, 2, 0}, {2, 2, 0}}}; // 4 pixels wide on screen
    list.addScaleCorners(nullptr, nullptr, 1, 0, box, camera);
    ASSERT_EQ(list.items().size(), 4u);
    std::vector<Point2> handles;
    for (const auto& item : list.items()) {
        ASSERT_EQ(item->points.size(), 3u);
        // Item points are normalised, so they are mapped to pixels before distances are measured.
        // The first of the three points is taken as the handle's place.
        item->updateScreenPoints(m.cx, m.cy, m.hx, m.hy);
        handles.push_back(item->screenPoints[0]);
    }
    // Corners 0 and 1 share the top edge; pushed apart they stand more than 4 pixels from each other.
    EXPECT_GT(std::abs(handles[1][0] - handles[0][0]), 10.0f);
    EXPECT_GT(std::abs(handles[2][1] - handles[0][1]), 10.0f);

    AnchorList flat;
    box.corners = {{{0, -2, 0}, {0, -2, 0}, {0, 2, 0}, {0, 2, 0}}}; // no width: every corner on a neighbour
    // Corners that coincide have no direction between them in which to be pushed apart, so none of
    // the four handles is added.
    flat.addScaleCorners(nullptr, nullptr, 1, 0, box, camera);
    EXPECT_TRUE(flat.items().empty());
}

TEST(AnchorListBuilders, QuadIsClippedToTheCameraSide) {
    const Effect::Matrix camera = Render::makeDefaultCamera({}, 1920, 1080);
    AnchorList list;
    const AnchorItem* facing = list.addQuad(nullptr, nullptr, 4, 200, 100, camera, kFlagSnap);
    ASSERT_NE(facing, nullptr);
    EXPECT_EQ(facing->kind, kKindPolygon);
    EXPECT_EQ(facing->flags, kFlagSnap | kFlagProjected);
    ASSERT_EQ(facing->points.size(), 4u);
    EXPECT_EQ(facing->snapPoints, facing->points) << "a flat quad's corners are all at the origin's depth";
    EXPECT_LT(facing->points[0][0], facing->points[1][0]);
    EXPECT_GT(facing->points[0][1], facing->points[2][1]) << "local y runs down the screen, view y up";

    // Laid along the view axis, half of it behind the camera.
    const Effect::Matrix lying = Effect::Matrix::rotationX(1.5707964f) * camera;
    // Checks the setup before the builder is called: the two ends of the quad, 100000 long and so
    // reaching from -50000 to 50000, must lie on opposite sides of the camera. Otherwise the
    // clipping below would not be tested at all.
    ASSERT_NE(inFrontOfCamera(project({0, -50000, 0}, lying)),
              inFrontOfCamera(project({0, 50000, 0}, lying)));
    const AnchorItem* cut = list.addQuad(nullptr, nullptr, 4, 200, 100000, lying, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->snapPoints.empty());
    // Clipping replaces the two hidden corners with the two places where the long sides meet the
    // camera's limit, which makes four again.
    ASSERT_EQ(cut->points.size(), 4u);
    // A corner divided by a w of zero would be infinite or not a number, so finite values show
    // that the cut comes before the division.
    for (const Point2& point : cut->points) {
        EXPECT_TRUE(std::isfinite(point[0]) && std::isfinite(point[1]));
    }

    const Effect::Matrix behind = Effect::Matrix::translation(0, 0, -100000) * camera;
    EXPECT_EQ(list.addQuad(nullptr, nullptr, 4, 200, 100, behind, 0), nullptr);
}

TEST(AnchorListBuilders, DotsAndImageButtons) {
    AnchorList list;
    // The input is in clip space and gets divided by w: 0.5 / 2 = 0.25. A colour selects the
    // coloured kind, and its absence the plain marker.
    list.addDot(nullptr, {0.5f, 0, 1, 2}, std::array<float, 4>{1, 0, 0, 1});
    list.addDot(nullptr, {0.5f, 0, 1, 2}, std::nullopt);
    list.addDot(nullptr, {0, 0, 2, 1}, std::nullopt); // behind the camera
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[0]->kind, kKindColorMarker);
    EXPECT_EQ(list.items()[0]->colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(list.items()[0]->points, (std::vector<Point2>{{0.25f, 0}}));
    EXPECT_EQ(list.items()[1]->kind, kKindMarker);

    // The button is not projected: its points are a plain 32 by 32 rectangle from the origin, and
    // the builder chooses the flags itself.
    const AnchorItem* button = list.addImageButton(nullptr, nullptr, 200000000, 3);
    EXPECT_EQ(button->kind, kKindRectangle);
    EXPECT_EQ(button->flags, 0x68000u);
    EXPECT_EQ(button->image, 3);
    EXPECT_EQ(button->points, (std::vector<Point2>{{0, 0}, {32, 32}}));
}

class FakePane : public PaneStateSource {
public:
    PaneState anchorPaneState() const override { return state; }
    PaneState state;
};

TEST(AnchorListFrame, TakesThePaneStateAndTheScenesFocus) {
    const auto scene = Edit::Scene::create(1, 0);
    scene->width = 640;
    scene->height = 480;
    scene->focusObject = Edit::Object::create(0, 0, 10);
    AnchorList list;
    // Added before the first frame so that the empty list below proves that beginning a frame
    // drops the old items.
    list.addMarker(nullptr, {0, 0, 1, 2});
    {
        FakePane pane;
        pane.state.settingObject = Edit::Object::create(1, 0, 10);
        pane.state.settingSection = 3;
        pane.state.frame = {1, 2, 3, 4};
        const System::Provider<PaneStateSource> provider{pane};
        list.beginFrame(*scene);
        EXPECT_TRUE(list.items().empty());
        EXPECT_EQ(list.paneState().settingObject, pane.state.settingObject);
        EXPECT_EQ(list.paneState().settingSection, 3);
        EXPECT_EQ(list.paneState().frame.width(), 2);
    }
    // The pane is gone by now, but the list keeps its own state until the next frame begins. The
    // focus comes from the scene, since the pane's state never set one.
    EXPECT_EQ(list.paneState().focusObject, scene->focusObject);
    EXPECT_EQ(list.paneState().sceneWidth, 640);
    list.beginFrame(*scene);
    EXPECT_EQ(list.paneState().settingObject, nullptr) << "no pane, no pane state";
    EXPECT_EQ(list.paneState().focusObject, scene->focusObject);
    EXPECT_EQ(list.paneState().sceneHeight, 480);
}

// The UI thread moves the focus, by a click or by the cursor that the focus follows, and then a render
// thread begins a frame. A relaxed flag tells the frame to begin: it orders the two in time but not for
// the race checker, so only the edit lock can order the store before the frame's read.
TEST(AnchorListFrame, TakesTheFocusTheUiThreadMoved) {
    const struct {
        const char* how;
        std::function<void(Edit::EditService&, const Edit::ObjectHandle&)> focus;
    } cases[] = {
        {"clicked",
         [](Edit::EditService& edit, const Edit::ObjectHandle& object) { edit.setFocusObject(object); }},
        {"followed", [](Edit::EditService& edit,
                        const Edit::ObjectHandle& object) { edit.setCurrentFrame(object->start); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Edit::EditService edit;
        // Needed by the second case, which never names an object: moving the cursor to frame 10,
        // where the second object starts, has to move the focus as well.
        edit.moveFrameFollowFocusObject = true;
        Edit::Scene& scene = *edit.currentScene();
        const Edit::ObjectHandle first = Edit::LayerObjectManager::addObject(scene, 0, 0, 9);
        const Edit::ObjectHandle second = Edit::LayerObjectManager::addObject(scene, 0, 10, 19);
        scene.updateLayerObjects();
        // The focus starts on the other object, so a render thread that missed the change would
        // report the first one and fail.
        scene.focusObject = first;
        std::atomic<bool> moved{false};
        Edit::ObjectHandle seen;
        std::thread renderer([&] {
            while (!moved.load(std::memory_order_relaxed))
                std::this_thread::yield();
            AnchorList list;
            // The read section must live through beginFrame, as the list reads the scene's focus
            // there.
            const Edit::ReadSection read = edit.beginRead();
            list.beginFrame(*read.scene);
            seen = list.paneState().focusObject;
        });
        c.focus(edit, second);
        moved.store(true, std::memory_order_relaxed);
        // Joining also makes the thread's write to seen visible here, so the comparison needs no
        // lock of its own.
        renderer.join();
        EXPECT_EQ(seen, second);
    }
}

} // namespace
