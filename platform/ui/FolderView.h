#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QWidget;

namespace Platform::Ui {

// How a folder is shown, in the terms the settings keep: view modes 1 to 8 where 4 is the details list
// (2 and 3 a list of small icons, the others large icons of iconSize pixels), and columns named by their
// property-key texts, "{B725F130-47EF-101A-A5F1-02608C9EEBAC} n" with n 10 name, 12 size, 4 type and
// 14 date modified. Widths of 0 leave a column as wide as it is.
struct FolderViewState {
    int32_t viewMode = 4;
    int32_t iconSize = 48;
    std::string sortColumn;    // empty: in name order, no column marked
    int32_t sortDirection = 1; // 1 ascending, -1 descending
    std::vector<std::string> columns;
    std::vector<int32_t> widths;
    bool operator==(const FolderViewState&) const = default;
};

// A file browser shown as a child widget of a window: a file-system model under a details tree or an
// icon list, with the folder's files dragged out as a URI list. Double-clicking a folder opens it. The
// program navigates it by path; every change of folder, by the user or the program, tells the callbacks.
// How the pieces of a hosted system browser map here: its navigation-pending and -complete events are
// `leaving` and `navigated`; its travel log is kept by the owner (Control::ExplorerControl), since a
// path is all a step needs; its view modes and property-key columns are FolderViewState; its drag
// source is the views' own drag of the model's URI list. The parent widget outlives the view.
// UI thread only.
class FolderView {
public:
    struct Callbacks {
        // Before the folder changes, while the old one is still shown.
        std::function<void()> leaving;
        // After it changed, with the new folder's path.
        std::function<void(const std::u16string& folder)> navigated;
        // The model has read a folder's entries (the file system is read on a thread of its own).
        std::function<void(const std::u16string& folder)> loaded;
        // A right click, at a screen point.
        std::function<void(Point screen)> contextMenu;
    };

    // A null parent makes a top-level widget (tests); it stays hidden until placed.
    FolderView(QWidget* parent, Callbacks callbacks);
    ~FolderView();
    FolderView(const FolderView&) = delete;
    FolderView& operator=(const FolderView&) = delete;

    // Shows an existing folder; false (nothing changes) for anything else.
    bool browse(const std::u16string& path);
    // Empty before the first browse.
    const std::u16string& folder() const { return folder_; }
    // The rectangle in the parent's device pixels; an empty one hides the view.
    void place(int32_t x, int32_t y, int32_t width, int32_t height);
    bool shown() const;

    FolderViewState state() const;
    // Columns and widths must pair up and name known columns, else the default columns are shown.
    void apply(const FolderViewState& state);

    // A wheel turned with Ctrl held, steps up positive: up turns the details into large icons, then
    // enlarges them; down shrinks the icons, then goes back to the details.
    void zoom(int steps);

    // Paths of the selected entries, in the model's order.
    std::vector<std::u16string> selectedPaths() const;
    // Selects the entries of the shown folder with these paths (a program's or a test's selection).
    void selectPaths(const std::vector<std::u16string>& paths);
    // What a drag of the selection carries: the entries as "text/uri-list" file URLs.
    std::unique_ptr<QMimeData> dragData() const;

    QWidget& widget() const;

    // The name, size and date-modified columns.
    static const std::vector<std::string>& defaultColumns();
    static bool isKnownColumn(std::string_view key);
    // The user's desktop folder when it exists, else the home folder.
    static std::u16string desktopFolder();
    // The folder above, or nothing at the root.
    static std::u16string parentFolder(const std::u16string& path);

private:
    class Parts;

    std::unique_ptr<Parts> parts_;
    Callbacks callbacks_;
    std::u16string folder_;
};

} // namespace Platform::Ui
