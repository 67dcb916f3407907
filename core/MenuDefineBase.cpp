/*
 * Ties the label, order and hide flag of one menu entry to its own section of the settings
 * document.
 */
#include "core/MenuDefineBase.h"

#include "core/SettingService.h"
#include "core/Text.h"

namespace Menu {

// The order argument only supplies the default; this->order is the member that the parameter
// fills. A visible entry defaults to hide 0.
MenuDefineBase::MenuDefineBase(const char* prefix, std::u16string_view key, uint32_t order,
                               std::u16string_view category, bool visible)
    : section(std::string(prefix) + "." + System::toUtf8String(key)), group(section.c_str()),
      labelParameter(group, "label", &label, category),
      orderParameter(group, "order", &this->order, static_cast<int32_t>(order)),
      hideParameter(group, "hide", &hide, visible ? 0 : 1), settings(Setting::getSettingDocument()),
      binding(group, *settings) {
}

MenuDefineBase::~MenuDefineBase() = default;

} // namespace Menu
