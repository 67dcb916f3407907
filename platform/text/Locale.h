#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform::Text {

// Language ids of the name records of fonts (platform 3), which the fonts' names are looked up by.
constexpr uint16_t kEnglishUnitedStates = 0x0409;

// The language id of a POSIX locale name such as "ja_JP.UTF-8"; none for "C", "POSIX", an empty
// name or a language the table does not know. A language without a region takes its main region.
std::optional<uint16_t> languageOfLocale(std::string_view locale);

// The language of the user's messages: the first set of LC_ALL, LC_MESSAGES and LANG.
std::optional<uint16_t> userLanguage();

} // namespace Platform::Text
