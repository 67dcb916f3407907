/*
 * Builds the project menu and forwards its items to the edit, output and plug-in services. build()
 * adds plain items with their keys, two history lists whose paths are read again at each refill,
 * and lists of writers and plug-in entries whose names are fixed at build time. List items run by
 * index, so names must keep the order of the service that later takes the index. The lambdas refer
 * to the commands object and to the menu's own vectors, so both objects must outlive the items.
 */
#include "shell/FileMenu.h"

#include "controls/Shortcut.h"
#include "core/Provider.h"
#include "core/TranslateService.h"
#include "platform/ui/UiLoop.h"
#include "plugin/OutputService.h"
#include "shell/WindowService.h"
#include "timeline/EditService.h"
#include "timeline/ProjectTargets.h"

namespace Menu {

namespace {

using Window::KeyCode::Ctrl;
using Window::KeyCode::Shift;

constexpr const char16_t* ProjectFilter = u"ProjectFile (*.zep2)";
constexpr const char16_t* ProjectPattern = u"*.zep2";

// Copies the paths out, in the history's order, so the result doesn't depend on the history's
// strings afterwards. The pointers are followed unchecked and must not be null.
std::vector<std::u16string> pathsOf(const Edit::FileHistory& history) {
    std::vector<std::u16string> paths;
    for (const std::u16string* path : history.getFileList())
        paths.push_back(*path);
    return paths;
}

class ServiceFileCommands final : public FileCommands {
public:
    void createProject() override {
        if (auto* edit = Edit::EditService::instance())
            edit->createProject();
    }
    // Without an edit service the answer is false, which callers take as a refusal: nothing is
    // opened or cleared.
    bool confirmDiscardProject() override {
        auto* edit = Edit::EditService::instance();
        return edit && edit->confirmDiscardProject();
    }
    void clearProject() override {
        if (auto* edit = Edit::EditService::instance())
            edit->clearProject();
    }
    std::u16string projectPath() override {
        auto* edit = Edit::EditService::instance();
        return edit ? edit->project.path : std::u16string();
    }
    // No value stands for both a cancelled box and a missing dialog; openProject loads nothing in
    // either case.
    std::optional<std::u16string> chooseProjectFile(const std::u16string& path) override {
        auto* dialog = System::findService<Edit::ProjectOpenDialog>();
        if (!dialog)
            return std::nullopt;
        return dialog->chooseOpenFile(path, ProjectFilter, ProjectPattern);
    }
    void loadProject(const std::u16string& path, bool confirmDiscard, bool adoptPath) override {
        if (auto* edit = Edit::EditService::instance())
            edit->loadProject(path, confirmDiscard, adoptPath);
    }
    void saveProjectOverwrite() override {
        if (auto* edit = Edit::EditService::instance())
            edit->saveProjectOverwrite();
    }
    void saveProjectAs() override {
        if (auto* edit = Edit::EditService::instance())
            edit->saveProjectAs();
    }
    std::vector<std::u16string> recentProjects() override {
        auto* edit = Edit::EditService::instance();
        return edit ? pathsOf(edit->projectHistory) : std::vector<std::u16string>();
    }
    std::vector<std::u16string> backupProjects() override {
        auto* edit = Edit::EditService::instance();
        return edit ? pathsOf(edit->backupHistory) : std::vector<std::u16string>();
    }
    // A name's position here is the index outputFile() passes on, so no writer may be skipped or
    // reordered.
    std::vector<std::u16string> writerNames() override {
        std::vector<std::u16string> names;
        if (auto* output = Plugin::OutputService::instance()) {
            for (const auto& writer : output->plugins())
                names.push_back(writer->name);
        }
        return names;
    }
    void outputFile(int index) override {
        if (auto* output = Plugin::OutputService::instance())
            output->outputFile(index);
    }
    std::vector<std::u16string> importEntries() override {
        auto* entries = System::findService<PluginMenuEntries>();
        return entries ? entries->importEntries() : std::vector<std::u16string>();
    }
    std::vector<std::u16string> exportEntries() override {
        auto* entries = System::findService<PluginMenuEntries>();
        return entries ? entries->exportEntries() : std::vector<std::u16string>();
    }
    void importMenuCallback(int index) override {
        if (auto* entries = System::findService<PluginMenuEntries>())
            entries->importMenuCallback(index);
    }
    void exportMenuCallback(int index) override {
        if (auto* entries = System::findService<PluginMenuEntries>())
            entries->exportMenuCallback(index);
    }
    void closeMainWindow() override {
        auto* loop = Platform::Ui::UiLoop::instance();
        if (!loop)
            return;
        // The close runs later from the loop, not inside the menu item's handler. The window
        // service is looked up in the posted function, so one that has gone by then is simply not
        // called.
        loop->post([] {
            if (auto* window = Window::WindowService::instance())
                window->close();
        });
    }
};

} // namespace

std::unique_ptr<FileCommands> serviceFileCommands() {
    return std::make_unique<ServiceFileCommands>();
}

// Doubles each ampersand, which a menu draws as a single one: "A&B" becomes "A&&B".
std::u16string escapeAccessKeys(const std::u16string& text) {
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const char16_t c : text) {
        escaped += c;
        if (c == u'&')
            escaped += u'&';
    }
    return escaped;
}

// The item must exist before it can take a key. build() passes 0 for items that have no preset
// key.
void FileMenu::add(const char16_t* text, uint32_t key, std::function<void()> action) {
    menu.setShortcut(menu.insertItem(text, std::move(action)), key);
}

// The member pointer selects which history the list reads. The refill writes shown and a click
// reads it back by index, so shown must be a member that outlives this call, not a local.
void FileMenu::addHistory(const char16_t* title, std::vector<std::u16string> (FileCommands::*paths)(),
                          std::vector<std::u16string>& shown) {
    Window::BaseMenu list(menu, title);
    FileCommands& c = commands;
    menu.addItemList(
        list.menu(), ListSize,
        [&c, &shown](int index) {
            // Before the first refill shown is empty, so no index passes the check. The load
            // itself is told to confirm discarding the current project, since nothing has asked
            // yet.
            if (index >= 0 && static_cast<size_t>(index) < shown.size())
                c.loadProject(shown[index], true, true);
        },
        [&c, &shown, paths] {
            shown = (c.*paths)();
            // Keeps the paths within the slots of the list: of 130 paths the first 100 stay, at
            // indexes 0 to 99.
            if (shown.size() > static_cast<size_t>(ListSize))
                shown.resize(ListSize);
            // Only the labels are escaped. shown keeps the raw paths, because a doubled ampersand
            // would name a different file when loaded.
            std::vector<std::u16string> texts;
            for (const std::u16string& path : shown)
                texts.push_back(escapeAccessKeys(path));
            return texts;
        });
}

void FileMenu::addFixedList(const char16_t* title, std::vector<std::u16string> names,
                            std::function<void(int)> run) {
    Window::BaseMenu list(menu, title);
    // Counted before the call below, because the names are moved into the lambda there and the
    // order in which arguments are evaluated is not fixed.
    const int count = static_cast<int>(names.size());
    Window::WindowMenu::ItemList& items =
        menu.addItemList(list.menu(), count, std::move(run), [names = std::move(names)] {
            std::vector<std::u16string> texts;
            for (const std::u16string& name : names)
                texts.push_back(escapeAccessKeys(name));
            return texts;
        });
    menu.registerShortcuts(items);
}

// Asks about the current project before the file box opens, so a refusal ends here. The load is
// then told not to confirm, or the user would be asked twice. Cancelling the box leaves the
// current project loaded.
void FileMenu::openProject() {
    if (!commands.confirmDiscardProject())
        return;
    const std::optional<std::u16string> chosen = commands.chooseProjectFile(commands.projectPath());
    if (chosen)
        commands.loadProject(*chosen, false, true);
}

void FileMenu::build() {
    FileCommands& c = commands;
    add(u"プロジェクトを新規作成", Ctrl | 'N', [&c] { c.createProject(); });
    add(u"プロジェクトを開く", Ctrl | 'O', [this] { openProject(); });
    add(u"プロジェクトを閉じる", 0, [&c] {
        if (c.confirmDiscardProject())
            c.clearProject();
    });
    addHistory(u"最近使ったプロジェクト", &FileCommands::recentProjects, shownRecent);
    addHistory(u"バックアップしたプロジェクト", &FileCommands::backupProjects, shownBackups);
    menu.insertSeparator();
    add(u"プロジェクトを保存", Ctrl | 'S', [&c] { c.saveProjectOverwrite(); });
    add(u"プロジェクトを別名で保存", Ctrl | Shift | 'S', [&c] { c.saveProjectAs(); });
    menu.insertSeparator();
    // The writers are read once, so one registered after build() gets no item. Translating in
    // place changes the labels but not the positions outputFile() depends on.
    std::vector<std::u16string> writers = c.writerNames();
    for (std::u16string& name : writers)
        name = Translate::translateText(name);
    addFixedList(u"ファイル出力", std::move(writers), [&c](int index) { c.outputFile(index); });
    // An empty list would leave a submenu with nothing in it, so the title is added only when
    // there are entries. The writer list above is added even when empty.
    if (std::vector<std::u16string> imports = c.importEntries(); !imports.empty())
        addFixedList(u"インポート", std::move(imports), [&c](int index) { c.importMenuCallback(index); });
    if (std::vector<std::u16string> exports = c.exportEntries(); !exports.empty())
        addFixedList(u"エクスポート", std::move(exports), [&c](int index) { c.exportMenuCallback(index); });
    menu.insertSeparator();
    add(u"プロジェクトを保存して終了", 0, [&c] {
        // The save call returns before the posted close can run, so the close meets the project as
        // the save left it.
        c.saveProjectOverwrite();
        c.closeMainWindow();
    });
    add(u"終了", 0, [&c] { c.closeMainWindow(); });
}

} // namespace Menu
