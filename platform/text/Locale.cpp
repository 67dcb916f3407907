/*
 * Maps a POSIX locale name to the numeric language id that font name records use, and picks the
 * user's locale from the environment. The name is cut down to a language and a region, both
 * brought to the letter case of a fixed table, and the table is scanned from its start. Its order
 * matters: the first entry of a language is the answer when no region fits.
 */
#include "platform/text/Locale.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace Platform::Text {

namespace {

struct LanguageEntry {
    std::string_view language; // lower case
    std::string_view region;   // upper case; empty for the language's main region
    uint16_t id;
};

// The main region of a language comes first and serves a locale without a region or with a region
// the table does not list.
constexpr std::array kLanguages = {
    LanguageEntry{"ar", "SA", 0x0401}, LanguageEntry{"bg", "BG", 0x0402}, LanguageEntry{"ca", "ES", 0x0403},
    LanguageEntry{"cs", "CZ", 0x0405}, LanguageEntry{"da", "DK", 0x0406}, LanguageEntry{"de", "DE", 0x0407},
    LanguageEntry{"de", "AT", 0x0C07}, LanguageEntry{"de", "CH", 0x0807}, LanguageEntry{"el", "GR", 0x0408},
    LanguageEntry{"en", "US", 0x0409}, LanguageEntry{"en", "GB", 0x0809}, LanguageEntry{"en", "AU", 0x0C09},
    LanguageEntry{"en", "CA", 0x1009}, LanguageEntry{"es", "ES", 0x0C0A}, LanguageEntry{"es", "MX", 0x080A},
    LanguageEntry{"fi", "FI", 0x040B}, LanguageEntry{"fr", "FR", 0x040C}, LanguageEntry{"fr", "CA", 0x0C0C},
    LanguageEntry{"he", "IL", 0x040D}, LanguageEntry{"hu", "HU", 0x040E}, LanguageEntry{"it", "IT", 0x0410},
    LanguageEntry{"ja", "JP", 0x0411}, LanguageEntry{"ko", "KR", 0x0412}, LanguageEntry{"nl", "NL", 0x0413},
    LanguageEntry{"nb", "NO", 0x0414}, LanguageEntry{"pl", "PL", 0x0415}, LanguageEntry{"pt", "BR", 0x0416},
    LanguageEntry{"pt", "PT", 0x0816}, LanguageEntry{"ro", "RO", 0x0418}, LanguageEntry{"ru", "RU", 0x0419},
    LanguageEntry{"hr", "HR", 0x041A}, LanguageEntry{"sk", "SK", 0x041B}, LanguageEntry{"sv", "SE", 0x041D},
    LanguageEntry{"th", "TH", 0x041E}, LanguageEntry{"tr", "TR", 0x041F}, LanguageEntry{"uk", "UA", 0x0422},
    LanguageEntry{"vi", "VN", 0x042A}, LanguageEntry{"zh", "CN", 0x0804}, LanguageEntry{"zh", "TW", 0x0404},
    LanguageEntry{"zh", "HK", 0x0C04}, LanguageEntry{"zh", "SG", 0x1004},
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

} // namespace

std::optional<uint16_t> languageOfLocale(std::string_view locale) {
    // Drops the encoding and the modifier: "ja_JP.UTF-8" becomes "ja_JP" and "ca_ES@valencia"
    // becomes "ca_ES". This comes before the test below, so "C.UTF-8" counts as "C".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return std::nullopt;
    const std::size_t cut = locale.find_first_of("_-");
    const std::string language = lower(locale.substr(0, cut));
    // Without a separator the region is empty. It then equals no entry's region, and the scan ends
    // with the language's main region.
    const std::string region = cut == std::string_view::npos ? std::string() : upper(locale.substr(cut + 1));
    std::optional<uint16_t> main;
    for (const LanguageEntry& entry : kLanguages) {
        if (entry.language != language)
            continue;
        // An exact match ends the scan at once: "de_CH" passes DE and AT and returns 0x0807.
        if (entry.region == region)
            return entry.id;
        // Only the first entry of the language is kept. "de_LI" has no entry of its own, so it
        // gets 0x0407 from DE; a new entry placed before DE would change that.
        if (!main)
            main = entry.id;
    }
    return main;
}

std::optional<uint16_t> userLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first one with a value decides even if it yields
        // no language: LC_ALL=C with LANG=de_DE gives none, not German.
        if (value && *value)
            return languageOfLocale(value);
    }
    return std::nullopt;
}

} // namespace Platform::Text
