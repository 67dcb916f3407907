#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Plugin {

// Texts and lists read from plug-in memory: call inside the guard. Each has a limit, so a missing
// terminator cannot run through the address space; what reaches the limit is cut there with a WARN that
// names `place`.
constexpr size_t kMaxPluginText = 4096;    // names, labels, information texts, paths, log lines
constexpr size_t kMaxPluginFilter = 65536; // a file-dialog filter with all its entries
constexpr size_t kMaxPluginData = 1 << 20; // UTF-8 data: aliases, item values, project data
constexpr size_t kMaxPluginItems = 256;    // item records of a filter
constexpr size_t kMaxPluginChoices = 1024; // choices of a select item
constexpr size_t kMaxPluginFunctions = 65536;

// Up to the first zero; empty for null.
std::u16string copyPluginText(const char16_t* text, const char* place, size_t limit = kMaxPluginText);
// A file-dialog filter up to its double zero, the zeros between its entries kept and its last one not.
std::u16string copyPluginFilter(const char16_t* filter, const char* place);
// UTF-8 data up to its zero; none for null, and none with a WARN for one past the limit: data cut short
// would be wrong data.
std::optional<std::string> copyPluginData(const char* text, const char* place, size_t limit = kMaxPluginData);

// The entries of a list that ends at the first entry `ends` takes, counting at most `limit`; a list
// without its end there is cut with a WARN naming the list.
template <class Entry, class Ends>
size_t pluginListLength(const Entry* list, const Ends& ends, size_t limit, const char* place,
                        const char* what);

void warnPluginListCut(const char* place, const char* what, size_t limit);

template <class Entry, class Ends>
size_t pluginListLength(const Entry* list, const Ends& ends, size_t limit, const char* place,
                        const char* what) {
    if (!list)
        return 0;
    for (size_t i = 0; i < limit; ++i) {
        if (ends(list[i]))
            return i;
    }
    warnPluginListCut(place, what, limit);
    return limit;
}

} // namespace Plugin
