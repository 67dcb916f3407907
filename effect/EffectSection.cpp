#include "effect/EffectSection.h"

#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/FrameworkHost.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace Effect {

namespace {

EffectItem* findItem(const EffectBase& effect, std::u16string_view name) {
    for (EffectItem* item : effect.items()) {
        if (item->name() == name) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

void saveIniSectionParameter(const EffectBase& effect, System::IniFile::Save& out) {
    out.writeValue("effect.name", std::u16string_view(effect.name()));
    if (effect.disabled) {
        out.writeValue("effect.disable", std::string_view("1"));
    }
    if (effect.folded) {
        out.writeValue("display.hide", std::string_view("1"));
    }
    if (effect.locked) {
        out.writeValue("display.lock", std::string_view("1"));
    }
    for (const EffectItem* item : effect.items()) {
        out.writeValue(System::toUtf8String(item->name()), std::string_view(item->toString()));
    }
}

void loadIniSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section) {
    effect.disabled = section.findValue("effect.disable").toIntOr(0) != 0;
    effect.folded = section.findValue("display.hide").toIntOr(0) != 0;
    effect.locked = section.findValue("display.lock").toIntOr(0) != 0;
    for (EffectItem* item : effect.items()) {
        const std::string key = System::toUtf8String(item->name());
        const auto found = section.section->find(std::string_view(key));
        if (found == section.section->end()) {
            continue;
        }
        try {
            item->fromString(found->second.text);
        } catch (const std::exception& failure) {
            System::Log::warn("Effect::EffectBase::loadIniSectionParameter", "%s", failure.what());
        }
    }
}

void loadSboSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section) {
    effect.disabled = section.findValue("_disable").toIntOr(0) != 0;
    // Older files are read in line order, so that a later line for the same item wins.
    std::vector<std::pair<uint32_t, const System::IniFile::Section::value_type*>> lines;
    for (const auto& entry : *section.section) {
        if (entry.first != "_name") {
            lines.emplace_back(entry.second.line, &entry);
        }
    }
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, entry] : lines) {
        const std::u16string key = System::toWideString(entry->first);
        EffectItem* item = findItem(effect, key);
        if (!item) {
            item = mapOldScriptName(effect, key);
        }
        if (!item) {
            continue;
        }
        try {
            item->fromSboString(entry->second.text, key, effect.name(), false);
        } catch (const std::exception& failure) {
            System::Log::warn("Effect::EffectBase::loadSboSectionParameter",
                              "ini file effect parameter invalid. [%s](%s)", entry->first.c_str(),
                              failure.what());
        }
    }
}

EffectItem* mapOldScriptName(const EffectBase& effect, std::u16string_view oldName) {
    const System::IniFile* options = host().effectOptions;
    if (!options) {
        return nullptr;
    }
    const std::string sectionName = "OldScript." + System::toUtf8String(effect.name());
    const auto section = options->sections().find(std::string_view(sectionName));
    if (section == options->sections().end()) {
        return nullptr;
    }
    const auto found = section->second.find(std::string_view(System::toUtf8String(oldName)));
    if (found == section->second.end()) {
        return nullptr;
    }
    return findItem(effect, System::toWideString(found->second.text));
}

} // namespace Effect
