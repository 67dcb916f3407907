#pragma once

#include "controls/WindowControl.h"
#include "core/Config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Ui {
class FolderView;
}

namespace System {
class IniFile;
}

namespace Control {

// Hosts a file browser (a real child widget of the pane's window) on its rectangle. It draws nothing
// itself: it makes the browser at the first usable layout, hides it while the pane is hidden, keeps
// a history of the folders shown for back and forward, and keeps each folder's view state (view mode,
// icon size, sort and columns) in the owner's settings section across folder changes and restarts.
// UI thread only.
class ExplorerControl : public Window::WindowControl {
public:
    // The view state as the settings section keeps it.
    struct Settings {
        std::u16string folderPath; // empty: the desktop
        int32_t viewMode = 4;
        int32_t iconSize = 48;
        std::u16string sortColumn; // property-key text; empty: unsorted
        int32_t sortDirection = 1;
        int32_t columnNum = 0; // 0: the default columns
        std::u16string columnList;
        std::u16string columnWidth;
    };

    // The section must outlive the control.
    ExplorerControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                    const char* section);
    // Stores the shown folder's state and the section.
    ~ExplorerControl() override;

    void procPaint() override {}
    // Makes the browser at the first visible, non-empty rectangle and keeps it there; hides it otherwise.
    void procMove() override;

    // Shows the folder; an empty or unusable path shows the desktop. True when the path itself was shown.
    bool browseTo(const std::u16string& path);
    // Through the history of this control; false when there is nowhere to go or no browser yet.
    bool back();
    bool forward();
    bool parent();

    bool initialised() const { return view_ != nullptr; }
    // The folder shown (the "FolderPath" setting).
    const std::u16string& folderPath() const { return settings.folderPath; }
    std::vector<std::u16string> selectedItems() const;
    // Null before the first usable layout.
    Platform::Ui::FolderView* view() const { return view_.get(); }

    // The shown folder's view state into the settings.
    void saveSetting();
    // The settings onto the view; bad column settings are replaced by the defaults.
    void loadSetting();

    // After every completed navigation.
    std::function<void(ExplorerControl&)> navigated;
    // The browser has read a folder's entries (it reads them on a thread of its own).
    std::function<void(const std::u16string& folder)> loaded;
    // A right click in the browser, at a screen point.
    std::function<void(int32_t x, int32_t y)> contextMenu;

    Settings settings;

private:
    void initialize();
    void onNavigated(const std::u16string& folder);

    std::shared_ptr<System::IniFile> document_;
    System::Config group_;
    System::Config::String folderPath_;
    System::Config::Int viewMode_, iconSize_;
    System::Config::String sortColumn_;
    System::Config::Int sortDirection_, columnNum_;
    System::Config::String columnList_, columnWidth_;

    std::unique_ptr<Platform::Ui::FolderView> view_;
    std::vector<std::u16string> history_;
    size_t at_ = 0; // the shown entry of the history
    bool travelling_ = false;
};

} // namespace Control
