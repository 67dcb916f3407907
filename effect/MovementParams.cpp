/*
 * Turns text files of comma-separated numbers into named movement presets and writes such files
 * back. A reload clears the map, registers the program's own file and then the user's files; each
 * goes through the line loader, which splits it into key and value pairs, and each pair becomes a
 * define whose constructor parses the numbers. The map owns the defines, and look-ups and menu
 * lists hand out raw pointers into it, so a reload ends the life of what they returned.
 */
#include "effect/MovementParams.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "effect/NumberText.h"

#include <exception>
#include <fstream>

namespace Effect {

namespace {

// Empty text gives an empty list without a call to parseDouble, which throws for a text without a
// number. One bad field fails the whole list: "1,0.5" gives {1, 0.5}, while "1,x" throws.
std::vector<double> parseValues(std::string_view text) {
    std::vector<double> values;
    if (text.empty()) {
        return values;
    }
    for (const std::string& field : System::String::split(text, ',')) {
        values.push_back(parseDouble(field));
    }
    return values;
}

void showParamsError(const std::u16string& name, const std::string& note) {
    showErrorBox(System::String::format(u"Failed to register movement params. [%s]\n\n%s", name.c_str(),
                                        System::toWideString(note).c_str()));
}

} // namespace

MovementParamsDefine::MovementParamsDefine(std::u16string name, uint32_t order, std::string_view valueText)
    : MovementParamsDefine(std::move(name), order, parseValues(valueText)) {
}

// The base class is initialized before the members, so it reads name while the text is still
// there; only afterwards is name moved into the member.
MovementParamsDefine::MovementParamsDefine(std::u16string name, uint32_t order, std::vector<double> values)
    : MenuDefineBase("Params", name, order, u"", true), values(std::move(values)), name(std::move(name)) {
}

std::vector<std::pair<std::string, std::string>>
MovementParamsDefine::loadMovementParamsFile(const std::u16string& path) {
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    // Binary mode leaves line ends as they are on every platform, so the loop below strips the
    // '\r' of a "\r\n" file itself.
    std::ifstream in(System::toUtf8String(expanded), std::ios::binary);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string line;
    unsigned lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        const std::vector<std::string> parts = System::String::split(line, '=');
        // A line needs exactly one '=' to count: "a=1,2" is taken, while "a" and "a=1=2" are
        // logged and skipped without failing the file.
        if (parts.size() != 2) {
            System::Log::warn("Effect::MovementParamsDefine::loadMovementParamsFile",
                              u"line skipped. [%s](%u)", expanded.c_str(), lineNumber);
            continue;
        }
        pairs.emplace_back(parts[0], parts[1]);
    }
    return pairs;
}

void MovementParamsDefine::saveMovementParamsFile(const std::u16string& path,
                                                  const std::vector<double>& values) {
    System::Log::info("Effect::MovementParamsDefine::saveMovementParamsFile",
                      u"save movement params file : %s", path.c_str());
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    // The file gets a single pair, so registerMovementParams names the preset after the file and
    // ignores the key "params".
    System::File::writeAtomic(expanded, "params=" + formatShortDecimals(values) + "\r\n");
}

std::u16string MovementParamsDefine::getUserPresetPath(std::u16string_view name) {
    if (!System::File::isSafeFileName(name)) {
        throw System::Error::withNoteFormat("Effect::MovementParamsDefine::getUserPresetPath",
                                            "invalid file name.", u"%s", std::u16string(name).c_str());
    }
    // The folder and the extension must match the pattern that reload() searches, or a saved
    // preset would not come back.
    std::u16string path = u"%Default%/" + std::u16string(name) + u".params";
    System::FileName::expand(path);
    return path;
}

// The program's file goes first, so its presets get the lower order numbers and win over a user
// preset of the same name. The counter is not reset; orders keep growing across reloads, and only
// their relation matters.
void MovementParamsManager::reload() {
    presets.clear();
    registerMovementParams(u"%AppInstall%/preset.params", true);
    for (const System::File::FileEntry& file : System::FileName::getFileList(u"%Default%/*.params")) {
        registerMovementParams(file.name, false);
    }
}

void MovementParamsManager::registerMovementParams(const std::u16string& path, bool presetFile) {
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    const std::u16string title = System::FileName::getTitle(expanded);
    const auto pairs = MovementParamsDefine::loadMovementParamsFile(expanded);
    for (const auto& [key, value] : pairs) {
        std::u16string name = title;
        // A lone pair is named after its file, and several are named by their keys. For a user
        // file titled "my", the lines "a=1" and "b=2" give "a@my" and "b@my", but "a=1" alone
        // gives "my". Skipped lines do not count, so commenting out one of two lines renames the
        // other.
        if (pairs.size() > 1) {
            name = System::toWideString(key);
            if (!presetFile) {
                name += u"@" + title;
            }
        }
        const uint32_t order = counter++;
        // The first preset of a name stays and the later one is dropped after an error box. Its
        // order number is used up all the same, which leaves a harmless gap.
        if (presets.contains(name)) {
            showParamsError(name, "Duplicate params with the same key exist.");
            continue;
        }
        // A bad number costs only its own preset; the rest of the file still loads.
        try {
            presets.emplace(name, std::make_unique<MovementParamsDefine>(name, order, value));
        } catch (const std::exception& failure) {
            System::Log::warn("Effect::MovementParamsManager::registerMovementParams",
                              u"movement params invalid. [%s](%s)", name.c_str(),
                              System::toWideString(failure.what()).c_str());
            continue;
        }
        System::Log::info("Effect::MovementParamsManager::registerMovementParams",
                          u"register movement params [%s]", name.c_str());
    }
}

// Returns null for an unknown name. The map keeps ownership, so callers must not delete the result
// or keep it past a reload.
MovementParamsDefine* MovementParamsManager::find(std::u16string_view name) const {
    const auto found = presets.find(name);
    return found == presets.end() ? nullptr : found->second.get();
}

std::vector<MovementParamsDefine*> MovementParamsManager::getMenuList() const {
    std::vector<MovementParamsDefine*> list;
    for (const auto& [name, define] : presets) {
        list.push_back(define.get());
    }
    // The map iterates in no defined order; sorting by the order number brings the registration
    // order back.
    Menu::sortByOrder(list);
    return list;
}

std::vector<const std::u16string*> MovementParamsManager::getLabelList() const {
    return Menu::distinctLabels(getMenuList());
}

} // namespace Effect
