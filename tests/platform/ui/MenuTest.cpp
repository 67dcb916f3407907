/*
 * Checks the menu wrapper against the toolkit objects behind it: entries are added through the
 * wrapper, then read back by id, by position and through the native actions. Lookups by id go down
 * into submenus, while a position counts only the entries of its own level. No menu pops up here,
 * since a submenu's handler is fired by emitting the native signal and run is answered by a
 * replaced runner.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using Platform::Ui::Menu;

namespace {

TEST(Menu, ItemsAreFoundByIdThroughTheSubmenus) {
    Menu menu;
    menu.appendItem(40000, u"開く\tCtrl+O");
    menu.appendSeparator();
    Menu& recent = menu.appendSubMenu(u"最近");
    recent.appendItem(40001, u"a.zpj");
    EXPECT_EQ(menu.itemCount(), 3);
    // Position 1 is the separator and position 2 the submenu; neither carries an id of its own, so
    // both read as 0.
    EXPECT_EQ(menu.idAt(1), 0u);
    EXPECT_EQ(menu.idAt(2), 0u);
    EXPECT_EQ(menu.findSubMenu(recent), 2);
    EXPECT_EQ(menu.itemText(40001), u"a.zpj");
    EXPECT_FALSE(menu.itemText(40002));

    EXPECT_TRUE(menu.setItemEnabled(40001, false));
    EXPECT_FALSE(menu.isItemEnabled(40001));
    EXPECT_TRUE(menu.setItemChecked(40000, true));
    EXPECT_TRUE(menu.isItemChecked(40000));
    EXPECT_FALSE(menu.setItemText(40002, u"none"));
    // The key text stays behind the tab, where the toolkit shows it without binding the key.
    EXPECT_TRUE(menu.native().actions().at(0)->shortcut().isEmpty());
}

TEST(Menu, RadioItemsShowTheRoundMarkAlone) {
    Menu menu;
    menu.appendItem(1, u"one");
    menu.appendItem(2, u"two");
    menu.setItemRadio(1);
    menu.setItemRadio(2);
    menu.setItemChecked(1, true);
    menu.setItemChecked(2, true); // each item is a group of its own: both stay checked
    EXPECT_TRUE(menu.isItemChecked(1));
    EXPECT_TRUE(menu.isItemChecked(2));
    ASSERT_NE(menu.native().actions().at(0)->actionGroup(), nullptr);
    EXPECT_TRUE(menu.native().actions().at(0)->actionGroup()->isExclusive()); // drawn as a bullet
}

TEST(Menu, RemovingASubmenuItemTakesTheSubmenuAlong) {
    Menu menu;
    Menu& sub = menu.appendSubMenu(u"sub");
    sub.appendItem(5, u"inner");
    menu.appendItem(6, u"outer");
    // Position 0 is the submenu, so inner item 5 goes with it and item 6 moves up from position 1
    // to 0.
    menu.removeAt(0);
    EXPECT_EQ(menu.itemCount(), 1);
    EXPECT_FALSE(menu.itemText(5));
    EXPECT_EQ(menu.idAt(0), 6u);
}

TEST(Menu, BarShowsTheSubmenusAndOpensThemThroughTheirHandlers) {
    Menu bar;
    Menu& file = bar.appendSubMenu(u"ファイル");
    Menu& edit = bar.appendSubMenu(u"編集");
    int opened = 0;
    file.aboutToShow = [&] { ++opened; };
    QMenuBar widget;
    bar.fillMenuBar(widget);
    ASSERT_EQ(widget.actions().size(), 2);
    EXPECT_EQ(widget.actions().at(1)->text(), QString::fromUtf16(u"編集"));
    // The widget is filled already, so changes made through the wrapper from here on must reach
    // the actions it holds.
    bar.setEnabledAt(0, false);
    EXPECT_FALSE(widget.actions().at(0)->isEnabled());
    bar.setTextAt(1, u"Edit");
    EXPECT_EQ(widget.actions().at(1)->text(), "Edit");
    emit file.native().aboutToShow();
    emit edit.native().aboutToShow(); // no handler: nothing runs
    EXPECT_EQ(opened, 1);
}

TEST(Menu, ARunnerAnswersInPlaceOfTheModalLoop) {
    Menu menu;
    menu.appendItem(9, u"item");
    Menu::setRunner([](Menu& shown, int x, int y) { return x == 3 && y == 4 ? shown.idAt(0) : 0u; });
    EXPECT_EQ(menu.run(3, 4), 9u);
    // The runner is shared by all menus, so an empty one is set before another test can meet this
    // one.
    Menu::setRunner({});
}

} // namespace
