#include "plugin/PluginText.h"

namespace Plugin {

std::u16string copyPluginText(const char16_t* text, size_t limit) {
    std::u16string copy;
    if (!text)
        return copy;
    for (size_t i = 0; i < limit && text[i] != 0; ++i)
        copy += text[i];
    return copy;
}

std::u16string copyPluginFilter(const char16_t* filter) {
    std::u16string copy;
    if (!filter)
        return copy;
    for (size_t i = 0; i < kMaxPluginFilter; ++i) {
        if (filter[i] == 0 && (i == 0 || filter[i - 1] == 0))
            break;
        copy += filter[i];
    }
    if (!copy.empty() && copy.back() != 0)
        copy += u'\0';
    return copy;
}

} // namespace Plugin
