/*
 * Runs the items of the settings and information menus and checks which dialog each one opens and
 * what is left on disk afterwards. No dialog is displayed: a replaced dialog runner records the
 * dialog, lets the test read or edit it through its concrete class, and returns true to decide or
 * false to cancel. The fixture builds the menus in its constructor, then choose() finds an item by
 * label and runs its command by id. Files are looked for in the fixture's own data folder.
 */
#include "shell/DialogHooks.h"

#include "MenuRecorder.h"
#include "ShellFolders.h"
#include "controls/Dialog.h"
#include "controls/InputPluginDialog.h"
#include "controls/ListView.h"
#include "controls/MenuDefineDialog.h"
#include "controls/SettingDialogs.h"
#include "controls/ShortcutKeyDialog.h"
#include "controls/WindowMenu.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "platform/ui/Menu.h"
#include "plugin/InputPluginService.h"
#include "shell/ShortcutService.h"

#include <QMenu>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <typeindex>
#include <vector>

using namespace Window;
using namespace Window::KeyCode;

namespace {

std::string utf8(const std::u16string& text) {
    return System::toUtf8String(text);
}

// Answers every dialog through the function and keeps the title and class of each one run.
class ScriptedDialogs {
public:
    // Installing the runner returns the one it replaces, which is kept for the destructor. The
    // lambda holds this object's address, so the object must stay in place while it is installed.
    // A dialog is recorded before it is answered, and typeid on the reference gives its concrete
    // class.
    explicit ScriptedDialogs(std::function<bool(Dialog::DialogTemplate&)> answer)
        : previous(Dialog::setDialogRunner([this, answer](Dialog::DialogTemplate& dialog) {
              seen.emplace_back(utf8(dialog.title), std::type_index(typeid(dialog)));
              return answer(dialog);
          })) {}
    // Puts back the runner found at construction, so objects whose lifetimes overlap must end in
    // reverse order.
    ~ScriptedDialogs() { Dialog::setDialogRunner(std::move(previous)); }

    std::vector<std::pair<std::string, std::type_index>> seen;

private:
    Dialog::DialogRunner previous;
};

// The menus with the real commands, which reach the dialogs only through the hooks.
class DialogHooksTest : public ::testing::Test {
protected:
    DialogHooksTest() {
        // A shortcut knows a menu command by its id and asks the manager for it through this
        // function.
        shortcuts.findCommand = [this](uint32_t id) { return manager.findCommand(id); };
        setting.build();
        etc.build();
    }

    void choose(WindowMenuManager::Position which, const std::u16string& label) {
        QMenu& menu = manager.windowMenu(which).menu().native();
        for (QAction* action : menu.actions()) {
            // An item's text may carry its key after a tab, so just the part before the tab is
            // compared: "Open\tCtrl+O" matches "Open".
            if (action->text().section(u'\t', 0, 0) == QString::fromStdU16String(label)) {
                manager.runCommand(action->data().toUInt());
                return;
            }
        }
        ADD_FAILURE() << utf8(label);
    }
    bool settingsFileWritten() const {
        return std::filesystem::exists(folders.install.path() / "data/zelto2.ini");
    }

    ShellTest::UiFirst ui;
    ShellTest::DataFolders folders;
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
    Plugin::InputPluginService inputs{*document, {}};
    ShortcutService shortcuts;
    WindowMenuManager manager;
    std::unique_ptr<Menu::SettingCommands> settingCommands = Menu::serviceSettingCommands();
    std::unique_ptr<Menu::EtcCommands> etcCommands = Menu::serviceEtcCommands();
    // The two menus keep to the manager and the command objects above, which therefore have to be
    // declared, and so built, before them.
    Menu::SettingMenu setting{manager.windowMenu(WindowMenuManager::Setting), *settingCommands};
    Menu::EtcMenu etc{manager.windowMenu(WindowMenuManager::Etc), *etcCommands};
    Menu::DialogHooks hooks;
};

struct OpenRow {
    const char16_t* item;
    std::type_index dialog;
};

// The label serves twice: it picks the menu item and is also the title expected of the dialog.
const OpenRow OpenRows[] = {
    {u"ショートカットキーの設定", typeid(Dialog::ShortcutKeyDialog)},
    {u"オブジェクト追加メニューの設定", typeid(Dialog::EffectMenuDialog)},
    {u"トラックバー移動メニューの設定", typeid(Dialog::MovementMenuDialog)},
    {u"時間制御メニューの設定", typeid(Dialog::MovementParamsMenuDialog)},
    {u"プリセット色メニューの設定", typeid(Dialog::PresetColorMenuDialog)},
    {u"フォントメニューの設定", typeid(Dialog::FontMenuDialog)},
    {u"入力プラグインの設定", typeid(Dialog::InputPluginDialog)},
    {u"キャッシュサイズの設定", typeid(Dialog::CacheSizeDialog)},
    {u"ファイル出力の設定", typeid(Dialog::OutputFileSettingDialog)},
    {u"共通操作の設定", typeid(Dialog::GeneralSettingDialog)},
    {u"ログの設定", typeid(Dialog::LogSettingDialog)},
    {u"言語の設定", typeid(Dialog::LanguageDialog)},
};

TEST_F(DialogHooksTest, EachSettingItemOpensItsOwnDialogAndCancelWritesNothing) {
    for (const OpenRow& row : OpenRows) {
        SCOPED_TRACE(utf8(row.item));
        // A new recorder for each row starts with an empty list, so a count of one means that this
        // item opened exactly one dialog.
        ScriptedDialogs dialogs([](Dialog::DialogTemplate&) { return false; });
        choose(WindowMenuManager::Setting, row.item);
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].first, utf8(row.item));
        EXPECT_EQ(dialogs.seen[0].second, row.dialog);
    }
    EXPECT_FALSE(settingsFileWritten());
    EXPECT_FALSE(std::filesystem::exists(folders.install.path() / "data/keyboard.ini"));
}

TEST_F(DialogHooksTest, InformationListsOpenTheListDialogWithTheirColumnsAndRows) {
    std::vector<std::vector<std::string>> shown;
    int32_t size = 0;
    ScriptedDialogs dialogs([&](Dialog::DialogTemplate& dialog) {
        auto& list = dynamic_cast<Dialog::ListViewDialog&>(dialog);
        size = list.size;
        // The same runner answers both lists of this test, so the rows of the first must go before
        // the second is read.
        shown.clear();
        std::vector<std::string> headers;
        for (const auto& column : list.list->columns)
            headers.push_back(utf8(column.title) + " " + std::to_string(column.width));
        shown.push_back(headers);
        for (const auto* item : list.list->getItemList())
            shown.push_back({utf8(item->texts.at(0)), utf8(item->texts.at(1))});
        return true;
    });
    choose(WindowMenuManager::Etc, u"スクリプト情報");
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].first, "スクリプト情報");
    EXPECT_EQ(dialogs.seen[0].second, std::type_index(typeid(Dialog::ListViewDialog)));
    // The list is as wide as its columns together: 550 + 150 = 700 here, and 100 + 60 = 160 below.
    EXPECT_EQ(size, 700);
    // Just the header row is there, since no script is listed in this setup.
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"スクリプト情報 550", "種別 150"}}));

    auto* lists = System::findService<Menu::InformationListDialog>();
    // The hooks object is itself the service that shows information lists, so any list can be
    // shown without a menu item.
    ASSERT_EQ(lists, &hooks);
    lists->show(u"一覧", {{u"名前", 100}, {u"種別", 60}}, {{u"a", u"b"}, {u"c", u"d"}});
    EXPECT_EQ(size, 160);
    EXPECT_EQ(shown,
              (std::vector<std::vector<std::string>>{{"名前 100", "種別 60"}, {"a", "b"}, {"c", "d"}}));
}

TEST_F(DialogHooksTest, AKeySetInTheShortcutDialogIsBoundSavedAndDispatchedAfterARestart) {
    int ran = 0;
    shortcuts.registerShortcut(
        u"編集:テスト", Ctrl | 'S', [&] { ++ran; }, nullptr, 0);
    const uint32_t code = Ctrl | Shift | 'K';
    // Makes a runner that enters the new key in the test's row either way; the returned value
    // alone separates deciding from cancelling. The flag is captured by value because the
    // parameter is gone by the time the runner is called.
    auto answer = [&](bool decide) {
        return [&, decide](Dialog::DialogTemplate& dialog) {
            auto& keys = dynamic_cast<Dialog::ShortcutKeyDialog&>(dialog);
            for (auto* row : keys.list->getItemList()) {
                if (row->entry->name == u"編集:テスト")
                    keys.takeCode(*row, code);
            }
            return decide;
        };
    };
    {
        ScriptedDialogs cancelled(answer(false));
        choose(WindowMenuManager::Setting, u"ショートカットキーの設定");
        ASSERT_EQ(cancelled.seen.size(), 1u);
    }
    // The cancelled dialog had the key entered in its row, yet neither the service nor the file
    // may have taken it.
    EXPECT_FALSE(shortcuts.dispatch('K', Ctrl | Shift));
    EXPECT_FALSE(std::filesystem::exists(folders.install.path() / "data/keyboard.ini"));

    ScriptedDialogs decided(answer(true));
    choose(WindowMenuManager::Setting, u"ショートカットキーの設定");
    EXPECT_TRUE(shortcuts.dispatch('K', Ctrl | Shift));
    // The new key replaces the default instead of joining it, so the counter stands at 1 after
    // both calls.
    EXPECT_FALSE(shortcuts.dispatch('S', Ctrl));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(folders.readData("keyboard.ini"),
              "[shortcut.0]\r\nname=編集:テスト\r\ncode=" + std::to_string(code) + "\r\n");

    // A second service stands for the next start of the program: it registers the same default
    // key, but the code saved under the same name wins.
    ShortcutService restarted;
    restarted.registerShortcut(
        u"編集:テスト", Ctrl | 'S', [&] { ++ran; }, nullptr, 0);
    EXPECT_TRUE(restarted.dispatch('K', Ctrl | Shift));
    EXPECT_EQ(ran, 2);
}

} // namespace
