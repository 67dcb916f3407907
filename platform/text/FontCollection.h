#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Text {

struct LocalizedName {
    uint16_t language = 0; // language id of the name record
    std::u16string text;
};
using LocalizedNames = std::vector<LocalizedName>;

// The name in the language, or null.
const std::u16string* findName(const LocalizedNames& names, uint16_t language);

enum class FontStyle : uint8_t { Normal, Oblique, Italic };

// One face of a font file as the collection describes it; opened for drawing by Face::open.
struct FontInfo {
    std::string path;
    int32_t index = 0;             // face of a collection file
    LocalizedNames familyNames;    // typographic family (name 16), else the legacy family
    LocalizedNames legacyFamilies; // legacy family (name 1), else the family: the face's name in menus
    int32_t weight = 400;          // 1 to 999
    int32_t stretch = 5;           // 1 (ultra-condensed) to 9 (ultra-expanded)
    FontStyle style = FontStyle::Normal;
    bool sfnt = true; // an OpenType or TrueType file, else a PostScript font
};

// The faces of one typographic family, ordered by stretch, weight, style and file.
struct FontFamily {
    LocalizedNames names;
    std::vector<std::shared_ptr<const FontInfo>> fonts;

    // The face closest to the request: nearest stretch first, then style, then weight (a weight
    // up to 500 prefers lighter faces, a heavier one heavier faces). Null for an empty family.
    std::shared_ptr<const FontInfo> firstMatchingFont(int32_t weight, int32_t stretch, FontStyle style) const;
};

// A file that could not be read as a font, with the reason.
struct LoadFailure {
    std::string path;
    std::string reason;
};

// The installed fonts, grouped by family and read once. Immutable after construction, so any thread
// may read it.
class FontCollection {
public:
    // The fonts of the current fontconfig configuration (FONTCONFIG_FILE or the system's).
    static std::shared_ptr<const FontCollection> system();
    // The fonts that a fontconfig file of its own shows; throws std::runtime_error when it does not load.
    static std::shared_ptr<const FontCollection> fromConfigFile(const std::string& path);
    // The fonts of the files, every face of a collection file.
    static std::shared_ptr<const FontCollection> fromFiles(const std::vector<std::string>& paths);

    const std::vector<FontFamily>& families() const { return families_; }
    const std::vector<LoadFailure>& failures() const { return failures_; }

    // The family with a name, in any language, compared without case; null when none.
    const FontFamily* findFamily(std::u16string_view name) const;

private:
    struct FaceFile {
        std::string path;
        int32_t index = 0;
        bool allFaces = false; // every face of the file, not only the index
    };
    explicit FontCollection(const std::vector<FaceFile>& files);
    static std::shared_ptr<const FontCollection> fromFontconfig(void* config);

    std::vector<FontFamily> families_;
    std::vector<LoadFailure> failures_;
};

} // namespace Platform::Text
