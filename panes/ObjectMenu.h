#pragma once

#include "timeline/Object.h"

#include <cstdint>
#include <functional>

namespace Edit {
class EditService;
}

namespace Window {
class BaseMenu;
class PopupMenu;
} // namespace Window

namespace Component {

class EditComponent;

// The context menus of the timeline's object area. UI thread only.

// Fills the "オブジェクトを追加" (code 200) and "フィルタ効果を追加" (code 201) submenus with the
// registry's object types, the chosen one made at the layer and frame. The registry menus are built
// elsewhere; start-up sets this, and without it the submenus stay empty.
using ObjectMenuFiller =
    std::function<void(Window::BaseMenu& menu, int32_t layer, int32_t frame, int32_t code)>;
ObjectMenuFiller& objectMenuFiller();

// Where the menu was opened.
struct ObjectMenuPlace {
    int32_t layer = 0;
    int32_t frame = 0;         // under the pointer, snapped
    int32_t splitFrame = 0;    // where splits and new section points go
    Edit::ObjectHandle object; // under the pointer, when Ctrl was up
    int32_t section = -1;      // the section point of that object under the pointer
    bool control = false;      // Ctrl was down
};

// The selections of the empty-space menu, relative to the cursor frame.
enum class ObjectSelection { All, StartingFromCursor, EndingByCursor };

// Adds the objects to the selection without notifying; true when the selection is not empty then.
bool selectObjects(Edit::EditService& edit, ObjectSelection which);

// The menu for empty space; `select` runs one of the selections, the pane adds its options.
void appendEmptySpaceMenu(Window::PopupMenu& menu, const ObjectMenuPlace& place, EditComponent& pane,
                          const std::function<void(ObjectSelection)>& select);
// The menu for the edit targets.
void appendObjectMenu(Window::BaseMenu& menu, const ObjectMenuPlace& place, Edit::EditService& edit);

} // namespace Component
