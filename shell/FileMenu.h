#pragma once

#include "controls/WindowMenu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Menu {

// What the file menu's items reach: the edit service's project commands and histories, the writers of
// the output service, the entries of general plug-ins and the main window. UI thread only.
class FileCommands {
public:
    virtual ~FileCommands() = default;

    virtual void createProject() = 0;
    virtual bool confirmDiscardProject() = 0;
    virtual void clearProject() = 0;
    virtual std::u16string projectPath() = 0;
    // The open-file box on the project filter; nothing on Cancel.
    virtual std::optional<std::u16string> chooseProjectFile(const std::u16string& path) = 0;
    virtual void loadProject(const std::u16string& path, bool confirmDiscard, bool adoptPath) = 0;
    virtual void saveProjectOverwrite() = 0;
    virtual void saveProjectAs() = 0;
    // Newest first.
    virtual std::vector<std::u16string> recentProjects() = 0;
    virtual std::vector<std::u16string> backupProjects() = 0;
    // In registration order.
    virtual std::vector<std::u16string> writerNames() = 0;
    virtual void outputFile(int index) = 0;
    virtual std::vector<std::u16string> importEntries() = 0;
    virtual std::vector<std::u16string> exportEntries() = 0;
    virtual void importMenuCallback(int index) = 0;
    virtual void exportMenuCallback(int index) = 0;
    // Asks the main window to close, later from the loop; the close asks its own question.
    virtual void closeMainWindow() = 0;
};

// The import and export entries that general plug-ins register; their host provides it
// (System::Provider). Without it both lists stay empty. UI thread only.
class PluginMenuEntries {
public:
    virtual ~PluginMenuEntries() = default;
    virtual std::vector<std::u16string> importEntries() = 0;
    virtual std::vector<std::u16string> exportEntries() = 0;
    // Each checks the index against its list.
    virtual void importMenuCallback(int index) = 0;
    virtual void exportMenuCallback(int index) = 0;
};

// The commands through the living services; one that is missing does nothing.
std::unique_ptr<FileCommands> serviceFileCommands();

// A text from data shown as it is: its ampersands mark no access key.
std::u16string escapeAccessKeys(const std::u16string& text);

// Fills "ファイル": the project commands, the recent and backup lists (refilled at each opening, each
// item loading the path it showed), the writers, the plug-ins' import and export entries (only when there
// are some) and the two exits. UI thread only.
class FileMenu final : public Window::MenuBase {
public:
    static constexpr int ListSize = 100;

    FileMenu(Window::WindowMenu& menu, FileCommands& commands) : MenuBase(menu), commands(commands) {}

    void build() override;

private:
    void add(const char16_t* text, uint32_t key, std::function<void()> action);
    void addHistory(const char16_t* title, std::vector<std::u16string> (FileCommands::*paths)(),
                    std::vector<std::u16string>& shown);
    void addFixedList(const char16_t* title, std::vector<std::u16string> names, std::function<void(int)> run);
    void openProject();

    FileCommands& commands;
    // The paths as the lists showed them last: a backup written while a menu is open moves no item.
    std::vector<std::u16string> shownRecent;
    std::vector<std::u16string> shownBackups;
};

} // namespace Menu
