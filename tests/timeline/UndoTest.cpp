/*
 * Checks that recorded edits can be taken back and repeated, by comparing the saved project text
 * or single fields before and after. A test passes its change to record, which opens an update
 * scope and starts recording in it. The change adds an undo item for what it touches and then
 * edits the model directly. The step enters the current scene's history when the scope closes, so
 * the checks come after record has returned. SetUp builds a small scene that the tests share as
 * their starting point.
 */
#include "TimelineFixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace Edit;
using TestSupport::effectOf;

namespace {

// The test bodies, and the edit cases that are plain lambdas outside the class, work on the same
// handles, so what they need is public here.
class UndoTest : public TestSupport::TimelineFixture {
public:
    using TimelineFixture::registry;

    // Leaves four objects on layers 0 to 3, with a on frames 0 to 29 and b on 10 to 50. The
    // section, the movement, the layer name and the hidden layer give the saved text something to
    // lose if an undo restores too little.
    void SetUp() override {
        TimelineFixture::SetUp();
        a = make(u"画像ファイル", 0, 0, 29);
        b = make(u"音声ファイル", 1, 10, 50);
        control = make(u"グループ制御", 2, 0, 99);
        make(u"画像ファイル", 3, 5, 9);
        // The movement is set before the item values are resized and before the section is made,
        // so that x already has it when the section at frame 10 comes in.
        effectOf(*a, 0).x.setMovement(registry->findMovement(u"直線移動"));
        EffectManager::resizeItemValues(*a);
        a->createSection(10, nullptr);
        scene().getLayer(1).layer->name = u"音";
        scene().getLayer(3).layer->hide = true;
        scene().updateLayerObjects();
    }

    // The model as the project file shows it.
    std::string text() {
        // The same file is written again on each call, so a test has to keep the returned string
        // if it wants to compare states. What the project file doesn't hold can't be seen by this
        // comparison.
        edit->project.saveProjectFile(folder.wide("state.zep2"));
        return folder.readFile("state.zep2");
    }

    // One recorded edit in one scope.
    void record(const std::function<void(UpdateSection&)>& change) {
        // The scope is a local, so it ends when this method returns, after change has run. That
        // end lays out the objects and commits the step, which is why change must do its editing
        // inside the call.
        UpdateSection scope = edit->beginUpdate();
        undo->beginRecord(scope);
        scope.layoutObjects = true;
        change(scope);
    }

    // Handles to the objects from SetUp; the fourth one, on layer 3, is reached only through the
    // scene.
    ObjectHandle a, b, control;
};

// One edit for the round trip. The name becomes part of the test's name, so it keeps to letters,
// digits and underscores.
struct EditCase {
    const char* name;
    std::function<void(UndoTest&, Undo::UndoService&, Scene&)> edit;
};

class UndoRoundTrip : public UndoTest, public ::testing::WithParamInterface<EditCase> {};

// Runs one edit through undo, redo and undo again. The second undo shows that the redo left a step
// that can still be taken back.
TEST_P(UndoRoundTrip, UndoRestoresTheStateBeforeAndRedoTheStateAfter) {
    const std::string before = text();
    record([&](UpdateSection&) { GetParam().edit(*this, *undo, scene()); });
    const std::string after = text();
    // An edit that left the text alone would pass the comparisons below without testing anything,
    // so it stops the test here.
    ASSERT_NE(before, after);
    // However many undo items the edit added, one scope makes one step, and so a single undo must
    // restore it.
    ASSERT_EQ(scene().undoHistory.steps.size(), 1u);
    EXPECT_TRUE(undo->modified);
    undo->undo();
    EXPECT_EQ(text(), before);
    undo->redo();
    EXPECT_EQ(text(), after);
    undo->undo();
    EXPECT_EQ(text(), before);
}

// In the cases that change something existing, the undo item is added before the change, because
// it has to see the old state. In the two that create something, the object or layer has to exist
// first, so addCreate comes after.
INSTANTIATE_TEST_SUITE_P(EveryItemKind, UndoRoundTrip,
                         ::testing::Values(EditCase{"move_and_resize",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene& scene) {
                                                        // One item covers frames and layer together: a goes
                                                        // from layer 0, frames 0 to 29, to layer 6, frames
                                                        // 100 to 140, and back.
                                                        undo.add<ObjectUndoUpdate>(t.a);
                                                        t.a->start = 100;
                                                        t.a->end = 140;
                                                        LayerObjectManager::moveObjectToLayer(scene, t.a, 6);
                                                    }},
                                           EditCase{"section_offsets_of_equal_count",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        // The section made at 10 in SetUp is replaced by one
                                                        // at 12, so the count stays at one and
                                                        // ObjectUndoUpdate can carry the offsets. With
                                                        // differing counts it drops them, as the last test
                                                        // shows.
                                                        undo.add<ObjectUndoUpdate>(t.a);
                                                        t.a->sections = {12};
                                                        t.a->end = 40;
                                                    }},
                                           EditCase{"create",
                                                    [](UndoTest&, Undo::UndoService& undo, Scene& scene) {
                                                        auto object = LayerObjectManager::createObject(
                                                            scene, u"画像ファイル", 4, 0, 9);
                                                        undo.addCreate(object);
                                                    }},
                                           EditCase{"delete",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene& scene) {
                                                        undo.add<ObjectUndoCreateDelete>(t.b);
                                                        // The layer is marked while b still holds its index;
                                                        // after the next line b->layer is -1 and no longer
                                                        // says which slot has to drop it.
                                                        scene.getLayer(t.b->layer).needRemove = true;
                                                        t.b->layer = -1;
                                                    }},
                                           EditCase{"section_point",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        // A second section changes the number of sections,
                                                        // which ObjectUndoUpdate doesn't carry, so this edit
                                                        // uses ObjectUndoSection. The value stored at index
                                                        // 1 has to come back on redo as well.
                                                        undo.add<ObjectUndoSection>(t.a);
                                                        t.a->createSection(12, nullptr);
                                                        effectOf(*t.a, 0).x.storeValue(5.0, 1);
                                                    }},
                                           EditCase{"group",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        // Both objects get an item of their own, and the
                                                        // single undo has to take both out of the group.
                                                        auto group = std::make_shared<Group>();
                                                        undo.add<ObjectUndoGroup>(t.a);
                                                        undo.add<ObjectUndoGroup>(t.b);
                                                        t.a->setGroup(group);
                                                        t.b->setGroup(group);
                                                    }},
                                           EditCase{"effect_list",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        // Replacing the filter changes the effect list
                                                        // itself, so the item is for the object and not for
                                                        // one of its effects.
                                                        undo.add<ObjectUndoEffect>(t.a);
                                                        EffectManager::setFilterEffect(
                                                            *t.a, t.registry->findEffect(u"ぼかし"));
                                                    }},
                                           EditCase{"flags",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        undo.add<ObjectUndoFlag>(t.a);
                                                        t.a->clipping = true;
                                                        t.a->camera = false;
                                                    }},
                                           EditCase{"layer_range",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        // The range starts at 0 in the effect's constructor
                                                        // and goes to 3, without the object itself being
                                                        // changed.
                                                        undo.add<ObjectUndoLayerRange>(t.control);
                                                        t.control->effects.front()->getLayerRange().value = 3;
                                                    }},
                                           EditCase{"effect_items",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene&) {
                                                        // One item covers a text, a number and the disabled
                                                        // flag of the same effect. The line break in the
                                                        // text takes multi-line text through the saved file
                                                        // too.
                                                        undo.add<Effect::EffectUndoUpdate>(
                                                            t.a->effects.front());
                                                        effectOf(*t.a, 0).text.text = u"新しい\nテキスト";
                                                        effectOf(*t.a, 0).x.storeValue(33.3, 0);
                                                        t.a->effects.front()->disabled = true;
                                                    }},
                                           EditCase{"layer_settings",
                                                    [](UndoTest&, Undo::UndoService& undo, Scene& scene) {
                                                        auto record = scene.getLayer(1).layer;
                                                        // The item is for the layer's record and not for its
                                                        // slot, and the name and the lock are restored
                                                        // together.
                                                        undo.add<LayerUndoUpdate>(record);
                                                        record->name = u"名前\n変更";
                                                        record->lock = true;
                                                    }},
                                           EditCase{"layer_move",
                                                    [](UndoTest&, Undo::UndoService& undo, Scene& scene) {
                                                        // Only the moved layer is recorded, yet the undo has
                                                        // to restore the text of the whole scene, including
                                                        // the layers between 0 and 3.
                                                        undo.add<LayerUndoMove>(scene.getLayer(0).layer);
                                                        scene.moveLayer(0, 3);
                                                    }},
                                           EditCase{"layer_delete",
                                                    [](UndoTest& t, Undo::UndoService& undo, Scene& scene) {
                                                        // The objects are recorded while the layer still
                                                        // lists them; after deleteLayer this loop would no
                                                        // longer find them in slot 1.
                                                        for (const auto& object : scene.getLayer(1).objects)
                                                            undo.add<ObjectUndoCreateDelete>(object);
                                                        undo.add<LayerUndoCreateDelete>(
                                                            scene.getLayer(1).layer);
                                                        scene.deleteLayer(1);
                                                    }},
                                           EditCase{"layer_insert",
                                                    [](UndoTest&, Undo::UndoService& undo, Scene& scene) {
                                                        auto record = scene.insertLayer(1);
                                                        undo.addCreate(record);
                                                        // The name is given after addCreate, and redo has to
                                                        // bring it back too, so the state to redo can't be
                                                        // the one at the time of addCreate.
                                                        record->name = u"新しい層";
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A scope that records an item but changes nothing must leave the history as it is, including the
// steps that wait for a redo.
TEST_F(UndoTest, StepsEnterOnlyWhenSomethingChanged) {
    record([&](UpdateSection&) {
        undo->add<ObjectUndoFlag>(a);
        a->clipping = true;
    });
    record([&](UpdateSection&) {
        undo->add<ObjectUndoFlag>(a);
        a->camera = false;
    });
    undo->undo();
    undo->undo();
    undo->modified = false;
    // Nothing is changed after the item is added, so no step enters: both undone steps stay and
    // the project still counts as saved.
    record([&](UpdateSection&) { undo->add<ObjectUndoFlag>(a); });
    EXPECT_EQ(scene().undoHistory.undone, 2u);
    EXPECT_FALSE(undo->modified);
    EXPECT_TRUE(undo->canRedo());

    // A real change, end from 29 to 25, drops the two undone steps and enters its own, which
    // leaves one step and nothing to redo.
    record([&](UpdateSection&) {
        undo->add<ObjectUndoUpdate>(a);
        a->end = 25;
    });
    EXPECT_EQ(scene().undoHistory.undone, 0u);
    EXPECT_EQ(scene().undoHistory.steps.size(), 1u);
    EXPECT_FALSE(undo->canRedo());
    EXPECT_TRUE(undo->modified);
}

// After a save, every undo or redo that changes the project leaves work that no file holds; one with
// nothing to take back leaves the project saved.
TEST_F(UndoTest, UndoAndRedoAfterASaveLeaveTheProjectUnsaved) {
    TestSupport::TimelineEffect& effect = effectOf(*a, 0);
    record([&](UpdateSection&) {
        undo->add<Effect::EffectUndoUpdate>(a->effects.front());
        effect.text.text = u"打った";
    });
    // An action, and whether it must set the modified flag when that was clear before.
    struct Row {
        const char* name;
        std::function<void()> act;
        bool modified;
    };
    // The rows share one history with a single step, so their order matters. The second undo finds
    // nothing because the first has used the step, and the redo after it needs that undone step.
    // The step changed only the text item, so undoing typing for the file item finds nothing to
    // take back.
    const std::vector<Row> rows = {
        {"redo with nothing undone", [&] { undo->redo(); }, false},
        {"undo", [&] { undo->undo(); }, true},
        {"undo with nothing left", [&] { undo->undo(); }, false},
        {"redo", [&] { undo->redo(); }, true},
        {"undo of typing in another item", [&] { undo->undoText(effect.file); }, false},
        {"undo of typing", [&] { undo->undoText(effect.text); }, true},
        {"redo of typing", [&] { undo->redoText(effect.text); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        undo->modified = false; // saved
        row.act();
        EXPECT_EQ(undo->modified, row.modified);
    }
}

// Four edits set the end to 21, 22, 23 and 24 under a limit of three steps. The oldest step, from
// 29 to 21, is dropped. Three undos therefore go back to 21, and the fourth has nothing left to
// do.
TEST_F(UndoTest, UndoMaxBoundsTheHistory) {
    undo->undoMax = 3;
    for (int i = 1; i <= 4; ++i)
        record([&](UpdateSection&) {
            undo->add<ObjectUndoUpdate>(a);
            a->end = 20 + i;
        });
    EXPECT_EQ(scene().undoHistory.steps.size(), 3u);
    undo->undo();
    undo->undo();
    undo->undo();
    undo->undo();
    EXPECT_EQ(a->end, 21);

    // With a limit of 0 the edit itself still happens, but its step isn't kept, and the undone
    // steps from before are gone as well.
    undo->undoMax = 0;
    record([&](UpdateSection&) {
        undo->add<ObjectUndoUpdate>(a);
        a->end = 28;
    });
    EXPECT_TRUE(scene().undoHistory.steps.empty());
    EXPECT_FALSE(undo->canUndo());
}

// Other parts may hold handles to the object or its effect, so undo has to put back the same
// instances and not equal copies. The comparisons at the end are of pointers.
TEST_F(UndoTest, UndoOfADeletionGivesBackTheSameObject) {
    const auto effect = b->effects.front();
    record([&](UpdateSection&) {
        undo->add<ObjectUndoCreateDelete>(b);
        scene().getLayer(1).needRemove = true;
        b->layer = -1;
    });
    // The layout at the end of the scope has taken the object out of its slot, so the undo below
    // really has to put it back.
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
    undo->undo();
    ASSERT_EQ(scene().getLayer(1).objects.size(), 1u);
    EXPECT_EQ(scene().getLayer(1).objects.front(), b);
    EXPECT_EQ(b->effects.front(), effect);
}

TEST_F(UndoTest, UndoOfALayerDeletionGivesBackItsRecord) {
    const auto record = scene().getLayer(1).layer;
    // The local variable record hides the method of that name, hence the explicit this.
    this->record([&](UpdateSection&) {
        for (const auto& object : scene().getLayer(1).objects)
            undo->add<ObjectUndoCreateDelete>(object);
        undo->add<LayerUndoCreateDelete>(record);
        scene().deleteLayer(1);
    });
    // A deleted layer's record lives on through its handle, with -1 as its index until the undo
    // gives it back 1.
    EXPECT_EQ(record->index, -1);
    undo->undo();
    EXPECT_EQ(scene().getLayer(1).layer, record);
    EXPECT_EQ(record->index, 1);
    EXPECT_EQ(record->name, u"音");
    EXPECT_EQ(scene().getLayer(1).objects.front(), b);
}

// The undo of an effect edit must touch only the items that differ between its two states. Changes
// made later to other items, outside a recording, then survive it.
TEST_F(UndoTest, EffectUndoRestoresOnlyTheChangedItems) {
    TestSupport::TimelineEffect& effect = effectOf(*a, 0);
    effect.text.text = u"長いテキストの中の一語を変える";
    record([&](UpdateSection&) {
        undo->add<Effect::EffectUndoUpdate>(a->effects.front());
        effect.text.text = u"長いテキストの中の二語を変える";
    });
    const auto& step = scene().undoHistory.steps.front();
    // The step changed the text and nothing else, so it counts as a step of that item alone and
    // not as one of x.
    EXPECT_TRUE(Undo::UndoService::isEffectItemOnlyStep(step, effect.text));
    EXPECT_FALSE(Undo::UndoService::isEffectItemOnlyStep(step, effect.x));
    // These two changes aren't recorded. An undo that put back the whole effect would lose 44.0
    // and the path.
    effect.x.storeValue(44.0, 0);
    effect.file.path = u"/later.png";
    undo->undo();
    EXPECT_EQ(effect.text.text, u"長いテキストの中の一語を変える");
    EXPECT_DOUBLE_EQ(effect.x.valueAt(0), 44.0);
    EXPECT_EQ(effect.file.path, u"/later.png");
    undo->redo();
    EXPECT_EQ(effect.text.text, u"長いテキストの中の二語を変える");
}

// Undo and redo work on the history of the current scene, so switching scenes switches what can be
// undone.
TEST_F(UndoTest, EverySceneKeepsItsOwnHistory) {
    record([&](UpdateSection&) {
        undo->add<ObjectUndoUpdate>(a);
        a->end = 20;
    });
    const auto root = edit->currentScene();
    auto other = edit->project.findOrCreateScene(1);
    edit->setCurrentScene(other);
    EXPECT_FALSE(undo->canUndo());
    auto c = LayerObjectManager::createObject(*other, u"画像ファイル", 0, 0, 9);
    // This step goes to the second scene. Undoing it returns c to 9 and leaves a at 20, whose step
    // waits in the first scene.
    record([&](UpdateSection&) {
        undo->add<ObjectUndoUpdate>(c);
        c->end = 5;
    });
    undo->undo();
    EXPECT_EQ(c->end, 9);
    EXPECT_EQ(a->end, 20);
    edit->setCurrentScene(root);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    undo->undo();
    EXPECT_EQ(a->end, 29);
}

// Whether an object is a control follows from its effects, so undoing a change of the effect list
// must also update isControl and the layer's list of controls.
TEST_F(UndoTest, UndoOfAnEffectListGivesBackTheControlRange) {
    auto time = make(u"時間制御(オブジェクト)", 5, 0, 49);
    scene().updateLayerObjects();
    ASSERT_TRUE(time->isControl);
    ASSERT_EQ(scene().getLayer(5).controls.size(), 1u);
    record([&](UpdateSection&) {
        undo->add<ObjectUndoEffect>(time);
        EffectManager::setControlEffect(*time, registry->findEffect(u"部分フィルタ"));
        // The edit has to ask for a new control list itself. The undo and redo below run without
        // this flag being set here, so they must see to the list on their own.
        scene().getLayer(5).needControlList = true;
    });
    EXPECT_FALSE(time->isControl);
    EXPECT_TRUE(scene().getLayer(5).controls.empty());
    undo->undo();
    EXPECT_TRUE(time->isControl);
    EXPECT_EQ(scene().getLayer(5).controls.size(), 1u);
    undo->redo();
    EXPECT_FALSE(time->isControl);
    EXPECT_TRUE(scene().getLayer(5).controls.empty());
}

// The pane isn't part of a scene, yet its two colours go through the same history. Undo returns
// the current colour to red and the previous one to its initial zeros.
TEST_F(UndoTest, ColourPaneColours) {
    Component::ColorPaneColors pane;
    pane.current = {1, 0, 0, 1};
    record([&](UpdateSection&) {
        undo->addColor(&pane);
        pane.current = {0, 1, 0, 1};
        pane.previous = {1, 0, 0, 1};
    });
    undo->undo();
    EXPECT_EQ(pane.current, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(pane.previous, (std::array<float, 4>{}));

    // NaN is unequal even to itself, so the copy counts as changed and commit returns true: the
    // colours are compared as numbers, not as bytes.
    Component::ColorSettingUndoUpdate x{{NAN, 0, 0, 0}, {}};
    Component::ColorSettingUndoUpdate y = x;
    EXPECT_TRUE(Component::ColorSettingUndoUpdate::commit(x, y));
}

// Offsets of one section and of two can't be exchanged for each other, so commit clears them on
// both sides. The remaining fields are equal, so there is nothing to undo and it returns false.
TEST_F(UndoTest, UpdateItemWithDifferentSectionCountsKeepsOnlyTheFrames) {
    Edit::ObjectUndoUpdate before{0, 0, 29, std::vector<int32_t>{5}};
    Edit::ObjectUndoUpdate after{0, 0, 29, std::vector<int32_t>{5, 9}};
    EXPECT_FALSE(Edit::ObjectUndoUpdate::commit(before, after));
    EXPECT_FALSE(before.sections);
    EXPECT_FALSE(after.sections);
}

} // namespace
