#include "shell/ProjectOpenBox.h"

#include "controls/FileDialog.h"

namespace Menu {

std::optional<std::u16string> ProjectOpenBox::chooseOpenFile(const std::u16string& path,
                                                             const std::u16string& filter,
                                                             const std::u16string& pattern) {
    // The filter list's form: description and patterns, each ended by a NUL, and one more NUL.
    std::u16string list = filter;
    list += u'\0';
    list += pattern;
    list += u'\0';
    list += u'\0';
    std::u16string chosen = path;
    if (!Dialog::showOpenFileDialog(chosen, list.c_str()))
        return std::nullopt;
    return chosen;
}

} // namespace Menu
