/*
 * Gives tests a throwaway program folder with its data folder, and an environment variable that is
 * put back afterwards. Making a DataFolders points the program's folder variables at the two
 * temporary folders, so it has to come before the code that looks files up through them.
 */
#pragma once

#include "core/FileName.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport {

// A program folder with a data folder beside it, installed as %AppInstall% and %AppData%.
class DataFolders {
public:
    DataFolders() {
        install_.makeFolder("data");
        System::FileName::initializeVariableList(install_.wide(), home_.wide());
    }

    const TempFolder& install() const { return install_; }
    void writeInstalled(const std::string& name, const std::string& bytes) const {
        install_.writeFile(name, bytes);
    }
    void writeData(const std::string& name, const std::string& bytes) const {
        install_.writeFile("data/" + name, bytes);
    }
    std::string readData(const std::string& name) const { return install_.readFile("data/" + name); }
    // With no name the path is the data folder itself, ending in a separator.
    std::filesystem::path data(const std::string& name = "") const { return install_.path() / "data" / name; }

private:
    TempFolder install_;
    TempFolder home_;
};

// Sets an environment variable while it lives, then puts the old value back.
class EnvironmentVariable {
public:
    // Only the pointer to the name is kept, so the text must outlive the object, as a literal
    // does.
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // The old value is copied because setenv may change or free the text getenv returned.
            // An unset variable leaves old_ empty and is unset again at the end, which differs
            // from one set to empty text.
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~EnvironmentVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace TestSupport
