#include "media/Color.h"

#include "core/Error.h"

#include <stdexcept>

namespace Media {
namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int hexDigit(char c) {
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
float channel(std::string_view pair) {
    const int high = hexDigit(pair[0]);
    const int low = hexDigit(pair[1]);
    if (high < 0 || low < 0) {
        throw std::invalid_argument("invalid stoi argument");
    }
    return static_cast<float>(high * 16 + low) / 255.0f;
}

} // namespace

Color Color::parseRGBA(std::string_view text) {
    const std::string_view digits = trimBlanks(text);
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

Color toRGBA(const System::IniFile::VALUE& value) {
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
