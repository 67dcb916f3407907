#pragma once

#include <QFont>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QWidget;

namespace Platform::Ui {

class TopWindow;
class FileDialogRow;

// One pair of a filter list: the text the user reads and its patterns ("*.png").
struct FileFilter {
    std::u16string description;
    std::vector<std::u16string> patterns;
};

// The Qt name filter of a pair: the description, then the patterns in parentheses, which the dialog
// matches and hides.
std::u16string nameFilterText(const FileFilter& filter);

// What a caller that adds a row of its own under the dialog's controls is told. UI thread only.
class FileDialogHook {
public:
    virtual ~FileDialogHook() = default;
    // The row exists, empty, before the dialog shows; the hook fills it.
    virtual void opened(FileDialogRow& row) = 0;
    virtual void resized() = 0;
    // A button of the row was clicked.
    virtual void command(int id) = 0;
    // The dialog ended; the row goes right after.
    virtual void closing() = 0;
};

// The row under a file dialog's own controls, and the dialog around it. UI thread only; lives while the
// dialog is open.
class FileDialogRow {
public:
    FileDialogRow(QWidget& dialog, FileDialogHook& hook);
    FileDialogRow(const FileDialogRow&) = delete;
    FileDialogRow& operator=(const FileDialogRow&) = delete;

    QWidget& widget() { return *row_; }
    QWidget& dialog() { return dialog_; }
    // The dialog's open or save button; null when the dialog has none.
    QPushButton* acceptButton() const;
    QFont acceptButtonFont() const;

    void addLabel(const std::u16string& text);
    // Clicks reach the hook's command with the id.
    void addButton(int id, const std::u16string& text);

private:
    QWidget& dialog_;
    FileDialogHook& hook_;
    QWidget* row_; // owned by the dialog
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::u16string title; // empty: the dialog's own
    std::vector<FileFilter> filters;
    int filterIndex = 0;          // the pair chosen at the start, from 0
    std::u16string path;          // the start folder and name
    std::u16string defaultSuffix; // added to a name typed without one; empty for none
    bool overwritePrompt = false;
    TopWindow* owner = nullptr;
    FileDialogHook* hook = nullptr;
};

enum class FileDialogOutcome { Chosen, Cancelled, RefusedStartName };

struct FileDialogAnswer {
    FileDialogOutcome outcome = FileDialogOutcome::Cancelled;
    std::u16string path; // the file chosen
};

using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest& request)>;

// Runs a modal file dialog through the current runner (a modal run, Modal.h). The desktop's refuses a start
// name that holds a control character or lies in a folder that does not exist. UI thread only.
FileDialogAnswer showFileDialog(const FileDialogRequest& request);
// Replaces the runner (tests record and answer); returns the one it replaced. Null restores the desktop's.
FileDialogRunner setFileDialogRunner(FileDialogRunner runner);

} // namespace Platform::Ui
