/*
 * Carries the values of stored files into the items of an effect. The lines of an older section
 * are applied in file order: each key is looked up among the effect's current item names, then
 * through the effect's own table in effect.conf, and the item found parses the text itself. A
 * separate text conversion rewrites old movement numbers with another table of the same options. A
 * bad line costs only that line, while a failed default file puts the whole prototype back to
 * freshly initialised values.
 */
#include "effect/EffectSection.h"

#include "core/Log.h"
#include "core/Number.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/FrameworkHost.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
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

// The older mode field: "number" or "number@script movement", spaces around the number allowed.
struct OldMode {
    int32_t number;
    std::string_view script;
};

OldMode readOldMode(std::string_view field) {
    // A field of blanks only gives npos here; the min turns it into the field's size, so that
    // substr below yields an empty text instead of throwing.
    const size_t first = std::min(field.find_first_not_of(' '), field.size());
    size_t stop = first;
    // The cast keeps bytes from 128 up from counting as negative and ending the number part early.
    // A control character ends it too, but then no script is taken.
    while (stop < field.size() && static_cast<unsigned char>(field[stop]) >= 32 && field[stop] != '@')
        ++stop;
    std::string_view text = field.substr(first, stop - first);
    // When nothing but blanks is left, npos + 1 wraps to 0 and the text becomes empty, which stoi
    // refuses.
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    const std::string_view script =
        stop < field.size() && field[stop] == '@' ? field.substr(stop + 1) : std::string_view();
    try {
        // stoi stops at the first character that is no digit, so "3x" counts as 3. The handlers
        // rethrow the same exception type with a fixed message, independent of the standard
        // library's wording.
        return {std::stoi(std::string(text)), script};
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

const System::IniFile::Section* trackModeTable() {
    const System::IniFile* options = effectOptions();
    if (!options)
        return nullptr;
    const auto found = options->sections().find(std::string_view("OldScript.trackmode"));
    return found == options->sections().end() ? nullptr : &found->second;
}

} // namespace

std::string convertTrackMode(std::string_view value) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t comma = value.find(',', from);
        // At the last field comma is npos; npos - from is still at least the rest's length, and
        // substr cuts it to the end. An empty value gives one empty part.
        parts.push_back(value.substr(from, comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    if (parts.size() < 3)
        return std::string(value);
    const OldMode old = readOldMode(parts[2]);
    // The low four bits are the mode, 64 and 32 become flags 1 and 2, and other bits are dropped.
    // For 99 = 64 + 32 + 3 the mode is 3 and the flags are 3; with parts "0", "100" and a table
    // entry 3=X the result is "0,100,X,3".
    int32_t flags = ((old.number & 64) ? 1 : 0) + ((old.number & 32) ? 2 : 0);
    const int32_t mode = old.number & 15;
    // The script after '@' is the movement unless the table has an entry for the mode, which then
    // replaces it.
    std::string movement(old.script);
    if (const System::IniFile::Section* table = trackModeTable()) {
        if (const auto found = table->find(std::string_view(std::to_string(mode))); found != table->end())
            movement = found->second.text;
        const auto single = table->find(std::string_view("SingleSection"));
        // A mode lies between 0 and 15, so the fallback -1 for an unreadable number can never
        // match it.
        if (single != table->end() && System::Number::parseInt(single->second.text).value_or(-1) == mode)
            flags += 4;
    }
    std::string result =
        std::string(parts[0]) + ',' + std::string(parts[1]) + ',' + movement + ',' + std::to_string(flags);
    if (parts.size() >= 4)
        result += '|' + std::string(parts[3]);
    return result;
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
    // Current names are tried before older ones, so a table entry cannot redirect a key that is
    // still an item's name. A key found neither way is skipped without a message.
    for (const auto& [line, entry] : lines) {
        const std::u16string key = System::toWideString(entry->first);
        EffectItem* item = findItem(effect, key);
        if (!item) {
            item = mapOldScriptName(effect, key);
        }
        if (!item) {
            continue;
        }
        // Caught per line, so that one unreadable value does not keep the later lines from being
        // applied.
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
    // The mapping is a single step: the new name is looked up directly and not mapped again. The
    // result is null when the table names an item the effect does not have.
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
    // The values are built on a clone and then copied over, so the effect stays the same object
    // and pointers to it, such as the registry's, remain valid.
    const std::shared_ptr<EffectBase> fresh = effect.clone();
    fresh->initializeItems();
    effect.setItemData(*fresh);
}

} // namespace Effect
