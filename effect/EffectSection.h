#pragma once

#include "core/IniFile.h"

#include <string_view>

namespace Effect {

class EffectBase;
class EffectItem;

// The older form: "_disable" and items under their current or older names.
void loadSboSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section);
// The item that now bears an older item name, through "OldScript." + the effect's name of effect.conf.
EffectItem* mapOldScriptName(const EffectBase& effect, std::u16string_view oldName);

} // namespace Effect
