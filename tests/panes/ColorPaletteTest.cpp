/*
 * Checks the pane's 8 x 8 colour grid from the outside: pointer input and menu answers go in, and
 * the tests read back the palette entries, the edited item, the menus and the files. Scripted
 * dialogs stand in for the user. A dialog lambda stays installed until the next assignment, and a
 * refused answer is put to it again, so it has to end with an acceptable name or a cancel. Changes
 * are saved straight away, which the tests show by reloading the palettes or looking into the data
 * folder.
 */
#include "panes/ColorPalette.h"

#include "ColorPaneFixture.h"
#include "core/FileName.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Bytes = std::array<uint8_t, 3>;

class ColorPaletteTest : public ColorPaneFixture {
protected:
    Effect::PaletteManager& palettes() { return registry->palettes(); }
    Component::EffectColorPaletteControl& grid() { return pane->palette(); }
    // Moves the pointer onto cell (column, row) of the grid.
    void hoverCell(int32_t column, int32_t row) {
        // Multiplying before dividing keeps the integer rounding below one pixel, and the 2 steps
        // over the gap at the cell's left and top edge. With a grid 146 wide, column 1 starts at
        // 146 / 8 = 18, so the pointer lands 20 from the grid's left.
        const Window::Rect& r = grid().fullRect();
        moveTo(r.x + column * r.width / 8 + 2, r.y + row * r.height / 8 + 2);
    }
    // Keeps the order of the palette menu, because the tests take front() as the palette shown
    // when the stored one cannot be found.
    std::vector<std::u16string> paletteNames() {
        std::vector<std::u16string> names;
        for (const Effect::PaletteDefine* define : palettes().getPaletteMenuList())
            names.push_back(define->palette->name);
        return names;
    }
    // Names entry i of the shown palette through the dialog, confirming when asked.
    void nameEntry(int32_t index, const std::u16string& name, bool confirm = true) {
        // Captures the name by value, since the lambda stays in the pane's dialogs after
        // nameEntry() has returned. It accepts on every call, so a taken name with confirm = false
        // would be offered and declined without end.
        pane->dialogs.askPresetName = [name](std::u16string& asked, std::u16string&,
                                             const std::vector<std::u16string>&) {
            asked = name;
            return true;
        };
        // Cleared for this call, so that the list afterwards holds just what this naming asked.
        questions.clear();
        pane->dialogs.confirm = [this, confirm](const std::u16string& question) {
            questions.push_back(question);
            return confirm;
        };
        grid().setPresetName(index);
    }
    std::vector<std::u16string> questions;
};

TEST_F(ColorPaletteTest, TheStoredPaletteIsShownOrTheFirstWhenItIsGone) {
    ASSERT_FALSE(paletteNames().empty());
    EXPECT_EQ(grid().palette()->name, paletteNames().front());
    EXPECT_EQ(pane->selectPalette, paletteNames().front());
    // The stored name is picked up by a new pane, so makePane() has to follow.
    setOption("SelectPalette", "gone");
    makePane();
    EXPECT_EQ(grid().palette()->name, paletteNames().front());
    EXPECT_EQ(pane->selectPalette, paletteNames().front()) << "the option is rewritten";
}

TEST_F(ColorPaletteTest, CellsFollowThePointerAndAClickTakesTheColour) {
    pane->setTarget(focus, &colourEffect(*focus).color, false);
    // The entry index is row x 8 + column, so cell (1, 1) is entry 1 x 8 + 1 = 9. Its colour must
    // differ from the item's white, or the click would have nothing to record.
    grid().palette()->entries[9].color = {0.0f, 1.0f, 0.0f, 1.0f};
    hoverCell(1, 1);
    EXPECT_EQ(grid().hoverCell(), 9);
    expectOneStep(
        [&] {
            click(grid().fullRect().x + grid().fullRect().width / 8 + 2,
                  grid().fullRect().y + grid().fullRect().height / 8 + 2);
        },
        "palette click");
    EXPECT_EQ(bytes(colourEffect(*focus).color), (Bytes{0, 255, 0}));
    // The tip describes the hovered cell, so it is read while the pointer still rests where the
    // click left it.
    const std::u16string tip = grid().cellTip();
    EXPECT_NE(tip.find(u"R : 0\nG : 255\nB : 0"), std::u16string::npos)
        << std::string(tip.begin(), tip.end());
    // The grid starts at y 94 in this window, so (1, 1) lies outside it.
    moveTo(1, 1);
    EXPECT_EQ(grid().hoverCell(), -1);
}

TEST_F(ColorPaletteTest, TheCellMenuStoresCopiesAndPastesWithoutTheName) {
    grid().palette()->entries[0].name.clear();
    // With a name on entry 0 the unname item is enabled, which the empty disabledItems below
    // relies on.
    nameEntry(0, u"テスト赤");
    grid().palette()->entries[0].color = {1.0f, 0.0f, 0.0f, 1.0f};
    hoverCell(0, 0);
    // The answer is set before the message, because the menu opens and is answered inside send().
    answerMenus(u"コピー");
    send(MessageKind::ContextMenu, grid().fullRect().x + 2, grid().fullRect().y + 2);
    ASSERT_EQ(menusShown, 1);
    EXPECT_EQ(shownMenu, (std::vector<std::u16string>{u"現在の色を登録", u"コピー", u"貼り付け",
                                                      u"プリセット名を設定", u"プリセット名を解除"}));
    EXPECT_TRUE(disabledItems.empty());
    EXPECT_EQ(bytes(pane->copiedColor), (Bytes{255, 0, 0}));

    // Entry 1 has to be nameless beforehand: both the disabled unname item and the check that
    // pasting brings no name depend on it.
    grid().palette()->entries[1].name.clear();
    hoverCell(1, 0);
    answerMenus(u"貼り付け");
    send(MessageKind::ContextMenu, grid().fullRect().x + grid().fullRect().width / 8 + 2,
         grid().fullRect().y + 2);
    EXPECT_EQ(disabledItems, std::vector<std::u16string>{u"プリセット名を解除"}) << "an unnamed entry";
    EXPECT_EQ(bytes(grid().palette()->entries[1].color), (Bytes{255, 0, 0}));
    EXPECT_TRUE(grid().palette()->entries[1].name.empty()) << "the name is not pasted";

    // Saved at once: a reload reads the pasted colour back.
    const std::u16string shown = grid().palette()->name;
    // The name was copied before this call, because a reload may replace the palette object it
    // belongs to.
    palettes().reloadPalette();
    grid().setPalette(shown);
    EXPECT_EQ(bytes(grid().palette()->entries[1].color), (Bytes{255, 0, 0}));
}

TEST_F(ColorPaletteTest, AnotherEntrysNameMovesAfterTheQuestionAndTheOwnNameAsksNothing) {
    // A loaded palette may bring names of its own; with them cleared, entry 3 becomes the one
    // holder of the name.
    for (Effect::PaletteEntry& entry : grid().palette()->entries)
        entry.name.clear();
    nameEntry(3, u"空色");
    EXPECT_EQ(grid().palette()->entries[3].name, u"空色");
    nameEntry(3, u"空色");
    EXPECT_TRUE(questions.empty()) << "its own name";
    // Cancelling the question asks the name again; the test's dialog then cancels.
    int asked = 0;
    pane->dialogs.askPresetName = [&asked](std::u16string& name, std::u16string&,
                                           const std::vector<std::u16string>&) {
        name = u"空色";
        // Accepts the first call and cancels the second. Accepting again would offer the same
        // taken name and raise the same question.
        return asked++ == 0;
    };
    pane->dialogs.confirm = [this](const std::u16string& question) {
        questions.push_back(question);
        return false;
    };
    grid().setPresetName(5);
    // The name is offered, the move is declined, and the dialog comes back and cancels: two
    // dialogs, one question. The last nameEntry() call left the question list empty, so the count
    // covers this naming alone.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(grid().palette()->entries[5].name.empty());
    EXPECT_EQ(grid().palette()->entries[3].name, u"空色");
    nameEntry(5, u"空色", true);
    EXPECT_EQ(grid().palette()->entries[5].name, u"空色");
    EXPECT_TRUE(grid().palette()->entries[3].name.empty()) << "the name moved";
}

TEST_F(ColorPaletteTest, ANewPaletteCopiesTheColoursWithoutNamesAndUnsafeNamesAreAskedAgain) {
    grid().palette()->entries[2].color = {0.0f, 0.0f, 1.0f, 1.0f};
    // The source entry gets a name, so the empty names in the new palette show that names are
    // dropped in the copy and were not simply absent.
    nameEntry(2, u"青");
    std::vector<std::u16string> answers = {u"../escape", u"a/b", u"c\\d", u"mine"};
    size_t asked = 0;
    pane->dialogs.askPaletteName = [&](std::u16string& name) {
        // Running out of answers counts as a cancel, which ends the asking and keeps the index
        // inside the vector.
        if (asked >= answers.size())
            return false;
        name = answers[asked++];
        return true;
    };
    answerMenus(u"新しいパレットを作成");
    grid().selectPalette();
    EXPECT_EQ(asked, 4u) << "each unsafe name goes back to the dialog";
    EXPECT_EQ(grid().palette()->name, u"mine");
    EXPECT_EQ(pane->selectPalette, u"mine");
    EXPECT_EQ(bytes(grid().palette()->entries[2].color), (Bytes{0, 0, 255}));
    for (const Effect::PaletteEntry& entry : grid().palette()->entries)
        EXPECT_TRUE(entry.name.empty());
    // Gives the place where a palette of that name would be stored. For ../escape this is outside
    // the folder, and nothing may have been created there.
    const auto defaultPath = [](const char16_t* file) {
        std::u16string path = std::u16string(u"%Default%/") + file;
        System::FileName::expand(path);
        return std::filesystem::path(path);
    };
    EXPECT_TRUE(std::filesystem::exists(defaultPath(u"mine.palette")));
    EXPECT_FALSE(std::filesystem::exists(defaultPath(u"../escape.palette")));

    // Making it again asks before overwriting; cancel keeps it.
    answers = {u"mine"};
    // The dialog lambda holds the answers and the counter by reference, so resetting both rearms
    // it. If it is called again after the declined overwrite, no answer is left and it cancels.
    asked = 0;
    int confirmations = 0;
    pane->dialogs.confirm = [&confirmations](const std::u16string&) {
        ++confirmations;
        return false;
    };
    grid().createPalette();
    EXPECT_EQ(confirmations, 1);

    // The palette menu lists every palette and checks the shown one.
    answerMenus(paletteNames().front());
    grid().selectPalette();
    // Recorded when the menu opened, so it still names the new palette although the answer picks
    // the first one.
    EXPECT_EQ(checkedItems, std::vector<std::u16string>{u"mine"});
    EXPECT_EQ(shownMenu.back(), u"新しいパレットを作成");
}

TEST_F(ColorPaletteTest, NamesAPaletteFileCannotHoldAreAskedAgainAndAnEmptyNameUnnames) {
    for (Effect::PaletteEntry& entry : grid().palette()->entries)
        entry.name.clear();
    // The names with a bar, an equals sign and a line break are refused in turn and the fourth is
    // accepted, which brings the counter to 4.
    std::vector<std::u16string> answers = {u"赤|青", u"夕=焼", u"朝\n焼", u"朱"};
    size_t asked = 0;
    pane->dialogs.askPresetName = [&](std::u16string& name, std::u16string&,
                                      const std::vector<std::u16string>&) {
        if (asked >= answers.size())
            return false;
        name = answers[asked++];
        return true;
    };
    grid().setPresetName(6);
    EXPECT_EQ(asked, 4u) << "each name the file cannot hold goes back to the dialog";
    EXPECT_EQ(grid().palette()->entries[6].name, u"朱");

    answers = {u""};
    asked = 0;
    grid().setPresetName(6);
    EXPECT_TRUE(grid().palette()->entries[6].name.empty());
    // The preset list follows the entries, so a name taken off its entry must be gone from the
    // menu list as well.
    for (const Effect::PresetColorDefine* preset : palettes().getPresetColorMenuList())
        EXPECT_NE(preset->name, u"朱");
}

TEST_F(ColorPaletteTest, APresetsLabelReachesTheSettingsFileWithItsNameAndOutlivesARebuild) {
    for (Effect::PaletteEntry& entry : grid().palette()->entries)
        entry.name.clear();
    std::u16string offered;
    std::vector<std::u16string> offeredLabels;
    pane->dialogs.askPresetName = [&](std::u16string& name, std::u16string& label,
                                      const std::vector<std::u16string>& labels) {
        // The label comes in as the preset's current one and goes out as the chosen one, so it has
        // to be recorded before it is overwritten.
        offered = label;
        offeredLabels = labels;
        name = u"夕焼け";
        label = u"暖色";
        return true;
    };
    grid().setPresetName(4);
    // A nullopt means that no preset has the name, which keeps a lost preset apart from one whose
    // label is empty.
    const auto labelOf = [this](const std::u16string& name) -> std::optional<std::u16string> {
        for (const Effect::PresetColorDefine* preset : palettes().getPresetColorMenuList())
            if (preset->name == name)
                return preset->label;
        return std::nullopt;
    };
    EXPECT_EQ(labelOf(u"夕焼け"), u"暖色");
    // Written at once, beside the palette file that holds the name.
    const std::string ini = folder.readFile("install/data/zelto2.ini");
    EXPECT_NE(ini.find("[Color.夕焼け]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("label=暖色"), std::string::npos) << ini;

    // A rebuild of the presets makes the definitions anew; they read the label back, and the dialog
    // offers it again.
    palettes().reloadPresetColor();
    EXPECT_EQ(labelOf(u"夕焼け"), u"暖色");
    // The entry already has this name, so no question comes up and no confirm dialog has to be
    // supplied.
    grid().setPresetName(4);
    EXPECT_EQ(offered, u"暖色");
    EXPECT_NE(std::find(offeredLabels.begin(), offeredLabels.end(), u"暖色"), offeredLabels.end());
}

} // namespace
