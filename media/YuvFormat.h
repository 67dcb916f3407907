#pragma once

#include "core/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Media {

// The constant block of the colour-transform passes: four rows applied to the texel, then an offset.
struct ColorTransform {
    float transform[4][4];
    float offset[4];
};
static_assert(sizeof(ColorTransform) == 80);

// The YUV2RGB and RGB2YUV colour matrices of system.conf, each precomputed in the three forms the
// passes take. Written once on the UI thread while the Direct3D service starts, before any render
// thread exists; read without a lock afterwards.
class YUVformat {
public:
    // One parsed value: "name,height,m00,m01,...,m22".
    struct ColorValues {
        explicit ColorValues(const System::IniFile::VALUE& value);
        std::u16string name;
        double coefficients[3][3];
        int32_t height;
    };

    struct Entry {
        std::u16string name;
        ColorTransform limited;
        ColorTransform full;
        ColorTransform yc48;
        int32_t height;
    };
    using List = std::vector<Entry>;

    static constexpr int maxEntries = 100;

    // Replaces both lists with the sections of `options`; fails unless each has an entry.
    static void InitializeColorTable(const System::IniFile& options);

    static Entry fromYUV2RGB(const ColorValues& values);
    static Entry fromRGB2YUV(const ColorValues& values);

    static const List& yuvToRgb();
    static const List& rgbToYuv();
    // Position + 1 of the first entry named so; 0 for an empty or unknown name.
    static int32_t findYUV2RGB(std::u16string_view name);
    static int32_t findRGB2YUV(std::u16string_view name);

    static size_t selectByHeight(const List& list, int32_t height);
    // Colour space n >= 1 is entry n - 1 (at most the last), anything else the height's choice.
    static const Entry& choose(const List& list, int32_t colorSpace, int32_t height);
};

} // namespace Media
