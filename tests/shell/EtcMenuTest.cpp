#include "shell/EtcMenu.h"

#include "MenuRecorder.h"
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "core/Text.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "plugin/ScriptModuleService.h"
#include "shell/ShortcutService.h"

#include <QMenu>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Window;

namespace {

std::string utf8(const std::u16string& text) {
    return System::toUtf8String(text);
}

// The bar is placed once the line holds some text, so an empty first text leaves no mark: {"",
// "a"} gives "a", while {"a", "", "b"} gives "a||b".
std::string joined(const std::vector<std::u16string>& texts) {
    std::string line;
    for (const std::u16string& text : texts)
        line += (line.empty() ? "" : "|") + utf8(text);
    return line;
}

// Writes down every call as a line.
class Commands : public Menu::EtcCommands {
public:
    // Indexing the map creates an empty list for a kind the test never filled, so such a kind
    // answers with no plugins.
    std::vector<std::u16string> pluginInformation(Menu::PluginKind kind) override { return plugins[kind]; }
    std::vector<std::vector<std::u16string>> scriptInformation() override { return scripts; }
    void showList(const std::u16string& title,
                  const std::vector<Menu::InformationListDialog::Column>& columns,
                  const std::vector<std::vector<std::u16string>>& rows) override {
        // One line holds the title and each column as header/width, and each row follows as its
        // own line indented by two spaces. A list without rows therefore still leaves its heading
        // line.
        std::string line = "list " + utf8(title) + ":";
        for (const auto& column : columns)
            line += " " + utf8(column.header) + "/" + std::to_string(column.width);
        calls.push_back(line);
        for (const auto& row : rows)
            calls.push_back("  " + joined(row));
    }
    // The call is written down before the answer is given, so a failing folder leaves the same
    // line as one that opens.
    std::optional<std::u16string> openFolder(const std::u16string& path) override {
        calls.push_back("folder " + utf8(path));
        return folderFailure;
    }
    void openAddress(const std::u16string& address) override { calls.push_back("open " + utf8(address)); }
    void showVersion(const std::u16string& caption, const std::u16string& text) override {
        calls.push_back("version " + utf8(caption) + ": " + utf8(text));
    }

    std::map<Menu::PluginKind, std::vector<std::u16string>> plugins;
    std::vector<std::vector<std::u16string>> scripts;
    // What openFolder answers: no value means the folder opened, a text is the reason it did not.
    std::optional<std::u16string> folderFailure;
    std::vector<std::string> calls;
};

// The boxes shown while it lives, as their texts.
class RecordedBoxes {
public:
    // The runner captures this object by address, so the object must stay where it was built for
    // as long as the runner is installed.
    RecordedBoxes()
        : previous(Platform::Ui::setMessageBoxRunner([this](const Platform::Ui::MessageBoxRequest& box) {
              boxes.push_back(box);
              // Answering at once keeps the test from waiting for a user.
              return Platform::Ui::MessageAnswer::Ok;
          })) {}
    // Putting the earlier runner back ends the use of the captured address before the boxes are
    // destroyed.
    ~RecordedBoxes() { Platform::Ui::setMessageBoxRunner(previous); }

    std::vector<Platform::Ui::MessageBoxRequest> boxes;

private:
    // Declared after boxes because its initialiser installs the runner that writes into them, and
    // members are initialised in the order of their declaration.
    Platform::Ui::MessageBoxRunner previous;
};

class EtcMenuTest : public ::testing::Test {
protected:
    EtcMenuTest() {
        // Command lookups by the shortcut service go to the manager of this fixture. The lambda
        // holds the fixture's address, and both objects are its members.
        shortcuts.findCommand = [this](uint32_t id) { return manager.findCommand(id); };
    }
    QMenu& etcMenu() { return manager.windowMenu(WindowMenuManager::Etc).menu().native(); }
    // Clears the log first, so the result holds just the calls of this one choice. An unknown
    // label fails the expectation but still returns, with an empty log.
    std::vector<std::string> choose(const std::u16string& label) {
        commands.calls.clear();
        EXPECT_TRUE(choose(etcMenu(), QString::fromStdU16String(label))) << utf8(label);
        return commands.calls;
    }
    // Walks the menu depth first and stops at the first match. The command runs through the id
    // kept in the action's data, so the popup need not be on screen.
    bool choose(QMenu& menu, const QString& label) {
        for (QAction* action : menu.actions()) {
            // An action that owns a submenu is searched but not matched by its own label, so a
            // submenu title cannot be chosen.
            if (action->menu()) {
                if (choose(*action->menu(), label))
                    return true;
                continue;
            }
            if (!action->isSeparator() && action->text() == label) {
                manager.runCommand(action->data().toUInt());
                return true;
            }
        }
        return false;
    }

    // Members are built from here downwards and destroyed in reverse. The user interface support
    // comes before the manager, whose menus are Qt widgets, and the manager and the commands come
    // before the builder that is given both.
    ShellTest::UiFirst ui;
    ShellTest::DataFolders folders;
    ShortcutService shortcuts;
    WindowMenuManager manager;
    Commands commands;
    Menu::EtcMenu builder{manager.windowMenu(WindowMenuManager::Etc), commands};
};

TEST_F(EtcMenuTest, TheMenuShowsItsItemsInOrderAndBindsNoKey) {
    builder.build();
    manager.initMenuPopup();
    // In the recorded text " >" marks a submenu, two spaces of indent mark its items and "--" is a
    // separator.
    EXPECT_EQ(ShellTest::recordMenu(etcMenu()), R"(プラグイン情報
スクリプト情報
--
アプリケーションデータ >
  アプリケーションデータフォルダ
  スクリプトフォルダ
  プラグインフォルダ
  図形ファイルフォルダ
  遷移画像ファイルフォルダ
  エイリアスファイルフォルダ
  初期値・プリセットフォルダ
  バックアップファイルフォルダ
  ログファイルフォルダ
  言語ファイルフォルダ
ウェブサイト >
  Zelto Sablo2 ウェブサイト
--
バージョン情報
)");
    // Building this menu adds no entry to the shortcut service, not even one without a key.
    EXPECT_TRUE(shortcuts.entries.empty());
}

TEST_F(EtcMenuTest, ThePluginListShowsTheKindsInOrderAndLeavesOutPluginsWithoutInformation) {
    using Menu::PluginKind;
    // The kinds are filled in another order than the list shows them. The expected rows run input,
    // output, script module, general, so that order has to come from the menu.
    commands.plugins[PluginKind::General] = {u"general one"};
    // An empty text stands for a plugin without information. Its row is dropped and the neighbours
    // keep their order, which is why "writer two" is the single output row.
    commands.plugins[PluginKind::Output] = {u"", u"writer two"};
    commands.plugins[PluginKind::Input] = {u"reader one", u"", u"reader three"};
    commands.plugins[PluginKind::ScriptModule] = {u"module"};
    builder.build();
    EXPECT_EQ(choose(u"プラグイン情報"), (std::vector<std::string>{
                                             "list プラグイン情報: プラグイン/550 種別/150",
                                             "  reader one|入力プラグイン",
                                             "  reader three|入力プラグイン",
                                             "  writer two|出力プラグイン",
                                             "  module|スクリプトモジュール",
                                             "  general one|汎用プラグイン",
                                         }));
    // With no plugins left the list is still shown, with its columns and no rows. The menu is not
    // rebuilt, so the plugins are asked for at each choice.
    commands.plugins.clear();
    EXPECT_EQ(choose(u"プラグイン情報"),
              (std::vector<std::string>{"list プラグイン情報: プラグイン/550 種別/150"}));
    // Script rows already carry their kind as the second text and reach the list as they are.
    commands.scripts = {{u"@fade", u"アニメーション効果"}};
    EXPECT_EQ(choose(u"スクリプト情報"),
              (std::vector<std::string>{"list スクリプト情報: スクリプト情報/550 種別/150",
                                        "  @fade|アニメーション効果"}));
}

TEST_F(EtcMenuTest, FolderItemsOpenTheFoldersOfTheCurrentDataLocation) {
    builder.build();
    struct Row {
        std::u16string item;
        std::string folder; // below the data folder
    };
    // The first row has an empty suffix because its item opens the data folder itself; the others
    // append a subfolder with a closing slash.
    const Row rows[] = {
        {u"アプリケーションデータフォルダ", ""},      {u"スクリプトフォルダ", "Script/"},
        {u"プラグインフォルダ", "Plugin/"},           {u"言語ファイルフォルダ", "Language/"},
        {u"バックアップファイルフォルダ", "Backup/"},
    };
    // Beside the program first, then the per-user folder once the program has no data folder.
    const std::string beside = utf8(folders.install.wide()) + "/data/";
    for (const Row& row : rows)
        EXPECT_EQ(choose(row.item), std::vector<std::string>{"folder " + beside + row.folder});
    TestSupport::TempFolder bare;
    // The program folder is now one without a data folder, while the home folder stays the same.
    // The menu is not built again, so these rows pass only if the path is worked out when the item
    // is chosen. "Script/" then opens under the home folder's "/zelto2/".
    System::FileName::initializeVariableList(bare.wide(), folders.home.wide());
    const std::string perUser = utf8(folders.home.wide()) + "/zelto2/";
    for (const Row& row : rows)
        EXPECT_EQ(choose(row.item), std::vector<std::string>{"folder " + perUser + row.folder});
}

TEST_F(EtcMenuTest, AFolderThatCannotBeOpenedShowsTheOpenersError) {
    builder.build();
    const std::string folder = utf8(folders.install.wide()) + "/data/Log/";
    RecordedBoxes shown;
    // The first choice is the counterpart: folderFailure has no value yet, so the folder is asked
    // for and no box may appear.
    EXPECT_EQ(choose(u"ログファイルフォルダ"), std::vector<std::string>{"folder " + folder});
    EXPECT_TRUE(shown.boxes.empty());
    commands.folderFailure = u"xdg-open: no such program";
    EXPECT_EQ(choose(u"ログファイルフォルダ"), std::vector<std::string>{"folder " + folder});
    // Stops the test when the box is absent, since the next lines index it.
    ASSERT_EQ(shown.boxes.size(), 1u);
    // The box names the folder on its first line and gives the opener's own reason on the second.
    EXPECT_EQ(utf8(shown.boxes[0].text), folder + "\nxdg-open: no such program");
    EXPECT_EQ(shown.boxes[0].icon, Platform::Ui::MessageIcon::Error);
}

TEST_F(EtcMenuTest, TheWebAndVersionItemsUseTheBuildConstants) {
    builder.build();
    EXPECT_EQ(choose(u"Zelto Sablo2 ウェブサイト"),
              std::vector<std::string>{"open https://zelto-sablo2.example.org/"});
    const std::vector<std::string> version = choose(u"バージョン情報");
    ASSERT_EQ(version.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the text after the prefix is left open here.
    EXPECT_EQ(version[0].rfind("version Zelto Sablo2: ", 0), 0u) << version[0];
    EXPECT_NE(version[0].find("version 2.0vazi18d"), std::string::npos) << version[0];
}

// Where no desktop opener is installed the folder cannot be shown, and the reason comes back.
TEST(EtcServiceCommands, AFolderWithoutADesktopOpenerReportsWhy) {
    ShellTest::UiFirst ui;
    TestSupport::TempFolder emptyPath;
    const char* previous = std::getenv("PATH");
    // Copied at once because the pointer from getenv may no longer hold the old value after
    // setenv. The null check is needed since a std::string must not be built from a null pointer.
    const std::string kept = previous ? previous : "";
    // An empty folder as the whole search path means that no opener can be found by name, whatever
    // the machine has installed.
    setenv("PATH", emptyPath.path().c_str(), 1);
    // The folder to open does exist, so the failure can only concern the opener.
    const std::optional<std::u16string> failure = Menu::serviceEtcCommands()->openFolder(emptyPath.wide());
    // Restored before the first assertion, because a failed ASSERT leaves the test and later tests
    // would run with the empty search path.
    setenv("PATH", kept.c_str(), 1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(utf8(*failure).rfind("xdg-open: ", 0), 0u) << utf8(*failure);
}

// Script modules are listed in the order they were registered, those without information left out.
TEST(EtcServiceCommands, ScriptModulesGiveTheirInformationInRegistrationOrder) {
    ShellTest::UiFirst ui;
    ShellTest::DataFolders folders;
    // Asked before the module service below is constructed: the answer is then an empty list.
    EXPECT_TRUE(Menu::serviceEtcCommands()->pluginInformation(Menu::PluginKind::ScriptModule).empty());
    Plugin::ScriptModuleService modules;
    // The middle table has a null information text and must be skipped. The file names below run
    // b, c, a, so sorting by path would give "first" before "second", and the expected result
    // would fail.
    SCRIPT_MODULE_TABLE tables[] = {{u"second", nullptr}, {nullptr, nullptr}, {u"first", nullptr}};
    modules.registerPlugin(&tables[0], u"/plugins/b.zex2");
    modules.registerPlugin(&tables[1], u"/plugins/c.zex2");
    modules.registerPlugin(&tables[2], u"/plugins/a.zex2");
    EXPECT_EQ(Menu::serviceEtcCommands()->pluginInformation(Menu::PluginKind::ScriptModule),
              (std::vector<std::u16string>{u"second", u"first"}));
}

TEST(EtcServiceCommands, TheVersionBoxIsAnInformationBoxCaptionedWithTheProduct) {
    ShellTest::UiFirst ui;
    std::vector<Platform::Ui::MessageBoxRequest> boxes;
    const auto previous =
        Platform::Ui::setMessageBoxRunner([&boxes](const Platform::Ui::MessageBoxRequest& box) {
            boxes.push_back(box);
            return Platform::Ui::MessageAnswer::Ok;
        });
    Menu::serviceEtcCommands()->showVersion(u"Zelto Sablo2", Menu::EtcMenu::VersionText);
    // The runner refers to the local vector, so it is taken out before an assertion can leave the
    // test.
    Platform::Ui::setMessageBoxRunner(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Zelto Sablo2");
    EXPECT_EQ(boxes[0].icon, Platform::Ui::MessageIcon::Information);
    EXPECT_EQ(boxes[0].buttons, Platform::Ui::MessageButtons::Ok);
}

} // namespace
