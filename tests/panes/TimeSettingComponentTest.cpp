/*
 * Runs the time control pane in a 300 x 300 window and checks its layout, title, menus and
 * dragging. The object carries a filter whose x, y and z form one group and whose size stands
 * alone, all under time control, so the filter offers two targets. A target is set by focus, by
 * showTarget or from the menu; the editor then holds its own copy of the curve and writes edits
 * back to the item. After changes made elsewhere, refreshTimeSetting reloads the curve or drops a
 * target that no longer holds.
 */
#include "panes/TimeSettingComponent.h"

#include "PaneWindowFixture.h"
#include "PointEffect.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/MovementParams.h"
#include "platform/ui/Menu.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Component::EffectTimeSettingComponent;
using namespace TestSupport;

// Menu commands are numbered from here in the order of the items, so kFirst + 1 is the second.
constexpr uint32_t kFirst = Window::RootMenu::FirstCommandId;

const char* const kPaneColours = "Grouping=101010\nBorder=202020\nBorderHalf=303030\nFrameCursor=ff0000\n"
                                 "Anchor=00ff00\nAnchorSelect=0000ff\nAnchorIn=ffff00\nAnchorOut=00ffff\n";

// Answers menus with one command and keeps the texts and checks of the menu it answered.
class MenuAnswer {
public:
    // texts and checked grow together, so an index means the same item in both. They show the menu
    // as it opened, before the answer takes effect.
    explicit MenuAnswer(uint32_t answer) {
        Platform::Ui::Menu::setRunner([this, answer](Platform::Ui::Menu& menu, int, int) {
            for (int i = 0; i < menu.itemCount(); ++i) {
                texts.push_back(menu.textAt(i));
                checked.push_back(menu.isItemChecked(menu.idAt(i)));
            }
            return answer;
        });
    }
    ~MenuAnswer() { Platform::Ui::Menu::setRunner({}); }

    std::vector<std::u16string> texts;
    std::vector<bool> checked;
};

class TimeSettingPaneTest : public PaneWindowFixture {
protected:
    TimeSettingPaneTest() : PaneWindowFixture(makeTimelineEffect, 300, 300) {}
    void SetUp() override {
        setUpWindow(std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours + kPaneColours +
                        "[Layout]\nSettingItemHeight=20\n",
                    {0, 0, 300, 300});
        pane = std::make_unique<EffectTimeSettingComponent>();
        pane->setShow(true);
        pane->updateRect(false);
        pane->procMove();
        object = make(u"画像ファイル", 0, 0, 100);
        filter = std::make_shared<PointEffect>();
        object->effects.push_back(filter);
        for (Effect::EffectItemNumber* item : {&filter->x, &filter->y, &filter->z, &filter->size})
            item->movement = &registry->timeControlMovement();
        scene().focusObject = object;
    }
    // Members outlive TearDown, so without the reset the pane would still exist after the base
    // fixture has been torn down under it.
    void TearDown() override {
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // Index 1 is the object's output; the filter is added behind it.
    Effect::EffectItemNumber& outputX() { return effectOf(*object, 1).x; }

    std::unique_ptr<EffectTimeSettingComponent> pane;
    Edit::ObjectHandle object;
    std::shared_ptr<PointEffect> filter;
};

TEST_F(TimeSettingPaneTest, TheTitleBarTakesOneRowAndTheEditorTheRest) {
    const Window::Rect& title = pane->titleBar().fullRect();
    const Window::Rect& editor = pane->editor().fullRect();
    EXPECT_EQ(std::vector<int32_t>({title.x, title.y, title.width, title.height}),
              std::vector<int32_t>({0, 0, 300, 20}));
    EXPECT_EQ(std::vector<int32_t>({editor.x, editor.y, editor.width, editor.height}),
              std::vector<int32_t>({0, 20, 300, 280}));
}

TEST_F(TimeSettingPaneTest, FocusTargetsTheOutputOnlyWhileThePaneIsShown) {
    // Only the filter has time control: nothing to show, though the menu would list it.
    pane->onFocusObject(object);
    EXPECT_FALSE(pane->editor().hasTarget());
    EXPECT_EQ(pane->titleBar().title, u"時間制御");

    // Focus looks at the output and not at the filter. With the output's x under time control the
    // same call finds a target, and the title joins object, item and movement.
    outputX().movement = &registry->timeControlMovement();
    pane->onFocusObject(object);
    EXPECT_EQ(pane->editor().targetItem(), &outputX());
    EXPECT_EQ(pane->titleBar().title, u"画像ファイル [X] 直線移動(時間制御)");

    // A hidden pane drops its target on focus instead of keeping the old one.
    pane->setShow(false);
    pane->onFocusObject(object);
    EXPECT_FALSE(pane->editor().hasTarget());
    EXPECT_EQ(pane->titleBar().title, u"時間制御");
}

TEST_F(TimeSettingPaneTest, TargetMenuListsEveryCandidateWithTheCurrentChecked) {
    pane->showTarget(object, &filter->x);
    // Picks the second entry, the size. The check mark is still on the group of x, as it was read
    // before the pick took effect.
    MenuAnswer answer(kFirst + 1);
    pane->showTargetMenu();
    EXPECT_EQ(answer.texts, (std::vector<std::u16string>{u"位置 [X,Y,Z]", u"位置 [大きさ]"}));
    EXPECT_EQ(answer.checked, (std::vector<bool>{true, false}));
    EXPECT_EQ(pane->editor().targetItem(), &filter->size);
    // An item of no effect of the object changes nothing.
    Effect::EffectItemNumber& stray = effectOf(*make(u"画像ファイル", 1, 0, 100), 0).x;
    pane->showTarget(object, &stray);
    EXPECT_EQ(pane->editor().targetItem(), &filter->size);
}

TEST_F(TimeSettingPaneTest, TheTargetSurvivesEditsOnlyWhileItIsValid) {
    pane->showTarget(object, &filter->size);
    // Set after the editor has loaded, so it still holds the empty curve until a refresh names
    // this object.
    filter->size.timeCurve = {0.1, 0.2, 0.3, 0.4};
    pane->refreshTimeSetting(make(u"画像ファイル", 2, 0, 100)); // another object: no reload
    EXPECT_EQ(pane->editor().collectControlPoints(), std::vector<double>{});
    pane->refreshTimeSetting(object);
    EXPECT_EQ(pane->editor().collectControlPoints(), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));

    filter->size.movement = &registry->defaultMovement();
    pane->refreshTimeSetting(object);
    EXPECT_FALSE(pane->editor().hasTarget());

    pane->showTarget(object, &filter->x);
    object->effects.pop_back(); // the filter was deleted
    // The fixture's own pointer keeps the filter alive, so the refresh has to find out that the
    // object no longer contains it. Null names no particular object and still checks the target,
    // whereas another object's handle is ignored.
    pane->refreshTimeSetting(nullptr);
    EXPECT_FALSE(pane->editor().hasTarget());
}

TEST_F(TimeSettingPaneTest, PresetMenuAppliesAPresetAsOneStepAndSavesTheCurve) {
    folder.writeFile("install/data/Default/ease.params", "params=0.5,0,0.5,0\n");
    // The preset file was written after set-up, so the list is read again to offer it.
    registry->movementParams().reload();
    pane->showTarget(object, &filter->x);
    const size_t steps = scene().undoHistory.steps.size();
    {
        MenuAnswer answer(kFirst);
        pane->showPresetMenu();
        ASSERT_FALSE(answer.texts.empty());
        EXPECT_EQ(answer.texts.back(), u"現在の設定でプリセットを作成");
    }
    const std::vector<double> applied = registry->movementParams().getMenuList().front()->values;
    EXPECT_EQ(filter->x.timeCurve, applied);
    EXPECT_EQ(filter->y.timeCurve, applied) << "the group shares one curve";
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);

    std::vector<std::u16string> asked;
    // Says yes once and cancels after that, so a name that is turned down ends in a failed check
    // and not in an endless loop.
    pane->presetDialogs.askName = [&asked](std::u16string& name, std::u16string& label,
                                           const std::vector<std::u16string>&) {
        asked.push_back(name);
        name = u"mine";
        label = u"自作";
        return asked.size() == 1;
    };
    pane->saveTimeControlPreset();
    const Effect::MovementParamsDefine* saved = registry->movementParams().find(u"mine");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->values, applied);
    EXPECT_EQ(saved->label, u"自作");
}

TEST_F(TimeSettingPaneTest, OptionsToggleTheEditorsGuides) {
    struct Toggle {
        uint32_t id;
        const char16_t* text;
        int32_t* value;
    };
    const Toggle toggles[] = {
        {kFirst, u"中間点の位置を表示", &pane->displaySectionPosition},
        {kFirst + 1, u"中間点の時間を表示", &pane->displaySectionTime},
        {kFirst + 2, u"時間制御の設定対象へ変更した時にウィンドウを表示", &pane->showWindowTargetMovement},
    };
    // The menu is built anew for each toggle, since its check marks reflect the values at that
    // moment. A value counts as on when above 0, and the command sets it to exactly 0 or 1.
    for (const Toggle& t : toggles) {
        const int32_t before = *t.value;
        Window::PopupMenu menu;
        pane->appendOptionsMenu(menu);
        EXPECT_EQ(menu.menu().itemText(t.id), std::u16string(t.text));
        EXPECT_EQ(menu.menu().isItemChecked(t.id), before > 0);
        menu.runCommand(t.id);
        EXPECT_EQ(*t.value, before > 0 ? 0 : 1);
    }
    EXPECT_TRUE(pane->editor().showSectionPositions);
    EXPECT_TRUE(pane->editor().showSectionTimes);
}

TEST_F(TimeSettingPaneTest, ADragKeepsItsPointsThroughTheRefreshAtEachStep) {
    pane->showTarget(object, &filter->size);
    // The graph is 280 x 260 from (10, 30): the first point's out handle ends at (80, 225).
    send(MessageKind::MouseMove, 80, 225);
    send(MessageKind::LButtonDown, 80, 225);
    // Equal handle parts on both points store as the empty list, which reads back as 0.25.
    send(MessageKind::MouseMove, 108, 199);
    // 28 pixels of 280 and 26 of 260 add 0.1 to each part, so the first handle is 0.35, 0.35 and
    // the last stays 0.25, 0.25. Reading the empty list back would reset the handle to 0.25; the
    // next check shows that the editor kept its own points.
    EXPECT_TRUE(filter->size.timeCurve.empty());
    EXPECT_NEAR(pane->editor().points()[0].dx, 0.35, 1e-12);
    // 56 pixels from the press make dx 0.45 while dy stays 0.35. The parts now differ, so four
    // values are stored.
    send(MessageKind::MouseMove, 136, 199);
    send(MessageKind::LButtonUp, 136, 199);
    EXPECT_EQ(filter->size.timeCurve.size(), 4u);
    EXPECT_NEAR(filter->size.timeCurve[0], 0.45, 1e-12);
}

} // namespace
