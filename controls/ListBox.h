#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Window {

// The list window behind the drop-down: a plain list of strings with a selection, scrolled by its top
// entry, placed in screen pixels. UI thread only.
class ListWindow {
public:
    virtual ~ListWindow() = default;
    // Appends an entry; its index.
    virtual int32_t addString(const std::u16string& text) = 0;
    virtual void resetContent() = 0;
    virtual int32_t count() const = 0;
    virtual int32_t itemHeight() const = 0;
    // -1 without a selection.
    virtual int32_t currentSelection() const = 0;
    virtual void setCurrentSelection(int32_t index) = 0;
    virtual int32_t topIndex() const = 0;
    virtual void setTopIndex(int32_t index) = 0;
    // The entry at a screen point, -1 for none.
    virtual int32_t itemAt(Platform::Ui::Point screen) const = 0;
    virtual void place(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setFocus() = 0;
};

// Where the list opens: the main window's outer height and the virtual screen's bottom edge.
struct ListScreen {
    int32_t mainWindowHeight = 0;
    int32_t screenBottom = 0;
};

// The one drop-down list that the custom-drawn controls fill with their choices, each with a handler;
// it follows the pointer and closes on a click, on Esc and when it loses the focus. UI thread only.
class ListBox {
public:
    explicit ListBox(std::unique_ptr<ListWindow> window) : window_(std::move(window)) {}

    // The process's list over a popup list window, made at the first call; lives to the process's end.
    static ListBox& shared();

    // Closes the list and clears the present entry; a control calls it before filling.
    void initialize();
    // Adds a choice; current marks the control's present value.
    void addEntry(const std::u16string& text, std::function<void()> handler, bool current);
    // Opens below the control, or above it when below runs off the screen; x and y are the control's
    // top left in screen pixels. Does nothing while open.
    void show(Platform::Ui::Point screen, int32_t width, int32_t controlHeight, uintptr_t owner,
              const ListScreen& place);
    void hide();
    // Runs the handler of the selected entry; the list stays open.
    void select();
    // Moves the selection by step entries within the list and runs the new entry's handler.
    void moveSelection(int32_t step);
    // The list window's own input: true when used, false when it goes on to the list's default handling.
    bool handleMessage(const Platform::Ui::Message& message, Platform::Ui::Point screen);
    // A record of another window of the program while the list is open: a left press closes the list and
    // does nothing else, right presses and context menus go nowhere either. True when the record is used.
    bool takeWindowClick(Platform::Ui::MessageKind kind);
    // The process's list once made, else null; asking does not make it.
    static ListBox* made();

    // The height the list opens with: min(limit, items) + 4, limit max(main window height / 4, 256).
    static int32_t listHeight(int32_t itemHeight, int32_t count, int32_t mainWindowHeight);

    bool shown() const { return shown_; }
    // What the control that opened the list gave, to know the open list is its own.
    uintptr_t owner() const { return owner_; }
    ListWindow& window() { return *window_; }

private:
    std::unique_ptr<ListWindow> window_;
    bool shown_ = false;
    uintptr_t owner_ = 0;
    std::unordered_map<int32_t, std::function<void()>> handlers_;
    int32_t current_ = -1;
};

} // namespace Window
