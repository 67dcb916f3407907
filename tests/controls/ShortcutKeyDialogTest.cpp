/*
 * Drives the shortcut dialog with synthetic Qt events and compares the keys shown in its tree with
 * the codes held by a table double. The fixture fills the table with four commands; tests that use
 * the tree call open() first, then click, type or pick from the context menu. Edits stay in the
 * dialog until apply() writes them to the table, so the table is read before and after that call.
 * The cancel test goes through show() with a substituted runner and needs no window.
 */
#include "controls/ShortcutKeyDialog.h"

#include "DialogFixture.h"
#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace DialogTestSupport;
using Window::KeyCode::Ctrl;
using Window::KeyCode::Shift;

// The shortcut service's rules: the first holder of a key loses it to the command that takes it.
class Table : public Dialog::ShortcutTable {
public:
    std::vector<Window::Shortcut>& shortcutEntries() override { return entries; }
    void assign(Window::Shortcut& entry, uint32_t code) override {
        // One pass with a break is enough while no two commands share a key. Code 0 means no key
        // and may be held by several commands, so it takes nothing from anyone.
        for (Window::Shortcut& holder : entries) {
            if (code != 0 && holder.code == code && &holder != &entry) {
                holder.code = 0;
                break;
            }
        }
        entry.code = code;
        assigned.push_back(entry.name);
    }
    void save() const override { ++saves; }

    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> list;
        for (const Window::Shortcut& entry : entries)
            list.push_back(entry.code);
        return list;
    }

    std::vector<Window::Shortcut> entries;
    std::vector<std::u16string> assigned;
    // save() is const in the interface, so the counter must be mutable to count there.
    mutable int saves = 0;
};

class ShortcutKeyDialogTest : public DialogTest {
protected:
    ShortcutKeyDialogTest() {
        const struct {
            const char16_t* name;
            uint32_t code;
            uint32_t defaultCode;
        } entries[] = {
            {u"ファイル:開く", Ctrl | 'O', Ctrl | 'O'},
            {u"ファイル:保存", Ctrl | 'X', Ctrl | 'S'},
            {u"編集:オブジェクトを切り取り", Ctrl | 'S', Ctrl | 'X'},
            {u"編集:貼り付け", 0, Ctrl | 'X'},
        };
        for (const auto& entry : entries) {
            Window::Shortcut& added = table.entries.emplace_back();
            added.name = entry.name;
            added.code = entry.code;
            added.defaultCode = entry.defaultCode;
        }
    }

    void open() {
        dialog.build();
        window = layOut(dialog);
        qobject_cast<QWidget*>(window->window())->show();
        tree = qobject_cast<QTreeWidget*>(dialog.list->control);
    }
    void mouse(QEvent::Type type, int line, int column, Qt::MouseButton button) {
        const QPoint point = tree->visualRect(tree->model()->index(line, column)).center();
        // The viewport receives an item view's mouse events, so the point is in its coordinates.
        // Qt reports the buttons still held after an event, hence none on release.
        QMouseEvent event(type, QPointF(point), QPointF(tree->viewport()->mapToGlobal(point)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    void click(int line, int column) {
        mouse(QEvent::MouseButtonPress, line, column, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, line, column, Qt::LeftButton);
    }
    void press(int key, Qt::KeyboardModifiers modifiers) {
        QObject* editor = dialog.list->columns[1].editor->control;
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(editor, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(editor, &up);
    }
    // Replaces the menu's run with a lookup by text that returns the matching id, or 0 when no
    // item has that text. The runner is in place before the press and removed after the release,
    // so the menu has to open between the two.
    void chooseFromMenu(int line, const std::u16string& text) {
        Platform::Ui::Menu::setRunner([text](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            for (int i = 0; i < menu.itemCount(); ++i) {
                if (menu.textAt(i) == text)
                    return menu.idAt(i);
            }
            return 0;
        });
        mouse(QEvent::MouseButtonPress, line, 0, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, line, 0, Qt::RightButton);
        Platform::Ui::Menu::setRunner({});
    }
    std::vector<QString> shownKeys() const {
        std::vector<QString> keys;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            keys.push_back(tree->topLevelItem(i)->text(1));
        return keys;
    }

    Table table;
    // Constructed while the table is still empty, because the fixture's constructor body fills it
    // afterwards; the rows can therefore come only from a later step such as build().
    Dialog::ShortcutKeyDialog dialog{table};
    std::unique_ptr<DialogWindow> window;
    QTreeWidget* tree = nullptr;
};

TEST_F(ShortcutKeyDialogTest, AKeyPressedInACellMovesTheKeyToThatRowAtOnce) {
    open();
    EXPECT_EQ(shownKeys(), (std::vector<QString>{"Ctrl+O", "Ctrl+X", "Ctrl+S", ""}));
    click(3, 1);
    QObject* editor = dialog.list->columns[1].editor->control;
    // Ctrl alone changes nothing; Enter and Tab are keys like any other and stay in the cell.
    press(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(Platform::Ui::controlText(editor), u"");
    for (const int key : {Qt::Key_Return, Qt::Key_Tab}) {
        press(key, Qt::NoModifier);
        EXPECT_EQ(dialog.list->editLine, 3);
        EXPECT_TRUE(Platform::Ui::isControlShown(editor));
    }
    EXPECT_EQ(Platform::Ui::controlText(editor), u"Tab");
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Clicking another row ends the edit and keeps the typed key, without a call to submit().
    click(0, 0);
    EXPECT_EQ(shownKeys(), (std::vector<QString>{"Ctrl+O", "Ctrl+X", "Ctrl+S", "Ctrl+Shift+S"}));

    click(3, 1);
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(dialog.list->submit());
    EXPECT_EQ(shownKeys(), (std::vector<QString>{"", "Ctrl+X", "Ctrl+S", "Ctrl+O"}));
    // Nothing is bound before the dialog is decided.
    EXPECT_EQ(table.codes(), (std::vector<uint32_t>{Ctrl | 'O', Ctrl | 'X', Ctrl | 'S', 0}));
    dialog.apply();
    EXPECT_EQ(table.codes(), (std::vector<uint32_t>{0, Ctrl | 'X', Ctrl | 'S', Ctrl | 'O'}));
    EXPECT_EQ(table.saves, 1);
}

TEST_F(ShortcutKeyDialogTest, ResetsTakeTheDefaultsAndASharedDefaultGoesToItsFirstHolder) {
    open();
    chooseFromMenu(1, u"ショートカットキーを標準に戻す");
    EXPECT_EQ(shownKeys(), (std::vector<QString>{"Ctrl+O", "Ctrl+S", "", ""}));
    chooseFromMenu(0, u"全てのショートカットキーを標準に戻す");
    EXPECT_EQ(shownKeys(), (std::vector<QString>{"Ctrl+O", "Ctrl+S", "Ctrl+X", ""}));
    EXPECT_EQ(table.codes(), (std::vector<uint32_t>{Ctrl | 'O', Ctrl | 'X', Ctrl | 'S', 0}));
    dialog.apply();
    // A swap of two keys ends with each command holding the other's key.
    EXPECT_EQ(table.codes(), (std::vector<uint32_t>{Ctrl | 'O', Ctrl | 'S', Ctrl | 'X', 0}));
}

TEST_F(ShortcutKeyDialogTest, CancelLeavesEveryKeyAndTheFileAlone) {
    for (const bool decide : {false, true}) {
        Table run;
        // Each pass works on a copy, which leaves the fixture's table as the reference for
        // unchanged keys.
        run.entries = table.entries;
        // Stands in for the user: it resets every key in the dialog, then returns the decision.
        // The previous runner is put back after show().
        const Dialog::DialogRunner previous = Dialog::setDialogRunner([&](DialogTemplate& shown) {
            static_cast<Dialog::ShortcutKeyDialog&>(shown).resetAll();
            return decide;
        });
        EXPECT_EQ(Dialog::ShortcutKeyDialog(run).show(), decide);
        Dialog::setDialogRunner(previous);
        if (!decide) {
            EXPECT_EQ(run.codes(), table.codes());
            EXPECT_EQ(run.saves, 0);
            continue;
        }
        EXPECT_EQ(run.codes(), (std::vector<uint32_t>{Ctrl | 'O', Ctrl | 'S', Ctrl | 'X', 0}));
        EXPECT_EQ(run.saves, 1);
    }
}

} // namespace
