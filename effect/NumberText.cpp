#include "effect/NumberText.h"

#include "core/Number.h"
#include "core/Text.h"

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

std::string formatShortDecimal(double value) {
    std::string text = System::Number::formatFixed(value);
    System::String::trimDecimalZeros(text);
    return text;
}

std::string formatShortDecimals(const std::vector<double>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += formatShortDecimal(values[i]);
    }
    return text;
}

} // namespace Effect
