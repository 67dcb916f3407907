/*
 * Runs the dialog list on a real Qt tree: header sorting, check boxes, drag reordering, editing in
 * a cell and the right-click menu. build() puts a List of Rows into the fixture's dialog, lays it
 * out and shows it, and must come before the helpers, which use the pointers it sets. Mouse events
 * go straight to the tree's viewport. Two orders matter throughout: getItemList() keeps the order
 * in which rows were added, while getItemViewList() follows the lines on screen.
 */
#include "controls/ListView.h"

#include "DialogFixture.h"
#include "controls/WindowMenu.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;

// A row of a name, a note edited in place and a check.
class Row : public Dialog::DialogItemListViewBase::Item {
public:
    Row(std::u16string name, std::u16string note = {}) : name(std::move(name)), note(std::move(note)) {}
    std::u16string getText(int32_t column) const override { return column == 0 ? name : note; }
    // The note travels through the editor's value in both directions. The cast is unchecked and
    // relies on build() giving the note column a DialogItemText; the column number is ignored
    // because no other column gets an editor.
    void setEditValue(int32_t, Dialog::DialogItem& editor) override {
        static_cast<Dialog::DialogItemText&>(editor).value = note;
    }
    void getEditValue(int32_t, Dialog::DialogItem& editor) override {
        note = static_cast<Dialog::DialogItemText&>(editor).value;
    }
    void setCheck(bool value) override { checked = value; }
    bool getCheck() const override { return checked; }

    std::u16string name;
    std::u16string note;
    bool checked = false;
};

using List = Dialog::DialogItemListView<Row>;

class ListViewTest : public DialogTest {
protected:
    // A list of the names in a dialog laid out and shown, without a modal loop.
    List& build(const std::vector<std::u16string>& names, bool drag, bool checks, bool noteEditor) {
        list = dialog.addItem(std::make_unique<List>(120, drag));
        list->checkBoxes = checks;
        list->addColumn(u"名前", 100);
        list->addColumn(u"メモ", 100,
                        noteEditor ? std::make_unique<Dialog::DialogItemText>(u"", u"", true) : nullptr);
        for (const std::u16string& name : names)
            list->addRow(std::make_unique<Row>(name, name + u"!"));
        window = layOut(dialog);
        qobject_cast<QWidget*>(window->window())->show();
        tree = qobject_cast<QTreeWidget*>(list->control);
        return *list;
    }

    QPoint cellCentre(int line, int column) const {
        return tree->visualRect(tree->model()->index(line, column)).center();
    }

    // Follows Qt's convention: button is the one that caused the event, and held is what is down
    // afterwards. A move therefore has no causing button but still holds one, as a drag needs, and
    // a release holds none.
    void mouse(QEvent::Type type, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(point), QPointF(tree->viewport()->mapToGlobal(point)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    void click(QPoint point) {
        mouse(QEvent::MouseButtonPress, point);
        mouse(QEvent::MouseButtonRelease, point);
    }

    // Asks the list, not the tree, so it works after the window is gone.
    std::vector<std::u16string> shownNames() {
        std::vector<std::u16string> names;
        for (Row* row : list->getItemViewList())
            names.push_back(row->name);
        return names;
    }
    std::vector<bool> shownChecks() const {
        std::vector<bool> checks;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            checks.push_back(tree->topLevelItem(i)->checkState(0) == Qt::Checked);
        return checks;
    }
    std::vector<bool> rowChecks() {
        std::vector<bool> checks;
        for (Row* row : list->getItemViewList())
            checks.push_back(row->checked);
        return checks;
    }

    DialogTemplate dialog{u"一覧"};
    List* list = nullptr;
    // Declared after dialog, so it is destroyed before the items it was laid out from. tree points
    // into this window and must not be used once it is reset.
    std::unique_ptr<DialogWindow> window;
    QTreeWidget* tree = nullptr;
};

TEST(ListSortKeyTest, FoldsCaseWidthKanaTypeAndMarksAndDropsSymbols) {
    // Keys are compared with each other, not with fixed values. The half-width ｶﾞ is two
    // characters, a kana and a voicing mark; it equals カ because the mark is dropped and the width
    // is folded. Signs and spaces go too, so a-b c.d matches abcd.
    const struct {
        std::u16string text;
        std::u16string same;
    } cases[] = {
        {u"ABC", u"abc"}, {u"ＡＢＣ", u"abc"},   {u"ｶﾀｶﾅ", u"かたかな"}, {u"ガ", u"か"},   {u"ｶﾞ", u"カ"},
        {u"é", u"E"},     {u"a-b c.d", u"abcd"}, {u"[x]", u"X"},         {u"１２", u"12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(QString::fromStdU16String(c.text).toUtf8()));
        EXPECT_EQ(Platform::Ui::listSortKey(c.text), Platform::Ui::listSortKey(c.same));
    }
    // In plain character codes B (0x42) comes before a (0x61), so this order depends on the case
    // being folded.
    EXPECT_LT(Platform::Ui::listSortKey(u"apple"), Platform::Ui::listSortKey(u"Banana"));
}

TEST_F(ListViewTest, HeaderClickSortsAscendingThenDescendingAndTheViewListFollows) {
    build({u"b", u"Ｃ", u"a"}, false, false, false);
    // The signal is raised directly, so no header geometry is needed. The full-width Ｃ sorts as a
    // c, after b.
    emit tree->header()->sectionClicked(0);
    EXPECT_EQ(shownNames(), (std::vector<std::u16string>{u"a", u"b", u"Ｃ"}));
    emit tree->header()->sectionClicked(0);
    EXPECT_EQ(shownNames(), (std::vector<std::u16string>{u"Ｃ", u"b", u"a"}));
    // The rows stay in the order added; the texts shown follow their rows.
    EXPECT_EQ(list->getItemList()[0]->name, u"b");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "Ｃ!");
    // The order taken stays after the dialog's window is gone.
    window.reset();
    EXPECT_EQ(shownNames(), (std::vector<std::u16string>{u"Ｃ", u"b", u"a"}));
}

TEST_F(ListViewTest, CheckBoxClicksToggleTheRowAndTheShownStateNeverDrifts) {
    build({u"a", u"b", u"c"}, true, true, false);
    const QRect cell = tree->visualRect(tree->model()->index(1, 0));
    QPoint box;
    // The box's place depends on the style, so the line is probed from the left until the hit test
    // reports it; 2 more pixels put the click inside the box rather than on its edge.
    for (int x = cell.left(); x < cell.right(); ++x) {
        if (Platform::Ui::hitTestList(tree, x, cell.center().y()).checkBox) {
            box = {x + 2, cell.center().y()};
            break;
        }
    }
    ASSERT_FALSE(box.isNull());
    click(box);
    EXPECT_EQ(rowChecks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(shownChecks(), rowChecks());
    // A change of the shown state that did not come through the row is put back.
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(shownChecks(), (std::vector<bool>{false, true, false}));
    // Moving and sorting carry the check with the row.
    list->moveItem(1, 2);
    EXPECT_EQ(shownNames(), (std::vector<std::u16string>{u"a", u"c", u"b"}));
    EXPECT_EQ(shownChecks(), (std::vector<bool>{false, false, true}));
    emit tree->header()->sectionClicked(0);
    emit tree->header()->sectionClicked(0);
    EXPECT_EQ(shownNames(), (std::vector<std::u16string>{u"c", u"b", u"a"}));
    EXPECT_EQ(shownChecks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(shownChecks(), rowChecks());
    // A click beside the box in the same line does not toggle.
    click(cellCentre(0, 1));
    EXPECT_EQ(rowChecks(), (std::vector<bool>{false, true, false}));
}

TEST_F(ListViewTest, MoveItemLimitsItsLines) {
    build({u"a", u"b", u"c", u"d"}, false, false, false);
    const struct {
        int from, to;
        std::vector<std::u16string> order;
    } cases[] = {
        {0, 2, {u"b", u"c", u"a", u"d"}},  {3, 0, {u"d", u"b", u"c", u"a"}},
        {0, 99, {u"b", u"c", u"a", u"d"}}, {-1, 0, {u"b", u"c", u"a", u"d"}},
        {2, -1, {u"b", u"c", u"a", u"d"}}, {1, 1, {u"b", u"c", u"a", u"d"}},
    };
    // Each case starts from the order the one before it left. Moving 3 to 0 turns b c a d into d b
    // c a, and a target of 99 stops at the last line. A target of -1 changes nothing.
    for (const auto& c : cases) {
        list->moveItem(c.from, c.to);
        EXPECT_EQ(shownNames(), c.order) << c.from << " -> " << c.to;
    }
    EXPECT_THROW(list->getItem(4), std::runtime_error);
    Row stranger(u"x");
    EXPECT_THROW(list->getItemLine(&stranger), std::runtime_error);
}

TEST_F(ListViewTest, DraggingARowMovesItAndAboveTheTopEdgeScrollsUp) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back(u"row" + std::u16string(1, char16_t(u'A' + i)));
    build(names, true, false, false);
    mouse(QEvent::MouseButtonPress, cellCentre(0, 0));
    // The row moves during the drag itself: the new order is checked before the button is
    // released.
    mouse(QEvent::MouseMove, cellCentre(2, 0));
    EXPECT_EQ(shownNames()[2], u"rowA");
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2));
    mouse(QEvent::MouseButtonRelease, cellCentre(2, 0));
    EXPECT_FALSE(list->dragging);

    QScrollBar* bar = tree->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    const int top = tree->indexAt(QPoint(5, 1)).row();
    mouse(QEvent::MouseButtonPress, cellCentre(top + 3, 0));
    const std::u16string dragged = shownNames()[size_t(top + 3)];
    const int before = bar->value();
    // The pointer is 30 pixels above the viewport: the bar goes back by the same 30, but not below
    // 0.
    mouse(QEvent::MouseMove, QPoint(cellCentre(top, 0).x(), -30));
    EXPECT_EQ(bar->value(), std::max(0, before - 30));
    // The row follows to the line under the pointer.
    const int line = Platform::Ui::hitTestList(tree, 5, -30).line;
    ASSERT_GE(line, 0);
    EXPECT_EQ(shownNames()[size_t(line)], dragged);
    mouse(QEvent::MouseButtonRelease, QPoint(5, -30));
}

TEST_F(ListViewTest, ARefusedEditStaysOpenAndBlocksTheDecideCommand) {
    build({u"a", u"b"}, false, false, true);
    Dialog::DialogItem& editor = *list->columns[1].editor;
    click(cellCentre(0, 1));
    ASSERT_EQ(list->editLine, 0);
    EXPECT_TRUE(Platform::Ui::isControlShown(editor.control));
    EXPECT_EQ(Platform::Ui::controlText(editor.control), u"a!");

    // Clicking the same cell again leaves the edit as it is.
    Platform::Ui::setControlText(editor.control, u"typed");
    click(cellCentre(0, 1));
    EXPECT_EQ(Platform::Ui::controlText(editor.control), u"typed");

    Platform::Ui::setControlText(editor.control, u"");
    dialog.dialogProc(*window, DialogTemplate::kDecide, 0);
    EXPECT_EQ(tip(), u"必須項目です");
    EXPECT_EQ(list->editLine, 0);
    EXPECT_TRUE(Platform::Ui::isControlShown(editor.control));
    // A click elsewhere cannot take the refused edit either.
    click(cellCentre(1, 1));
    EXPECT_EQ(list->editLine, 0);
    EXPECT_EQ(list->getItemList()[0]->note, u"a!");

    // Clicking another cell takes the open edit first.
    Platform::Ui::setControlText(editor.control, u"note");
    click(cellCentre(1, 1));
    EXPECT_EQ(list->getItemList()[0]->note, u"note");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "note");
    EXPECT_EQ(list->editLine, 1);
    EXPECT_TRUE(list->submit());
    EXPECT_FALSE(Platform::Ui::isControlShown(editor.control));
    EXPECT_EQ(list->editLine, -1);
}

TEST_F(ListViewTest, RightClickOpensTheMenuOnTheRowUnderThePointer) {
    build({u"a", u"b", u"c"}, true, false, false);
    std::vector<std::u16string> chosen;
    int opened = 0;
    list->popupMenu->insertItem(u"先頭に移動", [&] {
        chosen.push_back(list->menuTarget ? static_cast<Row*>(list->menuTarget)->name : u"(none)");
        list->moveItem(list->getItemLine(list->menuTarget), 0);
    });
    list->onMenuOpen = [&] { ++opened; };
    // Stands in for showing the menu: returning the id of the first item makes its handler run.
    // The runner is not tied to one menu, so it is reset after the click lest it act in later
    // tests.
    Platform::Ui::Menu::setRunner([](Platform::Ui::Menu& menu, int, int) { return menu.idAt(0); });
    mouse(QEvent::MouseButtonPress, cellCentre(2, 0), Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(2, 0), Qt::RightButton);
    Platform::Ui::Menu::setRunner({});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(chosen, (std::vector<std::u16string>{u"c"}));
    EXPECT_EQ(shownNames(), (std::vector<std::u16string>{u"c", u"a", u"b"}));
}

TEST_F(DialogTest, ListViewDialogShowsTheOpenersRowsAndRowsOfAnotherClassAreRefused) {
    Dialog::ListViewDialog dialog(u"プラグイン情報");
    dialog.columns = {{u"プラグイン", 550}, {u"種別", 150}};
    dialog.rows = {{u"Wave", u"入力"}, {u"Avi", u"出力"}};
    dialog.size = 700;
    std::vector<std::vector<std::u16string>> seen;
    // Takes the place of the modal loop and looks at the rows while show() is running, since the
    // dialog's own rows are empty afterwards. Column 2 is read although just two texts are given,
    // and yields an empty one.
    const Dialog::DialogRunner previous = Dialog::setDialogRunner([&](DialogTemplate& running) {
        auto* list = dynamic_cast<Dialog::DialogItemListView<Dialog::ListViewDialog::ListViewItem>*>(
            running.items.at(0).get());
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(list->height, 700);
        EXPECT_FALSE(list->dragReorder);
        for (auto* row : list->getItemList())
            seen.push_back({row->getText(0), row->getText(1), row->getText(2)});
        return true;
    });
    EXPECT_TRUE(dialog.show());
    Dialog::setDialogRunner(previous);
    EXPECT_TRUE(dialog.rows.empty());
    EXPECT_EQ(seen,
              (std::vector<std::vector<std::u16string>>{{u"Wave", u"入力", u""}, {u"Avi", u"出力", u""}}));

    // addRow takes an item of another class without complaint; the mismatch surfaces in
    // getItemList(), which has to deliver Row pointers.
    Dialog::DialogItemListView<Row> typed(100, false);
    typed.addRow(std::make_unique<Dialog::ListViewDialog::ListViewItem>(std::vector<std::u16string>{u"x"}));
    EXPECT_THROW(typed.getItemList(), std::runtime_error);
}

} // namespace
