/*
 * Tests the rows that show an effect's items: how a row is cut and placed inside its block, what a
 * press does, and how a changed value reaches the selected objects. A row is built on the block,
 * and needs setLayout and then updateRect before its rectangle counts. Values are written either
 * once through setItemValue inside an update scope, or as a live edit that is begun, changed and
 * ended. The results are compared by item values, by the number of undo steps and by the text of
 * the saved project.
 */
#include "panes/EffectItemControl.h"

#include "PaneWindowFixture.h"
#include "SettingColours.h"
#include "controls/RectControl.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "panes/SettingComponent.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Component::EffectItemBaseControl;
using Component::EffectItemControl;
using namespace TestSupport;

// Rows in a block of 200 x 100 at (10, 20) of a setting pane of 300 x 300.
class EffectRowTest : public PaneWindowFixture {
protected:
    EffectRowTest() : PaneWindowFixture(makeTimelineEffect, 300, 300) {}
    void SetUp() override {
        setUpWindow(std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours + kSettingColours +
                        "[Layout]\nSettingHeaderHeight=30\n",
                    {0, 0, 300, 300});
        pane = std::make_unique<Component::SettingComponent>();
        pane->updateRect(false);
        block = std::make_unique<Control::RectControl>(pane->controls, 10, 20, 200, 100);
    }
    // Takes down in the reverse order of SetUp: the block was built on the pane's controls, so it
    // goes before the pane, and the window goes last.
    void TearDown() override {
        block.reset();
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    std::unique_ptr<Component::SettingComponent> pane;
    std::unique_ptr<Control::RectControl> block;
};

TEST_F(EffectRowTest, FractionsCutTheRowAndTheContentOfALaterButtonStartsAtItsEdge) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    struct Case {
        double start, end;
        int32_t left, right, contentX;
    };
    // The edges are 10 + 200 * fraction with the rest dropped: 1/3 ends at 10 + 66 = 76 and 2/3
    // starts at 10 + 133 = 143. The content is inset by the given 8 where the row starts at
    // fraction 0, and by nothing where it starts further right.
    const Case cases[] = {
        {0.0, 1.0, 10, 210, 8},    {0.0, 0.5, 10, 110, 8},      {0.5, 1.0, 110, 210, 0},
        {0.0, 1.0 / 3, 10, 76, 8}, {2.0 / 3, 1.0, 143, 210, 0},
    };
    for (const Case& c : cases) {
        EffectItemBaseControl row(*block, object->effects[0], 20);
        row.startFraction = c.start;
        row.endFraction = c.end;
        // The width of 0 ends up as the block's full 200 before the fractions cut it. The y of 40
        // counts from the block's top, which gives 60 in the pane.
        row.setLayout(0, 40, 0, 20);
        row.updateRect();
        EXPECT_EQ(row.fullRect().x, c.left) << c.start;
        EXPECT_EQ(row.fullRect().x + row.fullRect().width, c.right) << c.end;
        EXPECT_EQ(row.fullRect().y, 60);
        EXPECT_EQ(row.fullRect().height, 20);
        EXPECT_EQ(row.contentLayout(8).x, c.contentX) << c.start;
        // The width does not follow the inset: it is the same whether the content starts at 8 or
        // at 0.
        EXPECT_EQ(row.contentLayout(8).width, -8);
        EXPECT_EQ(row.contentLayout(8).height, -2);
    }
}

TEST_F(EffectRowTest, PressOnTheRowRunsItsClickActionAndRowsWithoutFilesRefuseThem) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    EffectItemBaseControl row(*block, object->effects[0], 20);
    row.setLayout(0, 0, 0, 20);
    row.updateRect();
    int clicks = 0;
    // The row covers y 20 to 40 of the pane, so this press hits it. No click action is set yet,
    // and the press must pass without one.
    send(MessageKind::LButtonDown, 50, 30);
    send(MessageKind::LButtonUp, 50, 30);
    EXPECT_EQ(clicks, 0);
    row.clickAction = [&clicks] { ++clicks; };
    send(MessageKind::LButtonDown, 50, 30);
    send(MessageKind::LButtonUp, 50, 30);
    EXPECT_EQ(clicks, 1);
    send(MessageKind::LButtonDown, 50, 60); // below the row
    send(MessageKind::LButtonUp, 50, 60);
    EXPECT_EQ(clicks, 1);
    try {
        // The plain row takes no files and says so by throwing. Getting past this call is the
        // failure.
        row.updateFile(u"a.png");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("not implement."), std::string::npos) << error.what();
    }
}

TEST_F(EffectRowTest, WriteBackChangesEverySelectedObjectsMatchingItemAsOneUndoStep) {
    // Four objects for the two conditions a target must meet: the first two are selected and
    // match, the third is selected but has another effect, the fourth matches but is not selected.
    const Edit::ObjectHandle focus = make(u"画像ファイル", 0, 0, 100);
    const Edit::ObjectHandle same = make(u"画像ファイル", 1, 0, 100);
    const Edit::ObjectHandle other = make(u"音声ファイル", 2, 0, 100); // another effect at that place
    const Edit::ObjectHandle unselected = make(u"画像ファイル", 3, 0, 100);
    for (const Edit::ObjectHandle& object : {focus, same, other})
        scene().selectObject(object);
    const std::string before = savedProject("before.zsp");
    auto& item = effectOf(*focus, 0).range;
    EffectItemControl row(*block, focus->effects[0], item, focus, 20);
    const size_t steps = scene().undoHistory.steps.size();
    {
        Edit::UpdateSection scope = edit->beginUpdate();
        // The function is run on the matching item of each target object, so it must change the
        // item it is given and not one it has captured.
        row.setItemValue<Effect::EffectItemInteger>(
            scope, [](Effect::EffectItemInteger& target) { target.value = 7; });
        // Checked while the scope is open: the write has marked in it what is to be refreshed when
        // it closes.
        EXPECT_TRUE(scope.notifyObject);
        EXPECT_TRUE(scope.refreshTimeSetting);
        EXPECT_EQ(scope.object, focus);
    }
    EXPECT_EQ(effectOf(*focus, 0).range.value, 7);
    EXPECT_EQ(effectOf(*same, 0).range.value, 7);
    EXPECT_EQ(effectOf(*other, 0).range.value, 0);
    EXPECT_EQ(effectOf(*unselected, 0).range.value, 0);
    // Two objects were changed, but the scope groups them into a single step.
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    const std::string after = savedProject("after.zsp");
    EXPECT_NE(after, before);

    std::vector<std::pair<Edit::Object*, int32_t>> visited;
    // Visits the same targets as the write, with the focused object first. The cast holds because
    // the row was built on an integer item.
    row.forEachTargetItem([&visited](Edit::Object& object, Effect::EffectItem& target) {
        visited.emplace_back(&object, static_cast<Effect::EffectItemInteger&>(target).value);
    });
    EXPECT_EQ(visited, (std::vector<std::pair<Edit::Object*, int32_t>>{{focus.get(), 7}, {same.get(), 7}}));

    undo->undo();
    EXPECT_EQ(effectOf(*focus, 0).range.value, 0);
    EXPECT_EQ(effectOf(*same, 0).range.value, 0);
    // The whole project text is compared, so a trace left anywhere else by the undo or redo would
    // show too.
    EXPECT_EQ(savedProject("undone.zsp"), before);
    undo->redo();
    EXPECT_EQ(savedProject("redone.zsp"), after);
}

TEST_F(EffectRowTest, LiveEditIsOneUndoStepAndAnotherChangeKeepsItFirst) {
    const Edit::ObjectHandle focus = make(u"画像ファイル", 0, 0, 100);
    const Edit::ObjectHandle same = make(u"画像ファイル", 1, 0, 100);
    for (const Edit::ObjectHandle& object : {focus, same})
        scene().selectObject(object);
    const std::string before = savedProject("before.zsp");
    // These references are read again after several undos, so undoing has to restore the items in
    // place rather than put new ones there.
    auto& range = effectOf(*focus, 0).range;
    auto& text = effectOf(*focus, 0).text;
    EffectItemControl slider(*block, focus->effects[0], range, focus, 20);
    EffectItemControl editor(*block, focus->effects[0], text, focus, 20);
    const size_t steps = scene().undoHistory.steps.size();

    // A drag: three changes, one step.
    slider.beginLiveEdit();
    for (int32_t value : {3, 5, 9})
        slider.changeLive<Effect::EffectItemInteger>(
            [value](Effect::EffectItemInteger& item) { item.value = value; });
    // Nothing is recorded while the drag runs, however many values it passes through.
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    slider.endLiveEdit();
    EXPECT_FALSE(slider.liveEditing());
    EXPECT_EQ(effectOf(*same, 0).range.value, 9);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    const std::string dragged = savedProject("dragged.zsp");

    // A typing run that another change interrupts: the run's step is kept, then the change's.
    slider.beginLiveEdit();
    // Left open on purpose: the change made through the other row has to end it.
    slider.changeLive<Effect::EffectItemInteger>([](Effect::EffectItemInteger& item) { item.value = 20; });
    {
        Edit::UpdateSection scope = edit->beginUpdate();
        editor.setItemValue<Effect::EffectItemText>(scope,
                                                    [](Effect::EffectItemText& item) { item.text = u"a"; });
    }
    EXPECT_FALSE(slider.liveEditing());
    // One step each for the drag, the interrupted run and the text. Undoing goes backwards through
    // them: the text is emptied, then 20 becomes 9, then 9 becomes 0.
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 3);
    undo->undo();
    EXPECT_EQ(text.text, u"");
    EXPECT_EQ(range.value, 20);
    undo->undo();
    EXPECT_EQ(range.value, 9);
    EXPECT_EQ(savedProject("undone1.zsp"), dragged);
    undo->undo();
    EXPECT_EQ(effectOf(*same, 0).range.value, 0);
    EXPECT_EQ(savedProject("undone2.zsp"), before);
}

} // namespace
