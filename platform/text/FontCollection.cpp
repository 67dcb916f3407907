/*
 * Builds a list of font families from font files and finds families and faces in it. The factories
 * turn a fontconfig listing or plain paths into file entries, and the constructor opens each
 * through FreeType, reads its names, weight, width and style into a FontInfo and closes it again.
 * Faces are gathered by their family's case-folded English name and sorted, so the result does not
 * depend on the order of the fonts within a family. A file that cannot be read is noted among the
 * failures and does not stop the rest. Lookups afterwards work on the stored information alone.
 */
#include "platform/text/FontCollection.h"

#include "platform/text/FreeType.h"
#include "platform/text/Locale.h"

#include <fontconfig/fontconfig.h>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace Platform::Text {

namespace {

// Name IDs of the sfnt name table: 1 is the family in the older scheme of few styles per family,
// 16 the family that holds all its styles.
constexpr uint16_t kLegacyFamily = 1;
constexpr uint16_t kTypographicFamily = 16;

// Folds ASCII letters alone; others, such as accented capitals, stay as they are. Grouping and
// lookup both use it, so they agree on which names are equal.
char16_t foldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool equalNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return foldCase(x) == foldCase(y);
           });
}

std::u16string foldedKey(std::u16string_view text) {
    std::u16string key(text);
    std::transform(key.begin(), key.end(), key.begin(), foldCase);
    return key;
}

// Unicode name records of the Windows platform, big-endian UTF-16.
std::optional<LocalizedName> windowsName(const FT_SfntName& record, uint16_t nameId) {
    if (record.platform_id != TT_PLATFORM_MICROSOFT || record.name_id != nameId)
        return std::nullopt;
    // Text under these three encodings is read as 16-bit units; names in older code pages are left
    // out.
    if (record.encoding_id != TT_MS_ID_UNICODE_CS && record.encoding_id != TT_MS_ID_UCS_4 &&
        record.encoding_id != TT_MS_ID_SYMBOL_CS)
        return std::nullopt;
    LocalizedName name{record.language_id, {}};
    // Stops before an odd last byte: 5 bytes give two characters.
    for (FT_UInt i = 0; i + 1 < record.string_len; i += 2)
        name.text.push_back(static_cast<char16_t>(record.string[i] << 8 | record.string[i + 1]));
    // An empty name counts as none, so that readInfo goes on to its substitutes.
    if (name.text.empty())
        return std::nullopt;
    return name;
}

// Collects one name per language; the first record of a language wins and records that do not read
// are skipped.
LocalizedNames namesOf(FT_Face face, uint16_t nameId) {
    LocalizedNames names;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName record;
        if (FT_Get_Sfnt_Name(face, i, &record) != 0)
            continue;
        auto name = windowsName(record, nameId);
        if (name && !findName(names, name->language))
            names.push_back(std::move(*name));
    }
    return names;
}

// A face without name records (a PostScript font) goes by the family name FreeType reads from it,
// which is Latin-1.
LocalizedNames postScriptNames(FT_Face face) {
    if (!face->family_name || !*face->family_name)
        return {};
    LocalizedName name{kEnglishUnitedStates, {}};
    // Latin-1 values equal their Unicode ones. Without the cast to unsigned char, a signed char
    // 0xE9 would widen to 0xFFE9.
    for (const char* c = face->family_name; *c; ++c)
        name.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return {name};
}

// The weight a PostScript font states in words ("Demi", "Semi Bold"); 0 when it states none known.
int32_t postScriptWeight(FT_Face face) {
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) != 0 || !info.weight)
        return 0;
    std::string word;
    // Drops spaces and hyphens and lowers the case, so "Semi-Bold" becomes "semibold" and gives
    // 600.
    for (const char* c = info.weight; *c; ++c) {
        if (*c != ' ' && *c != '-')
            word.push_back(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
    }
    static constexpr std::pair<std::string_view, int32_t> kWeights[] = {
        {"thin", 100},     {"extralight", 200}, {"ultralight", 200}, {"light", 300},     {"book", 400},
        {"regular", 400},  {"normal", 400},     {"roman", 400},      {"medium", 500},    {"demi", 600},
        {"demibold", 600}, {"semibold", 600},   {"bold", 700},       {"extrabold", 800}, {"ultrabold", 800},
        {"heavy", 800},    {"black", 900},
    };
    // Compares the whole word, so "extrabold" is not taken for "bold".
    for (const auto& [name, weight] : kWeights) {
        if (word == name)
            return weight;
    }
    return 0;
}

// Oblique (bit 9) is tested before italic (bit 0), so a font that sets both counts as oblique.
// FreeType's style flag is used just for faces without an OS/2 table.
FontStyle styleOf(FT_Face face, const TT_OS2* os2) {
    if (os2 && (os2->fsSelection & 0x200))
        return FontStyle::Oblique;
    if (os2 ? (os2->fsSelection & 0x01) : (face->style_flags & FT_STYLE_FLAG_ITALIC))
        return FontStyle::Italic;
    return FontStyle::Normal;
}

// Family names come from the typographic records, else the legacy ones, else, for a font that is
// not sfnt, FreeType's family name. A face left without a name throws, so the names of a returned
// FontInfo are not empty, which familyKey relies on.
FontInfo readInfo(FT_Face face, const std::string& path, int32_t index) {
    FontInfo info;
    info.path = path;
    info.index = index;
    info.legacyFamilies = namesOf(face, kLegacyFamily);
    info.familyNames = namesOf(face, kTypographicFamily);
    info.sfnt = FT_IS_SFNT(face);
    if (info.familyNames.empty())
        info.familyNames = info.legacyFamilies;
    if (info.familyNames.empty() && !info.sfnt)
        info.familyNames = postScriptNames(face);
    // A face without legacy names goes by its family's names.
    if (info.legacyFamilies.empty())
        info.legacyFamilies = info.familyNames;
    if (info.familyNames.empty())
        throw std::runtime_error("no family name");
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2) {
        // Keeps weights within 1 to 999, so 0 becomes 1 and 1000 becomes 999; the bands in
        // weightRank need that range.
        info.weight = std::clamp<int32_t>(os2->usWeightClass, 1, 999);
        // Width classes run from 1 to 9; a value outside them is taken as 5, the normal width.
        info.stretch = os2->usWidthClass >= 1 && os2->usWidthClass <= 9 ? os2->usWidthClass : 5;
    } else if (const int32_t weight = postScriptWeight(face)) {
        info.weight = weight;
    } else if (face->style_flags & FT_STYLE_FLAG_BOLD) {
        // A face that is not flagged bold either keeps FontInfo's default weight.
        info.weight = 700;
    }
    info.style = styleOf(face, os2);
    return info;
}

// The English name of a family, else its first: the key that gathers its faces.
const std::u16string& familyKey(const LocalizedNames& names) {
    // 0x0409 is the Windows language ID for English (United States). The names must not be empty.
    const std::u16string* english = findName(names, 0x0409);
    return english ? *english : names.front().text;
}

// A lower rank is closer. The enum values are used as indices, so they must keep the order of the
// table's rows and columns.
int32_t styleRank(FontStyle wanted, FontStyle style) {
    static constexpr int32_t kRanks[3][3] = {
        // Normal, Oblique, Italic offered
        {0, 1, 2}, // normal wanted
        {2, 0, 1}, // oblique wanted
        {2, 1, 0}, // italic wanted
    };
    return kRanks[static_cast<int>(wanted)][static_cast<int>(style)];
}

// Smaller is closer. Up to 500 a request looks first at 400..500 (when 400), then lighter, then heavier;
// above 500 heavier first, then lighter.
int32_t weightRank(int32_t wanted, int32_t weight) {
    if (weight == wanted)
        return 0;
    if (wanted == 400 && weight > 400 && weight <= 500)
        return weight - wanted;
    // The mirror of the case above: a request for 500 tries 400 to 499 before lighter weights.
    if (wanted == 500 && weight >= 400 && weight < 500)
        return wanted - weight;
    if (wanted <= 500)
        return weight < wanted ? 1000 + (wanted - weight) : 2000 + (weight - wanted);
    return weight > wanted ? 1000 + (weight - wanted) : 2000 + (wanted - weight);
}

// Doubling the distance leaves the last bit to break ties. Up to 5 the narrower face wins, above 5
// the wider: for a wanted 5, 4 ranks 2 and 6 ranks 3.
int32_t stretchRank(int32_t wanted, int32_t stretch) {
    const int32_t distance = std::abs(stretch - wanted);
    const bool otherSide = wanted <= 5 ? stretch > wanted : stretch < wanted;
    return distance * 2 + (otherSide ? 1 : 0);
}

// The value belongs to the pattern, so it is copied before the pattern is destroyed. Empty when
// the pattern lacks the property.
std::string fontconfigString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch)
        return {};
    return reinterpret_cast<const char*>(value);
}

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

} // namespace

// The pointer leads into names and holds as long as that list is unchanged.
const std::u16string* findName(const LocalizedNames& names, uint16_t language) {
    for (const LocalizedName& name : names)
        if (name.language == language)
            return &name.text;
    return nullptr;
}

// Tuples compare from the left, so width outweighs style and style outweighs weight: a face of the
// wanted width in the wrong style beats the right style in another width. Null for a family
// without fonts.
std::shared_ptr<const FontInfo> FontFamily::firstMatchingFont(int32_t weight, int32_t stretch,
                                                              FontStyle style) const {
    std::shared_ptr<const FontInfo> best;
    std::tuple<int32_t, int32_t, int32_t> bestRank;
    for (const auto& font : fonts) {
        const std::tuple rank{stretchRank(stretch, font->stretch), styleRank(style, font->style),
                              weightRank(weight, font->weight)};
        // A tie keeps the earlier face, so the constructor's sort decides between equals and puts
        // an OpenType copy before a PostScript one.
        if (!best || rank < bestRank) {
            best = font;
            bestRank = rank;
        }
    }
    return best;
}

FontCollection::FontCollection(const std::vector<FaceFile>& files) {
    LibraryHandle library = newLibrary();
    // The map is ordered by folded name, and families_ takes that order from it.
    std::map<std::u16string, FontFamily> byKey;
    std::set<std::pair<std::string, int32_t>> seen;
    auto add = [&](const std::string& path, int32_t index, FT_Face face) {
        // Marked as seen before it is read, so a face listed twice is added once, and one that
        // failed is not tried again.
        if (!seen.emplace(path, index).second)
            return;
        auto info = std::make_shared<const FontInfo>(readInfo(face, path, index));
        FontFamily& family = byKey[foldedKey(familyKey(info->familyNames))];
        // The first face to arrive gives the family its names in all languages; later faces add
        // none.
        if (family.names.empty())
            family.names = info->familyNames;
        family.fonts.push_back(std::move(info));
    };
    for (const FaceFile& file : files) {
        // One try covers the whole file: if a later face fails, those already added stay and the
        // remaining ones are skipped.
        try {
            FaceHandle face = openFace(library.get(), file.path, file.index);
            add(file.path, file.index, face.get());
            // The temporary handle lives until add returns, long enough to read the face.
            for (int32_t index = 1; file.allFaces && index < face->num_faces; ++index)
                add(file.path, index, openFace(library.get(), file.path, index).get());
        } catch (const std::exception& e) {
            failures_.push_back({file.path, e.what()});
        }
    }
    for (auto& [key, family] : byKey) {
        std::sort(family.fonts.begin(), family.fonts.end(), [](const auto& a, const auto& b) {
            // The OpenType copy of a face that is also installed as a PostScript font comes first.
            return std::tie(a->stretch, a->weight, a->style, b->sfnt, a->path, a->index) <
                   std::tie(b->stretch, b->weight, b->style, a->sfnt, b->path, b->index);
        });
        families_.push_back(std::move(family));
    }
}

// Matches a family under its name in any of its languages. The pointer leads into this collection
// and must not outlive it.
const FontFamily* FontCollection::findFamily(std::u16string_view name) const {
    for (const FontFamily& family : families_)
        for (const LocalizedName& familyName : family.names)
            if (equalNoCase(familyName.text, name))
                return &family;
    return nullptr;
}

std::shared_ptr<const FontCollection> FontCollection::fromFontconfig(void* config) {
    // An empty pattern matches each font of the configuration; the object set asks for just the
    // file and index.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(static_cast<FcConfig*>(config), pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::vector<FaceFile> files;
    for (int i = 0; set && i < set->nfont; ++i) {
        int index = 0;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // Named instances of variable fonts (upper bits) are not listed on their own.
        if (index >> 16)
            continue;
        // fontconfig lists each face of a font collection file as an entry of its own, so the
        // constructor must not walk through the file's other faces.
        files.push_back({fontconfigString(set->fonts[i], FC_FILE), index, false});
    }
    if (set)
        FcFontSetDestroy(set);
    // fontconfig's order is that of its caches; the file order keeps the collection the same each run.
    std::sort(files.begin(), files.end(), [](const FaceFile& a, const FaceFile& b) {
        return std::tie(a.path, a.index) < std::tie(b.path, b.index);
    });
    return std::shared_ptr<const FontCollection>(new FontCollection(files));
}

std::shared_ptr<const FontCollection> FontCollection::system() {
    // Loads the default configuration with its fonts. It can be freed once the listing is done,
    // because paths are copied out of it.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config)
        throw std::runtime_error("FcInitLoadConfigAndFonts failed");
    return fromFontconfig(config.get());
}

std::shared_ptr<const FontCollection> FontCollection::fromConfigFile(const std::string& path) {
    // Starts from an empty configuration, so the system's own does not come in unless the file
    // includes it.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcConfigCreate());
    if (!config ||
        !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue))
        throw std::runtime_error("fontconfig file " + path + " does not load");
    // Parsing just records the font directories; this step scans them, and without it the listing
    // would find no fonts.
    if (!FcConfigBuildFonts(config.get()))
        throw std::runtime_error("fontconfig file " + path + ": FcConfigBuildFonts failed");
    return fromFontconfig(config.get());
}

// Takes all faces of each file: one with three faces gives the indices 0, 1 and 2. The paths keep
// the caller's order, which decides whose names a shared family takes.
std::shared_ptr<const FontCollection> FontCollection::fromFiles(const std::vector<std::string>& paths) {
    std::vector<FaceFile> files;
    for (const std::string& path : paths)
        files.push_back({path, 0, true});
    return std::shared_ptr<const FontCollection>(new FontCollection(files));
}

} // namespace Platform::Text
