/*
 * Exercises hit testing, hovering, presses, drags and hover tips of the anchor control, together
 * with the undo steps that drags leave. Tests add anchors to a list, show() gives them to the
 * control and lays them out, and hoverAt, pressLeft or pressRight, dragTo and endDrag then play
 * the mouse. The effects are DragEffects, which write each event to one shared log and move their
 * X value, so a test can compare the events, the values and the saved project. A press acts on the
 * hovered anchor, so hoverAt normally comes first. The log and the double-click switch are static
 * and are reset in SetUp.
 */
#include "../timeline/TimelineFixture.h"
#include "core/Provider.h"
#include "panes/AnchorControl.h"
#include "render/AnchorList.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/UndoService.h"

#include <array>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Anchor;
using TestSupport::EffectRow;
using TestSupport::TimelineEffect;

// Every anchor event the effects received, as "<layer>:<id> k<type> d(dx,dy) o(x,y)".
std::vector<std::string>& eventLog() {
    // Static so that effects, views and listeners all write to one sequence, which is what lets a
    // test check the order between them.
    static std::vector<std::string> log;
    return log;
}

// Records each event and moves its X by the step's horizontal delta; double clicks are declined unless
// asked to take them. A drag step outside an edit scope is marked " unscoped"; a size handle moves the
// object's first effect as well, as an output's size handle edits its input.
class DragEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<DragEffect>(name(), typeWord(), usage());
    }
    bool anchorEvent(AnchorEventRecord& e) override {
        // In the log k1 is a drag step, k2 a press, k3 a double click and k4 a step of a right
        // drag. Only the two kinds of step change a value.
        const bool step = e.kind == AnchorEventRecord::kDrag || e.kind == kRightDragEvent;
        // Asked while the event is being handled, so it tells whether the control had already
        // opened an edit scope around this step.
        const bool scoped = Edit::EditService::instance()->updatePending();
        eventLog().push_back(std::to_string(e.object ? e.object->layer : -1) + ":" + std::to_string(e.id) +
                             " k" + std::to_string(e.kind) + " d(" + std::to_string(e.stepOffset[0]) + "," +
                             std::to_string(e.stepOffset[1]) + ") o(" + std::to_string(e.offset[0]) + "," +
                             std::to_string(e.offset[1]) + ")" + (step && !scoped ? " unscoped" : ""));
        if (step) {
            // Adds the step and not the total offset, so the steps sum up: drags to 3 and then to
            // 5 add 3 and 2, leaving X at 5.
            x.addValue(e.stepOffset[0], 0);
            // The comparison with this keeps the first effect from moving twice when it is itself
            // the one that receives the event.
            if ((e.flags & kFlagInputSize) && e.object && e.object->effects.front().get() != this)
                static_cast<TimelineEffect&>(*e.object->effects.front()).x.addValue(e.stepOffset[0], 0);
        }
        // False means the event was declined. After a declined double click the control goes on to
        // start a drag; after a taken one it does not.
        return e.kind != AnchorEventRecord::kDoubleClick || takesDoubleClick;
    }
    static inline bool takesDoubleClick = false;
};

// 200 x 150 pixels of frame filling the surface: (100, 75) is the centre.
const FrameRect kFrame{0, 0, 200, 150};

// Inverts the layout for kFrame, so a point made from a pixel comes back as that pixel in
// screenPoints. For example px(50, 75) gives (-0.5, 0).
Point2 px(float x, float y) {
    return {(x - 100.0f) / 100.0f, -(y - 75.0f) / 75.0f};
}

class AnchorDragTest : public TestSupport::TimelineFixture {
protected:
    // The factory turns every effect the fixture creates into a DragEffect, which is what the
    // static_casts in these tests rely on.
    AnchorDragTest()
        : TimelineFixture([](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
              return std::make_shared<DragEffect>(row.name, row.type, row.usage);
          }) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        // The log outlives a single test, so events of the previous one have to go.
        eventLog().clear();
        DragEffect::takesDoubleClick = false;
        // One object per layer, pushed in layer order, so objects[n] is the object on layer n.
        for (int32_t layer = 0; layer < 3; ++layer)
            objects.push_back(make(u"画像ファイル", layer, 0, 99));
    }

    // An anchor of the object's first effect at a pixel.
    std::shared_ptr<AnchorItem> add(int32_t layer, int32_t kind, int32_t id, uint32_t flags, float x,
                                    float y) {
        auto item = std::make_shared<AnchorItem>();
        item->object = objects[size_t(layer)];
        item->effect = item->object->effects.front();
        // Taken from the effect's address, so anchors of the same effect share a key and differ by
        // kind, id and flags.
        item->key = reinterpret_cast<uintptr_t>(item->effect.get());
        item->kind = kind;
        item->id = id;
        item->flags = flags;
        item->points = {px(x, y)};
        // The returned item is the one in the list, so a test can still change its points, flags
        // or effect before calling show().
        items.push_back(item);
        return item;
    }
    // The object-level anchor: a polygon of 20 x 20 pixels around the point.
    std::shared_ptr<AnchorItem> objectAnchor(int32_t layer, float x, float y, uint32_t flags = kFlagCurrent) {
        auto item = add(layer, kKindPolygon, kObjectAnchorId, flags, x, y);
        item->points = {px(x - 10, y - 10), px(x + 10, y - 10), px(x + 10, y + 10), px(x - 10, y + 10)};
        return item;
    }
    // Has no points and so cannot be hit; right drags and double clicks beside the other anchors
    // go to it. Its raw offset flag exempts it from the shift rule.
    std::shared_ptr<AnchorItem> frameAnchor(int32_t layer = 0) {
        auto item = add(layer, kKindFrame, 0, kFlagRawOffset, 0, 0);
        item->points.clear();
        return item;
    }
    // Hands the anchors to the control as a new frame would.
    void show() {
        // Swapping a copy keeps `items` filled for the next show(). The copy holds the same
        // anchors, so a later change to an item reaches the one the control holds too.
        AnchorItems copy = items;
        control.anchors().swapItems(copy);
        control.updateLayout(kFrame.right, kFrame);
    }
    // Reads X at frame 0, the same frame anchorEvent adds to, so it equals the sum of the steps
    // received.
    double xOf(int32_t layer) {
        return static_cast<DragEffect&>(*objects[size_t(layer)]->effects.front()).x.valueAt(0);
    }
    // The whole project as text: comparing it before a drag and after undo finds leftovers in any
    // saved value, not just in X.
    std::string savedProject() {
        const std::u16string path = folder.wide("state.zsp");
        EXPECT_TRUE(edit->saveProject(path, true));
        return folder.readFile("state.zsp");
    }

    using AnchorItems = std::vector<std::shared_ptr<AnchorItem>>;
    std::vector<Edit::ObjectHandle> objects;
    AnchorItems items;
    AnchorControl control;
};

TEST_F(AnchorDragTest, HitTestOrdersByKindNearnessFocusAndId) {
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t expectedLayer;
    };
    add(0, kKindPointSmall, 1, 0, 50, 50);   // radius 10 around (50, 50)
    add(1, kKindPointSmall, 1, 0, 56, 50);   // overlaps it
    add(2, kKindCorner, 1, 0, 150, 100);     // a lower kind under a point
    add(0, kKindPointSmall, 1, 0, 150, 100); //
    add(1, kKindPointSmall, 7, 0, 100, 20);  // same place and kind: id decides
    add(0, kKindPointSmall, 3, 0, 100, 20);  //
    add(2, kKindPointSmall, 9, 0, 30, 130);  // same place, kind and id: the focused object wins
    add(1, kKindPointSmall, 9, 0, 30, 130);  //
    add(0, kKindPointSmall, 1, kFlagNeverHit, 180, 20);
    auto big = objectAnchor(1, 100, 90);
    big->points = {px(40, 60), px(160, 60), px(160, 120), px(40, 120)}; // centre (100, 90), large radius
    auto small = objectAnchor(2, 100, 90);                              // same centre, small radius
    auto noEffect = add(0, kKindPointLarge, 1, 0, 20, 20);
    noEffect->effect.reset();
    // Layer 2 is focused, which settles the tie at (30, 130), where place, kind and id are equal.
    scene().focusObject = objects[2];
    show();
    // At (52, 50) the centres are 2 and 4 pixels away, so layer 0 wins; at (55, 50) they are 5 and
    // 1 away, so layer 1 does. The pixel (45, 65) lies in the large polygon, which starts at (40,
    // 60), but outside the small one, which starts at (90, 80). A layer of -1 stands for no hit.
    const Case cases[] = {
        {"nearer centre", 52, 50, 0}, {"nearer centre", 55, 50, 1}, {"lower kind", 150, 100, 2},
        {"smaller id", 100, 20, 0},   {"focused", 30, 130, 2},      {"small polygon", 100, 90, 2},
        {"never hit", 180, 20, -1},   {"no effect", 20, 20, -1},    {"large polygon alone", 45, 65, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AnchorItem* hit = control.hitTest(c.x, c.y);
        EXPECT_EQ(hit ? hit->object->layer : -1, c.expectedLayer);
    }
}

TEST_F(AnchorDragTest, HoverFollowsTheAnchorIntoTheNextFrameOrEnds) {
    add(1, kKindPointSmall, 5, kFlagProjected, 50, 50);
    show();
    // hoverAt returns whether the hovered anchor changed, so moving on within the same point gives
    // false.
    EXPECT_TRUE(control.hoverAt(52, 50));
    EXPECT_FALSE(control.hoverAt(53, 51));
    // The next frame has the same anchor elsewhere: still hovered.
    items.front()->points = {px(80, 80)};
    show();
    ASSERT_NE(control.hoveredAnchor(), nullptr);
    EXPECT_EQ(control.hoveredAnchor()->screenPoints.front()[0], 80.0f);
    // Its flags differ in the next one: it is another anchor.
    items.front()->flags = 0;
    show();
    EXPECT_EQ(control.hoveredAnchor(), nullptr);
    EXPECT_TRUE(control.hoverAt(80, 80));
    // Leaving an anchor for an empty spot is a change as well, so this returns true although
    // nothing is hovered afterwards.
    EXPECT_TRUE(control.hoverAt(150, 150));
}

TEST_F(AnchorDragTest, DraggingASelectedObjectMovesEverySelectedObjectAsOneUndoStep) {
    for (int32_t layer = 0; layer < 3; ++layer)
        objectAnchor(layer, 40.0f + 60.0f * layer, 75);
    add(1, kKindPointSmall, 2, kFlagCurrent, 100, 130); // not object-level: not part of the group
    show();
    for (const auto& object : objects)
        edit->selectObject(object, false);
    // Saved after the objects are selected, so that the drag is the only thing between this text
    // and the one after undo.
    const std::string before = savedProject();
    const size_t steps = scene().undoHistory.steps.size();

    ASSERT_TRUE(control.hoverAt(100, 75));
    ASSERT_TRUE(control.pressLeft({}));
    // dragTo takes the total offset since the press, and the control works out the step: (3, 1)
    // and then (5, 2) give steps of (3, 1) and (2, 1).
    control.dragTo(3, 1, false);
    control.dragTo(5, 2, false);
    control.endDrag();

    // The press goes only to the anchor under the cursor, on layer 1. Each step then goes to all
    // three object anchors in list order, and the current small point on layer 1 gets nothing.
    const std::vector<std::string> expected = {"1:100000000 k2 d(0,0) o(0,0)", "0:100000000 k1 d(3,1) o(3,1)",
                                               "1:100000000 k1 d(3,1) o(3,1)", "2:100000000 k1 d(3,1) o(3,1)",
                                               "0:100000000 k1 d(2,1) o(5,2)", "1:100000000 k1 d(2,1) o(5,2)",
                                               "2:100000000 k1 d(2,1) o(5,2)"};
    EXPECT_EQ(eventLog(), expected);
    for (int32_t layer = 0; layer < 3; ++layer)
        EXPECT_EQ(xOf(layer), 5.0);
    EXPECT_EQ(control.dragState(), AnchorControl::DragState::Idle);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    // A single undo has to bring back all three objects, however many steps the drag had.
    undo->undo();
    EXPECT_EQ(savedProject(), before);
}

TEST_F(AnchorDragTest, AGroupDragTakesTheSelectedObjectsAnchorsOrNothing) {
    struct Case {
        const char* what;
        std::vector<int32_t> anchored; // layers with an object-level anchor
        std::vector<int32_t> selected; // before the press
        std::array<int32_t, 2> press;
        std::vector<std::string> dragged; // "<layer>:<id>"
    };
    // Object anchors lie at x = 40, 100 and 160 on row 75 for layers 0 to 2; on row 130 are the
    // current point 2 at x = 100 and the plain point 4 at x = 160. In the third row pressing point
    // 2 adds layer 1 to the selected layer 0, and the object anchors of both are dragged instead
    // of the point.
    const Case cases[] = {
        {"the pressed object joins the selected ones",
         {0, 1, 2},
         {0, 2},
         {100, 75},
         {"0:100000000", "1:100000000", "2:100000000"}},
        {"unselected objects stay", {0, 1, 2}, {0, 2}, {40, 75}, {"0:100000000", "2:100000000"}},
        {"a current anchor drags the object anchors",
         {0, 1, 2},
         {0},
         {100, 130},
         {"0:100000000", "1:100000000"}},
        {"without object anchors nothing is dragged", {}, {0}, {100, 130}, {}},
        {"an anchor of no object group drags alone", {0, 1, 2}, {0, 1, 2}, {160, 130}, {"1:4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        for (const int32_t layer : c.anchored)
            objectAnchor(layer, 40.0f + 60.0f * layer, 75);
        add(1, kKindPointSmall, 2, kFlagCurrent, 100, 130);
        add(1, kKindPointSmall, 4, 0, 160, 130);
        show();
        // Selections left by the previous case would join the group, so each case starts from
        // none.
        scene().clearSelection();
        for (const int32_t layer : c.selected)
            edit->selectObject(objects[size_t(layer)], false);
        const size_t steps = scene().undoHistory.steps.size();
        control.hoverAt(c.press[0], c.press[1]);
        ASSERT_NE(control.hoveredAnchor(), nullptr);
        // A press reports whether a drag began. It is false when the group has no anchor to drag,
        // even though an anchor was hovered.
        EXPECT_EQ(control.pressLeft({}), !c.dragged.empty());
        std::vector<std::string> dragged;
        // Read before the first step, because the press has already fixed which anchors the drag
        // will move.
        for (const AnchorEventRecord& event : control.dragEvents())
            dragged.push_back(std::to_string(event.object->layer) + ":" + std::to_string(event.id));
        EXPECT_EQ(dragged, c.dragged);
        control.dragTo(2, 0, false);
        control.endDrag();
        // Without a drag, dragTo and endDrag change nothing and no undo step may appear.
        EXPECT_EQ(scene().undoHistory.steps.size(), steps + (c.dragged.empty() ? 0 : 1));
    }
}

// What the end of an update scope refreshes, into the event log.
class ScopeViews : public Edit::ObjectSettingView,
                   public Edit::TimeSettingView,
                   public Edit::ColorSettingView {
public:
    // Neither the gauge nor a rebuild is expected during a drag; they are logged so that such a
    // call would show up as an extra entry.
    void resetSectionGauge() override { eventLog().push_back("gauge"); }
    void rebuildSetting() override { eventLog().push_back("rebuild"); }
    void refreshSetting() override { eventLog().push_back("setting"); }
    void refreshTimeSetting(const std::shared_ptr<Edit::Object>& object) override {
        eventLog().push_back("time " + std::to_string(object ? object->layer : -1));
    }
    void refreshColorSetting() override { eventLog().push_back("colour"); }

private:
    // One provider for each interface, so the same object answers for all three views while the
    // test runs.
    System::Provider<Edit::ObjectSettingView> setting_{*this};
    System::Provider<Edit::TimeSettingView> time_{*this};
    System::Provider<Edit::ColorSettingView> colour_{*this};
};

TEST_F(AnchorDragTest, EachStepIsOneScopeAfterEveryEventAndTheDragOneUndoStep) {
    ScopeViews views;
    events->objectUpdatedListeners.add(this, [](const Edit::ObjectHandle& object) {
        eventLog().push_back("updated " + std::to_string(object ? object->layer : -1));
    });
    objectAnchor(0, 40, 75);
    objectAnchor(2, 160, 75);
    show();
    edit->selectObject(objects[0], false);
    edit->selectObject(objects[2], false);
    const std::string before = savedProject();
    const size_t steps = scene().undoHistory.steps.size();

    // A click without a step leaves no undo step.
    ASSERT_TRUE(control.hoverAt(160, 75));
    ASSERT_TRUE(control.pressLeft({}));
    // The press alone reaches the effect, but no value moved, so ending the drag must not add to
    // the history.
    control.endDrag();
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);

    eventLog().clear();
    // The hover outlives the first click, so the second press needs no new hoverAt.
    ASSERT_TRUE(control.pressLeft({}));
    control.dragTo(4, 0, false);
    // Key 39 moves the drag one pixel to the right, from the offset (4, 0) to (5, 0), and counts
    // as a step of the same drag.
    EXPECT_TRUE(control.dragKey(39, false));
    control.endDrag();
    // Within a step both objects receive their event first and the views are refreshed once
    // afterwards, not once per object. The second step, made by the key, repeats the same round.
    const std::vector<std::string> expected = {
        "2:100000000 k2 d(0,0) o(0,0)",
        "0:100000000 k1 d(4,0) o(4,0)",
        "2:100000000 k1 d(4,0) o(4,0)",
        "setting",
        "time 0",
        "colour",
        "updated 0",
        "0:100000000 k1 d(1,0) o(5,0)",
        "2:100000000 k1 d(1,0) o(5,0)",
        "setting",
        "time 0",
        "colour",
        "updated 0",
    };
    EXPECT_EQ(eventLog(), expected);
    EXPECT_EQ(xOf(0), 5.0);
    EXPECT_EQ(xOf(2), 5.0);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo->undo();
    EXPECT_EQ(savedProject(), before);
    // Removed under the same key it was added with, so the listener does not stay behind after
    // this test.
    events->objectUpdatedListeners.remove(this);
}

TEST_F(AnchorDragTest, AnOutputsSizeHandleUndoesTheFirstEffectToo) {
    Edit::EffectManager::setEffectByDefine(*objects[0], registry->findEffect(u"基本出力"));
    auto handle = add(0, kKindCorner, 1, kFlagScale | kFlagInputSize, 50, 50);
    // add() attaches the anchor to the first effect; the handle has to belong to the output, which
    // is the last one once the define has been applied.
    handle->effect = objects[0]->effects.back();
    ASSERT_EQ(handle->effect->kind(), Effect::kKindOutput);
    handle->points = {px(50, 50), px(90, 50), px(50, 90)};
    show();
    const std::string before = savedProject();
    ASSERT_TRUE(control.hoverAt(50, 50));
    ASSERT_TRUE(control.pressLeft({}));
    control.dragTo(6, 0, false);
    control.endDrag();
    // The event went to the output, whose handler also moved the first effect by 6 because of the
    // kFlagInputSize flag.
    EXPECT_EQ(xOf(0), 6.0) << "the first effect moved with the output";
    undo->undo();
    EXPECT_EQ(xOf(0), 0.0);
    // The undo step must therefore cover the first effect as well as the one that owns the handle;
    // restoring only the output would leave X at 6.
    EXPECT_EQ(savedProject(), before);
}

TEST_F(AnchorDragTest, ShiftKeepsTheLongerAxisUnlessTheAnchorTakesTheRawOffset) {
    struct Case {
        uint32_t flags;
        int32_t dx, dy;
        const char* event;
    };
    // Shift compares magnitudes and sets the smaller axis to 0: (3, -7) becomes (0, -7). On a tie,
    // as with (4, 4), the horizontal axis stays. The raw offset flag passes both through.
    const Case cases[] = {
        {0, 7, 3, "0:4 k1 d(7,0) o(7,0)"},
        {0, 3, -7, "0:4 k1 d(0,-7) o(0,-7)"},
        {0, 4, 4, "0:4 k1 d(4,0) o(4,0)"},
        {kFlagRawOffset, 7, 3, "0:4 k1 d(7,3) o(7,3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        items.clear();
        add(0, kKindPointSmall, 4, c.flags, 50, 50);
        show();
        eventLog().clear();
        ASSERT_TRUE(control.startDrag(1, *control.hitTest(50, 50), {}));
        control.dragTo(c.dx, c.dy, true);
        control.endDrag();
        // One event for the start and one for the single step; the step is the last.
        ASSERT_EQ(eventLog().size(), 2u);
        EXPECT_EQ(eventLog().back(), c.event);
    }
}

TEST_F(AnchorDragTest, ArrowKeysMoveTheDragByAPixelAndOnlyWhileDragging) {
    add(0, kKindPointSmall, 4, 0, 50, 50);
    show();
    // Without a drag the key is not taken, so the caller is free to use it for something else.
    EXPECT_FALSE(control.dragKey(37, false));
    ASSERT_TRUE(control.hoverAt(50, 50));
    ASSERT_TRUE(control.pressLeft({}));
    control.dragTo(2, 2, false);
    eventLog().clear();
    // Left, up, right, right and down lead from (2, 2) through (1, 2), (1, 1), (2, 1) and (3, 1)
    // to (3, 2). The keys continue from where the mouse left the offset instead of starting at 0.
    for (const uint32_t key : {37u, 38u, 39u, 39u, 40u})
        EXPECT_TRUE(control.dragKey(key, false));
    // A key that is no arrow is declined even during a drag and sends no event.
    EXPECT_FALSE(control.dragKey(65, false));
    control.endDrag();
    const std::vector<std::string> expected = {"0:4 k1 d(-1,0) o(1,2)", "0:4 k1 d(0,-1) o(1,1)",
                                               "0:4 k1 d(1,0) o(2,1)", "0:4 k1 d(1,0) o(3,1)",
                                               "0:4 k1 d(0,1) o(3,2)"};
    EXPECT_EQ(eventLog(), expected);
}

TEST_F(AnchorDragTest, PressRulesForCtrlDoubleClicksAndFocus) {
    struct Case {
        const char* what;
        int32_t hoveredId;
        // The first value is the ctrl key, the second the double click.
        PressKeys keys;
        int32_t singleClickFocus;
        bool takesDoubleClick;
        bool drags;
        int32_t focusedLayer; // -1: no focused object
        std::vector<std::string> events;
        // Comes last and has a default so that only the one case without an object anchor has to
        // name it.
        bool withObjectAnchor = true;
    };
    // Without ctrl, a single click focuses the object when the option is 1 and a double click does
    // so when it is 0, never both. Ctrl redirects the press to the object anchor if there is one
    // and leaves the focus alone. On a button, ctrl sends no event, but its double click focuses
    // the object of the frame anchor, on layer 2.
    const Case cases[] = {
        {"single click", 3, {}, 0, false, true, -1, {"1:3 k2 d(0,0) o(0,0)"}},
        {"single click, focusing", 3, {}, 1, false, true, 1, {"1:3 k2 d(0,0) o(0,0)"}},
        {"double click", 3, {false, true}, 0, false, true, 1, {"1:3 k3 d(0,0) o(0,0)"}},
        {"double click, single focusing", 3, {false, true}, 1, false, true, -1, {"1:3 k3 d(0,0) o(0,0)"}},
        {"double click taken", 3, {false, true}, 0, true, false, 1, {"1:3 k3 d(0,0) o(0,0)"}},
        {"ctrl takes the object anchor",
         3,
         {true, false},
         1,
         false,
         true,
         -1,
         {"1:100000000 k2 d(0,0) o(0,0)"}},
        {"ctrl on the object anchor drags it",
         100000000,
         {true, false},
         0,
         false,
         true,
         -1,
         {"1:100000000 k2 d(0,0) o(0,0)"}},
        {"ctrl without an object anchor keeps the point",
         3,
         {true, false},
         0,
         false,
         true,
         -1,
         {"1:3 k2 d(0,0) o(0,0)"},
         false},
        {"ctrl double click: the object anchor, no focus",
         3,
         {true, true},
         0,
         false,
         true,
         -1,
         {"1:100000000 k3 d(0,0) o(0,0)"}},
        {"ctrl on a button", 200000000, {true, false}, 0, false, false, -1, {}},
        {"ctrl double click on a button focuses the frame's object",
         200000000,
         {true, true},
         0,
         false,
         false,
         2,
         {}},
    };
    // Where each id is placed below, far enough apart that hovering the spot can only find that
    // anchor.
    const std::map<int32_t, std::array<int32_t, 2>> spot = {
        {3, {50, 50}}, {200000000, {100, 20}}, {100000000, {150, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        if (c.withObjectAnchor)
            objectAnchor(1, 150, 100, 0);
        add(1, kKindPointSmall, 3, 0, 50, 50);
        add(1, kKindPointSmall, 200000000, 0, 100, 20);
        frameAnchor(2);
        show();
        scene().focusObject.reset();
        edit->options.singleClickFocusAnchorObject = c.singleClickFocus;
        DragEffect::takesDoubleClick = c.takesDoubleClick;
        eventLog().clear();
        control.hoverAt(spot.at(c.hoveredId)[0], spot.at(c.hoveredId)[1]);
        ASSERT_NE(control.hoveredAnchor(), nullptr);
        // Makes sure the case presses the anchor it names, since a wrong hover could still give
        // matching results further down.
        ASSERT_EQ(control.hoveredAnchor()->id, c.hoveredId);
        EXPECT_EQ(control.pressLeft(c.keys), c.drags);
        EXPECT_EQ(scene().focusObject ? scene().focusObject->layer : -1, c.focusedLayer);
        EXPECT_EQ(eventLog(), c.events);
        // Called for the cases without a drag as well, so the next one always starts idle.
        control.endDrag();
    }
}

TEST_F(AnchorDragTest, ADoubleClickBesideTheAnchorsFocusesTheFrameAnchorsObject) {
    frameAnchor();
    show();
    // With nothing hovered a single press has no effect; only the double click below falls through
    // to the frame anchor's object.
    EXPECT_FALSE(control.pressLeft({}));
    EXPECT_EQ(scene().focusObject, nullptr);
    EXPECT_FALSE(control.pressLeft({false, true}));
    EXPECT_EQ(scene().focusObject, objects[0]);
}

TEST_F(AnchorDragTest, ARightDragGoesToTheFrameAnchorWhateverLiesUnderTheCursor) {
    // A right drag needs a frame anchor, and none has been shown yet.
    EXPECT_FALSE(control.pressRight());
    add(1, kKindPointSmall, 3, 0, 50, 50);
    frameAnchor();
    show();
    ASSERT_TRUE(control.hoverAt(50, 50));
    const size_t steps = scene().undoHistory.steps.size();
    ASSERT_TRUE(control.pressRight());
    // A press during a running drag is refused and leaves that drag as it is.
    EXPECT_FALSE(control.pressRight());
    // Shift is held, yet (4, 9) arrives whole because the frame anchor has the raw offset flag.
    // The log also shows that a right drag sends no press event, only its steps.
    control.dragTo(4, 9, true);
    control.endDrag();
    EXPECT_EQ(eventLog(), std::vector<std::string>{"0:0 k4 d(4,9) o(4,9)"});
    EXPECT_EQ(xOf(0), 4.0);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
}

TEST_F(AnchorDragTest, AClickOnlyAnchorSendsOnePressAndNeverDrags) {
    add(2, kKindPointSmall, 6, kFlagClickOnly, 50, 50);
    show();
    ASSERT_TRUE(control.hoverAt(50, 50));
    // False although the effect received the press: the result tells of a drag, not of a delivered
    // event. The dragTo that follows finds no drag and sends nothing.
    EXPECT_FALSE(control.pressLeft({}));
    control.dragTo(5, 5, false);
    EXPECT_EQ(eventLog(), std::vector<std::string>{"2:6 k2 d(0,0) o(0,0)"});
    EXPECT_EQ(control.dragState(), AnchorControl::DragState::Idle);
}

TEST_F(AnchorDragTest, TheHoverTipNamesButtonsHandlesOrTheLayerAndEffect) {
    // Only layer 1 gets a name. Layer 0 stays unnamed and shows as "Layer1", its index plus one.
    scene().reserveLayer(1).layer->setName(u"背景");
    struct Case {
        int32_t layer;
        int32_t id;
        uint32_t flags;
        std::u16string tip;
    };
    // The first match decides: the button's id, then the size handle, then the scale handle, then
    // layer and effect. That is why the row with both kFlagScale and kFlagInputSize names the
    // size. An anchor without kFlagProjected has no tip.
    const Case cases[] = {
        {0, 200000000, kFlagProjected, u"クリッピングオブジェクトの視覚化"},
        {0, 3, kFlagProjected | kFlagScale | kFlagInputSize, u"サイズの変更"},
        {0, 3, kFlagProjected | kFlagScale, u"拡大率の変更"},
        {0, 3, kFlagProjected, u"Layer1 : 表示 "},
        {1, 3, kFlagProjected, u"背景 : 表示 "},
        {0, 3, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.tip));
        items.clear();
        add(c.layer, kKindPointSmall, c.id, c.flags, 50, 50);
        show();
        control.hoverAt(50, 50);
        // An absent tip and an empty one are treated alike here.
        EXPECT_EQ(control.hoverTip().value_or(u""), c.tip);
    }
    // The output's anchor is named after the object's first effect.
    static_cast<TimelineEffect&>(*objects[0]->effects.front()).file.path = u"a.png";
    Edit::EffectManager::setEffectByDefine(*objects[0], registry->findEffect(u"基本出力"));
    items.clear();
    auto anchor = add(0, kKindPointSmall, 3, kFlagProjected, 50, 50);
    // The anchor now belongs to the output, yet the tip must still name the first effect, followed
    // by the file it was given above.
    anchor->effect = objects[0]->effects.back();
    ASSERT_EQ(anchor->effect->kind(), Effect::kKindOutput);
    show();
    control.hoverAt(50, 50);
    EXPECT_EQ(control.hoverTip().value_or(u""), u"Layer1 : 表示 a.png");
}

} // namespace
