#include "shell/DockService.h"

#include "controls/WindowMenu.h"
#include "shell/FloatingMenu.h"

#include <algorithm>
#include <cassert>

namespace Window {

void DockService::Pane::onLayoutMoved() {
    client.setClientRect(rect);
    client.procMove();
    client.procPaint();
}

Media::RenderTarget& DockService::windowTarget(HostWindow* host) {
    // Every pane lives in the main window until panes float in frames of their own.
    assert(host == window);
    return mainTarget;
}

void DockService::addClient(WindowClient& client) {
    panes.push_back(std::make_unique<Pane>(client));
    if (!client.layout.floating)
        layout.addDocked(*panes.back());
}

void DockService::removeClient(WindowClient& client) {
    DockPane* pane = paneOf(client);
    assert(pane);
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
