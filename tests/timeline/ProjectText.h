#pragma once

#include "support/TempFolder.h"
#include "timeline/EditService.h"

#include <sstream>
#include <string>

namespace TestSupport {

// The saved project without the focus mark and the cursor, which no undo step restores.
inline std::string projectWithoutCursor(Edit::EditService& edit, const TempFolder& folder) {
    edit.project.saveProjectFile(folder.wide("state.zep2"));
    std::istringstream in(folder.readFile("state.zep2"));
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("focus=", 0) != 0 && line.rfind("cursor.frame=", 0) != 0)
            kept += line + "\n";
    }
    return kept;
}

} // namespace TestSupport
