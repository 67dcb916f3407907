/*
 * Gives a test a uniquely named directory in which nested files and folders can be made by
 * relative name, and deletes the tree on destruction.
 */
#pragma once

#include "core/Text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string;
        // path_ then copies the result before the string goes.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelto-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::u16string wide() const { return System::toWideString(path_.string()); }
    std::u16string wide(const std::string& name) const {
        return System::toWideString((path_ / name).string());
    }

    void writeFile(const std::string& name, const std::string& bytes) const {
        // For "a/b.txt" this makes "a" first, as opening a stream creates no folders.
        std::filesystem::create_directories((path_ / name).parent_path());
        // The temporary stream closes at the end of this statement, so a following readFile sees
        // the bytes.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string.
    std::string readFile(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void makeFolder(const std::string& name) const { std::filesystem::create_directories(path_ / name); }

private:
    std::filesystem::path path_;
};

} // namespace TestSupport
