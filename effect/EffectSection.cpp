#include "effect/EffectSection.h"

#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/FrameworkHost.h"

#include <algorithm>
#include <exception>
#include <memory>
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
    const System::IniFile* options = effectOptions();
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

void loadDefaultFile(EffectBase& prototype, const std::u16string& path) {
    try {
        System::IniFile file;
        file.loadFile(path);
        prototype.loadIniSectionParameter(file.findSection("Effect", 0));
    } catch (const std::exception& failure) {
        // The prototype may still hold the values of an earlier reading of the file, or some of this one.
        System::Log::warn("Effect::EffectDefine::loadDefault", u"default effect file not used. [%s](%hs)",
                          path.c_str(), failure.what());
        resetToBuiltInValues(prototype);
    }
}

void resetToBuiltInValues(EffectBase& effect) {
    const std::shared_ptr<EffectBase> fresh = effect.clone();
    fresh->initializeItems();
    effect.setItemData(*fresh);
}

} // namespace Effect
