/*
 * Converts colours between hexadecimal text, floats, bytes and HSV. Narrow and UTF-16 text share
 * the same templates: blanks are trimmed, the length is checked, then the digits are read pair by
 * pair. Bad text raises std::invalid_argument, which the conversion of settings values replaces
 * with an error that names the place of the value.
 */
#include "media/Color.h"

#include "core/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Media {
namespace {

// Only the space is a blank in colour texts.
template <typename Char> std::basic_string_view<Char> trimBlanks(std::basic_string_view<Char> text) {
    const auto first = text.find_first_not_of(Char(' '));
    // Text of blanks alone becomes an empty view, which the callers then refuse for its length.
    if (first == std::basic_string_view<Char>::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(Char(' '));
    return text.substr(first, last - first + 1);
}

// Gives 0 to 15, or -1 for any other character, so that the caller can tell a bad digit from 0.
int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Strict on purpose: a lenient integer parse would take " 1", "-1" or "1g" as a channel value.
template <typename Char> uint8_t byteOf(std::basic_string_view<Char> pair) {
    // The pair must hold two characters; the callers check the total length before cutting it up.
    // "7f" gives 7 x 16 + 15 = 127.
    const int high = hexDigit(pair[0]);
    const int low = hexDigit(pair[1]);
    if (high < 0 || low < 0) {
        throw std::invalid_argument("invalid stoi argument");
    }
    return static_cast<uint8_t>(high * 16 + low);
}

template <typename Char> float channel(std::basic_string_view<Char> pair) {
    return static_cast<float>(byteOf(pair)) / 255.0f;
}

template <typename Char> Color parseColor(std::basic_string_view<Char> text) {
    const auto digits = trimBlanks(text);
    if (digits.size() != 6 && digits.size() != 8) {
        throw std::invalid_argument("RGB argument is invalid.");
    }
    Color color;
    color.r = channel(digits.substr(0, 2));
    color.g = channel(digits.substr(2, 2));
    color.b = channel(digits.substr(4, 2));
    color.a = digits.size() == 8 ? channel(digits.substr(6, 2)) : 1.0f;
    return color;
}

template <typename Char> RGB8 parseRGB8(std::basic_string_view<Char> text) {
    const auto digits = trimBlanks(text);
    if (digits.size() != 6) {
        throw std::invalid_argument("RGB argument is invalid.");
    }
    return {byteOf(digits.substr(0, 2)), byteOf(digits.substr(2, 2)), byteOf(digits.substr(4, 2))};
}

uint8_t byteFromFloat(float value) {
    // Clamping before the cast matters, since converting a float outside the byte range is
    // undefined. 0.5 gives 127.5 and rounds to 128; -0.2 gives -51 and is held at 0.
    return static_cast<uint8_t>(std::clamp(std::round(value * 255.0f), 0.0f, 255.0f));
}

} // namespace

Color Color::parseRGBA(std::string_view text) {
    return parseColor(text);
}

Color Color::parseRGBA(std::u16string_view text) {
    return parseColor(text);
}

HSV Color::rgbToHsv(float r, float g, float b) {
    float maximum, h;
    // Ties go to red first, then to green, as blue needs g < b. Where two channels share the
    // maximum, either formula gives the same hue once wrapped, so the choice does not show.
    const bool redSector = r >= g && r >= b;
    const bool blueSector = !redSector && g < b;
    if (redSector) {
        maximum = r;
    } else if (blueSector) {
        maximum = b;
    } else {
        maximum = g;
    }
    const float delta = maximum - (redSector ? std::min(g, b) : blueSector ? std::min(r, g) : std::min(r, b));
    // Written as a negation so that a NaN difference, like a grey with difference 0, takes hue 0
    // and skips the division.
    if (!(delta > 0)) {
        h = 0;
    } else if (redSector) {
        h = (g - b) / delta;
    } else if (blueSector) {
        h = (r - g) / delta + 4;
    } else {
        h = (b - r) / delta + 2;
    }
    // Red with more blue than green gives a negative h, and fmod keeps the sign. For (1, 0, 0.5),
    // h is -0.5, the fraction -1/12 and the hue 11/12.
    float hue = std::fmod(h / 6, 1.0f);
    if (hue < 0) {
        hue += 1;
    }
    return {hue, maximum > 0 ? delta / maximum : 0.0f, maximum};
}

Color Color::hsvToRgb(const HSV& hsv) {
    float x = std::fmod(hsv.h, 1.0f) * 6;
    if (x < 0) {
        x += 6;
    }
    // One sixth of a turn per sector: in each, one channel holds the maximum v, one the minimum p,
    // and the third ramps between them over the span d. Hue 0.25 with s and v at 1 gives x = 1.5,
    // sector 1 and the colour (0.5, 1, 0).
    const int sector = static_cast<int>(x);
    const float v = hsv.v;
    const float p = (1 - hsv.s) * v;
    const float d = v - p;
    switch (sector) {
    case 0:
        return {v, p + d * x, p, 1};
    case 1:
        return {p + d * (2 - x), v, p, 1};
    case 2:
        return {p, v, p + d * (x - 2), 1};
    case 3:
        return {p, p + d * (4 - x), v, 1};
    case 4:
        return {p + d * (x - 4), p, v, 1};
    // Takes sector 5, and also 6, which x reaches when a tiny negative hue plus 6 rounds up; the
    // ramp is then 0 and the result is the red of hue 0.
    default:
        return {v, p, p + d * (6 - x), 1};
    }
}

RGB8 RGB8::fromFloat(float r, float g, float b) {
    return {byteFromFloat(r), byteFromFloat(g), byteFromFloat(b)};
}

RGB8 RGB8::parse(std::string_view text) {
    return parseRGB8(text);
}

RGB8 RGB8::parse(std::u16string_view text) {
    return parseRGB8(text);
}

std::string RGB8::toHexString() const {
    // Six digits and the terminating zero. The padding keeps two digits per channel, so 5 is
    // written as 05.
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

std::u16string RGB8::toHexU16String() const {
    const std::string text = toHexString();
    // Widening character by character is enough because hexadecimal digits are ASCII.
    return std::u16string(text.begin(), text.end());
}

Color toRGBA(const System::IniFile::VALUE& value) {
    // An empty value and a malformed one end in the same error: the parser's exception is dropped
    // here, and the throw stands after the handler so that it is not caught by it.
    try {
        if (!value.empty()) {
            return Color::parseRGBA(value.text);
        }
    } catch (const std::exception&) {
    }
    // The note goes in as an argument, never as the format: a "%" in a path or key stays as it is.
    throw System::Error::withNoteFormat("System::IniFile::VALUE::toRGBA",
                                        "ini file parameter invalid format(RGB) or undefined.", u"%s",
                                        value.getErrorNote().c_str());
}

} // namespace Media
