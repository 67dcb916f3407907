/*
 * Converts between SVG colour text and a Color with channels from 0 to 1. Parsing trims and
 * lower-cases the text once, then tries a hex form, the two function forms and at last the keyword
 * table, so the helpers see lower-case input only. Anything that does not match completely gives
 * no colour instead of a partial one. Formatting writes hex for opaque colours and rgba() for the
 * others, both of which the parser reads back.
 */
#include "media/SvgColor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace Media {

namespace {

// The colour is packed as 0xRRGGBB, without alpha.
struct NamedColor {
    std::string_view name;
    uint32_t rgb;
};

// The colour keywords of SVG, sorted by name for the binary search.
constexpr NamedColor namedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// The channels are bytes from 0 to 255, but the alpha is already a fraction and passes through
// unchanged.
Color fromBytes(uint32_t r, uint32_t g, uint32_t b, float a) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, a};
}

// Gives a view into the caller's text, so that text must outlive the result. Text made only of
// white space becomes empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only and so does not depend on the locale; other bytes stay as they are.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower;
}

// Upper-case digits give -1 as well, so the text must be lower-cased first.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Takes the digits after the number sign. Lengths of 3, 4, 6 and 8 are accepted; the forms with 4
// and 8 digits end in alpha, and the others are opaque.
std::optional<Color> parseHex(std::string_view digits) {
    uint32_t values[8];
    // Checked before the loop because the loop writes one array element per digit.
    if (digits.size() > std::size(values))
        return std::nullopt;
    for (size_t i = 0; i < digits.size(); ++i) {
        const int digit = hexDigit(digits[i]);
        if (digit < 0)
            return std::nullopt;
        values[i] = uint32_t(digit);
    }
    switch (digits.size()) {
    case 3:
    case 4: {
        // A short digit stands for itself doubled, and multiplying by 17 does that: f gives 15 *
        // 17 = 255, and a gives 10 * 17 = 170, which is 0xaa.
        const float a = digits.size() == 4 ? float(values[3] * 17) / 255.0f : 1.0f;
        return fromBytes(values[0] * 17, values[1] * 17, values[2] * 17, a);
    }
    case 6:
    case 8: {
        // Two digits form one byte: 80 gives 8 * 16 + 0 = 128, an alpha of about 0.502.
        const float a = digits.size() == 8 ? float(values[6] * 16 + values[7]) / 255.0f : 1.0f;
        return fromBytes(values[0] * 16 + values[1], values[2] * 16 + values[3], values[4] * 16 + values[5],
                         a);
    }
    default:
        return std::nullopt;
    }
}

// One channel of rgb(): an integer or a percentage, clamped to 0..255.
std::optional<float> parseChannel(std::string_view text, bool& percent) {
    // Reports through `percent` which notation was used, so that the caller can refuse a mixture.
    // The result is still on the byte scale, not a fraction.
    text = trim(text);
    percent = !text.empty() && text.back() == '%';
    if (percent)
        text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text, so trailing characters are refused, including a space
    // between the number and its percent sign.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    // 50% gives 127.5 and rounds to 128. A plain 12.6 rounds to 13, and 300 is clamped to 255.
    const double scaled = percent ? value * 255.0 / 100.0 : value;
    return float(std::clamp(std::round(scaled), 0.0, 255.0));
}

// Takes the text between the parentheses, splits it at commas and needs exactly three parts, or
// four with alpha. Space around a part is allowed, but space alone does not separate parts.
std::optional<Color> parseFunction(std::string_view arguments, bool withAlpha) {
    std::string_view parts[4];
    size_t count = 0;
    for (;;) {
        const size_t comma = arguments.find(',');
        // Tested before storing, so a fifth part ends the parse instead of writing past the array.
        if (count == 4)
            return std::nullopt;
        // When no comma is left, substr takes the whole rest, and the test below ends the loop. A
        // trailing comma therefore yields one more, empty part, which is refused later.
        parts[count++] = arguments.substr(0, comma);
        if (comma == std::string_view::npos)
            break;
        arguments.remove_prefix(comma + 1);
    }
    if (count != (withAlpha ? 4u : 3u))
        return std::nullopt;
    float channels[3];
    bool percents[3];
    for (int i = 0; i < 3; ++i) {
        const auto channel = parseChannel(parts[i], percents[i]);
        if (!channel)
            return std::nullopt;
        channels[i] = *channel;
    }
    // All three channels must use the same notation: rgb(100%, 0, 0) gives no colour.
    if (percents[0] != percents[1] || percents[1] != percents[2])
        return std::nullopt;
    float alpha = 1.0f;
    if (withAlpha) {
        const std::string_view text = trim(parts[3]);
        // Alpha is a plain number; a percent sign is left over after the number and so refuses the
        // colour. Values outside 0 to 1 are clamped, not refused.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), alpha);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        alpha = std::clamp(alpha, 0.0f, 1.0f);
    }
    return Color{channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, alpha};
}

// Rounds to the nearest byte instead of cutting off, so a channel made from a byte by dividing by
// 255 comes back as the same byte. 0.5 gives 127.5 and becomes 128.
uint32_t toByte(float channel) {
    return uint32_t(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

} // namespace

std::optional<Color> parseSvgColor(std::string_view paint) {
    const std::string text = lowerCase(trim(paint));
    if (text.starts_with('#'))
        return parseHex(std::string_view(text).substr(1));
    // The two openings cannot be confused, since the parenthesis is part of each. For rgb(1,2,3),
    // of 10 characters, the arguments are the 10 - 4 - 1 = 5 characters after the opening. Text
    // without the closing parenthesis falls through to the keywords and is not found there.
    for (const bool withAlpha : {false, true}) {
        const std::string_view opening = withAlpha ? "rgba(" : "rgb(";
        if (text.starts_with(opening) && text.ends_with(')'))
            return parseFunction(
                std::string_view(text).substr(opening.size(), text.size() - opening.size() - 1), withAlpha);
    }
    const auto* end = std::end(namedColors);
    const auto* found =
        std::lower_bound(std::begin(namedColors), end, text,
                         [](const NamedColor& entry, const std::string& name) { return entry.name < name; });
    // The search gives the first name not below the text, which need not be equal: "blu" lands on
    // "blue" and must be refused. Text after the last name gives the end, which must not be read.
    if (found == end || found->name != text)
        return std::nullopt;
    // Tomato, 0xff6347, splits into 255, 99 and 71.
    return fromBytes(found->rgb >> 16, (found->rgb >> 8) & 0xFF, found->rgb & 0xFF, 1.0f);
}

// Channels outside 0 to 1 are clamped by toByte. Orange at a quarter alpha, {1, 0.5, 0, 0.25},
// gives rgba(255,128,0,0.25).
std::string formatSvgColor(const Color& color) {
    char text[48];
    if (color.a >= 1.0f) {
        std::snprintf(text, sizeof text, "#%02x%02x%02x", toByte(color.r), toByte(color.g), toByte(color.b));
        return text;
    }
    // Alpha keeps six significant digits instead of being cut to a byte, and a negative one is
    // written as 0. The longest result stays well within the buffer.
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.6g)", toByte(color.r), toByte(color.g), toByte(color.b),
                  double(std::max(color.a, 0.0f)));
    return text;
}

} // namespace Media
