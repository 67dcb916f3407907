#include "effect/NumberText.h"

#include "core/Text.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace Effect {
namespace {

std::string_view skipLeadingSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return text.substr(i);
}

std::string_view skipPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        return text.substr(1);
    return text;
}

} // namespace

int parseInt(std::string_view text) {
    text = skipPlus(skipLeadingSpace(text));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stoi argument");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stoi argument out of range");
    return value;
}

double parseDouble(std::string_view text) {
    text = skipPlus(skipLeadingSpace(text));
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stod argument");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stod argument out of range");
    return value;
}

std::string formatShortDecimal(double value) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string text(buffer, error == std::errc() ? end : buffer);
    System::String::trimDecimalZeros(text);
    return text;
}

} // namespace Effect
