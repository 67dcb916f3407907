#pragma once

#include "core/Provider.h"
#include "timeline/ProjectTargets.h"

namespace Dialog {

// The boxes and dialogs of the scene and project operations. Made by the start-up with the window service
// for its lifetime. UI thread only.
class ProjectDialogService final : public Edit::ProjectDialogs {
public:
    bool confirm(const std::u16string& text) override;
    std::optional<std::u16string> inputString(const std::u16string& title,
                                              const std::u16string& text) override;
    std::optional<Edit::SceneSettings> editScene(const std::u16string& title,
                                                 const Edit::SceneSettings& values, bool withName) override;
    std::optional<std::u16string> chooseSaveFile(const std::u16string& path) override;

private:
    System::Provider<Edit::ProjectDialogs> provider_{*this};
};

} // namespace Dialog
