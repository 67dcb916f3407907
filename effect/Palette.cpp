/*
 * Keeps the palettes and the preset colours made from their named entries. A reload reads the
 * palette files into the map, writes the built-in palette when none could be registered, then
 * derives the preset colours and publishes a new colour table for the text drawing. A rename
 * changes entries in memory, saves the touched palettes and derives again. Since presets are
 * copies, a change to the entries needs reloadPresetColor() afterwards, and pointers to presets
 * handed out earlier die with each rebuild.
 */
#include "effect/Palette.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "media/Color.h"
#include "media/PresetColors.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace Effect {
namespace {

struct NamedColor {
    const char16_t* name;
    float r, g, b;
};

constexpr NamedColor kDefaultColors[] = {
    {u"white", 1, 1, 1}, {u"red", 1, 0, 0},  {u"yellow", 1, 1, 0},  {u"green", 0, 1, 0},
    {u"aqua", 0, 1, 1},  {u"blue", 0, 0, 1}, {u"magenta", 1, 0, 1}, {u"black", 0, 0, 0},
};

std::string_view trimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "rrggbb", spaces around it allowed; nothing for any other text.
std::optional<std::array<float, 4>> readColor(std::string_view text) {
    if (trimSpaces(text).size() != 6)
        return std::nullopt;
    try {
        const Media::Color color = Media::Color::parseRGBA(text);
        return std::array<float, 4>{color.r, color.g, color.b, color.a};
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Leading spaces, a sign and trailing characters after the digits are accepted, as atoi does.
std::optional<long> readIndex(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const long index = std::strtol(copy.c_str(), &end, 10);
    // An end still at the start means no digits were read, which tells a missing number from a
    // real 0. A number too large comes back as the limit of long and falls to the caller's range
    // check.
    if (end == copy.c_str())
        return std::nullopt;
    return index;
}

// There is at least one part, even for empty text, so parts[0] can be read without a test; "a||b"
// split at '|' gives three, the middle one empty. The parts point into text and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

int colorByte(float component) {
    // Rounded first, then clamped: 0.5 gives 127.5 and so 128, and 1.2 gives 306 and so 255. The
    // result fits two hex digits.
    return static_cast<int>(std::clamp(std::lround(double(component) * 255.0), 0L, 255L));
}

std::u16string palettePath(const std::u16string& name) {
    std::u16string path = u"%Default%/" + name + u".palette";
    System::FileName::expand(path);
    return path;
}

// The file name without folder and without its last extension.
std::u16string titleOf(const std::u16string& path) {
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. "a/x.y.palette" gives "x.y".
    std::u16string name = path.substr(path.find_last_of(u"/\\") + 1);
    return name.substr(0, name.rfind(u'.'));
}

// The name of an entry; a carriage return inside it could not be written back (the reader drops it at
// the end of the line), so such a name is refused.
std::u16string colorName(std::string_view text, const std::u16string& path) {
    std::u16string name = System::toWideString(text);
    if (PaletteManager::isValidColorName(name))
        return name;
    System::Log::warn("Effect::PaletteDefine::loadPaletteFile", u"color name with a line break refused [%s]",
                      path.c_str());
    return {};
}

} // namespace

// The path must be expanded by the caller. "5=ff8000|gold" sets entry 5; when an index comes
// twice, the later valid line wins. A file that opens but holds no usable line still gives 64
// entries, so an empty result means it couldn't be opened.
std::vector<PaletteEntry> PaletteDefine::loadPaletteFile(const std::u16string& path) {
    std::ifstream in(System::toUtf8String(path), std::ios::binary);
    if (!in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<PaletteEntry> entries(Palette::kSize);
    for (std::string_view line : split(bytes, '\n')) {
        // The file is read as binary, so the "\r" of a CRLF ending is still there and would end up
        // in the name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        const std::vector<std::string_view> sides = split(line, '=');
        // A second "=", even within the name, rules out the whole line.
        if (sides.size() != 2)
            continue;
        const std::optional<long> index = readIndex(sides[0]);
        if (!index || *index < 0 || *index >= long(Palette::kSize))
            continue;
        const std::vector<std::string_view> parts = split(sides[1], '|');
        const std::optional<std::array<float, 4>> color = readColor(parts[0]);
        if (!color)
            continue;
        entries[*index].color = *color;
        entries[*index].name = parts.size() >= 2 ? colorName(parts[1], path) : std::u16string();
    }
    return entries;
}

// Writes every entry, named or not, but no alpha. Exceptions from the write pass to the caller;
// savePalette() turns them into an error box.
void PaletteDefine::savePaletteFile(const std::u16string& path, const std::vector<PaletteEntry>& entries) {
    System::Log::info("Effect::PaletteDefine::savePaletteFile", u"save palette file : %s", path.c_str());
    std::u16string target = path;
    System::FileName::expand(target);
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PaletteEntry& entry = entries[i];
        char color[8];
        std::snprintf(color, sizeof color, "%02x%02x%02x", colorByte(entry.color[0]),
                      colorByte(entry.color[1]), colorByte(entry.color[2]));
        text += std::to_string(i) + "=" + color;
        if (!entry.name.empty())
            text += "|" + System::toUtf8String(entry.name);
        text += "\r\n";
    }
    System::File::writeAtomic(target, text);
}

PresetColorDefine::PresetColorDefine(const PaletteEntry& entry, uint32_t order)
    : MenuDefineBase("Color", entry.name, order, u"", true), color(entry.color), name(entry.name),
      key(entry.name) {
}

// Row k holds one colour from full strength down to an eighth: for red, k = 1, entry 10 has j = 2,
// a step of 6/8 and so the colour (0.75, 0, 0). The first entry of a row alone gets the name.
void PaletteManager::makeDefaultPalette(Palette& palette) {
    palette.entries.assign(Palette::kSize, PaletteEntry{});
    for (size_t k = 0; k < std::size(kDefaultColors); ++k) {
        const NamedColor& named = kDefaultColors[k];
        for (size_t j = 0; j < 8; ++j) {
            const float step = float(8 - j) / 8.0f;
            palette.entries[8 * k + j].color = {named.r * step, named.g * step, named.b * step, 1.0f};
        }
        palette.entries[8 * k].name = named.name;
    }
}

// The refused characters are the separators and line ends of the file format. An empty name passes
// and means unnamed.
bool PaletteManager::isValidColorName(std::u16string_view name) {
    return name.find_first_of(u"=|\r\n") == std::u16string_view::npos;
}

// Clearing the map destroys the records that getPaletteMenuList() pointed to, so such pointers
// must not be kept across a reload.
void PaletteManager::reloadPalette() {
    palettes_.clear();
    for (const System::File::FileEntry& file : System::FileName::getFileList(u"%Default%/*.palette"))
        registerPalette(file.name);
    if (palettes_.empty()) {
        auto palette = std::make_shared<Palette>(u"default", std::vector<PaletteEntry>{});
        makeDefaultPalette(*palette);
        palettes_.emplace(palette->name, PaletteDefine(palette));
        savePalette(*palette);
    }
    reloadPresetColor();
}

// Doesn't rebuild the preset colours; reloadPalette() does that once after its loop. Standard
// exceptions end here in an error box, so a file that throws one doesn't keep the others from
// loading.
void PaletteManager::registerPalette(const std::u16string& path) {
    try {
        const std::u16string name = titleOf(path);
        std::u16string expanded = path;
        System::FileName::expand(expanded);
        std::vector<PaletteEntry> entries = PaletteDefine::loadPaletteFile(expanded);
        if (entries.empty())
            return;
        auto palette = std::make_shared<Palette>(name, std::move(entries));
        // emplace() keeps the palette already there, so of two files with one title the first
        // stays.
        if (!palettes_.emplace(name, PaletteDefine(palette)).second) {
            showErrorBox(System::String::format(u"Failed to register palette. [%s]\n\n%s", name.c_str(),
                                                u"Duplicate params with the same key exist."));
            return;
        }
        System::Log::info("Effect::PaletteManager::registerPalette", u"register palette [%s]", name.c_str());
    } catch (const std::exception& failure) {
        showErrorBox(System::String::format(u"Failed to register palette. [%s]\n\n%s", path.c_str(),
                                            System::toWideString(failure.what()).c_str()));
    }
}

// Palettes come in the order of their names and entries by position, so for a colour name held
// twice the first such entry gives the colour.
void PaletteManager::reloadPresetColor() {
    presetColors_.clear();
    auto list = std::make_shared<Media::PresetColorList>();
    for (const auto& [paletteName, define] : palettes_) {
        for (const PaletteEntry& entry : define.palette->entries) {
            if (entry.name.empty())
                continue;
            const uint32_t order = nextOrder_++;
            if (!presetColors_.contains(entry.name)) {
                presetColors_.emplace(entry.name, std::make_unique<PresetColorDefine>(entry, order));
                const auto& c = entry.color;
                list->push_back({entry.name, Media::Color{c[0], c[1], c[2], c[3]}});
            }
            System::Log::info("Effect::PaletteManager::reloadPresetColor", u"register preset color [%s]",
                              entry.name.c_str());
        }
    }
    // The text drawing takes its snapshot of this list; one handed out never changes.
    Media::setPresetColors(std::move(list));
}

void PaletteManager::savePalette(const Palette& palette) {
    try {
        PaletteDefine::savePaletteFile(palettePath(palette.name), palette.entries);
    } catch (const std::exception&) {
        showErrorBox(u"パレットの保存に失敗しました");
    }
}

bool PaletteManager::updatePalette(Palette& palette, size_t index,
                                   const std::optional<std::u16string>& name) {
    assert(index < palette.entries.size());
    // Tested before anything is touched, so a refusal leaves all palettes and files as they were.
    if (name && !isValidColorName(*name))
        return false;
    if (name) {
        for (const auto& [paletteName, define] : palettes_) {
            bool changed = false;
            for (PaletteEntry& entry : define.palette->entries) {
                // The sweep covers the target palette too, even the entry itself, which gets its
                // name back below.
                if (entry.name == *name) {
                    entry.name.clear();
                    changed = true;
                }
            }
            // The target palette is left out here because its file is written once, after the new
            // name is in.
            if (changed && define.palette.get() != &palette)
                savePalette(*define.palette);
        }
    }
    palette.entries[index].name = name.value_or(std::u16string());
    savePalette(palette);
    const auto rebuild = [this] { reloadPresetColor(); };
    if (EditScopes* scopes = System::findService<EditScopes>())
        scopes->runInUpdateScope(rebuild);
    else
        rebuild();
    return true;
}

// The pointers lead into map nodes, which stay put when palettes are added and go with the next
// reloadPalette().
std::vector<PaletteDefine*> PaletteManager::getPaletteMenuList() {
    std::vector<PaletteDefine*> list;
    for (auto& [name, define] : palettes_)
        list.push_back(&define);
    return list; // the map keeps them in code-unit order of their names
}

std::vector<PresetColorDefine*> PaletteManager::getPresetColorMenuList() const {
    std::vector<PresetColorDefine*> list;
    for (const auto& [name, define] : presetColors_)
        list.push_back(define.get());
    Menu::sortByOrder(list);
    return list;
}

// The strings belong to the defines and die with the next reloadPresetColor(); copy what must last
// longer.
std::vector<const std::u16string*> PaletteManager::getPresetColorList() const {
    std::vector<const std::u16string*> names;
    for (const PresetColorDefine* define : getPresetColorMenuList()) {
        const bool known = std::any_of(names.begin(), names.end(), [define](const std::u16string* name) {
            return *name == define->name;
        });
        if (!define->name.empty() && !known)
            names.push_back(&define->name);
    }
    return names;
}

} // namespace Effect
