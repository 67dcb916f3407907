#include "panes/ObjectDrag.h"

#include "DropFiles.h"
#include "TimelinePaneFixture.h"
#include "controls/ToolTips.h"
#include "core/IniFile.h"
#include "objects/MovieLoad.h"
#include "panes/EditLayerObjectControl.h"
#include "platform/ui/Message.h"
#include "platform/ui/ToolTipWindow.h"
#include "plugin/InputPluginService.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Component::ObjectDragMode;
namespace Key = Platform::Ui::Key;

class SilentLabel : public Platform::Ui::ToolTipWindow {
public:
    void setText(const std::u16string&) override {}
    int32_t width() const override { return 0; }
    void moveTo(Point) override {}
    void setVisible(bool) override {}
    int32_t virtualScreenRight() const override { return 4000; }
};

// Layer 0: p [0, 49], a [100, 149], b [200, 249]; layer 1: c [100, 149]; layer 2: s [100, 199] with its
// point at 150. The object area is 330 x 90 from (60, 20): at the zoom 10000 frame f is column 60 + f and
// layer L the rows 20 + 20 L to 40 + 20 L. Snapping is off unless a case turns it on.
class ObjectDragTest : public TimelinePaneTest {
protected:
    void SetUp() override {
        TimelinePaneTest::SetUp();
        add("p", 0, 0, 49);
        add("a", 0, 100, 149);
        add("b", 0, 200, 249);
        add("c", 1, 100, 149);
        add("s", 2, 100, 199)->sections = {50};
        scene().updateLayerObjects();
        makePane();
        edit->options.layerObjectMoveSnap = 0;
        // A click would focus its object, which the saved text shows and undo leaves alone.
        edit->options.singleClickFocusLayerObject = 0;
        undo->history = &scene().undoHistory;
        events->objectUpdatedListeners.add(this, [this](const Edit::ObjectHandle& object) {
            updates.push_back(object ? names[object.get()] : "all");
        });
    }
    void TearDown() override {
        events->removeListeners(this);
        TimelinePaneTest::TearDown();
    }

    Edit::ObjectHandle& add(const std::string& name, int32_t layer, int32_t start, int32_t end) {
        Edit::ObjectHandle& object = objects[name] = make(u"画像ファイル", layer, start, end);
        names[object.get()] = name;
        return object;
    }

    // "layer:start-end", and the section offsets after a '/'.
    std::string where(const std::string& name) {
        const Edit::Object& object = *objects[name];
        std::string text = std::to_string(object.layer) + ":" + std::to_string(object.start) + "-" +
                           std::to_string(object.end);
        for (int32_t offset : object.sections)
            text += "/" + std::to_string(offset);
        return text;
    }

    void tap(uint32_t code) {
        key(MessageKind::KeyDown, code);
        key(MessageKind::KeyUp, code);
    }
    // Points relative to the object area. A press lies far enough from the last one not to be a double
    // click, and a step counts as a drag however short.
    void press(int32_t x, int32_t y, MessageKind kind = MessageKind::LButtonDown) {
        devices.now += 10000;
        send(MessageKind::MouseMove, 60 + x, 20 + y);
        send(kind, 60 + x, 20 + y);
        devices.now += 1000;
    }
    void step(int32_t x, int32_t y) { send(MessageKind::MouseMove, 60 + x, 20 + y); }
    void release(int32_t x, int32_t y, MessageKind kind = MessageKind::LButtonUp) {
        send(kind, 60 + x, 20 + y);
    }
    void drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        press(x0, y0);
        step(x1, y1);
        release(x1, y1);
    }

    struct DragCase {
        const char* what;
        int32_t x0, y0, x1, y1;
        bool snap;
        bool shift;
        const char* object;
        const char* expected;
    };

    // Each drag is one undo step when it changed something and none otherwise; undo brings back the saved
    // text before it, redo the result, and undo again leaves the scene for the next case.
    void runCases(const std::vector<DragCase>& cases) {
        for (const DragCase& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string before = text(), was = where(c.object);
            const size_t steps = undoable();
            edit->options.layerObjectMoveSnap = c.snap ? 1 : 0;
            if (c.shift)
                devices.held[Key::Shift] = true;
            updates.clear();
            drag(c.x0, c.y0, c.x1, c.y1);
            devices.held.erase(Key::Shift);
            EXPECT_EQ(where(c.object), c.expected);
            EXPECT_TRUE(scene().selection.empty());
            const bool changed = was != c.expected;
            EXPECT_EQ(updates, std::vector<std::string>{"all"}) << "once, when the drag ends";
            ASSERT_EQ(undoable(), steps + (changed ? 1 : 0));
            if (!changed)
                continue;
            const std::string after = text();
            undo->undo();
            EXPECT_EQ(text(), before);
            undo->redo();
            EXPECT_EQ(text(), after);
            undo->undo();
            EXPECT_EQ(where(c.object), was);
        }
    }

    std::map<std::string, Edit::ObjectHandle> objects;
    std::map<const Edit::Object*, std::string> names;
    std::vector<std::string> updates;
};

TEST_F(ObjectDragTest, MovesStopAtCollisionsAndLimits) {
    runCases({
        {"right by 20", 125, 10, 145, 10, false, false, "a", "0:120-169"},
        {"without snapping the end stays short of b", 125, 10, 172, 10, false, false, "a", "0:147-196"},
        {"with snapping its end meets b", 125, 10, 172, 10, true, false, "a", "0:150-199"},
        {"into b it stops at the nearer free place, before b", 125, 10, 200, 10, false, false, "a",
         "0:150-199"},
        {"past b it lands free", 125, 10, 300, 10, false, false, "a", "0:275-324"},
        {"onto c it takes the nearer side, after c on a tie", 125, 10, 125, 30, false, false, "a",
         "1:150-199"},
        {"to the left it stops after p", 125, 10, 20, 10, false, false, "a", "0:50-99"},
        {"above layer 0 nothing moves", 125, 10, 125, -30, false, false, "a", "0:100-149"},
        {"frame 0 is the left limit", 25, 10, -50, 10, false, false, "p", "0:0-49"},
        {"Shift keeps the layer when the move is wider than high", 125, 10, 160, 33, false, true, "a",
         "0:135-184"},
        {"Shift keeps the frames when it is higher than wide", 125, 10, 130, 70, false, true, "a",
         "3:100-149"},
    });
}

TEST_F(ObjectDragTest, EdgesAndSectionPointsStayWithinTheirLimits) {
    runCases({
        {"start edge left", 101, 10, 71, 10, false, false, "a", "0:70-149"},
        {"start edge stops after p", 101, 10, 20, 10, false, false, "a", "0:50-149"},
        {"start edge keeps one frame", 101, 10, 250, 10, false, false, "a", "0:149-149"},
        {"start edge snaps to p's end", 101, 10, 54, 10, true, false, "a", "0:50-149"},
        {"start edge unsnapped", 101, 10, 54, 10, false, false, "a", "0:53-149"},
        {"end edge right", 149, 10, 169, 10, false, false, "a", "0:100-169"},
        {"end edge stops before b", 149, 10, 280, 10, false, false, "a", "0:100-199"},
        {"end edge keeps one frame", 149, 10, 20, 10, false, false, "a", "0:100-100"},
        {"end edge snaps to b's start", 149, 10, 194, 10, true, false, "a", "0:100-199"},
        {"section point right", 150, 50, 170, 50, false, false, "s", "2:100-199/70"},
        {"section point stops before the end", 150, 50, 290, 50, false, false, "s", "2:100-199/98"},
        {"section point stops after the start", 150, 50, 20, 50, false, false, "s", "2:100-199/1"},
        {"Shift left of the point moves the start with it", 149, 50, 129, 50, false, true, "s",
         "2:80-199/50"},
        {"Shift right of the point moves the end with it", 151, 50, 171, 50, false, true, "s",
         "2:100-219/70"},
    });
}

// Arrow keys step exactly one frame, even where snapping would pull the bar further.
TEST_F(ObjectDragTest, ArrowKeysStepOneFrameWithoutSnapping) {
    edit->options.layerObjectMoveSnap = 1;
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        uint32_t key;
        const char* object;
        const char* beforeKey;
        const char* expected;
    };
    for (const Case& c : {
             // The end at 191 is 9 frames from b: one more would snap it all the way.
             Case{"move right", 125, 10, 166, 10, Key::Right, "a", "0:141-190", "0:142-191"},
             Case{"start edge left", 101, 10, 60, 10, Key::Left, "a", "0:59-149", "0:58-149"},
             Case{"end edge right", 149, 10, 190, 10, Key::Right, "a", "0:100-190", "0:100-191"},
             Case{"section point right", 150, 50, 191, 50, Key::Right, "s", "2:100-199/91", "2:100-199/92"},
         }) {
        SCOPED_TRACE(c.what);
        const std::string was = where(c.object);
        const size_t steps = undoable();
        press(c.x0, c.y0);
        step(c.x1, c.y1);
        EXPECT_EQ(where(c.object), c.beforeKey);
        tap(c.key);
        EXPECT_EQ(where(c.object), c.expected);
        release(c.x1, c.y1);
        EXPECT_EQ(undoable(), steps + 1) << "the keys are part of the drag's step";
        undo->undo();
        EXPECT_EQ(where(c.object), was);
    }
}

TEST_F(ObjectDragTest, AClickWithoutMovingRecordsNothing) {
    const std::string before = text();
    press(125, 10);
    tap(Key::Control);
    release(125, 10);
    EXPECT_EQ(undoable(), 0u);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(text(), before);
}

// A bar taken below the last row scrolls the view down a row; the bottom row itself used to scroll up.
TEST_F(ObjectDragTest, DraggingOntoTheLastRowScrollsDown) {
    add("far", 20, 0, 9);
    scene().updateLayerObjects();
    pane->refreshView(-1);
    ASSERT_EQ(pane->layerMaximum, 22);
    press(125, 10);
    step(125, 70);
    EXPECT_EQ(scene().displayLayer, 1);
    EXPECT_EQ(where("a"), "3:100-149");
    step(125, 75);
    EXPECT_EQ(scene().displayLayer, 2);
    EXPECT_EQ(where("a"), "4:100-149");
    release(125, 75);
}

TEST_F(ObjectDragTest, TheRightButtonPansWithinTheScrollRange) {
    add("far", 20, 0, 9);
    scene().updateLayerObjects();
    pane->refreshView(-1);
    struct Case {
        const char* what;
        int32_t dx, dy;
        int32_t first, top;
    };
    for (const Case& c : {
             Case{"left and up show later frames and lower layers", -50, -40, 50, 2},
             Case{"the last page stops it", -900, -1000, 83, 17},
             Case{"the first page stops it", 50, 40, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        pane->scrollTo(0, 0, 0);
        press(200, 50, MessageKind::RButtonDown);
        EXPECT_EQ(router.cursor.asked, Window::Cursor::SizeAll);
        step(200 + c.dx, 50 + c.dy);
        EXPECT_EQ(scene().displayFrame, c.first);
        EXPECT_EQ(scene().displayLayer, c.top);
        release(200 + c.dx, 50 + c.dy, MessageKind::RButtonUp);
    }
    EXPECT_EQ(undoable(), 0u);
}

TEST_F(ObjectDragTest, DraggingOverEmptySpaceMovesTheCursor) {
    press(300, 70);
    step(180, 70);
    EXPECT_EQ(scene().cursorFrame, 180);
    step(20, 70);
    EXPECT_EQ(scene().cursorFrame, 20);
    release(20, 70);
    EXPECT_EQ(undoable(), 0u);
}

TEST_F(ObjectDragTest, AMoveWithNothingSelectedShowsTheNoCursor) {
    scene().getLayer(0).layer->lock = true;
    press(125, 10);
    EXPECT_TRUE(scene().selection.empty());
    step(160, 10);
    EXPECT_EQ(router.cursor.asked, Window::Cursor::No);
    EXPECT_EQ(where("a"), "0:100-149");
    release(160, 10);
}

TEST_F(ObjectDragTest, SeveralStartEdgesMoveByWhatTheFirstAllows) {
    // Pressing a's start selects c too, a group member with the same start. a's start can go back to p's
    // end only; c, alone on its layer, could go further but follows a.
    const auto group = std::make_shared<Edit::Group>();
    objects["a"]->setGroup(group);
    objects["c"]->setGroup(group);
    press(101, 10);
    ASSERT_EQ(scene().selection.size(), 2u);
    step(20, 10);
    release(20, 10);
    EXPECT_EQ(where("a"), "0:50-149");
    EXPECT_EQ(where("c"), "1:50-149");
    EXPECT_EQ(undoable(), 1u);
}

// The boundary's time in the scene and from the object's start at 30 frames per second, just below the
// object's row; the window's client area starts at (1000, 500) on the screen.
TEST_F(ObjectDragTest, EdgeAndPointDragsShowTheirTimes) {
    Window::ToolTips tips{[] { return std::make_unique<SilentLabel>(); }};
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        bool option;
        const char* pressed; // "" when no tooltip shows
        const char* dragged;
        Platform::Ui::Point at;
    };
    for (const Case& c : {
             Case{"end edge",
                  149,
                  10,
                  169,
                  10,
                  true,
                  "00:00:05.00 ( 00:01.66 )",
                  "00:00:05.66 ( 00:02.33 )",
                  {1230, 543}},
             Case{"start edge",
                  101,
                  10,
                  131,
                  10,
                  true,
                  "00:00:03.33 ( 00:00.00 )",
                  "00:00:04.33 ( 00:00.00 )",
                  {1190, 543}},
             Case{"section point",
                  150,
                  50,
                  180,
                  50,
                  true,
                  "00:00:05.00 ( 00:01.66 )",
                  "00:00:06.00 ( 00:02.66 )",
                  {1240, 583}},
             Case{"switched off", 149, 10, 169, 10, false, "", "", {}},
             Case{"a move shows none", 125, 10, 135, 10, true, "", "", {}},
         }) {
        SCOPED_TRACE(c.what);
        pane->options.showMoveObjectTime = c.option ? 1 : 0;
        press(c.x0, c.y0);
        EXPECT_EQ(tips.shown(), *c.pressed != 0);
        if (tips.shown()) {
            EXPECT_EQ(tips.text(), System::toWideString(c.pressed));
        }
        step(c.x1, c.y1);
        EXPECT_EQ(tips.shown(), *c.dragged != 0);
        if (tips.shown()) {
            EXPECT_EQ(tips.text(), System::toWideString(c.dragged));
            EXPECT_EQ(tips.position(), c.at);
        }
        release(c.x1, c.y1);
        EXPECT_FALSE(tips.shown());
        if (undoable() > 0)
            undo->undo();
    }
}

// The dragged edge or point of the selected bar is marked in its row while the drag lasts.
TEST_F(ObjectDragTest, DragsMarkTheDraggedEdgeOrPoint) {
    constexpr uint32_t kMark = 0xff80ff, kSelected = 0xc08020;
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        int32_t mark, plain; // columns of the mark and of plain bar, past the name
    };
    for (const Case& c : {
             Case{"start edge", 101, 10, 121, 10, 120, 147},
             Case{"end edge at its last column", 149, 10, 169, 10, 169, 160},
             Case{"section point", 150, 50, 170, 50, 170, 185},
         }) {
        SCOPED_TRACE(c.what);
        press(c.x0, c.y0);
        step(c.x1, c.y1);
        const uint32_t row = 20 + uint32_t(c.y0 / 20) * 20 + 12;
        expectColour(pixel(uint32_t(60 + c.mark), row), rgb(kMark), "mark");
        expectColour(pixel(uint32_t(60 + c.plain), row), rgb(kSelected), "bar");
        release(c.x1, c.y1);
        undo->undo();
    }
}

TEST_F(ObjectDragTest, ABlockedLayerGivesWayToTheOneAbove) {
    add("wall", 3, 0, 1000);
    scene().updateLayerObjects();
    // Layer 3 has no room in the visible frames; on layer 2 a goes before s, the nearer free place.
    runCases({{"to the wall's layer", 125, 10, 125, 70, false, false, "a", "2:50-99"}});
}

// Ctrl on a group whose member c was selected already: a click that does not move leaves c out again, a
// drag keeps both.
TEST_F(ObjectDragTest, AStillClickDropsTheMemberThatWasSelectedAlready) {
    const auto group = std::make_shared<Edit::Group>();
    objects["a"]->setGroup(group);
    objects["c"]->setGroup(group);
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "still");
        edit->selectObject(objects["c"], false);
        key(MessageKind::KeyDown, Key::Control);
        press(125, 10);
        EXPECT_EQ(scene().selection.size(), 2u);
        if (moved)
            step(135, 10);
        release(moved ? 135 : 125, 10);
        std::string selected;
        for (const Edit::ObjectHandle& object : scene().selection)
            selected += names[object.get()];
        EXPECT_EQ(selected, moved ? "ca" : "a");
        key(MessageKind::KeyUp, Key::Control);
        EXPECT_TRUE(scene().selection.empty());
    }
}

// Every span of a selection on two layers moves by the same offset: a stops before b, so c does too.
TEST_F(ObjectDragTest, ASelectionOnSeveralLayersMovesTogether) {
    const auto group = std::make_shared<Edit::Group>();
    objects["a"]->setGroup(group);
    objects["c"]->setGroup(group);
    drag(125, 10, 185, 10);
    EXPECT_EQ(where("a"), "0:150-199");
    EXPECT_EQ(where("c"), "1:150-199");
    EXPECT_EQ(undoable(), 1u);
}

// Near the end of the frame range, dragging a point with the end stops at the last frame an object holds.
TEST_F(ObjectDragTest, APointDraggedWithTheEndStopsAtTheLastFrame) {
    add("far", 3, 2147483000, 2147483400)->sections = {100};
    scene().updateLayerObjects();
    pane->refreshView(-1);
    pane->scrollTo(0, 2147483000 - 50, 0);
    ASSERT_EQ(scene().displayFrame, 2147483000 - 50);
    devices.held[Key::Shift] = true;
    drag(151, 70, 500, 70);
    devices.held.erase(Key::Shift);
    EXPECT_EQ(where("far"), "3:2147483000-2147483647/347");
}

// A shortcut that interrupts a drag keeps what was dragged as one step, and keeps the selection.
TEST_F(ObjectDragTest, AnInterruptedDragKeepsItsStepAndSelection) {
    press(125, 10);
    step(145, 10);
    EXPECT_TRUE(undo->recording) << "shortcuts wait while a drag records";
    Component::EditLayerObjectControl& area = pane->objectArea();
    area.pressed = false;
    router.dragging = false;
    area.onDragCancel();
    EXPECT_FALSE(undo->recording);
    EXPECT_EQ(where("a"), "0:120-169");
    EXPECT_EQ(undoable(), 1u);
    EXPECT_EQ(scene().selection.size(), 1u);
    EXPECT_EQ(int(area.dragMode()), 0);
}

// A movie whose start edge is dragged keeps playing from the same moment at each frame: the drag and the
// play position it moves are one undo step.
TEST_F(ObjectDragTest, AMoviesEdgeDragAndItsPlayPositionAreOneStep) {
    writeAvi(folder.path() / "clip.avi", 150, 16, 6, 30); // five seconds
    System::IniFile inputSettings;
    Plugin::InputPluginService inputs(inputSettings);
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->position.resizeValues(2);
    movie->file.setFilePath(folder.wide("clip.avi"));
    objects["a"]->effects.front() = movie;
    const size_t steps = undoable();
    drag(101, 10, 121, 10);
    EXPECT_EQ(where("a"), "0:120-149");
    EXPECT_EQ(movie->position.values, (std::vector<int32_t>{667, 5000})) << "from 20 frames in to the end";
    EXPECT_EQ(undoable(), steps + 1);
    undo->undo();
    EXPECT_EQ(where("a"), "0:100-149");
    EXPECT_EQ(movie->position.values, (std::vector<int32_t>{0, 0}));
}

} // namespace

namespace {

// An image input that lists the edge events it hears as "kind:old frame".
class EdgeListeningEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<EdgeListeningEffect>(name(), typeWord(), usage());
    }
    bool handleEvent(Effect::EffectEventRecord& record) override {
        heard().push_back(std::to_string(record.kind) + ":" + std::to_string(record.oldEdge));
        return false;
    }
    static std::vector<std::string>& heard() {
        static std::vector<std::string> events;
        return events;
    }
};

class EdgeEventTest : public ObjectDragTest {
protected:
    EdgeEventTest() {
        makeEffect = [](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
            if (std::u16string(row.name) == u"画像ファイル")
                return std::make_shared<EdgeListeningEffect>(row.name, row.type, row.usage);
            return makeTimelineEffect(row);
        };
    }
};

// Once an edge drag ends, each input hears its old edge, so that media can keep their play position.
TEST_F(EdgeEventTest, InputsHearTheirOldEdgeOnceTheDragEnds) {
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        std::vector<std::string> heard;
    };
    for (const Case& c : {
             Case{"start edge", 101, 10, 121, 10, {"4:100"}},
             Case{"end edge", 149, 10, 169, 10, {"5:149"}},
             Case{"a move tells nothing", 125, 10, 145, 10, {}},
         }) {
        SCOPED_TRACE(c.what);
        EdgeListeningEffect::heard().clear();
        press(c.x0, c.y0);
        step(c.x1, c.y1);
        EXPECT_TRUE(EdgeListeningEffect::heard().empty()) << "not while dragging";
        release(c.x1, c.y1);
        EXPECT_EQ(EdgeListeningEffect::heard(), c.heard);
        undo->undo();
    }
}

// Layer 0: the selected bar [100, 149]; layer 1: [0, 89], [120, 199] and [260, 400].
TEST(ObjectMoveCollision, NearestFreeOffsetWithinTheVisibleFrames) {
    Edit::Scene scene{0, 0};
    scene.selectObject(Edit::LayerObjectManager::addObject(scene, 0, 100, 149));
    Edit::LayerObjectManager::addObject(scene, 1, 0, 89);
    Edit::LayerObjectManager::addObject(scene, 1, 120, 199);
    Edit::LayerObjectManager::addObject(scene, 1, 260, 400);
    scene.updateLayerObjects();
    const Component::DragSnapshot snapshot = Component::DragSnapshot::take(scene.selection);
    struct Case {
        const char* what;
        int32_t layerOffset;
        int64_t wanted;
        Component::MoveWindow window;
        std::optional<int64_t> expected;
    };
    for (const Case& c : {
             Case{"its own layer is free", 0, 10, {0, 331}, 10},
             Case{"no room below: after the obstacle", 1, 0, {0, 331}, 100},
             Case{"up past two obstacles", 1, -30, {0, 331}, 100},
             Case{"the nearer of the two sides", 1, 200, {0, 331}, 110},
             Case{"down stops where the end reaches the first visible frame", 1, 200, {270, 331}, 301},
             Case{"up stops where the start passes the visible frames", 1, 0, {0, 150}, std::nullopt},
         }) {
        EXPECT_EQ(Component::findFreeOffset(scene, snapshot, c.layerOffset, c.wanted, c.window), c.expected)
            << c.what;
    }
}

} // namespace
