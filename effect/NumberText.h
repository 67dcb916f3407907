#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Effect {

// Number conversions of the item texts, independent of the process locale. A text without a number, or
// one out of range, fails like the standard conversions: std::invalid_argument "invalid stoi argument" /
// "invalid stod argument".
int parseInt(std::string_view text);
double parseDouble(std::string_view text);
// A number that items can write and read back: NaN and infinities fail like a text without a number.
double parseFiniteDouble(std::string_view text);

// "%f" without trailing zeros after the point, and without the point when nothing follows it.
std::string formatShortDecimal(double value);
// The numbers in that form, joined by commas.
std::string formatShortDecimals(const std::vector<double>& values);
// The numbers as the shortest decimals without exponent that read back to the same values, joined by
// commas.
std::string formatExactDecimals(const std::vector<double>& values);

} // namespace Effect
