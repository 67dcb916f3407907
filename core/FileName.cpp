/*
 * Expands %Name% variables at the start of paths and offers small helpers for path parts,
 * timestamps and file-dialog filters. The variables sit in one table shared by the whole process;
 * the first expansion that reaches a lookup fills it and creates the data folders on disk, unless
 * an initializer ran before. The lookup and the filling happen under the same mutex. The functions
 * that take a path apart work on its text and do not ask whether it exists. The filter functions
 * share one parser, so they agree on the order of the pairs.
 */
#include "core/FileName.h"

#include "core/CaseFold.h"
#include "core/Error.h"
#include "core/Text.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace System {

namespace {

// One row of the folder table: the key with both percent signs, just as expand looks it up, and
// the folder's name below %AppData%.
struct DataFolder {
    const char16_t* variable;
    const char16_t* folder;
};

// The folders below %AppData%, created in this order.
constexpr DataFolder dataFolders[] = {
    {u"%Plugin%", u"Plugin"},     {u"%Script%", u"Script"}, {u"%Default%", u"Default"},
    {u"%Alias%", u"Alias"},       {u"%Figure%", u"Figure"}, {u"%Transition%", u"Transition"},
    {u"%Language%", u"Language"}, {u"%Backup%", u"Backup"}, {u"%Log%", u"Log"},
};

// Guards variables and variablesFilled together. It is not recursive, so code that holds it must
// not call expand, which locks it again.
std::mutex tableMutex;
std::unordered_map<std::u16string, std::u16string> variables;
bool variablesFilled = false;

bool isSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

size_t findLastSeparator(std::u16string_view path) {
    return path.find_last_of(u"/\\");
}

// The last component of a path.
std::u16string_view namePart(std::u16string_view path) {
    const size_t separator = findLastSeparator(path);
    // The result is a view into the caller's text. A path that ends in a separator, such as
    // "a/b/", gives an empty name.
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

// Keeps at least one character, so "/" stays as it is while "/opt/app//" becomes "/opt/app".
std::u16string withoutTrailingSeparators(std::u16string folder) {
    while (folder.size() > 1 && isSeparator(folder.back())) {
        folder.pop_back();
    }
    return folder;
}

bool isDirectory(const std::u16string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as one; a path that cannot be
    // examined counts as no folder.
    return ::stat(toUtf8String(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::u16string readProgramFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            throw Error::fromLastError("readlink", "System::FileName::initializeVariableList");
        }
        // readlink does not report that it cut the text, so a result that fills the buffer may be
        // incomplete. It is accepted once a byte is left over; until then the buffer doubles to
        // 512, 1024 and so on.
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const size_t slash = buffer.rfind('/');
    // A program that lies directly in the root has its last slash at position 0, where substr
    // would give an empty folder.
    return toWideString(slash == 0 ? std::string("/") : buffer.substr(0, slash));
}

// Caller holds tableMutex.
void fillVariables(const std::u16string& appInstall, const std::u16string& userDataHome) {
    const std::u16string install = withoutTrailingSeparators(appInstall);
    std::u16string appData = install + u"/data";
    if (!isDirectory(appData)) {
        appData = withoutTrailingSeparators(userDataHome) + u"/zelto2";
    }
    // Built aside and moved in at the end, so that the old table stays whole if anything on the
    // way throws.
    std::unordered_map<std::u16string, std::u16string> table;
    table[u"%AppInstall%"] = install;
    File::createDirectory(appData);
    table[u"%AppData%"] = appData;
    for (const DataFolder& entry : dataFolders) {
        const std::u16string folder = appData + u"/" + entry.folder;
        File::createDirectory(folder);
        table[entry.variable] = folder;
    }
    variables = std::move(table);
    // Set last, so that a first fill that failed is tried again by the next expansion.
    variablesFilled = true;
}

// Caller holds tableMutex here too.
void fillDefaultVariables() {
    fillVariables(readProgramFolder(), File::getSystemDirectory());
}

// The "*." patterns of a filter list, one list of extensions (lower case, "*" kept) per pair.
std::vector<std::vector<std::u16string>> readFilterPairs(const char16_t* filter) {
    std::vector<std::vector<std::u16string>> pairs;
    if (filter == nullptr) {
        return pairs;
    }
    // For "Text", NUL, "*.txt;*.TXT", NUL, NUL the pointer moves on by 5 and then by 12, which
    // leaves it on the closing NUL and ends the loop with one pair: "txt", "txt".
    const char16_t* p = filter;
    while (*p != u'\0') {
        const std::u16string_view description(p);
        p += description.size() + 1;
        const std::u16string_view patterns(p);
        std::vector<std::u16string> extensions;
        for (std::u16string pattern : String::splitWide(std::u16string(patterns), u';')) {
            String::trim(pattern);
            // "*.*" is kept as "*" and "*.tar.gz" as "tar.gz"; a pattern without the leading "*."
            // is dropped.
            if (pattern.starts_with(u"*.")) {
                extensions.push_back(toLowerText(std::u16string_view(pattern).substr(2)));
            }
        }
        // A pair without usable patterns is pushed as an empty list, so that positions still match
        // those of the dialog.
        pairs.push_back(std::move(extensions));
        if (patterns.empty()) {
            break; // the NUL after the description was the end of the list
        }
        p += patterns.size() + 1;
    }
    return pairs;
}

} // namespace

// Fills again even when a table is there, with the lock held throughout, so no expansion sees a
// half-changed state.
void FileName::initializeVariableList() {
    std::lock_guard lock(tableMutex);
    fillDefaultVariables();
}

void FileName::initializeVariableList(const std::u16string& appInstall, const std::u16string& userDataHome) {
    std::lock_guard lock(tableMutex);
    fillVariables(appInstall, userDataHome);
}

// Names are compared exactly, case included. In "%Plugin%/a" the closing sign is at position 7 and
// the name is "%Plugin%"; an unknown name leaves the path unchanged.
void FileName::expand(std::u16string& path) {
    if (path.size() < 3 || path[0] != u'%') {
        return;
    }
    const size_t end = path.find(u'%', 1);
    if (end == std::u16string::npos || end == 1) {
        return;
    }
    const std::u16string name = path.substr(0, end + 1);
    std::u16string value;
    {
        std::lock_guard lock(tableMutex);
        if (!variablesFilled) {
            fillDefaultVariables();
        }
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return;
        }
        // Copied because another thread may replace the table as soon as the lock is released.
        value = found->second;
    }
    String::replaceAll(path, name, value);
}

// A null path is treated as an empty one.
std::u16string FileName::expandToString(const char16_t* path) {
    std::u16string result = path != nullptr ? path : u"";
    expand(result);
    return result;
}

// "a/b.txt" gives "a" without the separator; "/b.txt" and "b.txt" both give an empty string.
std::u16string FileName::getDirectory(const std::u16string& path) {
    const size_t separator = findLastSeparator(path);
    if (separator == std::u16string::npos) {
        return {};
    }
    return path.substr(0, separator);
}

std::u16string FileName::makeAbsolute(const std::u16string& path) {
    const std::filesystem::path given(toUtf8String(path));
    if (path.empty() || given.is_absolute()) {
        return path;
    }
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    // On failure the path comes back as given. The normalization is purely textual: "link/../a"
    // becomes "a" even if link is a symbolic link.
    return error ? path : toWideString(full.lexically_normal().string());
}

std::u16string FileName::getName(const std::u16string& path) {
    return std::u16string(namePart(path));
}

std::u16string FileName::getTitle(const std::u16string& path) {
    const std::u16string_view name = namePart(path);
    // Without a dot rfind returns npos and substr takes the whole name. "a.tar.gz" gives "a.tar",
    // and ".profile" an empty title.
    return std::u16string(name.substr(0, name.rfind(u'.')));
}

std::u16string FileName::getExtension(const char16_t* path) {
    if (path == nullptr) {
        return {};
    }
    // The name is cut out first so that a dot in a folder, as in "v1.2/readme", is not taken for
    // an extension.
    const std::u16string_view name = namePart(path);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return {};
    }
    return toLowerText(name.substr(dot + 1));
}

std::u16string FileName::formatTimestamp(const std::u16string& base, const std::tm& time, int millisecond) {
    return String::format(u"%s_%02d-%02d-%02d_%02d-%02d-%02d-%03d", base.c_str(), time.tm_year + 1900,
                          time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, millisecond);
}

std::u16string FileName::makeTimestampName(const std::u16string& prefix, const std::u16string& base,
                                           const std::u16string& extension) {
    // The clock is read once, so the milliseconds belong to the second that is printed.
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const int millisecond =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::u16string name = prefix + formatTimestamp(base, local, millisecond) + u"." + extension;
    expand(name);
    return name;
}

std::vector<File::FileEntry> FileName::getFileList(const std::u16string& pattern) {
    const std::u16string folder = getDirectory(pattern);
    return File::findFiles(pattern, &folder);
}

std::vector<std::u16string> FileName::getFilterExtensions(const char16_t* filter) {
    std::vector<std::u16string> result;
    for (const auto& extensions : readFilterPairs(filter)) {
        for (const std::u16string& extension : extensions) {
            // Leaves out the "*" of a "*.*" pattern, which names no extension.
            if (!extension.empty() && extension[0] != u'*') {
                result.push_back(extension);
            }
        }
    }
    return result;
}

// Counts from 1, with 0 for no match: with the pairs "*.txt" and "*.png;*.jpg", "a.JPG" gives 2.
int FileName::findFilterIndex(const char16_t* filter, const std::u16string& path) {
    const std::u16string extension = getExtension(path.c_str());
    if (extension.empty()) {
        return 0;
    }
    const auto pairs = readFilterPairs(filter);
    for (size_t i = 0; i < pairs.size(); ++i) {
        for (const std::u16string& candidate : pairs[i]) {
            if (candidate == extension) {
                return static_cast<int>(i) + 1;
            }
        }
    }
    return 0;
}

// Counts from 0, unlike findFilterIndex. A "*.*" pair gives "*".
std::u16string FileName::getFilterExtension(const char16_t* filter, int index) {
    const auto pairs = readFilterPairs(filter);
    if (index < 0 || static_cast<size_t>(index) >= pairs.size() || pairs[index].empty()) {
        return {};
    }
    return pairs[index].front();
}

} // namespace System
