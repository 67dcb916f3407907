#pragma once

#include "controls/WindowControl.h"
#include "controls/WindowMouse.h"
#include "core/Config.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class RenderTarget;
}

namespace System {
class IniFile;
}

namespace Window {

class PopupMenu;
class WindowClient;
class WindowResourceSet;

// Where a pane lays itself out: given a fraction of the layout area, area 0 left, 1 right, 2 top,
// 3 bottom, 4 centre.
struct DefaultLayout {
    float left, top, right, bottom;
    int32_t area;
    bool visible;
};

// The window service as the panes see it; the shell provides it (System::Provider). UI thread only.
class ClientService {
public:
    virtual ~ClientService() = default;
    virtual HostWindow* mainWindow() = 0;
    // The drawing root of a top-level window: the picture that its panes and controls draw into.
    virtual Media::RenderTarget& windowTarget(HostWindow* window) = 0;
    // The style brushes and icons made on that window's drawing root.
    virtual WindowResourceSet& windowResources(HostWindow* window) = 0;
    // The window that hosts a registered pane: its floating frame while it floats, else the main window.
    virtual HostWindow* hostWindow(WindowClient& client) = 0;
    // The registry under the title, and the docked list while the pane is docked.
    virtual void addClient(WindowClient& client) = 0;
    // The registry keeps the title; the pane leaves it and the docked list.
    virtual void removeClient(WindowClient& client) = 0;
    // Lays the pane out from its layout fractions (a hidden pane gets WindowClient::kHiddenRect); with
    // notify the pane hears of it even when the rectangle stays.
    virtual void updateClientRect(WindowClient& client, bool notify) = 0;
    // The pane's window items: placement, detach or dock, close.
    virtual void appendWindowItems(WindowClient& client, PopupMenu& menu) = 0;
    // Shows a popup menu filled by the pane's appendWindowMenu at the cursor and runs the chosen item.
    virtual void showWindowMenu(WindowClient& client) = 0;
};

// A dockable pane: a mouse target at depth 100 with a title, a layout kept in the settings document under
// the pane's section, and its controls. UI thread only.
class WindowClient : public WindowMouse {
public:
    // The pane's layout group: fractions of the layout area, area, hidden, group and floating frame.
    struct Layout {
        float left, top, right, bottom;
        int32_t area;
        int32_t hide;
        int32_t group = 0;
        int32_t floating = 0;
        int32_t x = 0, y = 0, w = 0, h = 0;
        int32_t zoom = 0;
    };

    // Loads the layout from the settings document and joins the window service.
    WindowClient(std::u16string title, const char* section, const DefaultLayout& layout, uint32_t flags);
    // Leaves the window service and stores the layout.
    ~WindowClient() override;

    void onContextMenu(int32_t x, int32_t y) override;
    virtual void procPaint() = 0;
    virtual void procMove() {}
    virtual void appendWindowMenu(PopupMenu& menu);
    virtual std::u16string getTitle();
    virtual void setShow(bool show);
    virtual void recreateClient() = 0;

    void updateRect(bool notify);
    // The rectangle laid out for the pane.
    void setClientRect(const Rect& rect);
    // Lays the host's controls out again: the reference follows the pane, then every control in order.
    static void layoutControls(ControlHost& host);
    // Paints the host's controls in their layout order.
    static void paintControls(const ControlHost& host);

    static constexpr Rect kHiddenRect{65536, 65536, 0, 0};

    const Rect& clientRect() const { return rect_; }
    const std::u16string& title() const { return title_; }
    uint32_t flags() const { return flags_; }
    bool hidden() const { return layout.hide != 0; }
    // The settings section of the pane's layout group.
    const char* section() const { return group_.section; }
    ClientService& owner() const { return *owner_; }

private:
    void keepSaneLayout();

    ClientService* owner_;
    Rect rect_;
    std::u16string title_;
    uint32_t flags_;
    std::shared_ptr<System::IniFile> document_;

public:
    Layout layout;
    ControlHost controls;

private:
    System::Config group_;
    System::Config::Float left_, top_, right_, bottom_;
    System::Config::Int area_, hide_, group2_, floating_, x_, y_, w_, h_, zoom_;
    DefaultLayout defaults_;
};

} // namespace Window
