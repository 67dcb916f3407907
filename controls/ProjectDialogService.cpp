/*
 * Puts the questions of scene and project operations to the user through the message, input, scene
 * and file dialogs. Each call that edits something works on its own copy of the caller's value and
 * returns it once the dialog is accepted. An empty optional means the dialog was not accepted, and
 * the caller's data is then as before.
 */
#include "controls/ProjectDialogService.h"

#include "controls/FileDialog.h"
#include "controls/InputDialogs.h"
#include "controls/MessageBox.h"
#include "timeline/FrameRate.h"

namespace Dialog {

namespace {

// Description and pattern pairs, each string NUL-ended, and the literal's own NUL ending the list.
constexpr char16_t kProjectFilter[] = u"ProjectFile (*.zep2)\0*.zep2\0AllFile (*.*)\0*.*\0";

} // namespace

bool ProjectDialogService::confirm(const std::u16string& text) {
    return showConfirmMessage(text);
}

std::optional<std::u16string> ProjectDialogService::inputString(const std::u16string& title,
                                                                const std::u16string& text) {
    InputStringDialog dialog(title, text, true);
    if (!dialog.create(0))
        return std::nullopt;
    return dialog.item->value;
}

std::optional<Edit::SceneSettings> ProjectDialogService::editScene(const std::u16string& title,
                                                                   const Edit::SceneSettings& values,
                                                                   bool withName) {
    Edit::SceneSettings chosen = values;
    // The dialog edits the rate as one FrameRate, so the two fields are joined here and split
    // again after acceptance.
    Edit::FrameRate rate{values.videoRate, values.videoScale};
    SceneDialog dialog(title);
    // Without withName the dialog receives null for the name, and chosen.name comes back as it was
    // in values.
    if (!dialog.show(withName ? &chosen.name : nullptr, &chosen.width, &chosen.height, &rate,
                     &chosen.audioRate))
        return std::nullopt;
    chosen.videoRate = rate.rate;
    chosen.videoScale = rate.scale;
    return chosen;
}

std::optional<std::u16string> ProjectDialogService::chooseSaveFile(const std::u16string& path) {
    std::u16string chosen = path;
    if (!showSaveFileDialog(chosen, kProjectFilter, u"", nullptr, true, kOverwritePrompt))
        return std::nullopt;
    return chosen;
}

} // namespace Dialog
