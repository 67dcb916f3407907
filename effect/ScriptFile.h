#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Effect {

// Reads one script file whole and cuts it into the scripts it defines. The script effects derive from it;
// discovery calls it for every script file. UI thread only.
class ScriptFileParser {
public:
    struct ScriptSection {
        std::u16string name; // the name it is registered under
        std::string text;    // Lua source, UTF-8
    };

    // Older files are CP932 and come out as UTF-8. With wholeFileSplit (the program folder's own files), or
    // when the file's title begins with "@", the file is cut at its marker lines; otherwise it is one
    // script named after the title. Never fails: a file that cannot be read is logged and gives nothing.
    static std::vector<ScriptSection> loadScriptFile(const std::u16string& path, bool older,
                                                     bool wholeFileSplit);

    // The scripts after each marker line (a line whose first byte is "@"), named by the marker's text,
    // trimmed of spaces, followed by baseName. Text before the first marker and after a marker without a
    // name belongs to no script.
    static std::vector<ScriptSection> splitScriptText(std::string_view text, std::u16string_view baseName);
};

} // namespace Effect
