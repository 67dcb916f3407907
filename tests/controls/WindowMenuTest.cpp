/*
 * Checks popup menus and the window's menu bar: command ids, handlers, item lists, shortcuts and
 * rebuilding. Popups are run by a substitute runner that answers with a chosen id, so no real menu
 * opens. On the bar, initMenuPopup asks the handlers for fresh texts and states, and runCommand
 * starts the handler behind an id. Shortcuts go to a recording registry, which must be declared
 * before items are registered.
 */
#include "controls/WindowMenu.h"

#include "controls/Shortcut.h"
#include "core/Provider.h"
#include "platform/ui/Menu.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Window;

namespace {

// Answers every menu run with a chosen id and records what the menu held.
class MenuRunner {
public:
    MenuRunner() {
        // The runner stores a pointer to this object, so the destructor has to clear it; a later
        // menu run would otherwise call into a dead object.
        Platform::Ui::Menu::setRunner([this](Platform::Ui::Menu& menu, int, int) {
            activeWhileOpen = MenuState::active;
            ++runs;
            return answer;
        });
    }
    ~MenuRunner() { Platform::Ui::Menu::setRunner({}); }

    // The id that the next menu run returns; 0 means the menu was closed without a choice.
    uint32_t answer = 0;
    int runs = 0;
    bool activeWhileOpen = false;
};

// Records the menu items registered as commands.
class RecordingRegistry : public ShortcutRegistry {
public:
    void registerShortcut(std::u16string name, uint32_t defaultCode, std::function<void()>,
                          Platform::Ui::Menu* menu, uint32_t commandId) override {
        // A nonzero default code also writes a key text into the item, which lets tests see
        // whether later label updates keep it.
        names.push_back(name);
        if (defaultCode)
            WindowMenu::setItemKeyText(*menu, commandId, u"Key");
    }
    void removeMenuShortcuts() override { names.clear(); }
    uint32_t getKeyCommand(uint32_t, uint32_t) const override { return 0; }

    std::vector<std::u16string> names;
    System::Provider<ShortcutRegistry> provider{*this};
};

// Menus are widgets: they need the application object.
class MenuTest : public testing::Test {
protected:
    MenuTest() { TestSupport::ensureUiApplication(); }
};
// Two empty fixtures keep popup tests and bar tests in separate suites over the same setup.
class PopupMenuTest : public MenuTest {};
class WindowMenuTest : public MenuTest {};

std::u16string text(const MenuItem& item) {
    // A missing item gives a question mark, so a wrong id fails the comparison instead of reading
    // an empty optional.
    return item.menu->itemText(item.id).value_or(u"?");
}

TEST_F(PopupMenuTest, IdsCountFromTheRootAndSkipSeparators) {
    PopupMenu menu;
    std::vector<MenuItem> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(menu.insertItem(u"item", [] {}));
    menu.insertSeparator();
    // The submenu goes on with the root's count: root items take 40000..40004 and its own
    // 40005..40009. By position the separator is 5 and the submenu 6, since separators take a
    // place but no id.
    BaseMenu subMenu(menu, u"sub");
    for (int i = 0; i < 5; ++i)
        items.push_back(subMenu.insertItem(u"sub item", [] {}));
    EXPECT_EQ(items[0].id, 40000u);
    EXPECT_EQ(items[9].id, 40009u);
    EXPECT_EQ(items[9].menu, &subMenu.menu());
    EXPECT_EQ(menu.findSubMenu(subMenu), 6);
    EXPECT_EQ(menu.menu().idAt(5), 0u); // the separator

    PopupMenu next; // every context menu starts again
    EXPECT_EQ(next.insertItem(u"item", [] {}).id, 40000u);
}

TEST_F(PopupMenuTest, ShowRunsTheCloseCallbackThenTheChosenHandler) {
    // The close callback runs in both cases, after the active flag has been cleared. The flag is
    // set again for the chosen handler alone, hence second active in the log, and is clear once
    // show returns.
    struct Case {
        int choice; // index of the chosen item, -1 for none
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {-1, {"closed"}},
        {1, {"closed", "second active"}},
    };
    for (const Case& c : cases) {
        MenuRunner runner;
        std::vector<std::string> log;
        PopupMenu menu;
        menu.insertItem(u"first", [&] { log.push_back("first"); });
        const MenuItem second = menu.insertItem(
            u"second", [&] { log.push_back(std::string("second") + (MenuState::active ? " active" : "")); });
        runner.answer = c.choice < 0 ? 0 : second.id;
        menu.show([&] { log.push_back(MenuState::active ? "closed while active" : "closed"); });
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(runner.activeWhileOpen);
        EXPECT_FALSE(MenuState::active);
    }
}

TEST_F(PopupMenuTest, AThrowingHandlerLeavesTheFlagCleared) {
    MenuRunner runner;
    PopupMenu menu;
    runner.answer = menu.insertItem(u"fails", [] { throw std::runtime_error("failed"); }).id;
    // The exception passes through show to the caller. The flag is static, so if it stayed set it
    // would carry over into later menus.
    EXPECT_THROW(menu.show(), std::runtime_error);
    EXPECT_FALSE(MenuState::active);
}

TEST_F(WindowMenuTest, ItemListsAreNumberedUnlessFixed) {
    WindowMenuManager manager;
    WindowMenu& file = manager.windowMenu(WindowMenuManager::File);
    BaseMenu history(file, u"履歴");
    std::vector<std::u16string> texts{u"a.zpj", u"b.zpj", u"c.zpj"};
    std::vector<int> chosen;
    // The last argument is asked for the texts on each refresh and captures them by reference, so
    // changing the vector below is enough to change the list.
    file.addItemList(
        history.menu(), 5, [&](int i) { chosen.push_back(i); }, [&] { return texts; });
    BaseMenu plain(file, u"固定");
    WindowMenu::ItemList& fixed = file.addItemList(
        plain.menu(), 3, [&](int i) { chosen.push_back(10 + i); }, [&] { return texts; });
    RecordingRegistry registry;
    // This call makes the list a fixed one: its items become named commands, prefixed with the
    // menu's title, and carry no numbers.
    file.registerShortcuts(fixed);

    manager.initMenuPopup();
    ASSERT_EQ(history.menu().itemCount(), 3);
    EXPECT_EQ(history.menu().textAt(0), u"&1 a.zpj");
    EXPECT_EQ(history.menu().textAt(2), u"&3 c.zpj");
    EXPECT_EQ(plain.menu().textAt(1), u"b.zpj");
    EXPECT_EQ(registry.names,
              (std::vector<std::u16string>{u"ファイル:a.zpj", u"ファイル:b.zpj", u"ファイル:c.zpj"}));

    texts = {u"d.zpj"};
    manager.initMenuPopup();
    EXPECT_EQ(history.menu().itemCount(), 1);
    EXPECT_EQ(plain.menu().itemCount(), 3); // a fixed list stays as it was filled

    // Handlers get the index within their list, not the id: history item 0 gives 0, and fixed item
    // 2 gives 10 + 2 = 12.
    manager.runCommand(history.menu().idAt(0));
    manager.runCommand(plain.menu().idAt(2));
    EXPECT_EQ(chosen, (std::vector<int>{0, 12}));
}

TEST_F(WindowMenuTest, LongNumberedTextsAreCut) {
    WindowMenuManager manager;
    WindowMenu& file = manager.windowMenu(WindowMenuManager::File);
    const std::u16string longText(600, u'x');
    WindowMenu::ItemList& list = file.addItemList(
        file.menu(), 1, [](int) {}, [&] { return std::vector{longText}; });
    WindowMenu::updateItemList(list, true);
    // Of the 600 units given, the item keeps 519, counted over its whole text with any number in
    // front included.
    EXPECT_EQ(file.menu().textAt(0).size(), 519u);
}

TEST_F(WindowMenuTest, OpeningTheBarRefreshesStatesAndKeepsKeyTexts) {
    WindowMenuManager manager;
    WindowMenu& edit = manager.windowMenu(WindowMenuManager::Edit);
    RecordingRegistry registry;
    bool canUndo = false;
    int checked = 0;
    std::u16string label = u"元に戻す";
    const MenuItem undo = edit.insertItem(u"元に戻す", [] {});
    // The registry is told at once, before the bar is first opened. The code must be nonzero for
    // the fake to write its key text.
    edit.setShortcut(undo, 0x405A);
    edit.addStateHandler(undo, [&] { return canUndo; });
    edit.addCheckHandler(undo, [&] { return checked; });
    edit.addLabelHandler(undo, [&] { return label; });
    EXPECT_EQ(registry.names, std::vector<std::u16string>{u"編集:元に戻す"});

    manager.initMenuPopup();
    EXPECT_FALSE(manager.bar().isItemEnabled(undo.id));
    EXPECT_FALSE(manager.bar().isItemChecked(undo.id));
    // The label handler returns no key part, yet the item still shows it: a refresh replaces what
    // stands before the tab and keeps the rest.
    EXPECT_EQ(text(undo), u"元に戻す\tKey");

    canUndo = true;
    // Check handlers return an int, and any nonzero value such as 2 counts as checked.
    checked = 2;
    label = u"元に戻す (移動)";
    manager.initMenuPopup();
    EXPECT_TRUE(manager.bar().isItemEnabled(undo.id));
    EXPECT_TRUE(manager.bar().isItemChecked(undo.id));
    EXPECT_EQ(text(undo), u"元に戻す (移動)\tKey");
}

TEST_F(WindowMenuTest, KeyTextReplacesWhatFollowsTheTab) {
    Platform::Ui::Menu menu;
    menu.appendItem(7, u"保存\tCtrl+S");
    WindowMenu::setItemKeyText(menu, 7, u"Ctrl+Shift+S");
    EXPECT_EQ(menu.itemText(7), u"保存\tCtrl+Shift+S");
    // An empty key text removes the tab as well, so the item ends right after its label.
    WindowMenu::setItemKeyText(menu, 7, u"");
    EXPECT_EQ(menu.itemText(7), u"保存");
}

class CountingBuilder : public MenuBase {
public:
    using MenuBase::MenuBase;
    // Keeps the new item on each run, because rebuilding gives it another id and the old one no
    // longer serves.
    void build() override {
        item = menu.insertItem(u"開く", [this] { ++runs; });
        menu.setShortcut(item, 0x404F);
        menu.addStateHandler(item, [] { return false; });
    }
    MenuItem item;
    int runs = 0;
};

TEST_F(WindowMenuTest, RebuildingGivesNewIdsAndDropsTheOldStates) {
    WindowMenuManager manager;
    RecordingRegistry registry;
    CountingBuilder builder(manager.windowMenu(WindowMenuManager::File));
    builder.build();
    const uint32_t oldId = builder.item.id;

    // Rebuilding empties the menus and the registry's names before it calls build again. That is
    // why one item and one name remain instead of two, while the id count goes on and does not
    // return to oldId.
    manager.rebuildMenus({&builder});
    EXPECT_GT(builder.item.id, oldId);
    EXPECT_EQ(manager.windowMenu(WindowMenuManager::File).menu().itemCount(), 1);
    EXPECT_EQ(registry.names, std::vector<std::u16string>{u"ファイル:開く"});
    // The command runs although the item's state handler answers false.
    manager.runCommand(builder.item.id);
    EXPECT_EQ(builder.runs, 1);
}

TEST_F(WindowMenuTest, ExportGreysTheFiveMenus) {
    WindowMenuManager manager;
    manager.setMenusEnabled(false);
    // The five menus take positions 0 to 4 on the bar; switching them off and on is by position
    // and leaves their titles as they were.
    for (int position = 0; position < 5; ++position)
        EXPECT_FALSE(manager.bar().isEnabledAt(position));
    manager.setMenusEnabled(true);
    for (int position = 0; position < 5; ++position)
        EXPECT_TRUE(manager.bar().isEnabledAt(position));
    EXPECT_EQ(manager.bar().textAt(1), u"編集");
}

} // namespace
