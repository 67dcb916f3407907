/*
 * Tests what the blocks of a setting pane offer and do: header buttons, menu entries, and the
 * commands that enable, lock, paste, cut, reset, fold and drag effects. A test places an object
 * with showObject, addresses a block by its index, runs a command and compares the object's
 * effects. Where an object has an input and an output, these two share block 0, so the filter of
 * block n is effects[n + 1]. Edits mostly go through expectOneStep, which hands back the log line
 * and leaves the change redone, so later checks build on the changed object.
 */
#include "panes/EffectBlock.h"

#include "SettingBlocksFixture.h"
#include "controls/RectControl.h"
#include "panes/BlockHeader.h"
#include "panes/EffectItemControl.h"
#include "timeline/EditService.h"
#include "timeline/EffectManager.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Component::BlockTarget;
using Component::HeaderButtonKind;
using Component::SwitchMenu;
using namespace TestSupport;
namespace Commands = Component::BlockCommands;

class EffectBlockTest : public SettingBlocksFixture {
protected:
    // Asks the pane for its object and blocks at each call. After a command that adds or removes
    // effects, call it again rather than keep an earlier target.
    BlockTarget block(size_t index) { return {pane->object(), pane->blocks(), index}; }
    std::vector<std::u16string> names() { return effectNames(*pane->object()); }
};

TEST_F(EffectBlockTest, HeaderButtonsFollowTheEffectKindAndMedia) {
    using K = HeaderButtonKind;
    struct Case {
        const char16_t* input; // the object's first effect
        // Also decides what the object is made of: an index above 0 gives it a filter, so that
        // block 1 exists.
        size_t blockIndex;
        std::vector<K> buttons;
        // The menu carried by the Switch button, or None where the header has no such button.
        SwitchMenu menu;
        const char16_t* enableTip;
    };
    const char16_t* object = u"オブジェクトの表示・非表示";
    const char16_t* filter = u"フィルタ効果の有効・無効";
    const Case cases[] = {
        // An image drawn through "標準描画": clipping and camera.
        {u"画像ファイル",
         0,
         {K::Enable, K::Lock, K::Switch, K::Clipping, K::Camera},
         SwitchMenu::Input,
         object},
        // Sound only: no lock, and no picture to clip.
        {u"音声ファイル", 0, {K::Enable, K::Switch}, SwitchMenu::Input, object},
        // A filter block of a video object.
        {u"画像ファイル", 1, {K::Enable, K::Lock, K::Switch}, SwitchMenu::Filter, filter},
        // Control objects: only the time control switches.
        {u"カメラ制御", 0, {K::Enable, K::Lock}, SwitchMenu::None, object},
        {u"時間制御(オブジェクト)", 0, {K::Enable, K::Lock, K::Switch}, SwitchMenu::Control, object},
        // A filter object's own first block is still a filter.
        {u"ぼかし", 0, {K::Enable, K::Lock, K::Switch}, SwitchMenu::Filter, filter},
    };
    // Goes up with each case, so that the objects lie on layers of their own.
    int32_t layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockIndex << " of layer " << layer);
        showObject(c.blockIndex > 0 ? std::vector<const char16_t*>{u"ぼかし"}
                                    : std::vector<const char16_t*>{},
                   layer++, c.input);
        const BlockTarget target = block(c.blockIndex);
        const auto buttons =
            Component::headerButtons(*target.effect(), target.secondEffect().get(), target.firstBlock());
        std::vector<K> kinds;
        // Stays None when the loop meets no Switch button, which is what the camera control case
        // expects.
        SwitchMenu menu = SwitchMenu::None;
        for (const auto& button : buttons) {
            kinds.push_back(button.kind);
            if (button.kind == K::Switch)
                menu = button.menu;
        }
        EXPECT_EQ(kinds, c.buttons);
        EXPECT_EQ(menu, c.menu);
        // The enable button comes first in each case, so the front button's tip tells whether the
        // block switches the whole object or one filter.
        EXPECT_EQ(buttons.front().toolTip, std::u16string(c.enableTip));
    }
    // The plain output has neither camera nor clipping; the title names both effects of an input block.
    const Edit::ObjectHandle plain = showObject({}, layer++);
    // Swaps the output of an object the pane already shows. The rebuild after it must come before
    // block(0), which reads the pane's blocks.
    Edit::EffectManager::setEffectByDefine(*plain, registry->findEffect(u"基本出力"));
    pane->rebuildEffectSettings();
    const BlockTarget target = block(0);
    // Three are left of the five buttons in the first case: Clipping and Camera go, while Enable,
    // Lock and Switch stay.
    EXPECT_EQ(Component::headerButtons(*target.effect(), target.secondEffect().get(), true).size(), 3u);
    EXPECT_EQ(Component::headerTitle(*target.effect(), target.secondEffect().get()),
              u"画像ファイル [基本出力]");
}

TEST_F(EffectBlockTest, ChecksAreOneUndoStepWithTheirLogLinesAndRequests) {
    const Edit::ObjectHandle object = showObject({u"ぼかし"}, 2);
    // A known start for the clipping case, whose condition wants the camera off although that
    // command is not the one that turns it off.
    object->camera = false;
    // One command with the log line it must write and the condition that must hold once it has
    // been undone and redone.
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string line;
        std::function<bool()> done;
    };
    // The conditions below read the flags through these three handles after an undo and a redo, so
    // the effects behind them must still carry the current state.
    const auto input = object->effects[0];
    const auto output = object->effects[1];
    const auto blur = object->effects[2];
    // The cases run in this order on one object and build on each other. Disabling the input
    // leaves the output enabled, whereas locking it locks both but not the filter. Clipping and
    // camera exclude each other: the last three cases turn clipping on, then the camera, then
    // clipping again, and each time the other one must be off.
    const Case cases[] = {
        {"disable filter", [&] { Commands::setEnableEffect(object, blur, false); },
         "Edit::EditCommand::setEnableEffect set enable effect [ぼかし] layer=2 frame=0 enable=0",
         [&] { return blur->disabled; }},
        {"disable input", [&] { Commands::setEnableEffect(object, input, false); },
         "Edit::EditCommand::setEnableEffect set enable effect [画像ファイル] layer=2 frame=0 enable=0",
         [&] { return input->disabled && !output->disabled; }},
        {"lock input", [&] { Commands::setLockEffect(object, input, true); },
         "Edit::EditCommand::setLockEffect set lock effect [画像ファイル] layer=2 frame=0 lock=1",
         [&] { return input->locked && output->locked && !blur->locked; }},
        {"lock filter", [&] { Commands::setLockEffect(object, blur, true); },
         "Edit::EditCommand::setLockEffect set lock effect [ぼかし] layer=2 frame=0 lock=1",
         [&] { return blur->locked; }},
        {"clipping", [&] { Commands::setEnableClippingObject(object, true); },
         "Edit::EditCommand::setEnableClippingObject set enable clipping layer=2 frame=0 enable=1",
         [&] { return object->clipping && !object->camera; }},
        {"camera drops clipping", [&] { Commands::setEnableCameraObject(object, true); },
         "Edit::EditCommand::setEnableCameraObject set enable camera layer=2 frame=0 enable=1",
         [&] { return object->camera && !object->clipping; }},
        {"clipping drops camera", [&] { Commands::setEnableClippingObject(object, true); },
         "Edit::EditCommand::setEnableClippingObject set enable clipping layer=2 frame=0 enable=1",
         [&] { return object->clipping && !object->camera; }},
    };
    for (const Case& c : cases) {
        // Read anew for each case because the counter runs on through the whole test.
        const int requests = renderer->requests;
        EXPECT_EQ(expectOneStep(c.run, c.what), c.line);
        EXPECT_TRUE(c.done()) << c.what;
        EXPECT_EQ(renderer->requests, requests + 3) << c.what; // change, undo, redo
    }
    // A block check after a row's live edit keeps the edit as a step of its own.
    Control::RectControl host(pane->controls, 0, 0, 200, 100);
    Component::EffectItemControl row(host, input, effectOf(*object, 0).range, object, 20);
    const size_t count = steps();
    // No endLiveEdit follows: the lock command below has to close the live edit itself.
    row.beginLiveEdit();
    row.changeLive<Effect::EffectItemInteger>([](Effect::EffectItemInteger& item) { item.value = 4; });
    // The filter is still locked from the "lock filter" case, so unlocking it is a real change
    // with a step of its own.
    Commands::setLockEffect(object, blur, false);
    EXPECT_FALSE(row.liveEditing());
    // One step for the live edit and one for the lock. The first undo brings back the lock and
    // leaves the value at 4, the second takes the value back to 0.
    EXPECT_EQ(steps(), count + 2);
    undo->undo();
    EXPECT_TRUE(blur->locked);
    EXPECT_EQ(effectOf(*object, 0).range.value, 4);
    undo->undo();
    EXPECT_EQ(effectOf(*object, 0).range.value, 0);
}

TEST_F(EffectBlockTest, MenuGreysWhatTheBlockCannotDo) {
    // Two filters give three blocks: block 0 with input and output, blocks 1 and 2 with effects[2]
    // and effects[3].
    showObject({u"ぼかし", u"ぼかし"});
    struct Case {
        size_t index;
        bool clipboard;
        // The cut and copy flags also stand for the variants that take the following effects. The
        // last flag tells whether the two switch entries exist, not whether they are enabled.
        bool remove, cut, copy, paste, switching;
    };
    const Case cases[] = {
        {0, false, false, false, false, false, true},
        {0, true, false, false, false, true, true},
        {1, false, true, true, true, false, false},
        {2, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.index << " clipboard " << c.clipboard);
        // The clipboard belongs to the pane and outlasts a case. Without this, the entry from the
        // second case would still enable pasting in the third.
        pane->effectClipboard.entries.clear();
        if (c.clipboard)
            pane->effectClipboard.entries.push_back(pane->object()->effects[2]);
        // A new menu for each case, since appendBlockMenu adds to whatever the menu already holds.
        Window::PopupMenu menu;
        Component::appendBlockMenu(menu, *pane, c.index);
        const Platform::Ui::Menu& m = menu.menu();
        EXPECT_EQ(entry(m, u"フィルタ効果を削除")->enabled, c.remove);
        EXPECT_EQ(entry(m, u"切り取り")->enabled, c.cut);
        EXPECT_EQ(entry(m, u"以降を切り取り")->enabled, c.cut);
        EXPECT_EQ(entry(m, u"コピー")->enabled, c.copy);
        EXPECT_EQ(entry(m, u"以降をコピー")->enabled, c.copy);
        EXPECT_EQ(entry(m, u"貼り付け")->enabled, c.paste);
        // An input block has the switch entries and a filter block lacks them altogether, so
        // presence is tested here. The entries above are there in each case and are merely greyed.
        EXPECT_EQ(entry(m, u"オブジェクトの入力切替").has_value(), c.switching);
        EXPECT_EQ(entry(m, u"オブジェクトの出力切替").has_value(), c.switching);
        for (const char16_t* always : {u"フィルタ効果を追加", u"設定を初期化", u"設定を保存",
                                       u"エイリアスを作成", u"全ての項目を折りたたみ/展開", u"オプション"})
            EXPECT_TRUE(entry(m, always).has_value()) << std::string(always, always + 2).size();
    }
    pane->effectClipboard.entries.clear();
}

TEST_F(EffectBlockTest, PasteTakesOnlyFiltersThatSuitTheObjectsMedia) {
    // The object's first effect's usage against the filter's media.
    struct Case {
        const char16_t* input;
        const char16_t* filter;
        bool pasted;
    };
    const Case cases[] = {
        {u"画像ファイル", u"ぼかし", true},    // 1 on 1
        {u"画像ファイル", u"反復", true},      // both media on a picture
        {u"画像ファイル", u"音量調整", false}, // sound on a picture
        {u"音声ファイル", u"音量調整", true},  // 2 on 2
        {u"音声ファイル", u"ぼかし", false},
        {u"音声ファイル", u"反復", true},
        {u"動画ファイル", u"ぼかし", true}, // a video file takes either
        {u"動画ファイル", u"音量調整", true},
        {u"カメラ制御", u"ぼかし", false}, // a camera control takes no filter of another media
    };
    int32_t layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << layer);
        const Edit::ObjectHandle object = showObject({}, layer++, c.input);
        // A clipboard of the test's own, filled with a newly made effect, so neither the pane's
        // clipboard nor another object has a part in the result.
        Component::EffectClipboard clipboard;
        clipboard.entries.push_back(Edit::EffectManager::newInstance(registry->findEffect(c.filter)));
        // Counted per object because the inputs need not bring the same number of effects. A
        // refused paste leaves this number as it is.
        const size_t before = object->effects.size();
        Commands::pasteEffect(clipboard, block(0));
        EXPECT_EQ(object->effects.size(), before + (c.pasted ? 1 : 0));
        if (c.pasted) {
            // Pasting onto block 0 puts the filter behind the input and output. The object had no
            // other filter, so the new one is also the last effect.
            EXPECT_EQ(std::u16string(object->effects.back()->name()), c.filter);
        }
    }
}

TEST_F(EffectBlockTest, CutAndCopyKeepSnapshotsAndTheFollowingOnesTheLiveEffects) {
    // Blocks 1, 2 and 3 hold effects[2], [3] and [4]. The texts set next tell the effects apart
    // where names repeat.
    const Edit::ObjectHandle object = showObject({u"ぼかし", u"反復", u"ぼかし"});
    effectOf(*object, 2).text.text = u"one";
    effectOf(*object, 3).text.text = u"two";
    Component::EffectClipboard& clipboard = pane->effectClipboard;

    Commands::copyEffect(clipboard, block(1));
    EXPECT_EQ(infoLines().back(), "Component::EffectSetting copy effect");
    ASSERT_EQ(clipboard.entries.size(), 1u);
    // Copying one effect stores a new instance. The text changed afterwards on the object must not
    // reach it, so the entry still reads "one".
    EXPECT_NE(clipboard.entries[0], object->effects[2]);
    effectOf(*object, 2).text.text = u"changed";
    EXPECT_EQ(static_cast<TimelineEffect&>(*clipboard.entries[0]).text.text, u"one");

    Commands::copyAfterEffect(clipboard, block(2));
    EXPECT_EQ(infoLines().back(), "Component::EffectSetting copy after effect");
    ASSERT_EQ(clipboard.entries.size(), 2u);
    // Copying the following effects stores the object's own handles, so the edits made below
    // before pasting do show in the pasted effects.
    EXPECT_EQ(clipboard.entries[0], object->effects[3]);
    EXPECT_EQ(clipboard.entries[1], object->effects[4]);
    effectOf(*object, 3).text.text = u"later";
    // A moving value needs one value per section boundary once pasted.
    effectOf(*object, 3).x.setMovement(registry->findMovement(u"直線移動"));
    // A single value on purpose: the paste has to fill it up, and the pasted effect ends with
    // three values.
    effectOf(*object, 3).x.values = {5};

    // Pasted onto the input block: in clipboard order, as the first filters, with the values of now and
    // one value per section boundary.
    EXPECT_EQ(expectOneStep([&] { Commands::pasteEffect(clipboard, block(0)); }, "paste"),
              "Component::EffectSetting paste effect");
    // The two clipboard entries land at indices 2 and 3 and push the three older filters to 4, 5
    // and 6.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"反復", u"ぼかし",
                                                    u"ぼかし", u"反復", u"ぼかし"}));
    EXPECT_EQ(effectOf(*object, 2).text.text, u"later");
    // Index 5 is where the copied effect now stands, moved up by two. The pasted one must be
    // another instance, or editing one would change both.
    EXPECT_NE(object->effects[2], object->effects[5]);
    EXPECT_EQ(effectOf(*object, 2).x.values.size(), 3u);

    // A cut takes a snapshot and removes the effect; cutting the following ones takes them as they are.
    const auto third = object->effects[3];
    EXPECT_EQ(expectOneStep([&] { Commands::cutEffect(clipboard, block(2)); }, "cut"),
              "Component::EffectSetting cut effect");
    // A cut replaces what the clipboard held: the two entries of the last copy are gone.
    ASSERT_EQ(clipboard.entries.size(), 1u);
    EXPECT_NE(clipboard.entries[0], third);
    EXPECT_EQ(object->effects.size(), 6u);
    // Taken before the cut, as the effects leave the object with it. With six effects left, block
    // 3 starts at index 4, so the tail has two handles and four effects remain.
    const std::vector<Component::EffectHandle> tail(object->effects.begin() + 4, object->effects.end());
    EXPECT_EQ(expectOneStep([&] { Commands::cutAfterEffect(clipboard, block(3)); }, "cut after"),
              "Component::EffectSetting cut after effect");
    EXPECT_EQ(clipboard.entries, tail);
    EXPECT_EQ(object->effects.size(), 4u);

    // The first block is never cut.
    const size_t count = steps();
    Commands::cutEffect(clipboard, block(0));
    Commands::cutAfterEffect(clipboard, block(0));
    EXPECT_EQ(steps(), count);
    EXPECT_EQ(object->effects.size(), 4u);
}

TEST_F(EffectBlockTest, RemoveDefaultsAndFoldingThroughTheMenu) {
    const Edit::ObjectHandle object = showObject({u"ぼかし"});
    // Works like a user's choice: builds the block's menu, finds the entry by its text and runs
    // the command with that entry's id.
    const auto run = [&](size_t index, const std::u16string& text) {
        Window::PopupMenu menu;
        Component::appendBlockMenu(menu, *pane, index);
        menu.runCommand(entry(menu.menu(), text)->id);
    };
    effectOf(*object, 0).text.text = u"input";
    effectOf(*object, 1).text.text = u"output";
    // Block 0 holds two effects. The log line names just the input, yet the output's text must be
    // reset as well.
    EXPECT_EQ(expectOneStep([&] { run(0, u"設定を初期化"); }, "defaults"),
              "Component::EffectSetting initialize effect [画像ファイル]");
    EXPECT_EQ(effectOf(*object, 0).text.text, u"");
    EXPECT_EQ(effectOf(*object, 1).text.text, u"");

    EXPECT_EQ(expectOneStep([&] { run(1, u"フィルタ効果を削除"); }, "remove"),
              "Edit::EditCommand::removeEffect remove effect [ぼかし] layer=0 frame=0");
    EXPECT_EQ(object->effects.size(), 2u);

    // Folding is no edit: everything folds, then everything unfolds.
    const size_t count = steps();
    // Starts from a mixed state, one folded and one open. The first run then folds both, and the
    // second, finding both folded, opens them.
    object->effects[1]->folded = true;
    run(0, u"全ての項目を折りたたみ/展開");
    EXPECT_TRUE(object->effects[0]->folded && object->effects[1]->folded);
    run(0, u"全ての項目を折りたたみ/展開");
    EXPECT_FALSE(object->effects[0]->folded || object->effects[1]->folded);
    EXPECT_EQ(steps(), count);
}

TEST_F(EffectBlockTest, FilterDragMovesPastHalfTheNeighbourAndIsOneUndoStep) {
    struct Step {
        // How far the block was dragged, its own height, and the heights of its neighbours, with 0
        // where the row has none.
        int32_t dy, height, above, below;
        bool up, down;
        // -1 to move up, 1 to move down, 0 to stay.
        int32_t direction;
    };
    // The thresholds in the rows fit min((height - above) / 2, 0) - 4 upwards and min(below,
    // (height + below) / 2) + 4 downwards. For a neighbour of 40 above a block of 22 that is -9 -
    // 4 = -13, so -12 stays and -14 moves. Reaching the threshold is not enough: -4 and 26 both
    // stay.
    const Step steps_[] = {
        {-5, 22, 22, 0, true, false, -1},                                    // min(0, 0) - 4 = -4
        {-4, 22, 22, 0, true, false, 0},   {-5, 22, 22, 0, false, false, 0}, // the effect before is no filter
        {-12, 22, 40, 0, true, false, 0},                                    // min(-9, 0) - 4 = -13
        {-14, 22, 40, 0, true, false, -1}, {27, 22, 0, 22, false, true, 1},  // min(22, 22) + 4 = 26
        {26, 22, 0, 22, false, true, 0},   {15, 22, 0, 10, false, true, 1},  // min(10, 16) + 4 = 14
        {30, 22, 0, 22, false, false, 0},  {0, 22, 22, 22, true, true, 0},
    };
    for (const Step& s : steps_)
        EXPECT_EQ(Component::filterDragStep(s.dy, s.height, s.above, s.below, s.up, s.down), s.direction)
            << s.dy << " " << s.height;

    const Edit::ObjectHandle object = showObject({u"ぼかし", u"反復", u"ぼかし"});
    const Edit::ObjectHandle lone = showObject({u"ぼかし"}, 1);
    // A lone filter has no other filter to change places with, and the input in the next check is
    // not a filter at all.
    EXPECT_FALSE(Component::FilterDrag::canDrag(*lone, *lone->effects[2]));
    EXPECT_FALSE(Component::FilterDrag::canDrag(*object, *object->effects[0]));
    EXPECT_TRUE(Component::FilterDrag::canDrag(*object, *object->effects[2]));
    // The lone object was shown last, so the focus goes back to the object that is dragged.
    edit->setFocusObject(object);

    const int requests = renderer->requests;
    const auto dragged = object->effects[2];
    expectOneStep(
        [&] {
            // The drag lives inside the step: its moves reorder the effects at once, from index 2
            // to 4, and the release makes one undo step of them.
            Component::FilterDrag drag(object, dragged);
            drag.move(1);
            drag.move(1);
            EXPECT_EQ(object->effects[4], dragged);
            drag.move(1); // the last one stays
            drag.release();
        },
        "drag");
    EXPECT_EQ(names(),
              (std::vector<std::u16string>{u"画像ファイル", u"標準描画", u"反復", u"ぼかし", u"ぼかし"}));
    EXPECT_EQ(object->effects[4], dragged);
    EXPECT_EQ(renderer->requests, requests + 3); // one at the release, then undo and redo
}

} // namespace
