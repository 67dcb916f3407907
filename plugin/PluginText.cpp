/*
 * Copies texts, filters and data out of plug-in memory into strings of the program's own, element
 * by element up to the terminator or the limit. Texts and filters that are too long are shortened,
 * data is refused whole.
 */
#include "plugin/PluginText.h"

#include "core/Log.h"

namespace Plugin {

namespace {

void warnTextCut(const char* place, size_t limit) {
    System::Log::warn(place, "plugin text cut at %zu characters", limit);
}

} // namespace

std::u16string copyPluginText(const char16_t* text, const char* place, size_t limit) {
    std::u16string copy;
    if (!text)
        return copy;
    for (size_t i = 0; text[i] != 0; ++i) {
        // Tested after the zero, so a text of exactly `limit` characters is copied whole and
        // without a warning.
        if (i == limit) {
            warnTextCut(place, limit);
            break;
        }
        copy += text[i];
    }
    return copy;
}

std::u16string copyPluginFilter(const char16_t* filter, const char* place) {
    std::u16string copy;
    if (!filter)
        return copy;
    // `A`, 0, `B`, 0, 0 stops at index 4 and gives `A`, 0, `B`, 0. A zero at index 0 ends an empty
    // filter before index -1 could be read.
    for (size_t i = 0; !(filter[i] == 0 && (i == 0 || filter[i - 1] == 0)); ++i) {
        if (i == kMaxPluginFilter) {
            warnTextCut(place, kMaxPluginFilter);
            break;
        }
        copy += filter[i];
    }
    // Only a filter cut at the limit can lack its zero here; its last entry is then terminated
    // like the others.
    if (!copy.empty() && copy.back() != 0)
        copy += u'\0';
    return copy;
}

std::optional<std::string> copyPluginData(const char* text, const char* place, size_t limit) {
    if (!text)
        return std::nullopt;
    std::string copy;
    for (size_t i = 0; text[i] != 0; ++i) {
        if (i == limit) {
            System::Log::warn(place, "plugin data longer than %zu bytes refused", limit);
            return std::nullopt;
        }
        copy += text[i];
    }
    return copy;
}

void warnPluginListCut(const char* place, const char* what, size_t limit) {
    System::Log::warn(place, "plugin list %s cut at %zu entries", what, limit);
}

} // namespace Plugin
