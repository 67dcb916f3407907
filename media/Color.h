#pragma once

#include "core/IniFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Media {

// Hue as a fraction of a turn (0 red, 1/3 green, 2/3 blue), saturation 0 to 1, value the largest channel.
struct HSV {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
    friend bool operator==(const HSV&, const HSV&) = default;
};

// A colour as four floats in 0 to 1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Reads "RRGGBB" (alpha 1) or "RRGGBBAA" in hexadecimal, spaces around ignored (only spaces:
    // a tab is part of the text). Throws std::invalid_argument: "RGB argument is invalid." for a
    // wrong length, "invalid stoi argument" for a pair that is not two hexadecimal digits.
    static Color parseRGBA(std::string_view text);
    static Color parseRGBA(std::u16string_view text);

    // Any values are taken; nothing is clamped.
    static HSV rgbToHsv(float r, float g, float b);
    // Alpha 1; the hue wraps around whole turns, negative ones too.
    static Color hsvToRgb(const HSV& hsv);

    friend bool operator==(const Color&, const Color&) = default;
};

// An 8-bit colour without alpha.
struct RGB8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // Each channel times 255, halves rounded away from zero, held to 0..255.
    static RGB8 fromFloat(float r, float g, float b);
    // Exactly six hexadecimal digits, spaces around ignored; fails as Color::parseRGBA does.
    static RGB8 parse(std::string_view text);
    static RGB8 parse(std::u16string_view text);
    // Six lower-case digits.
    std::string toHexString() const;
    std::u16string toHexU16String() const;

    friend bool operator==(const RGB8&, const RGB8&) = default;
};

// The colour of a settings value. The ini document holds only text; its colour conversion lives here,
// beside the colour, and fails like the document's own conversions, with the value's place and line.
Color toRGBA(const System::IniFile::VALUE& value);

} // namespace Media
