/*
 * Checks that menus rebuilt after a language change show translated text and that their shortcut
 * keys still run the command. The builder inserts one item into the File menu and gives it a key,
 * and rebuildMenus runs the same builder again under the new language. The shortcut service
 * reaches commands by id through findCommand, which the test connects before the first build.
 */
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "core/TranslateService.h"
#include "platform/ui/Menu.h"
#include "shell/ShortcutService.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>

using namespace Window;

namespace {

class SaveBuilder : public MenuBase {
public:
    using MenuBase::MenuBase;
    void build() override {
        // Runs once per build and overwrites item, so the field holds the id of the latest menu;
        // saves keeps counting across builds.
        item = menu.insertItem(u"プロジェクトを保存", [this] { ++saves; });
        menu.setShortcut(item, KeyCode::Ctrl | 'S');
    }
    MenuItem item;
    int saves = 0;
};

TEST(MenuLanguage, RebuiltMenusSpeakTheNewLanguageAndKeepTheirKeys) {
    TestSupport::ensureUiApplication();
    ShellTest::DataFolders folders;
    folders.writeData("Language/en.zel2", "[Menu]\nファイル=File\nプロジェクトを保存=Save project\n");
    Translate::TranslateService translate;
    translate.setLanguage(u"Default");
    translate.loadLanguage();
    ShortcutService shortcuts;
    WindowMenuManager manager;
    shortcuts.findCommand = [&](uint32_t id) { return manager.findCommand(id); };
    SaveBuilder builder(manager.windowMenu(WindowMenuManager::File));
    builder.build();
    const uint32_t oldId = builder.item.id;
    EXPECT_EQ(shortcuts.entries.at(0).name, u"ファイル:プロジェクトを保存");

    translate.setLanguage(u"en");
    translate.loadLanguage();
    ASSERT_TRUE(Translate::isEnabled());
    manager.rebuildMenus({&builder});

    // A rebuild replaces the entry: a second one would leave the old name and id behind.
    ASSERT_EQ(shortcuts.entries.size(), 1u);
    EXPECT_EQ(shortcuts.entries[0].name, u"File:Save project");
    EXPECT_GT(builder.item.id, oldId);
    EXPECT_EQ(manager.bar().textAt(WindowMenuManager::File), u"File");
    EXPECT_EQ(builder.item.menu->itemText(builder.item.id), u"Save project\tCtrl+S");
    EXPECT_TRUE(shortcuts.dispatch('S', KeyCode::Ctrl));
    EXPECT_EQ(builder.saves, 1);
}

} // namespace
