/*
 * Fills the context menus through which panes are moved, grouped, detached, docked back and
 * closed, and carries those commands out. Building a menu changes no pane; the work happens when
 * an item is chosen, on the dock's layout or through setFloating and toggleShown. These two then
 * ask the window service, when there is one, to refresh or lay out. PaneFrames brings the commands
 * to a pane's frame and adds moving and maximising it.
 */
#include "shell/FloatingMenu.h"

#include "controls/WindowMenu.h"
#include "core/Provider.h"
#include "platform/ui/Menu.h"
#include "shell/DockService.h"
#include "shell/Floating.h"

#include <cassert>

namespace Window::PaneMenu {

namespace {

struct MoveItem {
    const char16_t* text;
    DockLayout::Move move;
};

constexpr MoveItem MoveItems[] = {
    {u"先頭に移動", DockLayout::Move::First},
    {u"上に移動", DockLayout::Move::Up},
    {u"下に移動", DockLayout::Move::Down},
    {u"最後に移動", DockLayout::Move::Last},
};

constexpr const char16_t* AreaTexts[] = {u"左側エリア", u"右側エリア", u"上側エリア", u"下側エリア",
                                         u"中央エリア"};

// Requires a client that has a pane in the dock service; the assert states this rule.
DockPane& paneOf(DockService& dock, WindowClient& client) {
    DockPane* pane = dock.paneOf(client);
    assert(pane);
    return *pane;
}

// Without a window service there are no floating frames to show or hide, so laying out the clients
// is enough.
void updateLayout(DockService& dock) {
    if (auto* host = System::findService<PaneWindowHost>())
        host->updateLayout();
    else
        dock.layout.layoutClients();
}

void appendAreaItems(DockService& dock, DockPane& pane, BaseMenu& menu) {
    // The area number is both the index into AreaTexts and the value compared with the pane's
    // layout, so the texts must stay in that order: area 2 reads 上側エリア. dock and pane are captured
    // by reference and must outlive the menu.
    for (int32_t area = 0; area < 5; ++area) {
        const MenuItem item =
            menu.insertItem(AreaTexts[area], [&dock, &pane, area] { dock.layout.moveToArea(pane, area); });
        BaseMenu::setRadioItem(item);
        item.menu->setItemChecked(item.id, pane.layout.area == area);
    }
    menu.insertSeparator();
}

void appendMoveSubmenu(DockService& dock, DockPane& pane, BaseMenu& menu) {
    BaseMenu moves(menu, u"ウィンドウの移動");
    for (const MoveItem& move : MoveItems) {
        const DockLayout::Move step = move.move;
        const MenuItem item =
            moves.insertItem(move.text, [&dock, &pane, step] { dock.layout.movePane(pane, step); });
        item.menu->setItemEnabled(item.id, dock.layout.canMove(pane, step));
    }
}

void appendDetachAndGroup(DockService& dock, WindowClient& client, BaseMenu& menu) {
    DockPane& pane = paneOf(dock, client);
    // Only a window service makes the frames that floating panes live in.
    if (client.flags() != 0 && System::findService<PaneWindowHost>())
        menu.insertItem(u"ウィンドウを分離", [&dock, &client] { setFloating(dock, client, true); });
    // The check mark shows the state when the menu was built, while the action reads grouped()
    // when chosen and sets the opposite.
    const MenuItem group = menu.insertItem(u"ウィンドウのグループ化",
                                           [&dock, &pane] { dock.layout.setGroup(pane, !pane.grouped()); });
    group.menu->setItemChecked(group.id, pane.grouped());
}

} // namespace

void appendWindowMenu(DockService& dock, WindowClient& client, BaseMenu& menu) {
    DockPane& pane = paneOf(dock, client);
    BaseMenu place(menu, u"ウィンドウ配置");
    // A floating pane is offered only docking back and closing; area, order and grouping belong to
    // docked panes.
    if (client.layout.floating) {
        place.insertItem(u"ウィンドウを統合", [&dock, &client] { setFloating(dock, client, false); });
    } else {
        appendAreaItems(dock, pane, place);
        appendMoveSubmenu(dock, pane, place);
        appendDetachAndGroup(dock, client, place);
    }
    place.insertSeparator();
    place.insertItem(u"ウィンドウを閉じる", [&dock, &client] { toggleShown(dock, client); });
}

void appendTabMenu(DockService& dock, WindowClient& member, WindowClient& stripPane, BaseMenu& menu) {
    appendAreaItems(dock, paneOf(dock, member), menu);
    appendDetachAndGroup(dock, member, menu);
    appendMoveSubmenu(dock, paneOf(dock, stripPane), menu);
}

void setFloating(DockService& dock, WindowClient& client, bool floating) {
    DockPane& pane = paneOf(dock, client);
    // pane.rect counts from the main window's client area, while a frame is placed on the screen.
    // A pane at 10, 40 in a window whose client area begins at 100, 200 opens at 110, 240.
    Point origin{pane.rect.x, pane.rect.y};
    if (HostWindow* main = dock.mainWindow())
        origin = main->clientToScreen(origin);
    if (!setPaneFloating(dock.layout, pane, floating, origin))
        return;
    // The pane is made anew from the loop, bringing or dropping its frame; the refresh, posted after it,
    // then lays the main window out and shows the new frame.
    client.recreateClient();
    if (auto* host = System::findService<PaneWindowHost>())
        host->postLayoutRefresh();
}

void toggleShown(DockService& dock, WindowClient& client) {
    DockPane& pane = paneOf(dock, client);
    // A hidden docked pane goes through the layout before it is shown, by its group when it has
    // one. A floating pane has no docked place to prepare.
    if (client.hidden() && !client.layout.floating) {
        if (pane.grouped())
            dock.layout.syncGroup(pane);
        else
            dock.layout.dockClient(pane);
    }
    client.setShow(client.hidden());
    updateLayout(dock);
}

} // namespace Window::PaneMenu

namespace Window {

Rect PaneFrames::frameRect(WindowClient& client) {
    FloatingFrame* frame = dock_.frameOf(client);
    return frame ? frame->screenRect() : Rect{};
}

void PaneFrames::startSystemMove(WindowClient& client) {
    if (FloatingFrame* frame = dock_.frameOf(client))
        frame->startSystemMove();
}

void PaneFrames::showFrameMenu(WindowClient& client, Point screen) {
    PopupMenu menu;
    appendFrameItems(dock_, client, menu);
    menu.showAt(screen.x, screen.y);
}

void PaneFrames::setFloating(WindowClient& client, bool floating) {
    PaneMenu::setFloating(dock_, client, floating);
}

void PaneFrames::appendFrameItems(DockService& dock, WindowClient& client, BaseMenu& menu) {
    menu.insertItem(u"ウィンドウを統合", [&dock, &client] { PaneMenu::setFloating(dock, client, false); });
    // Looked up now for the text and the enabled state, and again in the action, since the frame
    // may be gone by then. maximised is captured, so the action does what the text said.
    FloatingFrame* frame = dock.frameOf(client);
    const bool maximised = frame && frame->maximised();
    const MenuItem size =
        menu.insertItem(maximised ? u"元のサイズに戻す" : u"最大化", [&dock, &client, maximised] {
            if (FloatingFrame* shown = dock.frameOf(client))
                shown->setMaximised(!maximised);
        });
    size.menu->setItemEnabled(size.id, frame != nullptr);
    menu.insertSeparator();
    menu.insertItem(u"ウィンドウを閉じる", [&dock, &client] { PaneMenu::toggleShown(dock, client); });
}

} // namespace Window
