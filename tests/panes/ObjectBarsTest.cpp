/*
 * Checks how the timeline's object area finds, selects and paints object bars. The fixture builds
 * a pane on top of the shared timeline fixture and plugs in a recording drag handler; helpers then
 * place named bars and feed mouse and key messages through the router. The first tests call the
 * hit-test functions directly, the next ones compare selection, hover and drag state after
 * messages, and the painting ones compare single pixels after a paint. Where a test loops over
 * cases, the scene, clock and pointer live on between them, so each pass has to undo what the last
 * one left behind.
 */
#include "TimelinePaneFixture.h"
#include "media/CacheBuffers.h"
#include "panes/EditLayerObjectControl.h"
#include "panes/ObjectBarHitTest.h"
#include "platform/ui/Message.h"
#include "render/RenderObject.h"
#include "render/RenderWorkerBase.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Component::BarHit;
using Component::BarPart;
using Component::BarView;
using Component::EditLayerObjectControl;
using Component::ObjectDragMode;
namespace Key = Platform::Ui::Key;

// Stands in for the real drag code: it notes which drags the area starts and does nothing else, so
// no object moves unless a test changes its frames itself. Returning false from dragKey leaves
// keys unclaimed.
class DragDouble : public Component::ObjectDragHandler {
public:
    void beginDrag(ObjectDragMode mode, int32_t x, int32_t y) override { begun.push_back(int(mode)); }
    void dragTo(int32_t, int32_t) override {}
    bool dragKey(uint32_t) override { return false; }
    void endDrag(bool) override {}
    // Modes are kept as plain integers so they compare directly with the numbers in the case
    // tables. Nothing empties the list by itself; a test with several cases clears it before each
    // press.
    std::vector<int> begun;
};

// The object area is 330 x 90 from (60, 20): at the zoom 10000 frame f covers the column 60 + f, and layer
// L the rows 20 + 20 L to 40 + 20 L.
class ObjectBarsTest : public TimelinePaneTest {
protected:
    // The order matters: area() goes through the pane, so the handler can be attached only after
    // makePane() has built it.
    void SetUp() override {
        TimelinePaneTest::SetUp();
        makePane();
        area().dragHandler = &drags;
    }

    EditLayerObjectControl& area() { return pane->objectArea(); }

    // Both start and end are frames of the bar, so 100 to 199 covers 200 - 100 = 100 columns at
    // the default zoom. The object goes into both maps, for lookup by name and for turning a
    // selection back into names. Reusing a name points it at the new object.
    Edit::ObjectHandle add(const std::string& name, int32_t layer, int32_t start, int32_t end) {
        Edit::ObjectHandle object = make(u"画像ファイル", layer, start, end);
        objects[name] = object;
        names[object.get()] = name;
        return object;
    }

    // The names of the selected objects in selection order.
    std::string selected() {
        // The result keeps selection order, so "a b" and "b a" differ. An object that was not made
        // through add() has no entry in names and would show up as an empty name.
        std::string text;
        for (const Edit::ObjectHandle& object : scene().selection)
            text += (text.empty() ? "" : " ") + names[object.get()];
        return text;
    }

    // The held state changes before the message goes out, so code that asks the devices for a key
    // while handling the message already sees its new state. A release removes the entry instead
    // of leaving a false one behind.
    void key(MessageKind kind, uint32_t code) {
        devices.held[code] = kind == MessageKind::KeyDown;
        if (kind == MessageKind::KeyUp)
            devices.held.erase(code);
        Message message;
        message.kind = kind;
        message.key = code;
        router.handleMessage(&window, message);
    }
    // Points relative to the object area.
    void move(int32_t x, int32_t y) { send(MessageKind::MouseMove, 60 + x, 20 + y); }
    void press(int32_t x, int32_t y) { send(MessageKind::LButtonDown, 60 + x, 20 + y); }
    void release(int32_t x, int32_t y) { send(MessageKind::LButtonUp, 60 + x, 20 + y); }
    // The clock is not advanced here, so two clicks at one point count as a double click. Tests
    // that need separate clicks must move devices.now on between them.
    void click(int32_t x, int32_t y) {
        press(x, y);
        release(x, y);
    }
    // Stops with the button down after the second press, because the double click acts on that
    // press. The caller has to send the release.
    void doubleClick(int32_t x, int32_t y) {
        click(x, y);
        press(x, y);
    }

    DragDouble drags;
    std::map<std::string, Edit::ObjectHandle> objects;
    std::map<const Edit::Object*, std::string> names;
};

// ---- hit tests ----

TEST_F(ObjectBarsTest, HitTestFindsTheNearestObjectWithinEightPixels) {
    // "a" and "b" start at the same frame in neighbouring rows, which shows whether the row is
    // respected. "e" and "f" touch: e's last column is 149 and f's first is 150, so near the joint
    // both are within reach and the nearer edge has to decide.
    add("a", 0, 100, 199);
    add("b", 1, 100, 109);
    add("e", 4, 100, 149);
    add("f", 4, 150, 199);
    struct Case {
        const char* what;
        // top is the layer shown in the first row. With top 1, y 5 falls in layer 1, so x 105 must
        // give "b"; with top 0 the same point would lie on "a".
        int32_t top, x, y;
        const char* expected; // "" for none
    };
    for (const Case& c : {
             Case{"inside", 0, 150, 5, "a"},
             Case{"eight pixels before the start", 0, 92, 5, "a"},
             Case{"nine pixels before the start", 0, 91, 5, ""},
             Case{"eight pixels after the last frame", 0, 207, 5, "a"},
             Case{"nine pixels after it", 0, 208, 5, ""},
             Case{"another row", 0, 150, 25, ""},
             Case{"a short bar reached from beside it", 0, 112, 25, "b"},
             Case{"a scrolled view counts from its top layer", 1, 105, 5, "b"},
             Case{"above layer 0", 0, 150, -25, ""},
             Case{"below the last layer", 0, 150, 3000, ""},
             Case{"the start of the right neighbour is nearer", 0, 150, 85, "f"},
             Case{"the end of the left neighbour is nearer", 0, 149, 85, "e"},
         }) {
        // The view holds the first frame shown, the zoom, the top layer and the row height. A miss
        // comes back as an empty handle, which is tested before it is used for the name lookup.
        const Edit::ObjectHandle& found =
            Component::hitTestObject(scene(), BarView{0, 10000, c.top, 20}, c.x, c.y);
        EXPECT_EQ(found ? names[found.get()] : "", c.expected) << c.what;
    }
}

TEST_F(ObjectBarsTest, HitTestPartsEdgesAndSectionPoints) {
    add("wide", 0, 100, 199);
    add("narrow", 1, 100, 109);
    // Section points count from the object's start: 50 and 95 on a bar starting at 100 lie at
    // columns 150 and 195. Hits number them from 1, and -1 goes with every part that is not a
    // section.
    add("sections", 2, 100, 199)->sections = {50, 95};
    // Its point at column 105 and its start edge at 100 would both be in reach of the probes at
    // 102 and 105, so a Body result there can come only from the layer's lock.
    add("locked", 3, 100, 199)->sections = {5};
    scene().reserveLayer(3).layer->lock = true;
    struct Case {
        const char* what;
        const char* object;
        int32_t x;
        BarHit expected;
    };
    for (const Case& c : {
             Case{"middle", "wide", 150, {BarPart::Body, -1}},
             Case{"eight pixels inside the start", "wide", 108, {BarPart::StartEdge, -1}},
             Case{"nine pixels inside the start", "wide", 109, {BarPart::Body, -1}},
             Case{"eight pixels inside the end", "wide", 192, {BarPart::EndEdge, -1}},
             Case{"nine pixels inside the end", "wide", 191, {BarPart::Body, -1}},
             Case{"left of the bar", "wide", 95, {BarPart::StartEdge, -1}},
             Case{"the middle of a narrow bar goes to the end", "narrow", 105, {BarPart::EndEdge, -1}},
             Case{"nearer the start of a narrow bar", "narrow", 104, {BarPart::StartEdge, -1}},
             Case{"on a section point", "sections", 150, {BarPart::Section, 1}},
             Case{"seven pixels from a section point", "sections", 157, {BarPart::Section, 1}},
             Case{"nine pixels from a section point", "sections", 159, {BarPart::Body, -1}},
             Case{"the nearer of two section points", "sections", 190, {BarPart::Section, 2}},
             Case{"a section point nearer than the edge wins", "sections", 193, {BarPart::Section, 2}},
             Case{"an edge strictly nearer wins", "sections", 198, {BarPart::EndEdge, -1}},
             Case{"an edge as near as the point loses", "sections", 197, {BarPart::Section, 2}},
             Case{"a locked layer only shows bodies", "locked", 102, {BarPart::Body, -1}},
             Case{"not even its section points", "locked", 105, {BarPart::Body, -1}},
         }) {
        // The object is passed in, so only x matters here: the row has already been settled by the
        // time a part is asked for. That is also why x 95, outside the bar, still gives its start
        // edge.
        const BarHit hit = Component::hitTestPart(scene(), *objects[c.object], BarView{0, 10000, 0, 20}, c.x);
        EXPECT_EQ(int(hit.part), int(c.expected.part)) << c.what;
        EXPECT_EQ(hit.section, c.expected.section) << c.what;
    }
}

TEST_F(ObjectBarsTest, HitTestsHoldFarFramesAtLargeZooms) {
    add("far", 0, 2000000000, 2100000000);
    // 10 pixels per frame: frame 2,000,000,000 lies 20,000,000,000 pixels from frame 0.
    const BarView view{1999999990, 100000, 0, 20};
    // The bar starts (2,000,000,000 - 1,999,999,990) * 10 = 100 pixels into the view, so x 100 is
    // its first column. Measuring from frame 0 instead would need more than 32 bits, so this
    // guards the width of the arithmetic.
    EXPECT_EQ(Component::hitTestObject(scene(), view, 100, 5), objects["far"]);
    // x 104 is four pixels past the start, within the reach of the edge.
    EXPECT_EQ(int(Component::hitTestPart(scene(), *objects["far"], view, 104).part), int(BarPart::StartEdge));
}

// ---- hover and presses ----

TEST_F(ObjectBarsTest, HoverFollowsThePointerAndAsksForTheResizeCursorOnEdges) {
    add("a", 0, 100, 199);
    move(150, 5);
    // The router holds a pointer to the WindowMouse base, so the area is cast to that type to
    // compare like with like.
    EXPECT_EQ(router.hoverTarget, static_cast<Window::WindowMouse*>(&area()));
    EXPECT_EQ(area().hoverObject().get(), objects["a"].get());
    EXPECT_EQ(int(area().hoverPart().part), int(BarPart::Body));
    EXPECT_EQ(router.cursor.asked, Window::Cursor::Arrow);
    move(103, 5);
    EXPECT_EQ(int(area().hoverPart().part), int(BarPart::StartEdge));
    EXPECT_EQ(router.cursor.asked, Window::Cursor::SizeWE);
    // y 45 is in row 2, which has no objects, so the hover has to end and not stay on the last
    // bar.
    move(150, 45);
    EXPECT_EQ(area().hoverObject().get(), nullptr);
}

TEST_F(ObjectBarsTest, PressRulesPickTheDragAndTheSelection) {
    struct Case {
        const char* what;
        bool ctrl;
        int32_t x, y;
        // The numbers are ObjectDragMode values: 1 moves the object, 2 and 3 drag its start and
        // end, 4 a section point, 5 the frame cursor, and 6 is the rubber band.
        int mode;           // the drag begun, 0 for none
        const char* during; // selection while the button is held
        const char* after;  // and once it is released
    };
    for (const Case& c : {
             Case{"a plain click holds the selection only while pressed", false, 150, 5, 1, "a", ""},
             Case{"Ctrl keeps it after the release", true, 150, 5, 1, "a", "a"},
             Case{"a start edge", false, 103, 5, 2, "a", ""},
             Case{"an end edge", false, 197, 5, 3, "a", ""},
             Case{"a section point", false, 150, 25, 4, "s", ""},
             Case{"Ctrl on an edge moves", true, 103, 5, 1, "a", "a"},
             Case{"empty space moves the cursor", false, 250, 5, 5, "", ""},
             Case{"Ctrl on empty space starts a rubber band", true, 250, 5, 6, "", ""},
         }) {
        SCOPED_TRACE(c.what);
        // One scene serves all the cases, so the selection, the name lookup and the recorded drags
        // start empty each time.
        scene().clearSelection();
        objects.clear();
        add("a", 0, 100, 199);
        add("s", 1, 100, 199)->sections = {50};
        drags.begun.clear();
        devices.now += 10000; // no double click with the last case
        // Row 4 holds nothing, so the pointer leaves the last case's bar before the next press,
        // and the press has to find its part from its own position.
        move(0, 85);
        if (c.ctrl)
            key(MessageKind::KeyDown, Key::Control);
        press(c.x, c.y);
        // The rubber band is the area's own drag.
        const bool carried = c.mode != 0 && c.mode != int(ObjectDragMode::RubberBand);
        // Moving the cursor (mode 5) goes through the handler like the object drags, so that case
        // expects {5}. The rubber band expects an empty list, although dragMode() still reports
        // it.
        EXPECT_EQ(drags.begun, carried ? std::vector<int>{c.mode} : std::vector<int>{});
        EXPECT_EQ(int(area().dragMode()), c.mode);
        EXPECT_EQ(selected(), c.during);
        release(c.x, c.y);
        // Releasing the button drops the selection unless Ctrl is held; with Ctrl it lasts until
        // the key goes up, which is checked a few lines below.
        EXPECT_EQ(selected(), c.after);
        if (c.ctrl)
            key(MessageKind::KeyUp, Key::Control);
        EXPECT_EQ(selected(), "") << "the Ctrl release ends it";
        EXPECT_EQ(int(area().dragMode()), 0);
        // Both bars are taken out again, so the next case's "a" and "s" are the only objects in
        // their rows.
        scene().getLayer(0).objects.clear();
        scene().getLayer(1).objects.clear();
        scene().updateLayerObjects();
    }
}

TEST_F(ObjectBarsTest, AnEmptyPressPutsTheCursorUnderThePointer) {
    // Frame 250 is inside a scene of this length. The view starts at frame 0 with one pixel a
    // frame, so column 250 is frame 250.
    scene().lastFrame = 300;
    press(250, 5);
    EXPECT_EQ(scene().cursorFrame, 250);
}

TEST_F(ObjectBarsTest, EdgePressesSelectTheGroupMembersSharingThatEdge) {
    struct Case {
        const char* what;
        bool shift;
        int32_t x;
        const char* expected;
    };
    for (const Case& c : {
             Case{"start edge", false, 103, "a b"},
             Case{"end edge", false, 197, "a c"},
             Case{"Shift takes the whole group", true, 103, "a b c d"},
         }) {
        SCOPED_TRACE(c.what);
        objects.clear();
        for (int32_t layer = 0; layer < 5; ++layer)
            scene().getLayer(layer).objects.clear();
        const auto group = std::make_shared<Edit::Group>();
        // "b" shares the start of "a", "c" shares its end and "d" shares neither, so each case has
        // its own expected set. "locked" shares both edges and is still missing from every result,
        // even with Shift: members on a locked layer are not picked up.
        add("a", 0, 100, 199)->setGroup(group);
        add("b", 1, 100, 150)->setGroup(group);
        add("c", 2, 120, 199)->setGroup(group);
        add("d", 3, 120, 150)->setGroup(group);
        add("locked", 4, 100, 199)->setGroup(group);
        scene().reserveLayer(4).layer->lock = true;
        if (c.shift)
            key(MessageKind::KeyDown, Key::Shift);
        press(c.x, 5);
        // The check comes before the release because a selection made without Ctrl ends with the
        // button.
        EXPECT_EQ(selected(), c.expected);
        release(c.x, 5);
        if (c.shift)
            key(MessageKind::KeyUp, Key::Shift);
    }
}

TEST_F(ObjectBarsTest, CtrlDoubleClickSelectsABlockOfTheLayer) {
    // The first click of the pair adds the middle bar; the second adds the block.
    struct Case {
        const char* what;
        int32_t x;
        const char* expected;
    };
    for (const Case& c : {
             Case{"body: the whole layer", 150, "a b c"},
             Case{"end edge: the objects after it", 198, "b c"},
             Case{"start edge: the objects before it", 102, "a b"},
         }) {
        SCOPED_TRACE(c.what);
        scene().getLayer(0).objects.clear();
        objects.clear();
        // The middle bar is the one clicked and belongs to every block. The bar on layer 1 spans
        // the same frames, so it would appear in the result if the block were not limited to one
        // layer.
        add("a", 0, 10, 50);
        add("b", 0, 100, 199);
        add("c", 0, 250, 280);
        add("other layer", 1, 10, 280);
        devices.now += 10000; // no double click with the last case
        key(MessageKind::KeyDown, Key::Control);
        doubleClick(c.x, 5);
        // doubleClick() leaves the button down, so the drag state is closed here before the
        // selection is read.
        release(c.x, 5);
        std::vector<std::string> shown;
        for (const Edit::ObjectHandle& object : scene().selection)
            shown.push_back(names[object.get()]);
        // The first click already put "b" in the selection, so the order depends on the clicks.
        // Sorting the names makes the check about which objects are selected, not when they were
        // added.
        std::sort(shown.begin(), shown.end());
        std::string text;
        for (const std::string& name : shown)
            text += (text.empty() ? "" : " ") + name;
        EXPECT_EQ(text, c.expected);
        key(MessageKind::KeyUp, Key::Control);
        EXPECT_EQ(selected(), "");
    }
}

TEST_F(ObjectBarsTest, DoubleClickingTheFocusedObjectRemovesTheFocus) {
    add("a", 0, 100, 199);
    click(150, 5);
    EXPECT_EQ(scene().focusObject, objects["a"]) << "single-click focus is the default";
    // The clock has not moved since the click, so this press makes it a double click. The focus is
    // checked before the release because the press itself removes it.
    press(150, 5);
    EXPECT_EQ(scene().focusObject, nullptr);
    release(150, 5);
}

TEST_F(ObjectBarsTest, DoubleClickAboveTheRowsClearsTheFrameSelectionWithoutShift) {
    for (bool shift : {false, true}) {
        // The range is set again on each pass because the pass without Shift clears it. An empty
        // frame selection is -1 at both ends.
        scene().selectionFirst = 10;
        scene().selectionLast = 20;
        // Moves the clock far enough that the first press below does not pair up with the last one
        // of the previous pass.
        devices.now += 10000;
        if (shift)
            key(MessageKind::KeyDown, Key::Shift);
        // The time gauge above forwards its presses with a negative y.
        send(MessageKind::LButtonDown, 200, 5);
        send(MessageKind::LButtonUp, 200, 5);
        send(MessageKind::LButtonDown, 200, 5);
        send(MessageKind::LButtonUp, 200, 5);
        if (shift)
            key(MessageKind::KeyUp, Key::Shift);
        EXPECT_EQ(scene().selectionFirst, shift ? 10 : -1) << shift;
        EXPECT_EQ(scene().selectionLast, shift ? 20 : -1) << shift;
    }
}

TEST_F(ObjectBarsTest, RubberBandOnlyAddsObjects) {
    // The first band covers columns 90 to 155 in rows 0 and 1: it touches "a" but stops short of
    // "b" at 160. The second reaches column 170 and row 2, adding "b" and "c". "far" starts at 280
    // and is never touched.
    add("a", 0, 100, 149);
    add("b", 1, 160, 199);
    add("c", 2, 100, 199);
    add("far", 0, 280, 300);
    key(MessageKind::KeyDown, Key::Control);
    press(90, 5);
    send(MessageKind::MouseMove, 60 + 155, 20 + 30);
    EXPECT_EQ(selected(), "a");
    // The band holds the press point followed by the current pointer position, both relative to
    // the area.
    EXPECT_EQ(area().rubberBand(), (EditLayerObjectControl::Band{90, 5, 155, 30}));
    send(MessageKind::MouseMove, 60 + 170, 20 + 45);
    EXPECT_EQ(selected(), "a b c");
    // A band of this size touches "a" alone, so "b" and "c" remain only because a rubber band adds
    // and does not take away.
    send(MessageKind::MouseMove, 60 + 120, 20 + 10);
    EXPECT_EQ(selected(), "a b c") << "shrinking keeps what was added";
    release(120, 10);
    // The release clears the band but not the selection, which belongs to Ctrl and ends with that
    // key.
    EXPECT_EQ(area().rubberBand(), EditLayerObjectControl::Band{});
    EXPECT_EQ(selected(), "a b c") << "Ctrl still held";
    key(MessageKind::KeyUp, Key::Control);
    EXPECT_EQ(selected(), "");
}

TEST_F(ObjectBarsTest, WheelScrollsFramesLayersOrZooms) {
    // The scene is made longer and deeper than the view so there is somewhere to scroll to, and
    // the view is refreshed to take that in before the first wheel message.
    scene().lastFrame = 5000;
    scene().lastUsedLayer = 20;
    pane->refreshView(-1);
    // One notch down moves 100 frames on, and the next notch up brings the view back to frame 0.
    send(MessageKind::MouseWheel, 200, 50, -120);
    EXPECT_EQ(scene().displayFrame, 100);
    send(MessageKind::MouseWheel, 200, 50, 120);
    EXPECT_EQ(scene().displayFrame, 0);
    pane->options.layerWheelMode = 1;
    send(MessageKind::MouseWheel, 200, 50, -120);
    EXPECT_EQ(scene().displayLayer, 1);
    // layerWheelMode is still 1 here, so this also shows that Ctrl turns the wheel into a zoom
    // whichever way it would scroll. One notch up takes the zoom from 10000 to 15000.
    key(MessageKind::KeyDown, Key::Control);
    send(MessageKind::MouseWheel, 200, 50, 120);
    EXPECT_EQ(scene().zoom.value, 15000);
    key(MessageKind::KeyUp, Key::Control);
}

// ---- painting ----

constexpr uint32_t kLayer = 0x102030, kLayerDisable = 0x302010, kGuide = 0xe0e000, kBorder = 0xc0c0c0,
                   kVideo = 0x2080c0, kVideoSelect = 0xc08020, kSection = 0xff4000, kCursor = 0x800000,
                   kWideCursor = 0x008000, kPlayer = 0x00ff40, kHover = 0xf0f0f0, kClipping = 0xa0a0ff,
                   kRange = 0x406040, kRangeFrame = 0x60a060;

// One pixel to check. The colour is written as a hex number and goes through rgb() before the
// comparison; what names the pixel in a failure message.
struct Probe {
    int32_t x, y; // in the object area
    uint32_t colour;
    const char* what;
};

TEST_F(ObjectBarsTest, RowsBarsAndMarksAtTheirPixels) {
    add("plain", 0, 10, 59);
    add("chosen", 1, 10, 59);
    add("marked", 2, 100, 199)->sections = {50};
    add("clipped", 3, 10, 59)->clipping = true;
    scene().selectObject(objects["chosen"]);
    scene().lastFrame = 250;
    // Column 230 lies past every bar and before the scene's end line, so the cursor does not cover
    // any other pixel probed below.
    scene().cursorFrame = 230;
    pane->procPaint();
    // Rows are 20 high, so y 12 is in row 0, 32 in row 1, 42 in row 2 and 65 to 79 in row 3. A bar
    // leaves the top of its row free, which is why y 3 shows the layer. The section mark is at 100
    // + 50 = 150.
    const Probe probes[] = {
        {12, 12, kVideo, "unselected bar"},
        {12, 32, kVideoSelect, "selected bar"},
        {12, 3, kLayer, "above a bar"},
        {5, 12, kLayer, "left of a bar"},
        {35, 20, kBorder, "row separator"},
        {150, 42, kSection, "section mark at the middle of its frame"},
        {120, 42, kLayer, "no mark elsewhere in the band"},
        {251, 12, kGuide, "scene end line at the pixel of the length plus one"},
        {250, 12, kLayer, "last frame of the scene"},
        {300, 12, kLayerDisable, "after the scene"},
        {230, 65, kCursor, "narrow cursor"},
        {12, 79, kClipping, "clipping band at the bar's foot"},
        {12, 77, kVideo, "above the clipping band"},
    };
    for (const Probe& p : probes)
        expectColour(pixel(60 + p.x, 20 + p.y), rgb(p.colour), p.what);
}

TEST_F(ObjectBarsTest, ControlRangesBandTheLayersTheyReach) {
    Edit::ObjectHandle control = make(u"グループ制御", 0, 100, 149);
    // A range of 2 on layer 0 reaches layers 1 and 2, which are the rows from y 20 to 39 and from
    // 40 to 59. y 70 is in layer 3 and stays plain.
    effectOf(*control, 0).range.value = 2;
    scene().getLayer(0).needControlList = true;
    scene().updateLayerObjects();
    scene().lastFrame = 300;
    pane->procPaint();
    const Probe probes[] = {
        {120, 30, kRange, "first layer reached"},
        {120, 50, kRange, "last layer reached"},
        {120, 59, kRangeFrame, "closing line of the last layer"},
        {120, 39, kRange, "no closing line above"},
        {101, 30, kRangeFrame, "left frame line"},
        {149, 30, kRangeFrame, "right frame line"},
        {120, 70, kLayer, "beyond its reach"},
        {160, 30, kLayer, "after its end"},
    };
    for (const Probe& p : probes)
        expectColour(pixel(60 + p.x, 20 + p.y), rgb(p.colour), p.what);
    // The option alone changes nothing on screen; the band goes away with the next paint.
    pane->options.displayLayerRange = 0;
    pane->procPaint();
    expectColour(pixel(60 + 120, 20 + 30), rgb(kLayer), "switched off");
}

TEST_F(ObjectBarsTest, TempoGridDrawsBeatsAndBars) {
    // 30 frames a second at 120 beats a minute: a beat every 15 frames, a bar every 4 beats.
    scene().lastFrame = 300;
    for (bool grid : {false, true}) {
        // The same pixels are read with the grid off and on, so the lines found in the second pass
        // can come only from the grid.
        pane->options.tempoGrid = grid ? 1 : 0;
        pane->procPaint();
        expectColour(pixel(60 + 15, 20 + 2), rgb(grid ? kGuide : kLayer), "beat line");
        expectColour(pixel(60 + 60, 20 + 2), rgb(grid ? kBorder : kLayer), "bar line");
        expectColour(pixel(60 + 16, 20 + 2), rgb(kLayer), "between lines");
    }
    // Ten frames a pixel: beats are 1.5 pixels apart, bars 6, and only bars are drawn.
    pane->applySceneZoom(Edit::FrameZoom::step(scene().zoom, -7));
    // tempoGrid is still 1 from the last pass of the loop, so the missing beat line is due to the
    // zoom. A bar is 60 frames, which is column 6 at ten frames a pixel.
    pane->procPaint();
    expectColour(pixel(60 + 6, 20 + 2), rgb(kBorder), "bar line");
    expectColour(pixel(60 + 2, 20 + 2), rgb(kLayer), "no beat line");
}

TEST_F(ObjectBarsTest, WideCursorAndMergedPixelAtASmallZoom) {
    // Ten frames a pixel: three objects inside one pixel take exactly that pixel.
    add("a", 0, 100, 101);
    // At ten frames a pixel, frames 100 to 105 fall between 10.0 and 10.5, all in column 10. The
    // neighbours at 9 and 11 must stay empty, so no bar may be widened beyond the pixel it shares.
    add("b", 0, 102, 103);
    add("c", 0, 104, 105);
    scene().lastFrame = 3000;
    pane->applySceneZoom(Edit::FrameZoom::step(scene().zoom, -7));
    // Every column below depends on this zoom, so the test stops here if the steps do not lead to
    // it.
    ASSERT_EQ(scene().zoom.value, 1000);
    pane->procPaint();
    for (const Probe& p :
         {Probe{9, 12, kLayer, "left of the merged pixel"}, Probe{10, 12, kVideo, "the merged pixel"},
          Probe{11, 12, kLayer, "right of the merged pixel"}})
        expectColour(pixel(60 + p.x, 20 + p.y), rgb(p.colour), p.what);

    pane->applySceneZoom(Edit::FrameZoom::step(scene().zoom, 12)); // 5 pixels a frame
    ASSERT_EQ(scene().zoom.value, 50000);
    // At five pixels a frame, frame 2 covers columns 10 to 14, and the cursor fills the frame's
    // width in its own colour instead of being a thin line.
    scene().cursorFrame = 2;
    pane->procPaint();
    for (const Probe& p : {Probe{11, 50, kWideCursor, "wide cursor"}, Probe{14, 50, kWideCursor, "its end"},
                           Probe{15, 50, kLayer, "after it"}})
        expectColour(pixel(60 + p.x, 20 + p.y), rgb(p.colour), p.what);
}

TEST_F(ObjectBarsTest, ARowRepaintLeavesTheOtherRowsAlone) {
    add("a", 0, 10, 59);
    Edit::ObjectHandle b = add("b", 1, 10, 59);
    scene().lastFrame = 300;
    // Paints both bars at their old places first; without this there would be no old picture for
    // row 0 to keep.
    pane->refreshView(-1);
    // Changed behind the pane's back: only the repainted row may show it.
    objects["a"]->start = 100;
    objects["a"]->end = 149;
    b->start = 100;
    b->end = 149;
    // A layer number limits the repaint to that layer's row, while -1 above covers the whole view.
    pane->refreshView(1);
    expectColour(pixel(60 + 12, 20 + 32), rgb(kLayer), "the repainted row shows the change");
    expectColour(pixel(60 + 102, 20 + 32), rgb(kVideo), "");
    expectColour(pixel(60 + 12, 20 + 12), rgb(kVideo), "the other row is untouched");
    expectColour(pixel(60 + 102, 20 + 12), rgb(kLayer), "");
}

TEST_F(ObjectBarsTest, HoverOutlinesItsBarInItsRowOnly) {
    add("a", 0, 100, 199);
    scene().lastFrame = 300;
    pane->procPaint();
    // No procPaint() follows either move: the change of hover has to draw the outline and later
    // put the bar back by itself.
    move(150, 10);
    expectColour(pixel(60 + 100, 20 + 12), rgb(kHover), "hover outline");
    move(150, 70);
    expectColour(pixel(60 + 100, 20 + 12), rgb(kVideo), "cleared when the pointer leaves the bar");
}

TEST_F(ObjectBarsTest, PlaybackCursorDrawsOnlyThroughTheSavedPicture) {
    add("a", 0, 100, 199);
    scene().lastFrame = 300;
    pane->procPaint();
    // Two frames are played because the second has to undo the first: column 150 must return to
    // the bar's colour while 151 shows the cursor.
    for (int32_t frame : {150, 151}) {
        scene().playFrame = frame;
        events->videoRenderedListeners.notify(Render::RenderTaskType::Playback, frame);
    }
    expectColour(pixel(60 + 151, 20 + 12), rgb(kPlayer), "the playing frame");
    expectColour(pixel(60 + 150, 20 + 12), rgb(kVideo), "the last frame's cursor is put back");
    // Changed behind the pane's back: a playback frame repaints no bar.
    objects["a"]->start = 0;
    // With its start at 0, a repaint of the bar would colour column 50. That column staying plain
    // shows that a playback frame touches just the cursor's columns.
    scene().playFrame = 152;
    events->videoRenderedListeners.notify(Render::RenderTaskType::Playback, 152);
    expectColour(pixel(60 + 50, 20 + 12), rgb(kLayer), "nothing else is repainted");
    expectColour(pixel(60 + 151, 20 + 12), rgb(kVideo), "");

    // The cursor is now at column 152, and drawing the guide at 120 must take it away again. At
    // this zoom frames and columns are the same numbers.
    area().drawGuideLine(120);
    expectColour(pixel(60 + 120, 20 + 12), rgb(kGuide), "guide line");
    expectColour(pixel(60 + 152, 20 + 12), rgb(kVideo), "the guide puts the cursor's columns back");
}

// ---- waveforms ----

// A sound file whose waveform has one entry a frame: loud (64 to 192) for 100 frames, then silence.
class SoundEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;
    // A copy has to be a SoundEffect too, or it would lose the waveform defined below.
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<SoundEffect>(name(), typeWord(), usage());
    }
    std::shared_ptr<Media::WaveformBuffer> getWaveform() const override {
        auto wave = std::make_shared<Media::WaveformBuffer>();
        wave->entries = 300;
        // Each entry is a pair, the lowest value and then the highest, so 300 entries need 600
        // values. 128 is the middle and means silence; 64 and 192 lie equally far on either side
        // of it.
        wave->data.assign(600, 128);
        for (size_t k = 0; k < 100; ++k) {
            wave->data[2 * k] = 64;
            wave->data[2 * k + 1] = 192;
        }
        return wave;
    }
    // With one entry a frame, the position is the number of frames since the object's start. For a
    // bar starting at 10, frame 109 gives 99, the last loud entry, and frame 110 gives 100, the
    // first silent one.
    float getWaveformPosition(Render::RenderObject& render) const override {
        return float(render.time - render.object->start);
    }
};

class WaveformTest : public ObjectBarsTest {
protected:
    // Set in the constructor because the test framework runs it before SetUp(), so the replacement
    // is in place when the pane and its objects are built. Every effect other than the sound file
    // is still made the usual way.
    WaveformTest() {
        makeEffect = [](const EffectRow& row) -> std::shared_ptr<TimelineEffect> {
            if (std::u16string(row.name) == u"音声ファイル")
                return std::make_shared<SoundEffect>(row.name, row.type, row.usage);
            return makeTimelineEffect(row);
        };
    }
};

constexpr uint32_t kAudio = 0x20c080, kAudioSelect = 0x80c020, kWave0 = 0xff0000;

TEST_F(WaveformTest, ColumnsSpanTheSoundsPeaks) {
    // At 20 pixels a row the loud stretch spans y 10 to 17 of its row, the absolute one 13 to 20.
    struct Case {
        const char* what;
        int32_t display, hideName, absolute;
        bool hover;
        std::vector<Probe> probes;
    };
    for (const Case& c : {
             // The bar starts at 10, so column 20 reads entry 10, which is loud, and column 150
             // reads entry 140, which is silent. The hovered case leaves the name shown and still
             // expects the same waveform pixels as the hidden name.
             Case{"hidden name",
                  1,
                  1,
                  0,
                  false,
                  {{20, 11, kWave0, "loud"}, {20, 17, kAudio, "below the lowest"}}},
             Case{"hovered", 1, 0, 0, true, {{20, 11, kWave0, "loud"}, {20, 17, kAudio, "below the lowest"}}},
             Case{"absolute", 1, 1, 1, false, {{20, 11, kAudio, "above"}, {20, 15, kWave0, "loud"}}},
             Case{"silence", 1, 1, 0, false, {{150, 11, kAudio, "silent"}, {150, 16, kAudio, "silent"}}},
             Case{"switched off", 0, 1, 0, false, {{12, 15, kAudio, "no waveform"}}},
         }) {
        SCOPED_TRACE(c.what);
        scene().getLayer(0).objects.clear();
        make(u"音声ファイル", 0, 10, 209);
        scene().lastFrame = 300;
        pane->options.displayWaveform = c.display;
        pane->options.hideObjectNameWaveform = c.hideName;
        pane->options.displayAbsoluteWaveform = c.absolute;
        // y 5 puts the pointer on the bar, while 85 is in an empty row. It moves on every pass so
        // that no hover is carried over from the case before.
        move(100, c.hover ? 5 : 85);
        pane->procPaint();
        for (const Probe& p : c.probes)
            expectColour(pixel(60 + p.x, 20 + p.y), rgb(p.colour), p.what);
    }
}

// While its start is dragged, a lone sound bar's waveform stays where it was: the loud first 100 frames
// of a bar first at frame 10 still end at frame 109 after its start went to 60, instead of at 159.
TEST_F(WaveformTest, AStartEdgeDragLeavesTheSoundInPlace) {
    const Edit::ObjectHandle object = make(u"音声ファイル", 0, 10, 209);
    scene().lastFrame = 300;
    pane->options.hideObjectNameWaveform = 1;
    move(12, 5);
    // Column 12 is two pixels from the start at 10, so the press takes the start edge. It also
    // selects the bar, hence the selected colour expected below.
    press(12, 5);
    ASSERT_EQ(int(area().dragMode()), int(ObjectDragMode::StartEdge));
    // The drag handler here moves nothing, so the start is changed by hand while the area still
    // believes the edge is being dragged.
    object->start = 60;
    pane->procPaint();
    expectColour(pixel(60 + 70, 20 + 11), rgb(kWave0), "loud");
    // This is the telling pixel. Counted from the old start, frame 130 is entry 120 and silent;
    // counted from the new start it is entry 70 and loud. Column 70 is loud either way.
    expectColour(pixel(60 + 130, 20 + 11), rgb(kAudioSelect), "silent past the old loud stretch");
    release(12, 5);
    pane->procPaint();
    expectColour(pixel(60 + 130, 20 + 11), rgb(kWave0), "after the drag the sound follows the start");
}

} // namespace
