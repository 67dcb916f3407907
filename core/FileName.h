#pragma once

#include "core/File.h"

#include <ctime>
#include <string>
#include <vector>

namespace System {

// File-name variables (%AppData%, %Plugin%, ...) and small path functions. Paths use '/'; the path
// functions also split at '\' for paths written on other systems.
// The variable table is guarded by a mutex of its own; any thread may expand paths.
class FileName {
public:
    // Fills the table from the program's own folder and the per-user data folder and creates every
    // folder of it. Runs by itself on the first expansion.
    static void initializeVariableList();
    // The same with the two base folders given: %AppData% is appInstall/data when that folder
    // exists, else userDataHome/zelto2. Replaces a table filled before.
    static void initializeVariableList(const std::u16string& appInstall, const std::u16string& userDataHome);

    // A path that begins with a known variable has every occurrence of that variable replaced.
    static void expand(std::u16string& path);
    static std::u16string expandToString(const char16_t* path);

    // A relative path taken from the current folder, without "." and ".." steps; an empty or absolute
    // path as it is. Expand the variables first.
    static std::u16string makeAbsolute(const std::u16string& path);
    static std::u16string getDirectory(const std::u16string& path);
    static std::u16string getTitle(const std::u16string& path);
    // The text after the last separator, '/' or '\\'.
    static std::u16string getName(const std::u16string& path);
    static std::u16string getExtension(const char16_t* path);

    // prefix + base + "_YYYY-MM-DD_hh-mm-ss-mmm" (local time) + "." + extension, expanded.
    static std::u16string makeTimestampName(const std::u16string& prefix, const std::u16string& base,
                                            const std::u16string& extension);
    // The stamp part: base + "_YYYY-MM-DD_hh-mm-ss-mmm" for the given local time.
    static std::u16string formatTimestamp(const std::u16string& base, const std::tm& time, int millisecond);

    // Files matching the pattern, named with their full paths.
    static std::vector<File::FileEntry> getFileList(const std::u16string& pattern);

    // File-dialog filter lists: pairs of description and ';'-separated patterns, each ended by a NUL,
    // the list ended by one more NUL.
    static std::vector<std::u16string> getFilterExtensions(const char16_t* filter);
    static int findFilterIndex(const char16_t* filter, const std::u16string& path);
    static std::u16string getFilterExtension(const char16_t* filter, int index);
};

} // namespace System
