#pragma once

#include "controls/WindowClient.h"
#include "core/Provider.h"
#include "shell/DockLayout.h"
#include "shell/FloatingFrame.h"
#include "shell/GroupTab.h"

#include <memory>
#include <vector>

namespace Window {

// The panes of the main window as they reach the window service: each registered pane gets its place in
// the docking layout, its rectangle from it, the layout items of its context menu, its floating frame
// while it floats and its group tab strip while it is docked, shown and grouped. UI thread only.
class DockService : public ClientService {
public:
    DockService(HostWindow* mainWindow, Media::RenderTarget& mainTarget)
        : window(mainWindow), mainTarget(mainTarget) {}
    DockService(const DockService&) = delete;
    DockService& operator=(const DockService&) = delete;

    HostWindow* mainWindow() override { return window; }
    Media::RenderTarget& windowTarget(HostWindow* host) override;
    WindowResourceSet& windowResources(HostWindow* host) override;
    HostWindow* hostWindow(WindowClient& client) override;
    void addClient(WindowClient& client) override;
    void removeClient(WindowClient& client) override;
    void updateClientRect(WindowClient& client, bool notify) override;
    void appendWindowItems(WindowClient& client, PopupMenu& menu) override;
    void showWindowMenu(WindowClient& client) override;

    // The pane's record in the layout; null for a pane that is not registered.
    DockPane* paneOf(const WindowClient& client);
    // The docked panes in paint order.
    std::vector<WindowClient*> dockedClients() const;
    // The floating pane's frame; null while the pane is docked or no frames are made.
    FloatingFrame* frameOf(const WindowClient& client);
    // The tab strip above a docked, shown, grouped pane; null for other panes.
    GroupTabControl* tabsOf(const WindowClient& client);
    // Every registered pane, in registration order.
    std::vector<WindowClient*> clients() const;
    // Draws the group tab strips of the shown docked panes into the main window.
    void paintTabStrips();

    DockLayout layout;
    // The main window's style brushes, which the window service sets.
    WindowResourceSet* mainResources = nullptr;
    // Set by the window service; without an owner floating panes get no frame and stay in the main window.
    FloatingFrame::Host frameHost;

private:
    struct Pane : DockPane {
        Pane(DockService& service, WindowClient& client)
            : DockPane(client.layout), service(service), client(client) {}
        void onLayoutMoved() override;
        DockService& service;
        WindowClient& client;
        std::unique_ptr<FloatingFrame> frame;
        std::unique_ptr<GroupTabControl> tabs;
    };

    void placeTabStrip(Pane& pane);
    Pane* recordOf(const DockPane& pane);

    HostWindow* window;
    Media::RenderTarget& mainTarget;
    std::vector<std::unique_ptr<Pane>> panes;
    System::Provider<ClientService> provider_{*this};
};

} // namespace Window
