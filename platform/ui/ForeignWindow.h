#pragma once

#include <cstdint>
#include <memory>

class QWidget;
class QWindow;

namespace Platform::Ui {

class HostWindow;

// A window of a plug-in's own making, given by its X11 window id, shown inside one of the program's
// windows. The window stays the plug-in's: dropping this only takes it out again. UI thread only.
class ForeignWindow {
public:
    // Null when the id names no window, the host is not one of the program's top-level windows or the toolkit
    // cannot take the window. It starts hidden.
    static std::unique_ptr<ForeignWindow> adopt(uint64_t windowId, HostWindow& host);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // In device pixels of the host's client area.
    void setGeometry(int x, int y, int width, int height);
    void setVisible(bool visible);

private:
    ForeignWindow(QWidget* container, QWindow* window) : container_(container), window_(window) {}

    QWidget* container_; // a child of the host's client area
    QWindow* window_;    // the plug-in's window, owned by the container
};

} // namespace Platform::Ui
