/*
 * Checks the settings menu at two levels. SettingMenuTest builds the menu over a recording double:
 * a choice runs the item's command id through the menu manager, and what reaches the double comes
 * back as strings to compare. Where the command asks something, ScriptedDialogs takes the place of
 * the dialog runner, notes what was shown and answers. ServiceSettingTest then calls the real
 * commands without a menu and looks at the edit service's lists and the settings file on disk.
 */
#include "shell/SettingMenu.h"

#include "../timeline/CommandFixture.h"
#include "MenuRecorder.h"
#include "ShellFolders.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "platform/ui/DialogWindow.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TopWindow.h"
#include "shell/ShortcutService.h"

#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace Window;

namespace {

std::string utf8(const std::u16string& text) {
    return System::toUtf8String(text);
}

// Answers every dialog through the given function; the rows it showed stay for the checks as
// "label: value [choices] min..max".
class ScriptedDialogs {
public:
    // The runner is one global slot, so the earlier one is kept to be put back. Members are made
    // in declaration order and previous is declared last, so the vectors and the footnote exist
    // before the runner that writes to them is installed.
    explicit ScriptedDialogs(std::function<bool(Dialog::DialogTemplate&)> answer)
        : previous(Dialog::setDialogRunner([this, answer](Dialog::DialogTemplate& dialog) {
              // Titles add up over all dialogs of this object, while the footnote and the rows are
              // those of the last dialog only.
              titles.push_back(utf8(dialog.title));
              footnote = utf8(dialog.footnote);
              rows.clear();
              // Described before the answer runs, so the rows hold the values the dialog opened
              // with and not those the script sets.
              for (const auto& item : dialog.items)
                  rows.push_back(describe(*item));
              return answer(dialog);
          })) {}
    // Two of these in one test are destroyed in reverse order: the second hands the slot back to
    // the first, and the first to whatever was there before.
    ~ScriptedDialogs() { Dialog::setDialogRunner(std::move(previous)); }

    // A list box gives its index and choices, as in "編集レジューム: 0 [無効|有効]", and an integer its value
    // and range, as in "バックアップの間隔(分): 5 1..1000". An item of another type gives its label and a
    // colon.
    static std::string describe(const Dialog::DialogItem& item) {
        std::string row = utf8(item.label) + ":";
        if (const auto* choice = dynamic_cast<const Dialog::DialogItemListBox*>(&item)) {
            row += " " + std::to_string(choice->index) + " [";
            for (size_t i = 0; i < choice->choices.size(); ++i)
                row += (i ? "|" : "") + utf8(choice->choices[i]);
            return row + "]";
        }
        if (const auto* integer = dynamic_cast<const Dialog::DialogItemInteger*>(&item))
            return row + " " + std::to_string(integer->value) + " " + std::to_string(integer->min) + ".." +
                   std::to_string(integer->max);
        return row;
    }

    std::vector<std::string> titles;
    std::vector<std::string> rows;
    std::string footnote;

private:
    Dialog::DialogRunner previous;
};

// Counts items from the top of the dialog, from 0. An index past the end throws from at(), and the
// caller must name the item's actual type.
template <class Item> Item& itemAt(Dialog::DialogTemplate& dialog, size_t index) {
    auto* item = dynamic_cast<Item*>(dialog.items.at(index).get());
    EXPECT_NE(item, nullptr) << index;
    return *item;
}

// The menu reads backup and mode, and what it applies goes only into calls. Nothing is written
// back, so a dialog opened a second time starts from the same values as the first.
class Commands : public Menu::SettingCommands {
public:
    void showDialog(Menu::SettingDialog which, const std::u16string& title) override {
        calls.push_back("show " + std::to_string(static_cast<int>(which)) + " " + utf8(title));
    }
    Menu::BackupSettings backupSettings() override { return backup; }
    void applyBackupSettings(const Menu::BackupSettings& values) override {
        calls.push_back("backup " + std::to_string(values.editResume) + " " +
                        std::to_string(values.autoBackup) + " " + std::to_string(values.autoBackupInterval) +
                        " " + std::to_string(values.autoBackupFileMax) + " " +
                        std::to_string(values.historyFileMax));
    }
    int32_t highDpiMode() override { return mode; }
    void applyHighDpiMode(int32_t value) override { calls.push_back("dpi " + std::to_string(value)); }

    // In the order of the dialog's rows: resume off, backup on, 5 minutes, 20 backup files, 10
    // history files. No two are equal, so a row showing another row's value is noticed.
    Menu::BackupSettings backup{0, 1, 5, 20, 10};
    int32_t mode = 1;
    std::vector<std::string> calls;
};

class SettingMenuTest : public ::testing::Test {
protected:
    SettingMenuTest() {
        // A menu item's shortcut entry carries no handler of its own. The service asks here for
        // the handler by command id.
        shortcuts.findCommand = [this](uint32_t id) { return manager.findCommand(id); };
        builder.build();
    }
    QMenu& settingMenu() { return manager.windowMenu(WindowMenuManager::Setting).menu().native(); }
    // Runs the item through the manager with the id stored in its action, and returns only the
    // calls of this choice. An unknown label also returns an empty list, which the cancel tests
    // expect, so it is reported as a failure to tell the two apart.
    std::vector<std::string> choose(const std::u16string& label) {
        commands.calls.clear();
        for (QAction* action : settingMenu().actions()) {
            // An item with a key has the key text after a tab. Only the part before the tab is
            // compared, so a label is found with or without a key.
            if (action->text().section(u'\t', 0, 0) == QString::fromStdU16String(label)) {
                manager.runCommand(action->data().toUInt());
                return commands.calls;
            }
        }
        ADD_FAILURE() << utf8(label);
        return {};
    }

    // The order of these members matters: they are made from top to bottom and destroyed from
    // bottom to top. The builder comes last because it takes references to the manager and the
    // commands.
    ShellTest::UiFirst ui;
    ShellTest::DataFolders folders;
    ShortcutService shortcuts;
    WindowMenuManager manager;
    Commands commands;
    Menu::SettingMenu builder{manager.windowMenu(WindowMenuManager::Setting), commands};
};

// The items in order with the dialog each opens: a framework dialog's number, or the menu's own.
struct ItemRow {
    const char16_t* text;
    int dialog; // -1: backup history, -2: display
};

// Kept in menu order, since the first test compares the whole menu with it. The numbers from 0 up
// are values of Menu::SettingDialog, as Commands::showDialog writes them.
constexpr ItemRow Items[] = {
    {u"ショートカットキーの設定", 0},
    {u"オブジェクト追加メニューの設定", 1},
    {u"トラックバー移動メニューの設定", 2},
    {u"時間制御メニューの設定", 3},
    {u"プリセット色メニューの設定", 4},
    {u"フォントメニューの設定", 5},
    {u"入力プラグインの設定", 6},
    {u"バックアップ履歴の設定", -1},
    {u"キャッシュサイズの設定", 7},
    {u"ファイル出力の設定", 8},
    {u"共通操作の設定", 9},
    {u"画面の設定", -2},
    {u"ログの設定", 10},
    {u"言語の設定", 11},
};

TEST_F(SettingMenuTest, FourteenItemsInOrderEachAShortcutWithoutKey) {
    manager.initMenuPopup();
    std::string expected;
    for (const ItemRow& row : Items)
        expected += utf8(row.text) + "\n";
    // The expected lines are bare texts, so a missing, extra or moved item shows as a difference
    // in one string.
    EXPECT_EQ(ShellTest::recordMenu(settingMenu()), expected);
    // An assertion that ends the test, because the loop below indexes the entries by the row
    // count.
    ASSERT_EQ(shortcuts.entries.size(), std::size(Items));
    for (size_t i = 0; i < std::size(Items); ++i) {
        EXPECT_EQ(shortcuts.entries[i].name, u"設定:" + std::u16string(Items[i].text));
        EXPECT_EQ(shortcuts.entries[i].defaultCode, 0u);
    }
}

TEST_F(SettingMenuTest, EachFrameworkItemShowsItsDialogTitledWithTheItemText) {
    for (const ItemRow& row : Items) {
        // The two rows with negative numbers open dialogs of the menu's own, which have their own
        // tests below.
        if (row.dialog < 0)
            continue;
        // The cache size row, for instance, must give exactly one call, "show 7 キャッシュサイズの設定".
        EXPECT_EQ(choose(row.text),
                  std::vector<std::string>{"show " + std::to_string(row.dialog) + " " + utf8(row.text)});
    }
}

TEST_F(SettingMenuTest, TheBackupDialogShowsTheFiveValuesAndAppliesOnlyOnOk) {
    // The script changes three values and then cancels, so the empty call list below proves that
    // the edits are dropped and not merely that nothing was edited.
    ScriptedDialogs dialogs([](Dialog::DialogTemplate& dialog) {
        itemAt<Dialog::DialogItemListBox>(dialog, 0).index = 1;
        itemAt<Dialog::DialogItemInteger>(dialog, 2).value = 15;
        itemAt<Dialog::DialogItemInteger>(dialog, 4).value = 3;
        return false;
    });
    EXPECT_TRUE(choose(u"バックアップ履歴の設定").empty());
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{"バックアップ履歴の設定"});
    EXPECT_EQ(dialogs.rows, (std::vector<std::string>{
                                "編集レジューム: 0 [無効|有効]",
                                "自動バックアップ: 1 [無効|有効]",
                                "バックアップの間隔(分): 5 1..1000",
                                "バックアップファイルの最大数: 20 1..100",
                                "ファイル履歴の最大数: 10 1..100",
                            }));
    // Installed over the first runner and answering from here on. All five values differ from the
    // starting ones, so the string "1 0 15 4 3" shows that each row ends up in its own field.
    ScriptedDialogs decided([](Dialog::DialogTemplate& dialog) {
        itemAt<Dialog::DialogItemListBox>(dialog, 0).index = 1;
        itemAt<Dialog::DialogItemListBox>(dialog, 1).index = 0;
        itemAt<Dialog::DialogItemInteger>(dialog, 2).value = 15;
        itemAt<Dialog::DialogItemInteger>(dialog, 3).value = 4;
        itemAt<Dialog::DialogItemInteger>(dialog, 4).value = 3;
        return true;
    });
    EXPECT_EQ(choose(u"バックアップ履歴の設定"), std::vector<std::string>{"backup 1 0 15 4 3"});
}

TEST_F(SettingMenuTest, TheDisplayDialogOffersTheTwoModesWithItsNoteAndAppliesOnlyOnOk) {
    // Starts on the first choice, unlike the double's default of 1, so "dpi 1" further down can
    // only come from the changed row.
    commands.mode = 0;
    ScriptedDialogs cancelled([](Dialog::DialogTemplate& dialog) {
        itemAt<Dialog::DialogItemListBox>(dialog, 0).index = 1;
        return false;
    });
    EXPECT_TRUE(choose(u"画面の設定").empty());
    EXPECT_EQ(cancelled.titles, std::vector<std::string>{"画面の設定"});
    EXPECT_EQ(cancelled.rows, std::vector<std::string>{"高DPI表示: 0 [固定サイズ表示|拡大サイズ表示]"});
    EXPECT_EQ(cancelled.footnote, "アプリケーションの再起動後に反映されます");
    ScriptedDialogs decided([](Dialog::DialogTemplate& dialog) {
        itemAt<Dialog::DialogItemListBox>(dialog, 0).index = 1;
        return true;
    });
    EXPECT_EQ(choose(u"画面の設定"), std::vector<std::string>{"dpi 1"});
}

// Laid out as the user sees it, the one-row dialog carries OK, which takes the chosen mode.
TEST_F(SettingMenuTest, TheDisplayDialogIsDecidedWithItsOkButton) {
    // Written before the setting service is made, so that the font is in place when the dialog is
    // laid out.
    folders.install.writeFile("style.conf", "[Font]\nControl=12\n");
    const Setting::SettingService settings; // the dialog's font
    commands.mode = 0;
    ScriptedDialogs clicked([](Dialog::DialogTemplate& dialog) {
        Platform::Ui::TopWindow owner{
            Platform::Ui::TopWindow::Options{},
            [](Platform::Ui::TopWindow&, const Platform::Ui::Message&) { return false; }};
        // The callback needs the window it is being passed to. It captures this pointer by
        // reference, and the pointer is set before the items are created and the button is
        // clicked.
        Platform::Ui::DialogWindow* running = nullptr;
        Platform::Ui::DialogWindow window(
            &owner, dialog.title,
            [&dialog, &running](int32_t id, int32_t code) { dialog.dialogProc(*running, id, code); });
        running = &window;
        dialog.createItems(window, &owner);
        auto* shown = qobject_cast<QDialog*>(window.window());
        // Changes the visible combo box and not the item's index. The result is right only if
        // deciding the dialog carries the control's state back into the item.
        qobject_cast<QComboBox*>(dialog.items.at(0)->control)->setCurrentIndex(1);
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            if (button->text() == u"OK")
                button->click();
        }
        // 1 is QDialog::Accepted. If no OK button was found or the click did not end the dialog,
        // the answer is false and the call list stays empty.
        return shown->result() == 1;
    });
    EXPECT_EQ(choose(u"画面の設定"), std::vector<std::string>{"dpi 1"});
}

// The real commands on the edit service: the values stored, both histories trimmed at once and the
// settings file written.
class ServiceSettingTest : public TestSupport::CommandFixture {
protected:
    // Gives the file's present content. A file that cannot be opened gives an empty string, so the
    // searches in the tests fail instead of passing by accident.
    std::string settingsFile() {
        std::ifstream in(System::toUtf8String(System::FileName::expandToString(u"%AppData%/zelto2.ini")));
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::unique_ptr<Menu::SettingCommands> commands = Menu::serviceSettingCommands();
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
};

TEST_F(ServiceSettingTest, LoweringTheMaximaTrimsBothHistoriesAndWritesTheFileAtOnce) {
    // Both lists are longer than the new limits: four projects against 2 and three backups against
    // 1. The entries at the front are the ones that stay.
    edit->projectHistory.list = {u"/p/a.zep2", u"/p/b.zep2", u"/p/c.zep2", u"/p/d.zep2"};
    edit->backupHistory.list = {u"/b/1.zep2", u"/b/2.zep2", u"/b/3.zep2"};
    commands->applyBackupSettings({1, 0, 7, 1, 2});
    EXPECT_EQ(edit->projectHistory.list, (std::list<std::u16string>{u"/p/a.zep2", u"/p/b.zep2"}));
    EXPECT_EQ(edit->backupHistory.list, std::list<std::u16string>{u"/b/1.zep2"});
    EXPECT_EQ(commands->backupSettings(), (Menu::BackupSettings{1, 0, 7, 1, 2}));
    EXPECT_EQ(edit->backupHistory.timerId(), 0u); // backups are off now
    const std::string file = settingsFile();
    // The line end is part of the search, so "HistoryFileMax=2" is not satisfied by a line such as
    // "HistoryFileMax=20".
    for (const char* line :
         {"EditResume=1", "AutoBackup=0", "AutoBackupInterval=7", "AutoBackupFileMax=1", "HistoryFileMax=2"})
        EXPECT_NE(file.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << file;
}

TEST_F(ServiceSettingTest, TheDisplayModeIsStoredForTheNextStartAndWrittenAtOnce) {
    // The value without any stored setting is 1, so applying 0 is a real change.
    EXPECT_EQ(commands->highDpiMode(), 1);
    commands->applyHighDpiMode(0);
    EXPECT_EQ(commands->highDpiMode(), 0);
    // The key is expected directly below its section header, which ties it to that section.
    EXPECT_NE(settingsFile().find("[Direct3D]\r\nHighDpiMode=0\r\n"), std::string::npos) << settingsFile();
}

} // namespace
