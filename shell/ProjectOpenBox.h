#pragma once

#include "core/Provider.h"
#include "timeline/ProjectTargets.h"

namespace Menu {

// The open-file box of the project commands, on the controls' open dialog. UI thread only.
class ProjectOpenBox final : public Edit::ProjectOpenDialog {
public:
    std::optional<std::u16string> chooseOpenFile(const std::u16string& path, const std::u16string& filter,
                                                 const std::u16string& pattern) override;

private:
    System::Provider<Edit::ProjectOpenDialog> provider_{*this};
};

} // namespace Menu
