#pragma once

#include "core/IniFile.h"

#include <string>
#include <string_view>

namespace Effect {

class EffectBase;
class EffectItem;

// The older form: "_disable" and items under their current or older names.
void loadSboSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section);
// The item that now bears an older item name, through "OldScript." + the effect's name of effect.conf.
EffectItem* mapOldScriptName(const EffectBase& effect, std::u16string_view oldName);
// An older number value "v0,v1,mode[@script],param" in the current form "v0,v1,movement,flags|param": the
// mode number maps through "OldScript.trackmode" of effect.conf. A text of fewer than three fields comes
// back unchanged; a mode that is no number throws.
std::string convertTrackMode(std::string_view value);

// Reads a stored default file into a prototype. A file that cannot be read is reported once, with its
// path, and the prototype keeps its built-in values.
void loadDefaultFile(EffectBase& prototype, const std::u16string& path);
// Gives the effect the values a freshly made instance has.
void resetToBuiltInValues(EffectBase& effect);

} // namespace Effect
