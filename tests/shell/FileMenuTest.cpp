/*
 * Tests the file menu built by Menu::FileMenu, the doubling of ampersands in its labels and the
 * project open box. The fixture gives the builder a command object that logs actions as lines and
 * answers questions from its fields. A test fills those fields, builds the menu, opens it when the
 * histories matter, then chooses an item by label or sends a key through the shortcut service.
 * Both ways end in the same log, which is compared with the expected calls. The open box is tested
 * apart, with a replaced file dialog runner.
 */
#include "shell/FileMenu.h"

#include "MenuRecorder.h"
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Menu.h"
#include "shell/ProjectOpenBox.h"
#include "shell/ShortcutService.h"
#include "support/UiApplication.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace Window;

namespace {

std::string utf8(const std::u16string& text) {
    return System::toUtf8String(text);
}

// Writes down every call as a line and answers from its fields.
class Commands : public Menu::FileCommands {
public:
    void createProject() override { calls.push_back("create"); }
    // The question is logged as well as answered, so a test can see that it came before the step
    // it guards.
    bool confirmDiscardProject() override {
        calls.push_back("confirm");
        return discard;
    }
    void clearProject() override { calls.push_back("clear"); }
    // Questions that merely read state, like this one and the lists below, leave no line in the
    // log.
    std::u16string projectPath() override { return u"/work/now.zep2"; }
    // Logs the path the dialog would start from; an answer without a value stands for a cancelled
    // dialog.
    std::optional<std::u16string> chooseProjectFile(const std::u16string& path) override {
        calls.push_back("choose " + utf8(path));
        return chosen;
    }
    // The flags are logged as 1 or 0 in the order confirmDiscard, adoptPath. "load /p/a.zep2 0 1"
    // thus means no further question and the path adopted.
    void loadProject(const std::u16string& path, bool confirmDiscard, bool adoptPath) override {
        calls.push_back("load " + utf8(path) + " " + std::to_string(confirmDiscard) + " " +
                        std::to_string(adoptPath));
    }
    void saveProjectOverwrite() override { calls.push_back("save"); }
    void saveProjectAs() override { calls.push_back("save as"); }
    std::vector<std::u16string> recentProjects() override { return recent; }
    std::vector<std::u16string> backupProjects() override { return backups; }
    std::vector<std::u16string> writerNames() override { return writers; }
    void outputFile(int index) override { calls.push_back("output " + std::to_string(index)); }
    std::vector<std::u16string> importEntries() override { return imports; }
    std::vector<std::u16string> exportEntries() override { return exports; }
    void importMenuCallback(int index) override { calls.push_back("import " + std::to_string(index)); }
    void exportMenuCallback(int index) override { calls.push_back("export " + std::to_string(index)); }
    void closeMainWindow() override { calls.push_back("close"); }

    std::vector<std::string> calls;
    bool discard = true;
    std::optional<std::u16string> chosen;
    std::vector<std::u16string> recent;
    std::vector<std::u16string> backups;
    // The second name contains an ampersand, which a menu would take for an access key mark unless
    // it is doubled.
    std::vector<std::u16string> writers{u"AVI出力", u"A&B"};
    std::vector<std::u16string> imports;
    std::vector<std::u16string> exports;
};

class FileMenuTest : public ::testing::Test {
protected:
    // Kept out of the constructor so that a test can fill the command fields before the menu is
    // built from them.
    void build() {
        shortcuts.findCommand = [this](uint32_t id) { return manager.findCommand(id); };
        builder.build();
    }
    QMenu& fileMenu() { return manager.windowMenu(WindowMenuManager::File).menu().native(); }
    // Opens the bar's file menu, as the window does before it shows it.
    std::string open() {
        // The histories are refilled in this step, so recording without it would show the entries
        // of an earlier opening or none.
        manager.initMenuPopup();
        return ShellTest::recordMenu(fileMenu());
    }
    // Chooses the item with this label in the menu or in one of its submenus.
    bool choose(const std::u16string& label) { return choose(fileMenu(), QString::fromStdU16String(label)); }
    // Searches depth first, and labels must be given as the menu holds them, with doubled
    // ampersands and the "&1 " of history entries.
    bool choose(QMenu& menu, const QString& label) {
        for (QAction* action : menu.actions()) {
            if (action->menu()) {
                if (choose(*action->menu(), label))
                    return true;
                continue;
            }
            // Compares the part before a tab, so a key shown behind it does not have to be part of
            // the label.
            if (!action->isSeparator() && action->text().section(u'\t', 0, 0) == label) {
                manager.runCommand(action->data().toUInt());
                return true;
            }
        }
        return false;
    }
    // Gives null when no entry has the name, which tests use to prove absence. The pointer leads
    // into the service's list, so it should not be kept across a rebuild.
    const Shortcut* shortcut(const std::u16string& name) const {
        for (const Shortcut& entry : shortcuts.entries) {
            if (entry.name == name)
                return &entry;
        }
        return nullptr;
    }

    // The order matters: user interface support first, then the manager whose menu the builder
    // fills, and the commands before the builder that is given them.
    ShellTest::UiFirst ui;
    ShellTest::DataFolders folders;
    ShortcutService shortcuts;
    WindowMenuManager manager;
    Commands commands;
    Menu::FileMenu builder{manager.windowMenu(WindowMenuManager::File), commands};
};

TEST_F(FileMenuTest, TheMenuShowsItsItemsKeysAndListsInOrder) {
    // Shown entries get a number as access key and their own ampersands doubled, so "/p/R&D.zep2"
    // becomes "&2 /p/R&&D.zep2". The backup list stays empty, yet its submenu remains, unlike
    // import and export, which disappear.
    commands.recent = {u"/p/one.zep2", u"/p/R&D.zep2"};
    build();
    EXPECT_EQ(open(), R"(プロジェクトを新規作成 [Ctrl+N]
プロジェクトを開く [Ctrl+O]
プロジェクトを閉じる
最近使ったプロジェクト >
  &1 /p/one.zep2
  &2 /p/R&&D.zep2
バックアップしたプロジェクト >
--
プロジェクトを保存 [Ctrl+S]
プロジェクトを別名で保存 [Ctrl+Shift+S]
--
ファイル出力 >
  AVI出力
  A&&B
--
プロジェクトを保存して終了
終了
)");
}

TEST_F(FileMenuTest, ImportAndExportAppearOnlyWithEntries) {
    commands.imports = {u"画像&連番"};
    commands.exports = {u"字幕", u"チャプター"};
    build();
    const std::string shown = open();
    // Matched as one run of text, so the place of both submenus, their order and the closing
    // separator are checked together.
    EXPECT_NE(shown.find("インポート >\n  画像&&連番\nエクスポート >\n  字幕\n  チャプター\n--\n"),
              std::string::npos)
        << shown;
    // The callback receives the position within its own list: the second export entry gives 1, the
    // sole import entry gives 0.
    ASSERT_TRUE(choose(u"チャプター"));
    ASSERT_TRUE(choose(u"画像&&連番"));
    EXPECT_EQ(commands.calls, (std::vector<std::string>{"export 1", "import 0"}));
    // Export entries are also registered as shortcuts, under the menu's prefix and the entry's
    // name.
    EXPECT_NE(shortcut(u"ファイル:字幕"), nullptr);
}

TEST_F(FileMenuTest, ItemsAndKeysReachTheirCommands) {
    struct Row {
        const char* what;
        std::u16string item; // empty: the key below
        uint32_t key;
        bool discard;
        std::optional<std::u16string> chosen;
        std::vector<std::string> calls;
    };
    // Opening asks about the current project before the dialog appears, so its load carries 0 for
    // confirmDiscard. A refusal ends after "confirm", and a cancelled dialog ends after "choose".
    // Saving and exiting logs "save" before "close", without a question from the menu itself.
    const Row rows[] = {
        {"new", u"", KeyCode::Ctrl | 'N', true, {}, {"create"}},
        {"open",
         u"",
         KeyCode::Ctrl | 'O',
         true,
         u"/p/a.zep2",
         {"confirm", "choose /work/now.zep2", "load /p/a.zep2 0 1"}},
        {"open declined", u"プロジェクトを開く", 0, false, u"/p/a.zep2", {"confirm"}},
        {"open cancelled",
         u"プロジェクトを開く",
         0,
         true,
         std::nullopt,
         {"confirm", "choose /work/now.zep2"}},
        {"close", u"プロジェクトを閉じる", 0, true, {}, {"confirm", "clear"}},
        {"close declined", u"プロジェクトを閉じる", 0, false, {}, {"confirm"}},
        {"save", u"", KeyCode::Ctrl | 'S', true, {}, {"save"}},
        {"save as", u"", KeyCode::Ctrl | KeyCode::Shift | 'S', true, {}, {"save as"}},
        {"second writer", u"A&&B", 0, true, {}, {"output 1"}},
        {"first writer", u"AVI出力", 0, true, {}, {"output 0"}},
        {"save and exit", u"プロジェクトを保存して終了", 0, true, {}, {"save", "close"}},
        {"exit", u"終了", 0, true, {}, {"close"}},
    };
    build();
    for (const Row& row : rows) {
        // Log and answers are set anew for each row, so no row depends on the one before it.
        commands.calls.clear();
        commands.discard = row.discard;
        commands.chosen = row.chosen;
        // A key row goes through the shortcut service, which takes key and modifiers apart: Ctrl |
        // 'N' is sent as 'N' and Ctrl.
        if (row.item.empty())
            EXPECT_TRUE(shortcuts.dispatch(row.key & KeyCode::KeyMask, row.key & ~KeyCode::KeyMask))
                << row.what;
        else
            EXPECT_TRUE(choose(row.item)) << row.what;
        EXPECT_EQ(commands.calls, row.calls) << row.what;
    }
}

TEST_F(FileMenuTest, TheHistoriesAreRefilledAtEachOpeningAndLoadThePathShown) {
    commands.recent = {u"/p/b.zep2", u"/p/a.zep2"};
    commands.backups = {u"/bk/AutoBackup_1.zep2"};
    build();
    open();
    // A backup written while the menu is open moves the entries; the item still loads what it showed.
    commands.backups.insert(commands.backups.begin(), u"/bk/AutoBackup_2.zep2");
    // Position 0 of the backup list now holds AutoBackup_2. An item that looked its path up by
    // position when chosen would load that one instead of the path in its label.
    ASSERT_TRUE(choose(u"&1 /bk/AutoBackup_1.zep2"));
    ASSERT_TRUE(choose(u"&2 /p/a.zep2"));
    // Both flags are 1 and no "confirm" line comes before them: for histories the question is left
    // to loadProject.
    EXPECT_EQ(commands.calls,
              (std::vector<std::string>{"load /bk/AutoBackup_1.zep2 1 1", "load /p/a.zep2 1 1"}));

    // The shorter list shows that refilling replaces the old entries: c.zep2 takes number 1,
    // a.zep2 and b.zep2 are gone, and the newer backup now stands first.
    commands.recent = {u"/p/c.zep2"};
    const std::string shown = open();
    EXPECT_NE(shown.find("最近使ったプロジェクト >\n  &1 /p/c.zep2\nバックアップしたプロジェクト >\n"
                         "  &1 /bk/AutoBackup_2.zep2\n  &2 /bk/AutoBackup_1.zep2\n"),
              std::string::npos)
        << shown;
}

TEST_F(FileMenuTest, PlainItemsAndWritersAreShortcutsButTheHistoriesAreNot) {
    build();
    struct Row {
        std::u16string name;
        uint32_t code;
    };
    // Items without a key are registered too, with code 0, so a missing entry and an entry without
    // a key are different results.
    const Row rows[] = {
        {u"ファイル:プロジェクトを新規作成", KeyCode::Ctrl | 'N'},
        {u"ファイル:プロジェクトを閉じる", 0},
        {u"ファイル:プロジェクトを別名で保存", KeyCode::Ctrl | KeyCode::Shift | 'S'},
        {u"ファイル:AVI出力", 0},
        {u"ファイル:終了", 0},
    };
    for (const Row& row : rows) {
        const Shortcut* entry = shortcut(row.name);
        ASSERT_NE(entry, nullptr) << utf8(row.name);
        EXPECT_EQ(entry->defaultCode, row.code) << utf8(row.name);
    }
    // Set after building, so the entry comes into being when the menu opens; neither it nor its
    // submenu may reach the shortcut list.
    commands.recent = {u"/p/a.zep2"};
    open();
    EXPECT_EQ(shortcut(u"ファイル:最近使ったプロジェクト"), nullptr);
    EXPECT_EQ(shortcut(u"ファイル:&1 /p/a.zep2"), nullptr);
}

TEST(AccessKeys, AmpersandsFromDataAreDoubled) {
    // Each ampersand is doubled on its own, even where two already stand together: "&&" becomes
    // "&&&&". Escaping a text twice would therefore change it again.
    EXPECT_EQ(Menu::escapeAccessKeys(u"a&b&&c&"), u"a&&b&&&&c&&");
    EXPECT_EQ(Menu::escapeAccessKeys(u"plain"), u"plain");
}

// The project box opens the controls' open dialog on the project filter alone and gives back the choice.
TEST(ProjectOpenBox, TheBoxOffersTheProjectFilterAndReturnsOnlyAChosenFile) {
    ShellTest::UiFirst ui;
    // The test does not call the box by name. It must exist before the dialog is looked up as a
    // service below, and live until the last call.
    Menu::ProjectOpenBox box;
    std::vector<Platform::Ui::FileDialogRequest> requests;
    // The runner reads this variable by reference, so assigning to it between two calls changes
    // the next answer.
    Platform::Ui::FileDialogAnswer answer{Platform::Ui::FileDialogOutcome::Chosen, u"/p/chosen.zep2"};
    const auto previous =
        Platform::Ui::setFileDialogRunner([&](const Platform::Ui::FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    Edit::ProjectOpenDialog& dialog = System::service<Edit::ProjectOpenDialog>();
    EXPECT_EQ(dialog.chooseOpenFile(u"/p/now.zep2", u"ProjectFile (*.zep2)", u"*.zep2"), u"/p/chosen.zep2");
    // A default answer stands for a dialog closed without a choice, which must come back as no
    // value and not as an empty path.
    answer = {};
    EXPECT_EQ(dialog.chooseOpenFile(u"/p/now.zep2", u"ProjectFile (*.zep2)", u"*.zep2"), std::nullopt);
    // The runner refers to locals of this test, so it is removed before an assertion can end the
    // test early.
    Platform::Ui::setFileDialogRunner(previous);
    // Both calls must have reached the dialog, the one without a choice included.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, Platform::Ui::FileDialogKind::Open);
    EXPECT_EQ(requests[0].path, u"/p/now.zep2");
    // Exactly one filter is expected, so the box may not add an entry such as one for every file.
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].description, u"ProjectFile (*.zep2)");
    EXPECT_EQ(requests[0].filters[0].patterns, std::vector<std::u16string>{u"*.zep2"});
}

} // namespace
