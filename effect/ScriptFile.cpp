/*
 * Turns a script file into named pieces of UTF-8 source. loadScriptFile reads the bytes, converts
 * older files, and then either returns the text as one script or passes it to splitScriptText,
 * which walks it line by line and cuts at the markers. Nothing is kept between calls, and the
 * sections own copies of their text, so the buffer may go afterwards.
 */
#include "effect/ScriptFile.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Text.h"

#include <exception>

namespace Effect {
namespace {

// The file's title: its name up to the last dot, the whole name without one.
std::u16string titleOf(const std::u16string& path) {
    // "blur.v2.anm2" gives "blur.v2"; without a dot, rfind returns npos and substr takes
    // everything.
    const std::u16string name = System::FileName::getName(path);
    return name.substr(0, name.rfind(u'.'));
}

// Source ends at the first NUL byte, if there is one; open and read errors pass to the caller.
std::string readWhole(const std::u16string& path) {
    System::File file;
    file.open(path, System::File::Read);
    std::string text(static_cast<uint32_t>(file.size()), '\0');
    file.readBlock(text.data(), static_cast<uint32_t>(text.size()));
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// Tabs and full-width spaces are kept. The tail is erased first, so that `first` still points at
// the right character.
void trimSpaces(std::u16string& text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(u' ') + 1);
    text.erase(0, first);
}

struct Line {
    size_t start;
    size_t end;  // before the line break
    size_t next; // after it
};

// A "\r\n" pair counts as one break, as does either character alone: "@a\r\nb" from 0 gives start
// 0, end 2, next 4.
Line lineAt(std::string_view text, size_t start) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        return {start, text.size(), text.size()};
    }
    const size_t next =
        text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    return {start, end, next};
}

} // namespace

std::vector<ScriptFileParser::ScriptSection>
ScriptFileParser::loadScriptFile(const std::u16string& path, bool older, bool wholeFileSplit) {
    // A marker "@Blur" in "@Pack.anm2" becomes "Blur@Pack"; in the program folder's files it stays
    // "Blur".
    const std::u16string baseName = wholeFileSplit ? std::u16string() : titleOf(path);
    std::string text;
    try {
        text = readWhole(path);
    } catch (const std::exception& failure) {
        System::Log::warn("Effect::ScriptFileParser::loadScriptFile", "script file load faild.\n%s",
                          failure.what());
        return {};
    }
    if (older) {
        text = System::toUtf8String(System::fromCp932(text));
    }
    if (!wholeFileSplit && !baseName.starts_with(u'@')) {
        std::vector<ScriptSection> whole;
        whole.push_back({baseName, std::move(text)});
        return whole;
    }
    return splitScriptText(text, baseName);
}

std::vector<ScriptFileParser::ScriptSection> ScriptFileParser::splitScriptText(std::string_view text,
                                                                               std::u16string_view baseName) {
    std::vector<ScriptSection> sections;
    // The open script: its name, and where its text began; no script is open before the first marker.
    std::u16string name;
    size_t textStart = std::string_view::npos;
    const auto close = [&](size_t end) {
        if (textStart != std::string_view::npos && !name.empty()) {
            sections.push_back(
                {name + std::u16string(baseName), std::string(text.substr(textStart, end - textStart))});
        }
    };
    for (size_t position = 0; position < text.size();) {
        const Line line = lineAt(text, position);
        position = line.next;
        if (text[line.start] != '@') {
            continue;
        }
        // The previous script must be closed before its name and start are overwritten.
        close(line.start);
        name = System::toWideString(text.substr(line.start + 1, line.end - line.start - 1));
        trimSpaces(name);
        textStart = line.next;
    }
    // No marker follows the last script, so it runs to the end of the text.
    close(text.size());
    return sections;
}

} // namespace Effect
