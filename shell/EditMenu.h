#pragma once

#include "controls/WindowMenu.h"

#include <cstdint>
#include <functional>

namespace Edit {
class EditService;
}

namespace Menu {

// Fills "編集": cursor moves, the object commands of the current scene, the frame image for the clipboard,
// section points, groups, the frame range, the focus walks, undo, redo and the caches. Every item is a
// shortcut "編集:<text>"; every enable rule asks whether its command would change something now.
// UI thread only.
class EditMenu final : public Window::MenuBase {
public:
    EditMenu(Window::WindowMenu& menu, Edit::EditService& edit) : MenuBase(menu), edit(edit) {}

    void build() override;

private:
    Window::MenuItem add(Window::BaseMenu& parent, const char16_t* text, uint32_t key,
                         std::function<void()> action, std::function<bool()> enabled = {});
    void addMoves();
    void addObjectCommands();
    void addRangeAndFocus();

    Edit::EditService& edit;
};

// The edit menu's own steps on the current scene; each changes nothing when it finds nothing to do.
namespace EditSteps {
// The frame range starts or ends at the cursor; the listeners hear only of a change.
void setRangeStart(Edit::EditService& edit);
void setRangeEnd(Edit::EditService& edit);
void clearRange(Edit::EditService& edit);
// Focuses the next object under the cursor, layer by layer after the focused one's, wrapping at the end.
void focusObjectAtCursor(Edit::EditService& edit);
// Focuses the focused object's neighbour on its layer and moves the cursor to its start.
void focusNextObject(Edit::EditService& edit);
void focusPreviousObject(Edit::EditService& edit);
// Switches every edit target to the opposite of the first one's state.
void toggleShown(Edit::EditService& edit);
} // namespace EditSteps

} // namespace Menu
