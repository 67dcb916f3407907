/*
 * Drives the layer header column of a timeline pane with simulated mouse messages and menu
 * commands, then checks what the scene, the selection, the pixels and the undo history say. The
 * fixture fills four layers with one named object each, and layers() turns the scene into a short
 * text such as "a|bh|c|d", so that most tests compare a text before and after an action. Changes
 * expected to be undoable go through expectOneStep(), which takes them back and makes them again.
 * Renaming runs a dialog, which the fixture answers through a replaced dialog runner that
 * TearDown() puts back.
 */
#include "panes/LayerHeaderControl.h"

#include "TimelinePaneFixture.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "core/Text.h"
#include "panes/EditLayerObjectControl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Component::EditLayerHeaderControl;
namespace Key = Platform::Ui::Key;

// Row backgrounds that the paint tests compare pixels with. The hover and disable colours are
// expected both in the header and in the object area, while a plain layer has a colour of its own
// in each.
constexpr uint32_t kLayerHeader = 0x404040, kLayerHover = 0x506070, kLayerDisable = 0x302010,
                   kLayer = 0x102030;
// The highest layer index, not a number of layers: a scene that uses it has kMaxLayer + 1 layers.
constexpr int32_t kMaxLayer = Edit::LayerObjectManager::kMaxLayer;

// Objects a, b, c, d of frames 0 to 9 on layers 0 to 3. The header column is 60 x 90 from (0, 20): layer L
// (the top layer being 0) is the rows 20 + 20 L to 40 + 20 L, and the object area lies right of it from
// x 60; its row background shows in the band above the bars, past the cursor line.
class LayerHeaderTest : public TimelinePaneTest {
protected:
    void SetUp() override {
        TimelinePaneTest::SetUp();
        add("a", 0, 0, 9);
        add("b", 1, 0, 9);
        add("c", 2, 0, 9);
        add("d", 3, 0, 9);
        makePane();
        // Points the undo service at this scene's history before a test takes its first step.
        undo->history = &scene().undoHistory;
        // The listener is registered under the fixture's address, the key by which TearDown()
        // removes it. It captures the fixture, so it must not outlive it.
        events->objectUpdatedListeners.add(this, [this](const Edit::ObjectHandle&) { ++updates; });
    }
    void TearDown() override {
        events->removeListeners(this);
        // The runner is empty unless a test called answerRename(). The replaced runner captures
        // this fixture, so leaving it installed would let a later dialog write into a destroyed
        // object.
        if (previousRunner)
            Dialog::setDialogRunner(std::move(*previousRunner));
        TimelinePaneTest::TearDown();
    }

    EditLayerHeaderControl& headers() { return pane->layerHeaders(); }

    // Files the object under its name and the name under its address, so that layers() can print
    // it. The returned reference stays valid while more names are added, as map entries do not
    // move. A test that adds an object after the set-up calls updateLayerObjects() before it reads
    // the layers.
    Edit::ObjectHandle& add(const std::string& name, int32_t layer, int32_t start, int32_t end) {
        Edit::ObjectHandle& object = objects[name] = make(u"画像ファイル", layer, start, end);
        names[object.get()] = name;
        return object;
    }

    // The layers from 0 to the last that holds an object or differs from a plain layer, each as its
    // objects' names, then 'h' when hidden, 'l' when locked and '=name' when named, joined by "|".
    std::string layers() {
        std::string text;
        const int32_t last = scene().layerCount() - 1;
        for (int32_t i = 0; i <= last; ++i) {
            const Edit::LayerSlot& slot = scene().getLayer(i);
            std::string row;
            // Names follow the order of the slot's list: b on frames 0 to 9 and e on 20 to 29 of
            // layer 1 give "be".
            for (const Edit::ObjectHandle& object : slot.objects)
                row += names[object.get()];
            if (slot.layer->hide)
                row += "h";
            if (slot.layer->lock)
                row += "l";
            if (!slot.layer->name.empty())
                row += "=" + System::toUtf8String(slot.layer->name);
            // The separator goes before each row but the first, so an empty plain layer between
            // two others shows as "a||b".
            text += (i ? "|" : "") + row;
        }
        // Drops plain empty layers at the end, so that "a|b|c|d||" and "a|b|c|d" compare equal and
        // the text does not depend on how many unused layers the scene holds. A last layer that is
        // hidden or locked ends in a letter and stays.
        while (!text.empty() && text.back() == '|')
            text.pop_back();
        return text;
    }

    // A change made one undo step: undo gives back the saved text before it, redo the one after.
    void expectOneStep(const std::string& before, size_t steps) {
        // `steps` is the count before the change. A failed assertion leaves just this helper, and
        // the calling test runs on.
        ASSERT_EQ(undoable(), steps + 1);
        const std::string after = text(), shown = layers();
        undo->undo();
        EXPECT_EQ(text(), before);
        // The change is in place again on return, so a caller that wants the earlier state has to
        // undo once more.
        undo->redo();
        EXPECT_EQ(text(), after);
        EXPECT_EQ(layers(), shown);
    }

    // Points relative to the header column. A press lies far enough from the last one not to be a double
    // click, and a step counts as a drag however short.
    void move(int32_t x, int32_t y) { send(MessageKind::MouseMove, x, 20 + y); }
    // The move comes first, so the pointer is already over the row when the button goes down.
    // `kind` lets the same helper press the right button.
    void press(int32_t x, int32_t y, MessageKind kind = MessageKind::LButtonDown) {
        devices.now += 10000;
        move(x, y);
        send(kind, x, 20 + y);
        devices.now += 1000;
    }
    void release(int32_t x, int32_t y, MessageKind kind = MessageKind::LButtonUp) { send(kind, x, 20 + y); }
    void click(int32_t x, int32_t y) {
        press(x, y);
        release(x, y);
    }

    // The layer menu of a layer, its items by text.
    struct LayerMenu {
        Window::PopupMenu menu;
        std::map<std::u16string, uint32_t> ids;
        // A text that is not in the menu makes at() throw, so a missing or reworded item fails the
        // test instead of running nothing.
        void run(const std::u16string& text) { menu.runCommand(ids.at(text)); }
    };
    // Builds a new menu from the layer's present state. Marks and greying are those of this
    // moment, so a test asks for another menu after it changes a layer.
    std::unique_ptr<LayerMenu> layerMenu(int32_t layer) {
        auto made = std::make_unique<LayerMenu>();
        headers().appendLayerMenu(made->menu, layer);
        // Tries eight ids from the first command on and keeps those that have a text. An item with
        // a higher id would be missing from the map, so the range has to grow with the menu.
        for (uint32_t id = Window::RootMenu::FirstCommandId; id < Window::RootMenu::FirstCommandId + 8;
             ++id) {
            if (std::optional<std::u16string> label = made->menu.menu().itemText(id))
                made->ids[*label] = id;
        }
        return made;
    }

    // The rename dialog's answer: the text typed, or nothing for a cancel.
    void answerRename(std::optional<std::u16string> typed) {
        // The runner is called later, when the rename command opens its dialog, hence `typed` is
        // captured by value. It first records what the dialog offers, then either returns false as
        // a cancel, leaving the item as it was, or fills in the text and accepts.
        Dialog::DialogRunner old = Dialog::setDialogRunner([this, typed](Dialog::DialogTemplate& dialog) {
            dialogTitle = dialog.title;
            dialogItems = dialog.items.size();
            auto& item = static_cast<Dialog::DialogItemText&>(*dialog.items.at(0));
            prefilled = item.value;
            label = item.label;
            required = item.required;
            if (!typed)
                return false;
            item.value = *typed;
            return true;
        });
        // Keeps the runner found by the first call. Later calls replace a runner set here, and
        // saving that one would make TearDown() restore a test's answer.
        if (!previousRunner)
            previousRunner = std::move(old);
    }

    // The handles keep an object within reach after its layer is deleted, which the deletion test
    // needs to look at it.
    std::map<std::string, Edit::ObjectHandle> objects;
    std::map<const Edit::Object*, std::string> names;
    // Counts object-updated events since the set-up. A test with several cases sets it back to 0
    // itself.
    int updates = 0;
    std::optional<Dialog::DialogRunner> previousRunner; // set once a test answers the dialog
    std::u16string dialogTitle, prefilled, label;
    // Starts as true, so that finding it false proves the dialog was run and asked for an optional
    // text.
    bool required = true;
    size_t dialogItems = 0; // of the last dialog
};

// ---- names and painting ----

TEST(LayerDisplayName, OwnNameOrLayerAndTheNumberFromOne) {
    struct Case {
        const char16_t* name;
        int32_t index;
        const char16_t* shown;
    };
    // The default number is the index plus one: index 0 gives Layer1, and kMaxLayer, being 99999,
    // gives Layer100000. A name of its own is shown without a number.
    for (const Case& c : {Case{u"", 0, u"Layer1"}, Case{u"", 1, u"Layer2"},
                          Case{u"", kMaxLayer, u"Layer100000"}, Case{u"背景", 4, u"背景"}}) {
        Edit::Layer layer(c.index);
        layer.name = c.name;
        EXPECT_EQ(Component::layerDisplayName(layer, c.index), c.shown) << c.index;
    }
}

TEST_F(LayerHeaderTest, HoverColoursTheHeaderAndTheLayersRowOnly) {
    scene().reserveLayer(2).layer->hide = true;
    pane->procPaint();
    // The points are in pane coordinates: y 50 and 70 are the middles of the rows of layers 1 and
    // 2, 40 to 60 and 60 to 80. x 50 is inside the 60 wide header, and (66, 43) is just right of
    // it, near the top of layer 1.
    const auto expectRows = [this](uint32_t row1, uint32_t row2, uint32_t area1, const char* what) {
        expectColour(pixel(50, 50), rgb(row1), std::string(what) + ": header of layer 1");
        expectColour(pixel(50, 70), rgb(row2), std::string(what) + ": header of layer 2");
        expectColour(pixel(66, 43), rgb(area1), std::string(what) + ": bars row of layer 1");
    };
    expectRows(kLayerHeader, kLayerDisable, kLayer, "nothing hovered, layer 2 hidden");
    move(30, 30);
    EXPECT_EQ(headers().hoveredLayer(), 1);
    expectRows(kLayerHover, kLayerDisable, kLayerHover, "layer 1 hovered");
    // Leaving layer 1 restores both its header and its row in the object area. On layer 2 the
    // hover colour wins over the one for hidden layers.
    move(30, 50);
    expectRows(kLayerHeader, kLayerHover, kLayer, "layer 2 hovered");
    send(MessageKind::MouseLeave, 0, 0);
    EXPECT_EQ(headers().hoveredLayer(), -1);
    expectRows(kLayerHeader, kLayerDisable, kLayer, "left");
}

TEST_F(LayerHeaderTest, ALayerRepaintLeavesTheOtherRowsAlone) {
    pane->procPaint();
    // Changed behind the timeline's back: only the rows asked for show it.
    scene().reserveLayer(1).layer->hide = true;
    scene().reserveLayer(3).layer->hide = true;
    pane->repaintLayer(1);
    expectColour(pixel(50, 50), rgb(kLayerDisable), "header of layer 1");
    expectColour(pixel(66, 43), rgb(kLayerDisable), "bars row of layer 1");
    expectColour(pixel(50, 90), rgb(kLayerHeader), "header of layer 3");
    expectColour(pixel(66, 83), rgb(kLayer), "bars row of layer 3");
    // Layer 3 is still hidden but painted plain, so an unwanted repaint would show here. Layer -1
    // does not exist, and layer 5 would start 100 pixels down a column of 90.
    pane->repaintLayer(-1);
    pane->repaintLayer(5);
    expectColour(pixel(50, 90), rgb(kLayerHeader), "rows out of view are no rows");
}

// ---- clicks ----

TEST_F(LayerHeaderTest, AClickTogglesVisibilityInOneStep) {
    const std::string before = text();
    // y 30 falls in the row from 20 to 40, which is layer 1 while the view starts at layer 0.
    click(30, 30);
    EXPECT_EQ(layers(), "a|bh|c|d");
    EXPECT_EQ(updates, 1);
    expectOneStep(before, 0);
    click(30, 30);
    EXPECT_EQ(layers(), "a|b|c|d");
    EXPECT_EQ(undoable(), 2u);
}

// With Ctrl held, a click on a header selects instead of hiding, and each further click adds its
// layer's objects to the selection. None of this is an undo step.
TEST_F(LayerHeaderTest, CtrlClicksSelectTheLayersObjectsUntilCtrlIsReleased) {
    add("e", 1, 20, 29);
    scene().updateLayerObjects();
    const auto selected = [this] {
        std::string text;
        for (const Edit::ObjectHandle& object : scene().selection)
            text += names[object.get()];
        return text;
    };
    key(MessageKind::KeyDown, Key::Control);
    click(30, 30);
    EXPECT_EQ(selected(), "be");
    click(30, 70);
    EXPECT_EQ(selected(), "bed");
    // y 85 is in the row of layer 4, the part of it that the 90 pixel column still shows.
    click(30, 85);
    EXPECT_EQ(selected(), "bed") << "layer 4 has no objects";
    EXPECT_EQ(layers(), "a|be|c|d") << "nothing hidden";
    EXPECT_EQ(undoable(), 0u);
    key(MessageKind::KeyUp, Key::Control);
    EXPECT_EQ(selected(), "") << "the Ctrl release ends it";
}

TEST_F(LayerHeaderTest, RightPressPansTheTimeline) {
    press(30, 30, MessageKind::RButtonDown);
    // The press on the header is handed to the object area, which then owns the drag and pans.
    EXPECT_EQ(router.pressTarget, &pane->objectArea());
    EXPECT_EQ(pane->objectArea().dragMode(), Component::ObjectDragMode::Pan);
    release(30, 30, MessageKind::RButtonUp);
}

TEST_F(LayerHeaderTest, WheelScrollsOneLayerWithinTheRange) {
    // Makes room to scroll: the four layers of the set-up take 80 of the column's 90 pixels.
    scene().lastUsedLayer = 20;
    pane->refreshView(-1);
    struct Step {
        int32_t delta, top;
    };
    // A notch of -120 moves the view one layer down and 120 one up. The last step is a notch up at
    // layer 0, which must stay there.
    for (const Step step : {Step{-120, 1}, Step{-120, 2}, Step{120, 1}, Step{120, 0}, Step{120, 0}}) {
        send(MessageKind::MouseWheel, 30, 50, step.delta);
        EXPECT_EQ(scene().displayLayer, step.top) << step.delta;
    }
    pane->scrollTo(pane->layerMaximum, 0, 0);
    // The top layer is read back after the scroll, since the test asks just that a further notch
    // leaves it alone.
    const int32_t bottom = scene().displayLayer;
    send(MessageKind::MouseWheel, 30, 50, -120);
    EXPECT_EQ(scene().displayLayer, bottom) << "the last page stays";
}

// ---- drags ----

TEST_F(LayerHeaderTest, DragsMoveALayerOneIndexPerRowWithinTheLayers) {
    struct Case {
        const char* what;
        int32_t y0;
        std::vector<int32_t> steps;
        const char* expected;
    };
    // Each start is the middle of a row: 10 is layer 0, 30 layer 1, 50 layer 2 and 70 layer 3.
    // From 10, the moves to 25 and 45 pass rows 1 and 2, so a ends at index 2 while b and c move
    // up. In the last case b goes to index 4, c and d move up by one and the empty layer 4 becomes
    // layer 3.
    for (const Case& c : {
             Case{"down two rows", 10, {25, 45}, "b|c|a|d"},
             Case{"down and back where it was: no step", 10, {30, 10}, "a|b|c|d"},
             Case{"up one row", 50, {30}, "a|c|b|d"},
             Case{"far above the column stops at layer 0", 70, {-500}, "d|a|b|c"},
             Case{"far below stops at the last row of the range", 30, {5000}, "a|c|d||b"},
         }) {
        SCOPED_TRACE(c.what);
        const std::string before = text(), shown = layers();
        const size_t steps = undoable();
        // Taken before the drag, so that a drag which itself adds layers cannot raise the limit it
        // is checked against.
        const int32_t limit = std::max(scene().layerCount(), pane->layerMaximum);
        updates = 0;
        press(30, c.y0);
        for (int32_t y : c.steps)
            move(30, y);
        release(30, c.steps.back());
        EXPECT_EQ(layers(), c.expected);
        EXPECT_LE(scene().layerCount(), limit) << "no row past the range";
        // A drag that ends where it began must leave no undo step, even though the layer moved on
        // the way.
        if (shown == c.expected) {
            EXPECT_EQ(undoable(), steps);
            continue;
        }
        EXPECT_EQ(updates, 1) << "the objects are told once, when the drag ends";
        expectOneStep(before, steps);
        // Takes the drag back, as the next case expects to start from "a|b|c|d".
        undo->undo();
        EXPECT_EQ(layers(), shown);
    }
}

TEST_F(LayerHeaderTest, ADragStopsAtTheLastLayer) {
    add("z", kMaxLayer - 1, 0, 9);
    scene().updateLayerObjects();
    pane->refreshView(-1);
    pane->scrollTo(kMaxLayer, 0, 0);
    const int32_t top = scene().displayLayer;
    // The press below aims at the row of z, which has to be at or below the top of the view.
    ASSERT_LE(top, kMaxLayer - 1);
    // The middle of z's row: if the view started two layers above it, this would be 2 * 20 + 10 =
    // 50.
    press(30, (kMaxLayer - 1 - top) * 20 + 10);
    move(30, 9000);
    release(30, 9000);
    EXPECT_EQ(objects["z"]->layer, kMaxLayer);
    EXPECT_LE(scene().layerCount(), kMaxLayer + 1);
}

// ---- the menu ----

TEST_F(LayerHeaderTest, MenuItemsInOrderWithTheirMarks) {
    scene().reserveLayer(1).layer->lock = true;
    scene().reserveLayer(2).layer->hide = true;
    struct Case {
        int32_t layer;
        bool locked, shown;
    };
    // The second mark is the opposite of the layer's flag: the item is checked while the layer is
    // shown, so the hidden layer 2 has it clear.
    for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, false, false}}) {
        const auto made = layerMenu(c.layer);
        const Platform::Ui::Menu& menu = made->menu.menu();
        // The texts are compared by position, and the empty ones take a position too. Items past
        // these nine are not checked.
        const std::vector<std::u16string> head = {u"レイヤーをロック",
                                                  u"レイヤーの表示",
                                                  u"レイヤー名を変更",
                                                  u"他のレイヤーを表示/非表示",
                                                  u"",
                                                  u"レイヤーを挿入",
                                                  u"レイヤーを削除",
                                                  u"",
                                                  u"グリッド(BPM)の表示"};
        for (size_t i = 0; i < head.size(); ++i)
            EXPECT_EQ(menu.textAt(int(i)), head[i]) << i;
        EXPECT_EQ(menu.isItemChecked(made->ids.at(u"レイヤーをロック")), c.locked) << c.layer;
        EXPECT_EQ(menu.isItemChecked(made->ids.at(u"レイヤーの表示")), c.shown) << c.layer;
        EXPECT_TRUE(menu.isItemEnabled(made->ids.at(u"レイヤーを挿入")));
    }
}

TEST_F(LayerHeaderTest, InsertionIsGreyedWhileTheLastLayerIsUsed) {
    Edit::ObjectHandle& last = add("z", kMaxLayer, 0, 9);
    scene().updateLayerObjects();
    // The id comes from a second menu, which works because both menus give the same item the same
    // id.
    EXPECT_FALSE(layerMenu(1)->menu.menu().isItemEnabled(layerMenu(1)->ids.at(u"レイヤーを挿入")));
    const std::string before = layers();
    // The direct call goes past the greyed item. It has to refuse by itself, or the object on the
    // last layer would be pushed out of the range.
    headers().insertLayer(1);
    EXPECT_EQ(layers(), before);
    EXPECT_EQ(last->layer, kMaxLayer);
    EXPECT_EQ(undoable(), 0u);

    headers().deleteLayer(kMaxLayer);
    const auto made = layerMenu(1);
    EXPECT_TRUE(made->menu.menu().isItemEnabled(made->ids.at(u"レイヤーを挿入"))) << "once it is free again";
}

// Each case prepares the layers directly, runs one menu item and compares the result, then undoes
// it and clears the layer settings for the next case.
TEST_F(LayerHeaderTest, MenuCommandsAreOneStepEach) {
    struct Case {
        const char* what;
        int32_t layer;
        std::function<void(Edit::Scene&)> before;
        const char16_t* item;
        const char* expected;
    };
    const auto nothing = [](Edit::Scene&) {};
    // "Others" covers empty layers too: in the result "ah|b|ch|dh|h" the last entry is layer 4,
    // which holds no object. If one of the layers is hidden already, the same item shows them all.
    for (const Case& c : {
             Case{"lock", 2, nothing, u"レイヤーをロック", "a|b|cl|d"},
             Case{"unlock", 2, [](Edit::Scene& s) { s.reserveLayer(2).layer->lock = true; },
                  u"レイヤーをロック", "a|b|c|d"},
             Case{"hide", 0, nothing, u"レイヤーの表示", "ah|b|c|d"},
             Case{"others hidden while none is", 1, nothing, u"他のレイヤーを表示/非表示", "ah|b|ch|dh|h"},
             Case{"all shown while one is hidden", 1,
                  [](Edit::Scene& s) { s.reserveLayer(3).layer->hide = true; }, u"他のレイヤーを表示/非表示",
                  "a|b|c|d"},
             Case{"insert pushes the layer and those below down", 1, nothing, u"レイヤーを挿入", "a||b|c|d"},
             Case{"insert keeps a name with its layer", 1,
                  [](Edit::Scene& s) { s.reserveLayer(1).layer->name = u"b"; }, u"レイヤーを挿入",
                  "a||b=b|c|d"},
             Case{"insert pushes empty layers with settings down too", 1,
                  [](Edit::Scene& s) {
                      // The settings sit on layers 4 and 5, past the last object. After an
                      // insertion at 1 they must be found on 5 and 6, which gives "a||b|c|d|h|=x".
                      s.reserveLayer(4).layer->hide = true;
                      s.reserveLayer(5).layer->name = u"x";
                  },
                  u"レイヤーを挿入", "a||b|c|d|h|=x"},
             Case{"insert at an empty layer with settings", 4,
                  [](Edit::Scene& s) { s.reserveLayer(4).layer->lock = true; }, u"レイヤーを挿入",
                  "a|b|c|d||l"},
             Case{"delete takes the objects and pulls the layers up", 1, nothing, u"レイヤーを削除", "a|c|d"},
         }) {
        SCOPED_TRACE(c.what);
        c.before(scene());
        scene().updateLayerObjects();
        // Read after the preparation, so undo is expected to bring back the prepared layers, not
        // the plain ones.
        const std::string before = text(), shown = layers();
        const size_t steps = undoable();
        layerMenu(c.layer)->run(c.item);
        EXPECT_EQ(layers(), c.expected);
        expectOneStep(before, steps);
        undo->undo();
        EXPECT_EQ(layers(), shown);
        // The objects are named a to d for layers 0 to 3, so the first letter gives the layer: 'c'
        // - 'a' is 2.
        for (const auto& [name, object] : objects)
            EXPECT_EQ(object->layer, name[0] - 'a') << name << " back on its layer";
        // The next case starts from plain layers.
        for (const auto& [index, slot] : scene().layerSlots())
            *slot->layer = Edit::Layer(index);
    }
}

TEST_F(LayerHeaderTest, DeletingALayerDropsItsObjectsFromTheSelection) {
    edit->selectObject(objects["b"], false);
    edit->selectObject(objects["c"], false);
    headers().deleteLayer(1);
    // Object c sits on another layer, yet it is not left in the selection either.
    EXPECT_TRUE(scene().selection.empty());
    // A deleted object has layer -1. Undo has to put this very object back, not a copy, as the
    // handles held here would otherwise point at a stale one.
    EXPECT_EQ(objects["b"]->layer, -1);
    undo->undo();
    EXPECT_EQ(objects["b"]->layer, 1);
    EXPECT_EQ(scene().getLayer(1).objects.front(), objects["b"]) << "the same object comes back";
}

// The cases build on one another and are not undone: each dialog must open with the name the case
// before it left, so their order matters.
TEST_F(LayerHeaderTest, RenameTakesTheTypedNameOrTheDefault) {
    struct Case {
        const char* what;
        std::optional<std::u16string> typed;
        const char16_t* prefilled;
        const char* expected;
        bool step;
    };
    for (const Case& c : {
             Case{"a name", u"背景", u"", "a|b=背景|c|d", true},
             Case{"a line break becomes a space", u"x\ny", u"背景", "a|b=x y|c|d", true},
             Case{"cancel changes nothing", std::nullopt, u"x y", "a|b=x y|c|d", false},
             Case{"empty gives back the default name", u"", u"x y", "a|b|c|d", true},
         }) {
        SCOPED_TRACE(c.what);
        const std::string before = text();
        const size_t steps = undoable();
        // The answer has to be set before the command runs, because the command opens the dialog
        // and applies the result before it returns.
        answerRename(c.typed);
        layerMenu(1)->run(u"レイヤー名を変更");
        EXPECT_EQ(dialogTitle, u"レイヤー名を変更");
        EXPECT_EQ(prefilled, c.prefilled);
        EXPECT_EQ(label, u"名前");
        EXPECT_EQ(dialogItems, 1u) << "one item";
        // An empty text must be accepted, as that is how a layer gets its default name back.
        EXPECT_FALSE(required);
        EXPECT_EQ(layers(), c.expected);
        if (c.step)
            expectOneStep(before, steps);
        else
            EXPECT_EQ(undoable(), steps);
    }
}

} // namespace
