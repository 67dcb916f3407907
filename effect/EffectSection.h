#pragma once

#include "core/IniFile.h"

#include <string_view>

namespace Effect {

class EffectBase;
class EffectItem;

// One effect as a section of key=value lines: "effect.name", the three flags when set, then one line per
// item in list order.
void saveIniSectionParameter(const EffectBase& effect, System::IniFile::Save& out);
// Reads the flags and every item found; an item that fails is logged and skipped.
void loadIniSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section);
// The older form: "_disable" and items under their current or older names.
void loadSboSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section);
// The item that now bears an older item name, through "OldScript." + the effect's name of effect.conf.
EffectItem* mapOldScriptName(const EffectBase& effect, std::u16string_view oldName);

} // namespace Effect
