/*
 * Converts numbers to and from text through the System::Number helpers and std::to_chars. The
 * parsers turn an empty result into an exception, and the two list formatters share one joining
 * loop that takes the number format as a function.
 */
#include "effect/NumberText.h"

#include "core/Number.h"
#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Effect {

int parseInt(std::string_view text) {
    const auto value = System::Number::parseInt(text);
    if (!value)
        throw std::invalid_argument("invalid stoi argument");
    return *value;
}

double parseDouble(std::string_view text) {
    const auto value = System::Number::parseDouble(text);
    if (!value)
        throw std::invalid_argument("invalid stod argument");
    return *value;
}

double parseFiniteDouble(std::string_view text) {
    const double value = parseDouble(text);
    if (!std::isfinite(value))
        throw std::invalid_argument("invalid stod argument");
    return value;
}

// The fixed form is cut afterwards: "2.500000" becomes "2.5" and "3.000000" becomes "3".
std::string formatShortDecimal(double value) {
    std::string text = System::Number::formatFixed(value);
    System::String::trimDecimalZeros(text);
    return text;
}

namespace {

std::string formatExactDecimal(double value) {
    char buffer[400]; // the longest double in fixed form has 309 digits before the point
    // Without a precision, to_chars writes the shortest digits that read back to the same value.
    // The buffer also holds the smallest doubles with their long run of zeros, so the error code
    // needs no check.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// Commas stand only between numbers, and an empty list gives an empty text.
std::string joined(const std::vector<double>& values, std::string (*format)(double)) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += format(values[i]);
    }
    return text;
}

} // namespace

std::string formatShortDecimals(const std::vector<double>& values) {
    return joined(values, formatShortDecimal);
}

std::string formatExactDecimals(const std::vector<double>& values) {
    return joined(values, formatExactDecimal);
}

} // namespace Effect
