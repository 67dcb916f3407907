#pragma once

#include "core/FileName.h"
#include "support/TempFolder.h"

#include <string>

namespace ShellTest {

// A program folder with its data folder, installed as %AppInstall% and %AppData%.
class DataFolders {
public:
    DataFolders() {
        install.makeFolder("data");
        System::FileName::initializeVariableList(install.wide(), home.wide());
    }
    void writeData(const std::string& name, const std::string& bytes) const {
        install.writeFile("data/" + name, bytes);
    }
    std::string readData(const std::string& name) const { return install.readFile("data/" + name); }

    TestSupport::TempFolder install;
    TestSupport::TempFolder home;
};

} // namespace ShellTest
