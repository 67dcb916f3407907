/*
 * Ties each registered client to a record that the docking layout works on. Registration creates
 * the record and either enters it in the layout or, for a floating client, gives it a frame when
 * frames can be made. The layout then calls back through onLayoutMoved, which passes the rectangle
 * on to the client and places the group tab strip. The lookups search the record list by address,
 * and the layout holds plain pointers into that list, so a record must leave the layout before it
 * is destroyed.
 */
#include "shell/DockService.h"

#include "controls/WindowMenu.h"
#include "shell/FloatingMenu.h"

#include <algorithm>
#include <cassert>

namespace Window {

// The client gets its rectangle before its move and paint steps run, and the strip is placed last
// so that it is painted after the client.
void DockService::Pane::onLayoutMoved() {
    client.setClientRect(rect);
    client.procMove();
    client.procPaint();
    service.placeTabStrip(*this);
}

void DockService::placeTabStrip(Pane& pane) {
    // A strip whose pane left the group stays inert rather than going: the change may come from one of
    // the strip's own handlers.
    if (pane.tabStripHeight < 0 || !window) {
        // tabsOf tests the same flag, so callers see an inert strip as no strip at all.
        if (pane.tabs)
            pane.tabs->hitTestable = false;
        return;
    }
    if (!pane.tabs) {
        // The callbacks may hold references to the pane because records are allocated one by one
        // and keep their address when the list grows. pane.tabs is still null until the
        // constructor has returned, hence the test before painting.
        pane.tabs = std::make_unique<GroupTabControl>(window, layout, pane, [this, &pane] {
            if (pane.tabs && mainResources)
                pane.tabs->paint(mainTarget, *mainResources);
        });
        pane.tabs->showMenu = [this, &pane](DockPane& member) {
            Pane* record = recordOf(member);
            assert(record);
            PopupMenu menu;
            // The menu needs two panes: the one whose tab was picked and the one that carries the
            // strip.
            PaneMenu::appendTabMenu(*this, record->client, pane.client, menu);
            menu.show();
        };
        pane.tabs->titleOf = [this](DockPane& member) {
            Pane* record = recordOf(member);
            return record ? record->client.getTitle() : std::u16string();
        };
    }
    // Makes a strip usable again that an earlier call left inert.
    pane.tabs->hitTestable = true;
    pane.tabs->place(pane.rect, pane.tabStripHeight);
    if (mainResources)
        pane.tabs->paint(mainTarget, *mainResources);
}

void DockService::paintTabStrips() {
    if (!mainResources)
        return;
    for (DockPane* docked : layout.docked()) {
        Pane* pane = recordOf(*docked);
        assert(pane);
        if (pane->tabs)
            pane->tabs->paint(mainTarget, *mainResources);
    }
}

DockService::Pane* DockService::recordOf(const DockPane& pane) {
    // Turns a pane handed out by the layout back into its record by address; the result is null
    // for a pane this service does not hold.
    const auto found =
        std::find_if(panes.begin(), panes.end(), [&pane](const auto& held) { return held.get() == &pane; });
    return found == panes.end() ? nullptr : found->get();
}

Media::RenderTarget& DockService::windowTarget(HostWindow* host) {
    if (host == window)
        return mainTarget;
    for (const auto& pane : panes) {
        if (pane->frame && &pane->frame->window() == host)
            return pane->frame->target();
    }
    // With asserts off, an unknown window falls back to the main target.
    assert(false && "a window of the program hosts the pane");
    return mainTarget;
}

WindowResourceSet& DockService::windowResources(HostWindow* host) {
    for (const auto& pane : panes) {
        if (pane->frame && &pane->frame->window() == host)
            return pane->frame->resources();
    }
    // No frame matched, so this must be the main window, and mainResources has to be set before it
    // is asked for.
    assert(host == window && mainResources);
    return *mainResources;
}

HostWindow* DockService::hostWindow(WindowClient& client) {
    // A floating client without a frame is hosted by the main window, and so is a client that is
    // not registered.
    FloatingFrame* frame = frameOf(client);
    return frame ? &frame->window() : window;
}

FloatingFrame* DockService::frameOf(const WindowClient& client) {
    // The cast holds because paneOf only returns entries of the record list, which are all of type
    // Pane.
    Pane* pane = static_cast<Pane*>(paneOf(client));
    return pane ? pane->frame.get() : nullptr;
}

GroupTabControl* DockService::tabsOf(const WindowClient& client) {
    Pane* pane = static_cast<Pane*>(paneOf(client));
    return pane && pane->tabs && pane->tabs->hitTestable ? pane->tabs.get() : nullptr;
}

std::vector<WindowClient*> DockService::clients() const {
    std::vector<WindowClient*> all;
    for (const auto& pane : panes)
        all.push_back(&pane->client);
    return all;
}

void DockService::addClient(WindowClient& client) {
    // The record is stored first, so a lookup made while the layout or the frame takes the pane in
    // already finds it.
    panes.push_back(std::make_unique<Pane>(*this, client));
    Pane& pane = *panes.back();
    if (!client.layout.floating) {
        layout.addDocked(pane);
        return;
    }
    if (frameHost.owner)
        pane.frame = std::make_unique<FloatingFrame>(client, pane, frameHost);
}

void DockService::removeClient(WindowClient& client) {
    DockPane* pane = paneOf(client);
    assert(pane);
    // Must come before the erase, which destroys the record together with its frame and tab strip.
    layout.removeDocked(*pane);
    std::erase_if(panes, [pane](const auto& held) { return held.get() == pane; });
}

DockPane* DockService::paneOf(const WindowClient& client) {
    const auto found = std::find_if(panes.begin(), panes.end(),
                                    [&client](const auto& pane) { return &pane->client == &client; });
    return found == panes.end() ? nullptr : found->get();
}

std::vector<WindowClient*> DockService::dockedClients() const {
    std::vector<WindowClient*> clients;
    for (const DockPane* docked : layout.docked()) {
        // Repeats the search of recordOf, which is not const and so cannot be called here.
        const auto found = std::find_if(panes.begin(), panes.end(),
                                        [docked](const auto& pane) { return pane.get() == docked; });
        assert(found != panes.end());
        clients.push_back(&(*found)->client);
    }
    return clients;
}

void DockService::updateClientRect(WindowClient& client, bool notify) {
    DockPane* pane = paneOf(client);
    assert(pane);
    layout.updateRect(*pane, notify);
}

void DockService::appendWindowItems(WindowClient& client, PopupMenu& menu) {
    PaneMenu::appendWindowMenu(*this, client, menu);
}

void DockService::showWindowMenu(WindowClient& client) {
    PopupMenu menu;
    client.appendWindowMenu(menu);
    menu.show();
}

} // namespace Window
