#pragma once

#include <functional>
#include <string>

namespace Effect {
class EffectItemNumber;
class MovementDefine;
class PresetColorDefine;
} // namespace Effect

namespace Window {
class BaseMenu;
}

namespace Component {

// The registry lists the rows' menus show, nested by label with the current entry bulleted. The
// registry menus are built elsewhere; start-up sets these, and without them the lists stay empty. UI
// thread only.

// The movements the number item offers, its own current; a chosen entry goes to `choose`.
using MovementMenuFiller = std::function<void(Window::BaseMenu& menu, const Effect::EffectItemNumber& item,
                                              std::function<void(const Effect::MovementDefine&)> choose)>;
MovementMenuFiller& movementMenuFiller();

// The preset colours; a chosen entry goes to `choose`.
using PresetColorMenuFiller =
    std::function<void(Window::BaseMenu& menu, std::function<void(const Effect::PresetColorDefine&)> choose)>;
PresetColorMenuFiller& presetColorMenuFiller();

// The installed fonts, the one named exactly `current` current; the chosen font's name goes to `choose`.
using FontMenuFiller = std::function<void(Window::BaseMenu& menu, const std::u16string& current,
                                          std::function<void(const std::u16string& name)> choose)>;
FontMenuFiller& fontMenuFiller();

} // namespace Component
