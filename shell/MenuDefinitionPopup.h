#pragma once

#include "controls/WindowMenu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemNumber;
class MovementDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
}

namespace Menu {

class MenuDefineBase;

// The submenus one builder call made, by accumulated label path ("A", "A\B"). Dropped when the call
// returns; the submenus stay in their menu.
using PathCache = std::unordered_map<std::u16string, std::unique_ptr<Window::BaseMenu>>;

// The entry's label, whole, through the Effect section of the active language, else unchanged.
std::u16string translateItemName(const MenuDefineBase& entry);

// The submenu of `menu` for the label path, made level by level as needed ("\" separates levels, empty
// levels included); an empty path gives `menu` itself.
Window::BaseMenu& insertPathItems(const std::u16string& path, Window::BaseMenu& menu, PathCache& cache);

// The builders of the registry menus: one item per shown entry in the registry's order, nested by label.
// The current entry, where there is one, is bulleted, and so is its submenu when that is a direct child
// of `menu`. UI thread only; the registries are read while the menu is built.

// Entries that can stand as objects of the kind (200 objects, 201 filter objects); each item creates an
// object at the layer and frame.
void insertObjectMenu(Window::BaseMenu& menu, int32_t layer, int32_t frame, uint8_t kind);

// Effects of the kind (201 filters to add, 1 inputs, 2 outputs) and media; each item sets its effect on
// the object, a filter right behind `anchor` when one is given. The object's input or output is current.
void insertEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, uint8_t kind,
                      uint8_t media, Effect::EffectBase* anchor);

// The entries with exactly the label of the instance's own definition, of its kind (filter, input or
// control) and media, directly in `menu`; each item switches a filter in place, or the object's input or
// control. Throws when the instance's effect is not registered.
void insertSiblingEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                             Effect::EffectBase& instance);

// The movements the number item offers; the item's own movement is current.
void insertMovementMenu(Window::BaseMenu& menu, const Effect::EffectItemNumber& item,
                        std::function<void(const Effect::MovementDefine&)> choose);

void insertPresetColorMenu(Window::BaseMenu& menu,
                           std::function<void(const Effect::PresetColorDefine&)> choose);

// The installed fonts; the one named exactly `current` is current.
void insertFontMenu(Window::BaseMenu& menu, std::function<void(const Media::FontDefine&)> choose,
                    const std::u16string& current);

} // namespace Menu
