/*
 * Drives the rows that edit an effect's values with mouse and key input, and checks the item, the
 * undo history and the saved project after each edit. A test makes an object, gets the row for one
 * of its items through rowOf, and clicks or types at the centre of the row's parts. Comparing the
 * project saved before an edit with the one saved after undo shows that a step restores everything
 * that is stored. Undo changes the item, so tests that look at a row afterwards first have it
 * reload through updateValue or procPaint.
 */
#include "panes/ValueRows.h"

#include "RowFixture.h"
#include "controls/Shortcut.h"
#include "core/Provider.h"
#include "panes/ColorFileRows.h"
#include "panes/NumberRow.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace Component;
using namespace TestSupport;
namespace Key = Platform::Ui::Key;

class ValueRowsTest : public RowFixture {
protected:
    // Takes the same way as an effect block: the item picks its control kind in createControl and
    // calls back into RowBlock, which makes the row. The cast then checks that the kind led to the
    // expected class.
    template <class Row>
    std::shared_ptr<Row> rowOf(Effect::EffectItem& item, const Edit::ObjectHandle& object) {
        // Gone when rowOf returns, while the row lives on; makeItemControl therefore hands the row
        // the fixture's own block, pane and formats.
        RowBlock maker(*this, object);
        std::shared_ptr<EffectItemBaseControl> made = item.createControl(maker);
        auto row = std::dynamic_pointer_cast<Row>(made);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a wrong class gives a
        // null row here and the tests that assert on it stop there.
        EXPECT_TRUE(row) << "the item asks for this row";
        if (row)
            place(*row);
        return row;
    }

    // What an effect block does with the row kind an item asks for.
    class RowBlock : public EffectSetting {
    public:
        // Rows are made for the object's first effect, so the item passed in has to belong to
        // effects[0].
        RowBlock(ValueRowsTest& test, Edit::ObjectHandle object) : test_(test), object_(std::move(object)) {}
        std::shared_ptr<EffectItemBaseControl> makeItemControl(EffectItemControlKind kind,
                                                               Effect::EffectItem& item) override {
            return makeValueRow(kind, *test_.block, object_->effects[0], item, object_, *test_.pane,
                                *test_.formats);
        }

    private:
        ValueRowsTest& test_;
        Edit::ObjectHandle object_;
    };

    // A key with Ctrl, and Shift when asked, held.
    void ctrlKey(uint32_t code, bool shift) {
        // Both modifiers are set before the key and released after it, so a call leaves none held
        // for later input.
        hold(Key::Control, true);
        hold(Key::Shift, shift);
        key(code);
        hold(Key::Control, false);
        hold(Key::Shift, false);
    }
};

TEST_F(ValueRowsTest, PressAnywhereOnACheckRowTogglesEverySelectedObjectAsOneStep) {
    const Edit::ObjectHandle focus = make(u"画像ファイル", 0, 0, 100);
    const Edit::ObjectHandle same = make(u"画像ファイル", 1, 0, 100);
    const Edit::ObjectHandle unselected = make(u"画像ファイル", 2, 0, 100);
    // The third object stays out of the selection, to show that the edit goes by selection and not
    // by the kind of effect.
    for (const Edit::ObjectHandle& object : {focus, same})
        scene().selectObject(object);
    auto row = rowOf<EffectItemCheckControl>(rowEffectOf(*focus).check, focus);
    ASSERT_TRUE(row);
    // Saved before the first click, to be compared after both clicks are undone.
    const std::string before = savedProject("before.zsp");
    const size_t stepsBefore = steps();
    click({150, 50}); // on the label
    EXPECT_TRUE(rowEffectOf(*focus).check.value);
    EXPECT_TRUE(rowEffectOf(*same).check.value);
    EXPECT_FALSE(rowEffectOf(*unselected).check.value);
    EXPECT_TRUE(row->check().checked);
    EXPECT_EQ(steps(), stepsBefore + 1);
    // Each changed effect hears of it with its own object and item.
    using Change = RowEffect::Change;
    // Checked after one click, so the list must hold exactly one entry: a change reported twice,
    // or reported with the focus object for both effects, would fail.
    EXPECT_EQ(rowEffectOf(*focus).changes,
              (std::vector<Change>{{focus.get(), focus->effects[0].get(), &rowEffectOf(*focus).check}}));
    EXPECT_EQ(rowEffectOf(*same).changes,
              (std::vector<Change>{{same.get(), same->effects[0].get(), &rowEffectOf(*same).check}}));
    // The state between the two clicks, which the first undo has to bring back.
    const std::string after = savedProject("after.zsp");
    click(centre(row->check())); // on the box
    EXPECT_FALSE(rowEffectOf(*focus).check.value);
    EXPECT_EQ(steps(), stepsBefore + 2);
    undo->undo();
    EXPECT_EQ(savedProject("undone1.zsp"), after);
    undo->undo();
    EXPECT_EQ(savedProject("undone2.zsp"), before);
    // The undo changed the item behind the row; updateValue carries the value back to the box.
    row->updateValue();
    EXPECT_FALSE(row->check().checked);
}

// An edit tells the effect only of an item that asks for it: every slider step of any other item would
// make the effect work again for nothing.
TEST_F(ValueRowsTest, OnlyItemsThatAskForItTellTheirEffectOfAnEdit) {
    setSliderOption("SliderMoveMode", 0); // a whole one per pixel
    // A case names an item and a way to edit it. The item is reached through a function because
    // each run works on a new object with its own effect.
    struct Case {
        const char* name;
        Effect::EffectItem& (*item)(RowEffect&);
        std::function<void(const Edit::ObjectHandle&)> edit;
    };
    const Case cases[] = {
        {"check", [](RowEffect& effect) -> Effect::EffectItem& { return effect.check; },
         [this](const Edit::ObjectHandle& object) {
             auto row = rowOf<EffectItemCheckControl>(rowEffectOf(*object).check, object);
             click(centre(row->check()));
         }},
        {"number slider", [](RowEffect& effect) -> Effect::EffectItem& { return effect.x; },
         [this](const Edit::ObjectHandle& object) {
             auto row = rowOf<EffectItemNumberControl>(rowEffectOf(*object).x, object);
             const Window::Point from = centre(row->startSlider());
             press(from);
             moveTo({from.x + 10, from.y});
             moveTo({from.x + 20, from.y});
             release({from.x + 20, from.y});
         }},
        {"text", [](RowEffect& effect) -> Effect::EffectItem& { return effect.text; },
         [this](const Edit::ObjectHandle& object) {
             auto row = rowOf<EffectItemTextControl>(rowEffectOf(*object).text, object);
             click(centre(row->editor()));
             type(u"ab");
         }},
        {"file", [](RowEffect& effect) -> Effect::EffectItem& { return effect.file; },
         [this](const Edit::ObjectHandle& object) {
             // File rows come from makeColorFileRow, since makeValueRow gives none for this kind.
             // Setting the path directly spares the test a file dialog.
             auto row = makeColorFileRow(EffectItemControlKind::File, *block, object->effects[0],
                                         rowEffectOf(*object).file, object, *formats);
             place(*row);
             row->updateFile(folder.wide("a.txt"));
         }},
    };
    int32_t layer = 0;
    for (const Case& c : cases) {
        for (const bool notify : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (notify ? " that asks" : " that does not ask"));
            // A new layer for each run keeps the objects, which span the same frames, from
            // meeting, and each effect starts with an empty list of changes.
            const Edit::ObjectHandle object = make(u"画像ファイル", layer++, 0, 100);
            RowEffect& effect = rowEffectOf(*object);
            Effect::EffectItem& item = c.item(effect);
            // Set before the edit makes its row, so the row never sees the other setting.
            item.setNotify(notify);
            const size_t stepsBefore = steps();
            c.edit(object);
            // Without this check an edit that did nothing would pass as an item that rightly kept
            // silent.
            EXPECT_GT(steps(), stepsBefore) << "the edit was made";
            const auto told =
                std::count_if(effect.changes.begin(), effect.changes.end(),
                              [&item](const RowEffect::Change& change) { return change.item == &item; });
            if (notify)
                EXPECT_GE(told, 1);
            else
                EXPECT_EQ(told, 0);
            EXPECT_EQ(size_t(told), effect.changes.size()) << "no other item was told of";
        }
    }
}

// Text typed over a value of 4, the value it should give, and whether the warning shows. With a
// warning the value is not used, as the row keeps its 4.
struct IntegerCase {
    const char16_t* typed;
    int32_t value;
    bool warned;
};

TEST_F(ValueRowsTest, IntegerRowTypingIsOneStepOfItsOwnObjectOnly) {
    const Edit::ObjectHandle focus = make(u"画像ファイル", 0, 0, 100);
    const Edit::ObjectHandle same = make(u"画像ファイル", 1, 0, 100);
    for (const Edit::ObjectHandle& object : {focus, same})
        scene().selectObject(object);
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; 40 is held to the upper limit
    // of 10. A lone minus is no number and is refused, while an emptied field gives 1 without a
    // warning.
    const IntegerCase cases[] = {
        {u"2.5", 3, false}, {u"-2.5", -3, false}, {u"40", 10, false}, {u"-", 1, true}, {u"", 1, false},
    };
    for (const IntegerCase& c : cases) {
        const std::u16string typed(c.typed);
        // Written straight to the item, so it adds no undo step; it comes before the row is made
        // and the project saved, so both start from 4.
        rowEffectOf(*focus).count.value = 4;
        auto row = rowOf<EffectItemIntegerControl>(rowEffectOf(*focus).count, focus);
        ASSERT_TRUE(row);
        // Takes away a warning left by the case before, which would otherwise count for this one.
        Window::ToolTips::hide();
        const std::string before = savedProject("before.zsp");
        const size_t stepsBefore = steps();
        click(centre(row->slider()));
        // Typing replaces the old text, as 2.5 gives 3 and not 42.5 held to 10. The empty case
        // needs a backspace, or nothing would be typed and the 4 would stay.
        type(typed.empty() ? u"\b" : typed);
        key(Key::Return);
        // Narrowing each unit to a char works because the typed texts are plain ASCII.
        const std::string label(typed.begin(), typed.end());
        const int32_t expected = c.warned ? 4 : c.value;
        EXPECT_EQ(rowEffectOf(*focus).count.value, expected) << label;
        EXPECT_EQ(rowEffectOf(*same).count.value, 1) << label << ": other objects keep theirs";
        EXPECT_EQ(tips.shown() && tips.text() == kInvalidValueText, c.warned) << label;
        // A refused entry leaves the 4 as it was and must add no step to the history.
        EXPECT_EQ(steps(), stepsBefore + (expected != 4 ? 1 : 0)) << label;
        // With no step recorded there is nothing of this case to undo.
        if (expected == 4)
            continue;
        undo->undo();
        EXPECT_EQ(savedProject("undone.zsp"), before) << label;
    }
}

TEST_F(ValueRowsTest, LayerRangeShowsZeroAsDashesAndUndoesItsRange) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto row = rowOf<EffectItemIntegerControl>(effectOf(*object, 0).range, object);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->slider().zeroText, u"---");
    // The text itself is empty at 0, so the dashes are never part of what the user edits.
    EXPECT_EQ(row->slider().text(), u"") << "0 shows the dashes in place of its text";
    const std::string before = savedProject("before.zsp");
    click(centre(row->slider()));
    type(u"3");
    key(Key::Return);
    EXPECT_EQ(effectOf(*object, 0).range.value, 3);
    undo->undo();
    EXPECT_EQ(effectOf(*object, 0).range.value, 0);
    EXPECT_EQ(savedProject("undone.zsp"), before);
}

TEST_F(ValueRowsTest, StringRowKeepsOneLineAndRecordsEachChange) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto row = rowOf<EffectItemStringControl>(rowEffectOf(*object).caption, object);
    ASSERT_TRUE(row);
    const std::string before = savedProject("before.zsp");
    const size_t stepsBefore = steps();
    click(centre(row->editor()));
    // The two line breaks are dropped and make no step: four characters typed, two letters kept,
    // two steps recorded.
    type(u"a\rb\n");
    EXPECT_EQ(rowEffectOf(*object).caption.text, u"ab");
    EXPECT_EQ(steps(), stepsBefore + 2);
    undo->undo();
    undo->undo();
    EXPECT_EQ(savedProject("undone.zsp"), before);
    row->updateValue();
    EXPECT_EQ(row->editor().text(), u"");
}

TEST_F(ValueRowsTest, StringAndTextEditorsLieOnTheGroupingColour) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto line = rowOf<EffectItemStringControl>(rowEffectOf(*object).caption, object);
    auto text = rowOf<EffectItemTextControl>(effectOf(*object, 0).text, object);
    ASSERT_TRUE(line && text);
    // The editor's frame is the border colour; just inside it, below any text, is the background.
    const auto insideCorner = [](const Window::WindowControl& control) {
        // Three pixels in from the right and bottom edges passes the frame and keeps clear of
        // text, which starts at the top left.
        const Window::Rect& r = control.fullRect();
        return Window::Point{r.x + r.width - 3, r.y + r.height - 3};
    };
    const Canvas::Color grouping{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f};
    struct Case {
        const char* name;
        EffectItemBaseControl& row;
        const Window::WindowControl& part;
    };
    const Case cases[] = {
        {"string editor", *line, line->editor()},
        {"text editor", *text, text->editor()},
        {"text scroll bar", *text, text->scrollBar()},
    };
    for (const Case& c : cases) {
        // Each row is painted right before its pixel is read, so the result does not depend on
        // what the other row drew in the shared picture.
        c.row.procPaint();
        const Window::Point at = insideCorner(c.part);
        const Canvas::Color seen = picture.surface().pixel(uint32_t(at.x), uint32_t(at.y));
        // 0.01 is wider than one step of an 8-bit channel, about 0.004, so rounding in the picture
        // does not matter.
        EXPECT_NEAR(seen.r, grouping.r, 0.01f) << c.name;
        EXPECT_NEAR(seen.g, grouping.g, 0.01f) << c.name;
        EXPECT_NEAR(seen.b, grouping.b, 0.01f) << c.name;
    }
}

TEST_F(ValueRowsTest, TextRowUndoKeysStepOnlyItsOwnTyping) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto text = rowOf<EffectItemTextControl>(effectOf(*object, 0).text, object);
    auto check = rowOf<EffectItemCheckControl>(rowEffectOf(*object).check, object);
    ASSERT_TRUE(text && check);
    EXPECT_EQ(text->fullRect().height, 4 * 20);
    const Window::Point field = centre(text->editor());
    click(field);
    type(u"ab");
    EXPECT_EQ(effectOf(*object, 0).text.text, u"ab");
    // Each letter was its own step, so one undo takes back the b and leaves the a. With Shift, the
    // next call does it again.
    ctrlKey('Z', false);
    EXPECT_EQ(effectOf(*object, 0).text.text, u"a");
    EXPECT_EQ(text->editor().text(), u"a");
    ctrlKey('Z', true);
    EXPECT_EQ(effectOf(*object, 0).text.text, u"ab");

    // Another edit is next in the history: the text keys leave it alone.
    check->check().clickCallback(check->check());
    click(field);
    // The newest step now belongs to the check box. The key must neither undo that step nor reach
    // past it to the typing, so both values stay.
    ctrlKey('Z', false);
    EXPECT_TRUE(rowEffectOf(*object).check.value);
    EXPECT_EQ(effectOf(*object, 0).text.text, u"ab");
}

TEST_F(ValueRowsTest, TheTextRowsNameTipGoesWhenThePointerLeavesIt) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto text = rowOf<EffectItemTextControl>(effectOf(*object, 0).text, object);
    auto line = rowOf<EffectItemStringControl>(rowEffectOf(*object).caption, object);
    ASSERT_TRUE(text && line);
    // Moves the second row below the first with a gap of 10, so the pointer really leaves one when
    // it goes to the other.
    line->setLayout(0, text->fullRect().height + 10, 0, line->fullRect().height);
    line->updateRect();
    line->procMove();
    moveTo(centre(text->editor()));
    // The hover message is sent by hand, so the test need not wait for the pointer to rest.
    send(MessageKind::MouseHover, 0, 0);
    ASSERT_TRUE(tips.shown());
    EXPECT_EQ(tips.hideMode(), 0);
    // The other row is edited: the name of the first does not stay over it.
    click(centre(line->editor()));
    type(u"x");
    EXPECT_EQ(rowEffectOf(*object).caption.text, u"x");
    EXPECT_FALSE(tips.shown());
}

// The shell's key table with undo bound to Ctrl+Y instead of Ctrl+Z.
class RebindingKeys : public Window::ShortcutRegistry {
public:
    // The table is fixed, so registering and removing do nothing.
    void registerShortcut(std::u16string, uint32_t, std::function<void()>, Platform::Ui::Menu*,
                          uint32_t) override {}
    void removeMenuShortcuts() override {}
    uint32_t getKeyCommand(uint32_t key, uint32_t modifiers) const override {
        // The modifiers must match exactly: Ctrl+Shift+Y gives 0, no command, and so does Ctrl+Z.
        return key == 'Y' && modifiers == Window::KeyCode::Ctrl ? Window::KeyCode::Undo : 0;
    }

private:
    // Declaring a RebindingKeys object is enough to put its table in use, as the test below relies
    // on.
    System::Provider<Window::ShortcutRegistry> provider_{*this};
};

TEST_F(ValueRowsTest, TextRowFollowsTheKeysTheUserBoundToUndo) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto row = rowOf<EffectItemTextControl>(effectOf(*object, 0).text, object);
    ASSERT_TRUE(row);
    // Comes into being after the row, so the row has to look the binding up when a key arrives and
    // not when it is made.
    RebindingKeys keys;
    click(centre(row->editor()));
    type(u"ab");
    ctrlKey('Z', false);
    EXPECT_EQ(effectOf(*object, 0).text.text, u"ab") << "no longer the undo key";
    ctrlKey('Y', false);
    EXPECT_EQ(effectOf(*object, 0).text.text, u"a");
}

TEST_F(ValueRowsTest, TextRowReloadsATextOfTheSameLengthBeforeTheNextKey) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto row = rowOf<EffectItemTextControl>(effectOf(*object, 0).text, object);
    ASSERT_TRUE(row);
    click(centre(row->editor()));
    type(u"x");
    // Selects the x so that y replaces it: the text changes while its length stays 1.
    row->editor().select(0, 1);
    type(u"y");
    EXPECT_EQ(effectOf(*object, 0).text.text, u"y");
    undo->undo(); // the project's undo: "x" again, as long as "y"
    // Painting is where the editor picks up the item's text. Comparing lengths would miss this
    // change, as both texts have one letter.
    row->procPaint();
    EXPECT_EQ(row->editor().text(), u"x");
    // Puts the caret behind the x. Had the editor kept its old y, the next key would write yz over
    // the restored text.
    row->editor().select(1, 1);
    type(u"z");
    EXPECT_EQ(effectOf(*object, 0).text.text, u"xz");
}

TEST_F(ValueRowsTest, ButtonRowRunsTheActionAndRecordsNothing) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    auto row = rowOf<EffectItemButtonControl>(rowEffectOf(*object).button, object);
    ASSERT_TRUE(row);
    const size_t stepsBefore = steps();
    click(centre(row->button()));
    EXPECT_EQ(rowEffectOf(*object).pressed, 1);
    // Pressing runs the action once but is no edit, so undo has nothing to take back.
    EXPECT_EQ(steps(), stepsBefore);
}

TEST_F(ValueRowsTest, HiddenItemsGetNoRowAndOtherKindsAreLeftToTheirMakers) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 100);
    RowBlock maker(*this, object);
    rowEffectOf(*object).check.visible = false;
    // An invisible item returns no row even though the maker could build one for its kind.
    EXPECT_FALSE(rowEffectOf(*object).check.createControl(maker));
    // A null result tells the caller that this kind has its own maker, here makeColorFileRow.
    EXPECT_FALSE(makeValueRow(EffectItemControlKind::File, *block, object->effects[0],
                              effectOf(*object, 0).file, object, *pane, *formats));
}

} // namespace
