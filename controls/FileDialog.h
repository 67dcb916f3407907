#pragma once

#include "platform/ui/FileDialog.h"

#include <cstdint>
#include <string>

namespace Dialog {

// What a writer derives from to add a row of its own controls to the save dialog. The row and the dialog
// are there from onInitDialog to onDestroy; nothing reaches the operations before the dialog opened.
// UI thread only.
class FileDialogTemplate {
public:
    FileDialogTemplate() = default;
    virtual ~FileDialogTemplate() = default;
    FileDialogTemplate(const FileDialogTemplate&) = delete;
    FileDialogTemplate& operator=(const FileDialogTemplate&) = delete;

    // The row is empty: the place to add the controls.
    virtual void onInitDialog() {}
    virtual void onSize() {}
    virtual void onDestroy() {}
    // A button of the row with its id.
    virtual void onCommand(int id) {}

    // The row with the dialog and its open or save button; null while the dialog is not open.
    Platform::Ui::FileDialogRow* row() const { return row_; }

    // The hook that the dialog calls.
    Platform::Ui::FileDialogHook& hookProc() { return hook_; }

private:
    class Hook final : public Platform::Ui::FileDialogHook {
    public:
        explicit Hook(FileDialogTemplate& owner) : owner_(owner) {}
        void opened(Platform::Ui::FileDialogRow& row) override;
        void resized() override;
        void command(int id) override;
        void closing() override;

    private:
        FileDialogTemplate& owner_;
    };

    Platform::Ui::FileDialogRow* row_ = nullptr;
    Hook hook_{*this};
};

// The save dialog asks before it replaces a file.
inline constexpr uint32_t kOverwritePrompt = 0x2;

// The open dialog on the path, under the window lock, with the filter list's pair of the path's extension
// chosen. A start path that the dialog refuses is dropped once. True with the chosen file in path; false
// leaves it as it was. The filter list holds NUL-ended description and pattern strings, and a last NUL.
bool showOpenFileDialog(std::u16string& path, const char16_t* filter);
// The save dialog likewise, with the title's Dialog translation, a hook's row when there is a hook, the
// pair's first extension added to a bare name only when defaultExtension, and the flags above.
bool showSaveFileDialog(std::u16string& path, const char16_t* filter, const std::u16string& title,
                        FileDialogTemplate* hook, bool defaultExtension, uint32_t extraFlags);

} // namespace Dialog
