#pragma once

#include "core/Provider.h"
#include "effect/MenuDefine.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {

// One colour of a palette: red, green, blue from 0 to 1, alpha always 1, and a name or none.
struct PaletteEntry {
    std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};
    std::u16string name;
};

// A named grid of 64 colours; the name is that of its file in %Default%.
struct Palette {
    static constexpr size_t kSize = 64;

    Palette(std::u16string name, std::vector<PaletteEntry> entries)
        : name(std::move(name)), entries(std::move(entries)) {}

    std::u16string name;
    std::vector<PaletteEntry> entries;
};

// The registry's record of one palette, and the palette file format: lines "index=rrggbb|name".
class PaletteDefine {
public:
    explicit PaletteDefine(std::shared_ptr<Palette> palette) : palette(std::move(palette)) {}

    // The 64 entries of a file (missing ones black and unnamed, malformed lines skipped); empty when the
    // file cannot be read.
    static std::vector<PaletteEntry> loadPaletteFile(const std::u16string& path);
    static void savePaletteFile(const std::u16string& path, const std::vector<PaletteEntry>& entries);

    std::shared_ptr<Palette> palette;
};

// A named colour of a palette as a menu entry; its menu options live in the section "Color." + name.
class PresetColorDefine : public Menu::MenuDefineBase {
public:
    PresetColorDefine(const PaletteEntry& entry, uint32_t order);

    const char16_t* getKey() const override { return key.c_str(); }

    std::array<float, 4> color;
    std::u16string name;
    std::u16string key;
};

// The palettes of %Default% and the preset colours their named entries make; a colour name is unique
// across all palettes after every rename. Lives in the effect registry; changed on the UI thread only.
// The published preset colour table is replaced atomically, so render threads may read it at any time.
class PaletteManager {
public:
    PaletteManager() = default;
    PaletteManager(const PaletteManager&) = delete;
    PaletteManager& operator=(const PaletteManager&) = delete;

    // Every palette file again; without any, the default palette is made and saved. Then the preset colours.
    void reloadPalette();
    void registerPalette(const std::u16string& path);
    void reloadPresetColor();
    // Writes the palette's file; a failure shows an error box.
    void savePalette(const Palette& palette);
    // Names (or, without a name, unnames) one entry, takes the name from every other entry holding it,
    // saves what changed and rebuilds the preset colours. False, changing nothing, for a name that cannot
    // stand in a palette file: one holding "=", "|" or a line break.
    bool updatePalette(Palette& palette, size_t index, const std::optional<std::u16string>& name);

    // Sorted by palette name.
    std::vector<PaletteDefine*> getPaletteMenuList();
    // Sorted by their "order".
    std::vector<PresetColorDefine*> getPresetColorMenuList() const;
    std::vector<const std::u16string*> getPresetColorList() const;

    static void makeDefaultPalette(Palette& palette);
    static bool isValidColorName(std::u16string_view name);

private:
    std::map<std::u16string, PaletteDefine> palettes_;
    std::map<std::u16string, std::unique_ptr<PresetColorDefine>> presetColors_;
    uint32_t nextOrder_ = 0; // never reset, not even by a reload
};

} // namespace Effect
