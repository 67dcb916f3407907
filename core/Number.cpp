/*
 * Turns text into numbers and a double into text through from_chars and to_chars, which ignore the
 * locale. Each parser first has splitSign take off white space and one sign, converts the unsigned
 * rest, then applies the sign. Failure comes back as an empty optional, and characters after the
 * number are ignored.
 */
#include "core/Number.h"

#include <charconv>
#include <system_error>

namespace System::Number {
namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Needs a character after the x, so a bare "0x" goes the decimal way and reads as 0.
bool startsWithHexPrefix(std::string_view text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Strips leading white space and the sign; from_chars takes neither a '+' nor a second sign.
struct Signed {
    std::string_view digits;
    bool negative = false;
};

std::optional<Signed> splitSign(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    Signed result;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    // from_chars accepts a minus itself, so without this check "--5" would come out as 5.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        return std::nullopt;
    }
    result.digits = text.substr(i);
    return result;
}

template <typename T> std::optional<T> parseReal(std::string_view text) {
    const auto sign = splitSign(text);
    if (!sign) {
        return std::nullopt;
    }
    std::string_view digits = sign->digits;
    T value{};
    std::from_chars_result result{};
    if (startsWithHexPrefix(digits)) {
        result =
            std::from_chars(digits.data() + 2, digits.data() + digits.size(), value, std::chars_format::hex);
        // Only a missing hex digit lands here; an out-of-range value falls through to the check
        // below. "-0xz" gives negative zero.
        if (result.ec == std::errc::invalid_argument) {
            // "0xz" reads as the 0 before the x.
            return sign->negative ? -T{0} : T{0};
        }
    } else {
        result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    }
    if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    return sign->negative ? -value : value;
}

} // namespace

std::optional<int32_t> parseInt(std::string_view text) {
    const auto sign = splitSign(text);
    if (!sign) {
        return std::nullopt;
    }
    // Read the magnitude wider than 32 bits so that "-2147483648" fits before the sign is applied.
    int64_t magnitude = 0;
    const std::string_view digits = sign->digits;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    // The magnitude is never negative here, so negating it cannot overflow.
    const int64_t value = sign->negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::optional<float> parseFloat(std::string_view text) {
    return parseReal<float>(text);
}

std::optional<double> parseDouble(std::string_view text) {
    return parseReal<double>(text);
}

std::string formatFixed(double value) {
    // The longest finite double takes 317 characters: a sign, 309 digits, the point and six
    // decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace System::Number
