#pragma once

#include "core/IniFile.h"

#include <string_view>

namespace Media {

// A colour as four floats in 0 to 1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Reads "RRGGBB" (alpha 1) or "RRGGBBAA" in hexadecimal, blanks around ignored.
    // Throws std::invalid_argument: "RGB argument is invalid." for a wrong length,
    // "invalid stoi argument" for a pair that is not two hexadecimal digits.
    static Color parseRGBA(std::string_view text);

    friend bool operator==(const Color&, const Color&) = default;
};

// The colour of a settings value. The ini document holds only text; its colour conversion lives here,
// beside the colour, and fails like the document's own conversions, with the value's place and line.
Color toRGBA(const System::IniFile::VALUE& value);

} // namespace Media
