/*
 * Gives a test a directory on disk and reaches the files in it by names relative to root_. The
 * constructor creates the directory and the destructor deletes the tree, so paths handed out are
 * useful only while the object lives.
 */
#pragma once

#include "core/Text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() / ("zelto-test-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
    }
    ~ScratchFolder() {
        // With an error code, a failed removal doesn't throw out of the destructor, which would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::u16string path(const std::string& name) const {
        return System::toWideString((root_ / name).string());
    }

    // Replaces an existing file; the stream closes before the caller gets the path.
    std::u16string write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(root_ / name, std::ios::binary);
        out << bytes;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts direct entries only: one file and one subfolder holding two files give 2.
    std::size_t count() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(root_), std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path root_;
};

} // namespace TestSupport
