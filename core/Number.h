#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number texts of settings and data files. They never depend on the process locale
// (the program sets the user's locale at start, which may use a decimal comma).
namespace System::Number {

// Like the standard string-to-integer conversion in base 10: leading white space and a sign
// are accepted and reading stops at the first non-digit ("12px" gives 12). No digit at all
// or a value outside the 32-bit range gives nothing.
std::optional<int32_t> parseInt(std::string_view text);

// Like the standard string-to-float conversion in the C locale: leading white space, a sign,
// decimal, exponent or hexadecimal form, inf and nan; reading stops at the first character
// that does not belong to the number. No number or a value out of range gives nothing.
std::optional<float> parseFloat(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// The text that printf's "%f" gives in the C locale (six decimals).
std::string formatFixed(double value);

} // namespace System::Number
