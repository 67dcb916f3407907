/*
 * Checks dialog layout, item validation, routing of commands and keys, translation and the modal
 * run. Two fixture tests run the modal loop through create; the other fixture tests use layOut and
 * then act on the controls. Items, modes and settings are put in place before layOut, because
 * controls exist only after it, and values reach an item from its control through submit. Tooltips
 * and menu state are shared across dialogs, so loops over several cases reset them where a check
 * depends on them.
 */
#include "controls/Dialog.h"

#include "DialogFixture.h"
#include "controls/DialogItems.h"
#include "controls/Shortcut.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "core/TranslateService.h"
#include "support/ThrownText.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace DialogTestSupport;
using TestSupport::thrownText;

// Recomputes the expected size and the box of each part from the row height and text widths, then
// compares them with the window. With a row of 20, one plain item gives a client area of 324 by
// 76: 18 + 26 for the item, then 12 + 20 for the bottom row.
TEST_F(DialogTest, LayoutFollowsItemsModeAndBottomRow) {
    struct Case {
        const char* name;
        int items;         // integer items
        // Labels come from an array of two, so a labelled case can have at most two items.
        bool labels;       //
        bool staticText;   // one static text item of its own height in place of the integers
        // Modes 2 and 3 hide the OK button. In mode 0 Enter works for a single edit item, and for
        // two only when Enter submission is on; mode 3 ignores it even then.
        int32_t mode;      //
        int enterSubmit;   // EnableEnterSubmit
        bool footnote;     //
        bool button;       // one extra button record with a label
        int32_t minWidth;  //
        bool decide;       // the OK button is shown
        bool enterIgnored; //
    };
    // Every dialog opens centred on its owner, also when a popup menu opened it.
    const Case cases[] = {
        {"one item", 1, false, false, 0, 0, false, false, 0, true, false},
        {"one labelled item", 1, true, false, 0, 0, false, false, 0, true, false},
        {"two items", 2, true, false, 0, 0, false, false, 0, true, true},
        {"two items, Enter submits", 2, true, false, 0, 1, false, false, 0, true, false},
        {"mode 1, one item", 1, false, false, 1, 0, false, false, 0, true, true},
        {"mode 2", 2, true, false, 2, 0, false, false, 0, false, false},
        {"mode 3", 2, true, false, 3, 1, false, false, 0, false, true},
        {"tall item alone", 0, false, true, 0, 0, false, false, 0, true, true},
        {"footnote and button", 1, false, false, 0, 0, true, true, 0, true, false},
        {"wide minimum", 1, true, false, 0, 0, false, false, 640, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->enableEnterSubmit = c.enterSubmit;
        // The menu point is set far from the centre of the owner, near 600, 400, so a dialog that
        // opened at the menu would fail the position checks.
        Window::MenuState::active = true;
        Window::MenuState::x = 300;
        Window::MenuState::y = 200;
        DialogTemplate dialog(u"Title");
        dialog.buttonMode = c.mode;
        dialog.width = c.minWidth;
        const std::u16string labels[] = {u"幅", u"サンプリングレート"};
        for (int i = 0; i < c.items; ++i)
            dialog.addInteger(c.labels ? labels[i] : u"", i, 0, 10);
        if (c.staticText)
            dialog.addStatic(u"line one\nline two");
        if (c.footnote)
            dialog.footnote = u"note";
        if (c.button)
            dialog.buttons.push_back({u"More", [] {}, 0});
        // The template has to be complete here, since the mode, minimum width, footnote and
        // buttons all feed the layout.
        auto window = layOut(dialog);
        const int32_t row = dialog.rowHeight;
        ASSERT_GT(row, 4);

        // The second label is the longer one, so the last label in use is also the widest and sets
        // the column, with 8 pixels added.
        const int32_t labelColumn = c.labels ? widthOf(labels[c.items - 1]) + 8 : 0;
        // The 18 is the 12 above the first item plus the 6 that, with the gap after the last item,
        // makes a 12 pixel lower margin.
        int32_t rows = 18;
        for (const auto& item : dialog.items)
            rows += 6 + item->height;
        // A footnote or an extra button keeps the bottom row even when OK is hidden.
        const bool bottom = c.decide || c.footnote || c.button;
        // The cell is 300 wide with 12 on each side, so an unlabelled dialog is 324 wide. The
        // requested width is a minimum and wins only when larger, as 640 does.
        const int32_t clientWidth = std::max(300 + 24 + labelColumn, c.minWidth);
        const int32_t clientHeight = rows + (bottom ? 12 + row : 0);
        EXPECT_EQ(dialog.decideButton, c.decide);
        EXPECT_EQ(dialog.enterIgnored, c.enterIgnored);
        EXPECT_EQ(dialog.width, clientWidth);
        EXPECT_EQ(dialog.height, clientHeight);

        auto* widget = qobject_cast<QWidget*>(window->window());
        EXPECT_EQ(widget->width(), clientWidth);
        EXPECT_EQ(widget->height(), clientHeight);
        // The frame, not the client area, is centred. An undecorated 324 wide dialog over an owner
        // frame at 100 and 1000 wide lands at (200 + 1000 - 324) / 2 = 438.
        const QRect frame = qobject_cast<QWidget*>(window->window())->frameGeometry();
        EXPECT_EQ(widget->x(), (ownerFrame.x * 2 + ownerFrame.width - frame.width()) / 2);
        EXPECT_EQ(widget->y(), (ownerFrame.y * 2 + ownerFrame.height - frame.height()) / 2);

        int32_t y = 12;
        for (const auto& item : dialog.items) {
            EXPECT_EQ(boxOf(item->control),
                      (Box{labelColumn + 12, y, clientWidth - labelColumn - 24, item->height}));
            y += 6 + item->height;
        }
        const std::vector<QWidget*> labelsShown = childrenOf(widget, "QLabel");
        const size_t labelCount =
            (c.labels ? size_t(c.items) : 0) + (c.staticText ? 1 : 0) + (c.footnote ? 1 : 0);
        // Stops the test on a wrong count, because the checks below index into the list.
        ASSERT_EQ(labelsShown.size(), labelCount);
        if (c.labels) {
            EXPECT_EQ(boxOf(labelsShown[0]), (Box{12, 12, labelColumn, row}));
        }
        const std::vector<QWidget*> buttons = childrenOf(widget, "QPushButton");
        ASSERT_EQ(buttons.size(), size_t(c.decide) + size_t(c.button));
        if (c.decide) {
            // OK is the last button made and keeps 12 pixels to the right edge. With a row of 20
            // in a 324 wide dialog it starts at 232 and is 80 wide.
            EXPECT_EQ(boxOf(buttons.back()), (Box{clientWidth - 4 * row - 12, y + 6, 4 * row, row}));
        }
        // A case with a footnote must also have the extra button, since the front button is taken
        // to be it. The button starts 12 pixels after the note, which itself starts at 12.
        if (c.footnote) {
            const int32_t noteWidth = widthOf(u"note");
            EXPECT_EQ(boxOf(labelsShown.back()), (Box{12, y + 6, noteWidth, row}));
            EXPECT_EQ(boxOf(buttons.front()), (Box{24 + noteWidth, y + 6, 4 * row, row}));
        }
    }
}

// The limit counts UTF-16 units, and an emoji takes two. After 62 letters the pair would straddle
// the limit, so the title ends at 62; after 61 it fits exactly and 63 units remain.
TEST(DialogTitle, LongTitlesAreCutAt63UnitsWithoutSplittingAPair) {
    const std::u16string pair = u"\U0001F600";
    struct Case {
        std::u16string title;
        size_t length;
    };
    for (const Case& c : {Case{std::u16string(63, u'a'), 63}, Case{std::u16string(64, u'a'), 63},
                          Case{std::u16string(62, u'a') + pair, 62},
                          Case{std::u16string(61, u'a') + pair, 63}, Case{u"短い", 2}}) {
        const std::u16string title = Dialog::dialogTitle(c.title);
        EXPECT_EQ(title.size(), c.length);
        EXPECT_EQ(title, c.title.substr(0, c.length));
    }
}

// One typed text and what submit should make of it.
struct CheckCase {
    const char* name;
    // Adds the item under test and returns a pointer to it; the dialog passed in keeps the item.
    std::function<Dialog::DialogItem*(DialogTemplate&)> add;
    std::u16string typed;
    bool passes;
    std::u16string tip; // "(none)" when no message shows
};

// Each case gets a fresh dialog, so a value stored by one cannot affect the next.
TEST_F(DialogTest, EveryItemChecksItsValueAndShowsItsMessage) {
    using namespace Dialog;
    const std::u16string bad = u"値が不正です";
    const std::u16string chars = u"使用できない文字が含まれています   \\ / :*? \"'<>|%=,.";
    // Folder names may contain a backslash as separator, so this message leaves it out of the
    // forbidden characters.
    const std::u16string folderChars = u"使用できない文字が含まれています   / :*? \"'<>|%=,.";
    const std::u16string format = u"フォーマットが正しくありません";
    // Returns a function for the table, with the required flag captured by value because it is
    // used after this call has ended.
    auto text = [](bool required) {
        return [required](DialogTemplate& d) { return d.addItemText(u"old", required); };
    };
    auto name = [](DialogTemplate& d) { return d.addNameText(u"名前", u"old"); };
    auto move = [](DialogTemplate& d) { return d.addMoveFrameText(u"移動", u"1"); };
    auto integer = [](DialogTemplate& d) { return d.addInteger(u"数", 5, 0, 100); };
    auto number = [](DialogTemplate& d) { return d.addNumber(u"数", 5, 0, 10); };
    auto folder = [](DialogTemplate& d) {
        return d.addItem(std::make_unique<DialogItemNameFolderComboBox>(u"フォルダ", u"old"));
    };
    auto nameCombo = [](DialogTemplate& d) {
        return d.addItem(std::make_unique<DialogItemNameComboBox>(u"ラベル", u"old"));
    };
    // An integer is read from the start of the text: 12abc and blanks before 7 pass, while abc, an
    // empty text and a number too large for an int fail with the range in the message. A move
    // value is digits, optionally with a point and more digits, or with an f right after the
    // digits, so 5f and 2.5 pass but 1. and .5 do not. A folder may be empty, but a backslash must
    // stand between two names.
    const CheckCase cases[] = {
        {"required text empty", text(true), u"", false, u"必須項目です"},
        {"optional text empty", text(false), u"", true, u"(none)"},
        {"name", name, u"scene 2", true, u"(none)"},
        {"name with slash", name, u"a/b", false, chars},
        {"name with period", name, u"a.b", false, chars},
        {"name empty", name, u"", false, u"必須項目です"},
        {"move frames", move, u"5f", true, u"(none)"},
        {"move one", move, u"1", true, u"(none)"},
        {"move thirty", move, u"30", true, u"(none)"},
        {"move seconds", move, u"2.5", true, u"(none)"},
        {"move f alone", move, u"f", false, bad},
        {"move blank f", move, u"5 f", false, bad},
        {"move negative", move, u"-1", false, bad},
        {"move trailing point", move, u"1.", false, bad},
        {"move leading point", move, u".5", false, bad},
        {"integer", integer, u"42", true, u"(none)"},
        {"integer then letters", integer, u"12abc", true, u"(none)"},
        {"integer with blanks", integer, u"  7", true, u"(none)"},
        {"integer letters", integer, u"abc", false, bad + u" (0 - 100)"},
        {"integer empty", integer, u"", false, bad + u" (0 - 100)"},
        {"integer beyond int", integer, u"99999999999", false, bad + u" (0 - 100)"},
        {"integer out of range", integer, u"101", false, bad + u" (0 - 100)"},
        {"number", number, u" 2.5 ", true, u"(none)"},
        {"number out of range", number, u"10.5", false, bad + u" (0 - 10)"},
        {"number letters", number, u"x", false, bad + u" (0 - 10)"},
        {"folder", folder, u"a\\b", true, u"(none)"},
        {"folder empty", folder, u"", true, u"(none)"},
        {"folder leading backslash", folder, u"\\a", false, format},
        {"folder trailing backslash", folder, u"a\\", false, format},
        {"folder double backslash", folder, u"a\\\\b", false, format},
        {"folder slash", folder, u"a/b", false, folderChars},
        {"name combo", nameCombo, u"red", true, u"(none)"},
        {"name combo colon", nameCombo, u"a:b", false, chars},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the tip of the previous case; otherwise a passing case would still find the old
        // message.
        Window::ToolTips::hide();
        DialogTemplate dialog(u"Checks");
        DialogItem* item = c.add(dialog);
        auto window = layOut(dialog);
        Platform::Ui::setControlText(item->control, c.typed);
        EXPECT_EQ(item->submit(), c.passes);
        EXPECT_EQ(tip(), c.tip);
        // A failing item puts its tip one pixel below its control: a control at y 200 with height
        // 24 gives 225.
        if (tips.shown()) {
            const Box box = Platform::Ui::controlScreenBox(item->control);
            EXPECT_EQ(tips.position(), (Platform::Ui::Point{box.x, box.y + box.height + 1}));
            EXPECT_EQ(tips.hideMode(), 3000);
        }
    }
}

// Follows several items in one dialog from their first display through a refused or accepted
// submit and back to the control.
TEST_F(DialogTest, ItemsKeepOrStoreTheirValuesAsTheChecksSay) {
    DialogTemplate dialog(u"Values");
    auto* required = dialog.addItemText(u"old", true);
    auto* optional = dialog.addItemText(u"old", false);
    auto* integer = dialog.addInteger(u"数", 5, 0, 100);
    // The two numbers show that decimals appear only when needed: 29.97 stays as it is and 30.0
    // becomes 30.
    auto* number = dialog.addNumber(u"数", 29.97, 0, 1000);
    auto* round = dialog.addNumber(u"数", 30.0, 0, 1000);
    auto* negative = dialog.addInteger(u"角度", 0, -360, 360);
    auto window = layOut(dialog);

    EXPECT_EQ(Platform::Ui::controlText(integer->control), u"5");
    EXPECT_EQ(Platform::Ui::controlText(number->control), u"29.97");
    EXPECT_EQ(Platform::Ui::controlText(round->control), u"30");
    // Digits only unless the range admits a minus sign.
    EXPECT_NE(qobject_cast<QLineEdit*>(integer->control)->validator(), nullptr);
    // This range starts at -360, and a digits-only validator would make a minus sign impossible to
    // type.
    EXPECT_EQ(qobject_cast<QLineEdit*>(negative->control)->validator(), nullptr);

    // Both fields are emptied, but only the optional one takes the empty text; the required one
    // keeps its old value.
    Platform::Ui::setControlText(required->control, u"");
    Platform::Ui::setControlText(optional->control, u"");
    EXPECT_FALSE(required->submit());
    EXPECT_TRUE(optional->submit());
    EXPECT_EQ(required->value, u"old");
    EXPECT_EQ(optional->value, u"");
    // A converted number is stored even when its range refuses it.
    Platform::Ui::setControlText(integer->control, u"150");
    EXPECT_FALSE(integer->submit());
    EXPECT_EQ(integer->value, 150);
    // A value set in code reaches the control only through update, which here replaces the refused
    // 150.
    integer->value = 7;
    integer->update();
    EXPECT_EQ(Platform::Ui::controlText(integer->control), u"7");
}

// The stored index 5 is beyond the three choices and must survive until the user picks something,
// so opening and accepting the dialog does not change it.
TEST_F(DialogTest, ListBoxKeepsAnOutOfRangeIndexUntilAChoiceIsPicked) {
    DialogTemplate dialog(u"List");
    auto* list = dialog.addListBox(u"種類", 5);
    for (const char16_t* choice : {u"a", u"b", u"c"})
        list->addString(choice);
    // A text that is not among the choices leaves the index alone.
    list->selectString(u"missing");
    EXPECT_EQ(list->index, 5);
    auto window = layOut(dialog);
    EXPECT_EQ(Platform::Ui::comboSelection(list->control), -1);
    // With nothing selected submit still succeeds, but it does not write -1 over the stored 5.
    EXPECT_TRUE(list->submit());
    EXPECT_EQ(list->index, 5);
    Platform::Ui::setComboSelection(list->control, 1);
    EXPECT_TRUE(list->submit());
    EXPECT_EQ(list->index, 1);
    // Selecting by text changes the index at once, with no submit in between.
    list->selectString(u"c");
    EXPECT_EQ(list->index, 2);
}

// The two fields share one item and are checked width first, so a bad height is reported after the
// new width has already been stored.
TEST_F(DialogTest, ImageSizeReportsOnTheHeightAfterStoringTheWidth) {
    DialogTemplate dialog(u"Size");
    auto* size =
        dialog.addItem(std::make_unique<Dialog::DialogItemImageSize>(u"解像度", 640, 480, 32, 16384));
    auto window = layOut(dialog);
    const Box left = boxOf(size->widthEdit);
    const Box right = boxOf(size->heightEdit);
    const int32_t labelColumn = childrenOf(window->window(), "QLabel").front()->width();
    EXPECT_EQ(left.x, 12 + labelColumn);
    // The two edits share the cell with a gap of 4: a cell of 300 gives (300 - 4) / 2 = 148 each.
    EXPECT_EQ(left.width, (dialog.width - 24 - labelColumn - 4) / 2);
    EXPECT_EQ(right.x, left.x + left.width + 4);
    Platform::Ui::setControlText(size->widthEdit, u"1920");
    // The width 1920 lies within 32 to 16384 and the height 20000 does not, so only the second
    // check fails.
    Platform::Ui::setControlText(size->heightEdit, u"20000");
    EXPECT_FALSE(size->submit());
    EXPECT_EQ(size->imageWidth, 1920);
    EXPECT_EQ(tip(), u"値が不正です (32 - 16384)");
    // The tip must stand under the height field, the one that was refused.
    const Box under = Platform::Ui::controlScreenBox(size->heightEdit);
    EXPECT_EQ(tips.position(), (Platform::Ui::Point{under.x, under.y + under.height + 1}));
}

// Calls dialogProc directly with command ids, so the routing is tested apart from keys and clicks.
TEST_F(DialogTest, ProcedureRoutesEnterCancelDecideAndButtons) {
    struct Case {
        const char* name;
        int32_t mode;
        // 1 is Enter, 2 is cancel and 6 is the decide button. Button records count from 10000, so
        // with one record 10001 is past the end and does nothing.
        int32_t id;
        std::u16string typed;
        // Holds the result of the finished signal: 1 when accepted, 0 when cancelled.
        int ended; // -1: still open
        int clicks;
    };
    const Case cases[] = {
        {"Enter decides a one-item dialog", 0, 1, u"3", 1, 0},
        {"Enter with a bad value stays open", 0, 1, u"x", -1, 0},
        {"Enter is ignored in mode 3", 3, 1, u"3", -1, 0},
        {"cancel", 3, 2, u"x", 0, 0},
        {"decide button in mode 3", 3, 6, u"3", 1, 0},
        {"button record", 0, 10000, u"3", -1, 1},
        {"beyond the records", 0, 10001, u"3", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        DialogTemplate dialog(u"Proc");
        dialog.buttonMode = c.mode;
        auto* item = dialog.addInteger({}, 1, 0, 10);
        dialog.buttons.push_back({{}, [&] { ++clicks; }, 0});
        auto window = layOut(dialog);
        int ended = -1;
        QObject::connect(qobject_cast<QDialog*>(window->window()), &QDialog::finished,
                         [&](int result) { ended = result; });
        Platform::Ui::setControlText(item->control, c.typed);
        dialog.dialogProc(*window, c.id, 0);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// Covers items that hold more than one control, where the parts have to share the cell without
// running past its right edge at dialog.width - 12.
TEST_F(DialogTest, ItemsOfTheirOwnSizeMeasureTheirTextsAndSplitTheirCell) {
    DialogTemplate dialog(u"Sizes");
    int browses = 0;
    dialog.buttons.push_back({{}, [&] { ++browses; }, 0});
    // The browse button carries the id of the first record, so the action pushed above must stay
    // at index 0.
    auto* file = dialog.addItem(std::make_unique<Dialog::DialogItemFile>(u"出力先", u"/tmp/a.mp4", u"参照",
                                                                         DialogTemplate::kFirstButton));
    auto* note = dialog.addStatic(u"framed note");
    note->border = true;
    auto* confirm = dialog.addConfirmButton(u"使用しない");
    int ended = -1;
    auto window = layOut(dialog);
    QObject::connect(qobject_cast<QDialog*>(window->window()), &QDialog::finished,
                     [&](int result) { ended = result; });

    const Box edit = boxOf(file->control);
    const int32_t cellRight = dialog.width - 12;
    // A button is as wide as its text plus 32.
    EXPECT_EQ(file->buttonWidth, widthOf(u"参照") + 32);
    EXPECT_EQ(edit.x + edit.width, cellRight - file->buttonWidth);
    EXPECT_EQ(note->width, widthOf(u"framed note"));
    // The border adds height, so one line of text takes more than a plain row.
    EXPECT_GT(note->height, dialog.rowHeight);
    EXPECT_EQ(confirm->secondWidth, widthOf(u"使用しない") + 32);
    // The wanted width leaves room for the confirm text with its 32 and twice the width of the
    // second button.
    EXPECT_EQ(confirm->width,
              widthOf(Dialog::DialogItemConfirmButton::kConfirmText) + 32 + 2 * confirm->secondWidth);
    // The confirm button ends two second-button widths before the cell's right edge. With a second
    // width of 100 and the edge at 500, it ends at 300 and the decline button ends at 500.
    EXPECT_EQ(boxOf(confirm->control).width,
              cellRight - boxOf(confirm->control).x - 2 * confirm->secondWidth);

    std::vector<QPushButton*> buttons;
    for (QWidget* child : childrenOf(window->window(), "QPushButton"))
        buttons.push_back(static_cast<QPushButton*>(child));
    ASSERT_EQ(buttons.size(), 4u); // browse, confirm, decline, OK
    EXPECT_EQ(boxOf(buttons[0]),
              (Box{cellRight - file->buttonWidth, edit.y, file->buttonWidth, edit.height}));
    EXPECT_EQ(boxOf(buttons[2]).x + boxOf(buttons[2]).width, cellRight);
    // The browse click runs its record and leaves the dialog open; the decline click then ends it
    // with 0, as cancel does.
    buttons[0]->click();
    EXPECT_EQ(browses, 1);
    EXPECT_EQ(ended, -1);
    buttons[2]->click();
    EXPECT_EQ(ended, 0);
}

// Compares two lines with the same text, one with an icon, so that any difference in width comes
// from the icon alone.
TEST_F(DialogTest, StaticLineWithAnIconStartsItsTextRightOfTheIconAndIsAtLeastItsHeight) {
    // The scale has to be set before layout. An icon of 32 at 1.5 gives the 48 used below.
    settings->system.highDpiScale = 1.5f;
    DialogTemplate dialog(u"Icon");
    auto* plain = dialog.addStatic(u"note");
    auto* warned = dialog.addStatic(u"note");
    warned->icon = Platform::Ui::DialogIcon::Warning;
    auto window = layOut(dialog);

    ASSERT_EQ(warned->iconSize, 48);
    // The icon adds its own 48 and a gap of 8 to the width.
    EXPECT_EQ(warned->width, plain->width + 8 + 48);
    EXPECT_GE(warned->height, 48);
    const Box text = boxOf(warned->control);
    QLabel* picture = nullptr;
    for (QWidget* child : childrenOf(window->window(), "QLabel")) {
        auto* label = static_cast<QLabel*>(child);
        // The icon is shown in a label too, and only its pixmap tells it from the labels that hold
        // text.
        if (!label->pixmap().isNull())
            picture = label;
    }
    ASSERT_NE(picture, nullptr);
    const Box icon = boxOf(picture);
    EXPECT_EQ(icon.width, 48);
    EXPECT_EQ(icon.height, 48);
    EXPECT_EQ(text.x, icon.x + 8 + 48);
    EXPECT_EQ(text.y, icon.y);
    EXPECT_GE(text.height, 48);
    // Without an icon no room is kept for one, so the plain text starts where the icon does.
    EXPECT_EQ(boxOf(plain->control).x, icon.x);
}

// The confirm button is created before OK and is therefore the front one. Its click must end the
// dialog with 1, where the decline button gives 0.
TEST_F(DialogTest, ConfirmButtonDecides) {
    DialogTemplate dialog(u"Trust");
    dialog.addConfirmButton(u"使用しない");
    int ended = -1;
    auto window = layOut(dialog);
    QObject::connect(qobject_cast<QDialog*>(window->window()), &QDialog::finished,
                     [&](int result) { ended = result; });
    static_cast<QPushButton*>(childrenOf(window->window(), "QPushButton").front())->click();
    EXPECT_EQ(ended, 1);
}

// The hook sees both keys, but returning true for 5 keeps that key from the edit, so only 7 is
// entered.
TEST_F(DialogTest, MessageHookSeesTheControlsEventsFirst) {
    DialogTemplate dialog(u"Hook");
    auto* integer = dialog.addInteger({}, 1, 0, 100);
    std::vector<int> seen;
    integer->messageHook = [&](QObject*, QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        seen.push_back(key);
        return key == Qt::Key_5;
    };
    auto window = layOut(dialog);
    auto* edit = qobject_cast<QLineEdit*>(integer->control);
    // Clears the initial 1, so the final text holds nothing but what the keys typed.
    edit->setText({});
    for (auto [key, text] : {std::pair{Qt::Key_5, "5"}, std::pair{Qt::Key_7, "7"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // sendEvent delivers the key before it returns, so no event loop is needed.
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(seen, (std::vector<int>{Qt::Key_5, Qt::Key_7}));
    EXPECT_EQ(edit->text(), "7");
}

// Starts with the list given to the constructor and then replaces it through a provider while the
// control exists.
TEST_F(DialogTest, ComboBoxRefillsItsChoicesFromItsProvider) {
    DialogTemplate dialog(u"Combo");
    auto* combo = dialog.addItem(
        std::make_unique<Dialog::DialogItemComboBox>(u"ラベル", u"赤", std::vector<std::u16string>{u"赤"}));
    auto window = layOut(dialog);
    auto* box = qobject_cast<QComboBox*>(combo->control);
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->currentText(), "赤");
    // The provider is set after layout, so the first count of 1 comes from the constructor's list
    // and the change to 3 comes from update.
    combo->choiceProvider = [](std::vector<std::u16string>& choices) { choices = {u"青", u"緑", u"黄"}; };
    combo->value = u"緑";
    combo->update();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), "黄");
    EXPECT_EQ(box->currentText(), "緑");
    // The box is editable, and submit stores a text that is not one of its choices.
    box->setEditText("白");
    EXPECT_TRUE(combo->submit());
    EXPECT_EQ(combo->value, u"白");
}

// Uses the same word as label and as value, so that a translation applied to the wrong one would
// show.
TEST_F(DialogTest, LabelsButtonsTitlesAndMessagesSpeakTheLanguageButValuesDoNot) {
    // The translated title is 70 long and is expected at 63, which shows that the cut is made
    // after translation.
    const std::string longTitle(70, 'T');
    // The language file must be written before loadLanguage reads it.
    folder.writeFile("install/data/Language/en.zel2", "[Dialog]\n名前=Name\nOK=Accept\n長い=" + longTitle +
                                                          "\n[Message]\n必須項目です=Required\n");
    Translate::TranslateService translate;
    translate.setLanguage(u"en");
    translate.loadLanguage();
    // Stops here if no translation was loaded, since each later check would then fail for that
    // reason.
    ASSERT_TRUE(Translate::isEnabled());

    DialogTemplate dialog(u"長い");
    auto* text = dialog.addItemText(u"名前", true);
    dialog.addInteger(u"名前", 1, 0, 10);
    auto window = layOut(dialog);
    EXPECT_EQ(qobject_cast<QWidget*>(window->window())->windowTitle(), QString(63, 'T'));
    EXPECT_EQ(static_cast<QLabel*>(childrenOf(window->window(), "QLabel").front())->text(), "Name");
    EXPECT_EQ(static_cast<QPushButton*>(childrenOf(window->window(), "QPushButton").front())->text(),
              "Accept");
    // The value equals a key of the language file and still appears untranslated.
    EXPECT_EQ(Platform::Ui::controlText(text->control), u"名前");
    Platform::Ui::setControlText(text->control, u"");
    EXPECT_FALSE(text->submit());
    EXPECT_EQ(tip(), u"Required");
}

// The field shows the name of the last key combination and holds its code; typed characters never
// become text.
TEST_F(DialogTest, KeyItemCapturesKeysInPlaceOfText) {
    DialogTemplate dialog(u"Keys");
    auto* key = dialog.addItem(std::make_unique<Dialog::DialogItemKeyCode>(u"", Window::KeyCode::Ctrl | 'Z'));
    int ended = -1;
    auto window = layOut(dialog);
    QObject::connect(qobject_cast<QDialog*>(window->window()), &QDialog::finished,
                     [&](int result) { ended = result; });
    auto* edit = qobject_cast<QLineEdit*>(key->control);
    EXPECT_EQ(edit->text(), "Ctrl+Z");
    EXPECT_EQ(edit->placeholderText(), "キーを入力してください");
    // With the input method off, keys are not taken for composing text before the item sees them.
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));

    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint32_t code;
        QString shown;
    };
    // The order matters: Shift alone is no combination, so the second case still expects the
    // Ctrl+S left by the first. Escape clears the code to 0, and Enter is stored like any other
    // key. Modifiers are shown in a fixed order, Shift before Alt.
    for (const Case& c :
         {Case{Qt::Key_S, Qt::ControlModifier, Window::KeyCode::Ctrl | 'S', "Ctrl+S"},
          Case{Qt::Key_Shift, Qt::ShiftModifier, Window::KeyCode::Ctrl | 'S', "Ctrl+S"},
          Case{Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier,
               Window::KeyCode::Shift | Window::KeyCode::Alt | 0x74, "Shift+Alt+F5"},
          Case{Qt::Key_Return, Qt::NoModifier, 0x0D, "Enter"}, Case{Qt::Key_Escape, Qt::NoModifier, 0, ""},
          Case{Qt::Key_A, Qt::NoModifier, 'A', "A"}}) {
        SCOPED_TRACE(c.shown.toStdString());
        // The event carries the text x, which would appear in the field if the line edit handled
        // the key itself.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, "x");
        QApplication::sendEvent(edit, &press);
        // The release must be without effect as well, so the code and text are checked only after
        // it.
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, "x");
        QApplication::sendEvent(edit, &release);
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(edit->text(), c.shown);
    }
    EXPECT_EQ(ended, -1); // Enter and Esc stayed in the key item

    // Gaining focus empties the field, which lets the placeholder prompt show; losing it brings
    // back the name of the stored key, here A from the last case.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->text(), "");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text(), "A");
    EXPECT_TRUE(key->submit());
}

// Sends a key to the focused control of the modal dialog once its loop runs.
void queueKey(int key, Qt::KeyboardModifiers modifiers, const std::u16string& typed) {
    // A zero timer fires once an event loop runs, so this has to be called before create blocks.
    // The arguments are copied because the caller's text may be gone by then.
    QTimer::singleShot(0, [key, modifiers, typed] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A failed assertion leaves only this lambda, not the test that queued it.
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>();
        edit->setFocus();
        edit->setText(QString::fromStdU16String(typed));
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(edit, &press);
    });
}

// Both Enter keys store the typed 42 and return true; Escape returns false and leaves the value at
// 1 although 42 was typed.
TEST_F(DialogTest, ModalRunEndsWithTheKeyAndRestoresTheWindows) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool result;
        int32_t value;
    };
    for (const Case& c :
         {Case{Qt::Key_Return, Qt::NoModifier, true, 42}, Case{Qt::Key_Enter, Qt::KeypadModifier, true, 42},
          Case{Qt::Key_Escape, Qt::NoModifier, false, 1}}) {
        // Has to exist before create, which finds the owner to lock through it.
        Lockables windows(owner.widget());
        bool lockedWhileOpen = false;
        bool dialogEnabled = false;
        DialogTemplate dialog(u"Modal");
        auto* item = dialog.addInteger({}, 1, 0, 100);
        // Queued before the key, so it looks at the windows while the dialog is still open.
        // Capturing locals by reference works because create does not return until the loop has
        // ended.
        QTimer::singleShot(0, [&] {
            lockedWhileOpen = !owner.widget()->isEnabled();
            dialogEnabled = QApplication::activeModalWidget()->findChild<QLineEdit*>()->isEnabled();
        });
        queueKey(c.key, c.modifiers, u"42");
        EXPECT_EQ(dialog.create(0, &owner), c.result);
        EXPECT_EQ(item->value, c.value);
        EXPECT_TRUE(lockedWhileOpen);
        // The lock must cover the owner only; an edit inside the dialog has to stay usable.
        EXPECT_TRUE(dialogEnabled);
        EXPECT_TRUE(owner.widget()->isEnabled());
    }
}

// An exception thrown by a button's action inside the event loop has to reach the caller of
// create.
TEST_F(DialogTest, FailureInsideTheModalRunLeavesCreate) {
    DialogTemplate dialog(u"Failing");
    dialog.addInteger({}, 1, 0, 100);
    // Calling an empty std::function throws std::bad_function_call, which gives a failure of a
    // known type.
    dialog.buttons.push_back({u"Browse", nullptr, 0});
    // The click has to be queued, because create blocks until the dialog ends.
    QTimer::singleShot(0, [] {
        auto* button = QApplication::activeModalWidget()->findChild<QPushButton*>();
        button->click();
    });
    EXPECT_THROW(dialog.create(0, &owner), std::bad_function_call);
}

// An item without its own submit or update throws when either is called, and the text names the
// function that is lacking.
TEST(DialogItem, BaseOperationsAreNotImplemented) {
    Dialog::DialogItem item;
    EXPECT_NE(thrownText([&] { item.submit(); }).find("not implement."), std::string::npos);
    EXPECT_NE(thrownText([&] { item.update(); }).find("Dialog::DialogItem::update"), std::string::npos);
}

// The slot is shared by all users of the same callback type, so the empty case is tested first and
// the slot is emptied again at the end.
TEST(StaticCallback, CallsTheFunctionInTheSlotAndRefusesAnEmptySlot) {
    using Callback = System::StaticCallback<int, int64_t, int64_t, int64_t>;
    EXPECT_NE(thrownText([] { Callback::callbackStatic(1, 2, 3); }).find("no callback."), std::string::npos);
    Callback::slot() = [](int64_t a, int64_t b, int64_t c) { return int(a * 100 + b * 10 + c); };
    // A plain function pointer can carry no state, so the call finds its target through the slot:
    // 1 * 100 + 2 * 10 + 3 = 123.
    int (*plain)(int64_t, int64_t, int64_t) = &Callback::callbackStatic;
    EXPECT_EQ(plain(1, 2, 3), 123);
    Callback::slot() = nullptr;
}

} // namespace
