#pragma once

#include "controls/WindowClient.h"
#include "core/Provider.h"
#include "shell/DockLayout.h"

#include <memory>
#include <vector>

namespace Window {

// The panes of the main window as they reach the window service: each registered pane gets its place in
// the docking layout, its rectangle from it, and the layout items of its context menu. UI thread only.
class DockService : public ClientService {
public:
    DockService(HostWindow* mainWindow, Media::RenderTarget& mainTarget)
        : window(mainWindow), mainTarget(mainTarget) {}
    DockService(const DockService&) = delete;
    DockService& operator=(const DockService&) = delete;

    HostWindow* mainWindow() override { return window; }
    Media::RenderTarget& windowTarget(HostWindow* host) override;
    void addClient(WindowClient& client) override;
    void removeClient(WindowClient& client) override;
    void updateClientRect(WindowClient& client, bool notify) override;
    void appendWindowItems(WindowClient& client, PopupMenu& menu) override;
    void showWindowMenu(WindowClient& client) override;

    // The pane's record in the layout; null for a pane that is not registered.
    DockPane* paneOf(const WindowClient& client);
    // The docked panes in paint order.
    std::vector<WindowClient*> dockedClients() const;

    DockLayout layout;

private:
    struct Pane : DockPane {
        explicit Pane(WindowClient& client) : DockPane(client.layout), client(client) {}
        void onLayoutMoved() override;
        WindowClient& client;
    };

    HostWindow* window;
    Media::RenderTarget& mainTarget;
    std::vector<std::unique_ptr<Pane>> panes;
    System::Provider<ClientService> provider_{*this};
};

} // namespace Window
