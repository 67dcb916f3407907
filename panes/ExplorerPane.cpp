/*
 * Drives a folder browser pane and the bookmark list shared by its instances. Buttons, the path
 * input, bookmark entries and menu items steer `view_`, and its `navigated` callback brings the
 * result back into the path text, so those handlers never set that text themselves. Bookmarks live
 * in one static list that outlasts any single pane; code that changes it through a pane notifies
 * `bookmarkListeners`, and each pane then works out its display name again. The pane with index 0
 * ties the list to its file, loading it in the constructor and saving it in the destructor.
 */
#include "panes/ExplorerPane.h"

#include "controls/ButtonIcons.h"
#include "controls/InputDialogs.h"
#include "controls/ListBox.h"
#include "controls/MessageBox.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/DataFolders.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "platform/ui/DesktopValues.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <optional>

namespace Component {

namespace {

constexpr uint32_t kEnterKey = 13;
constexpr int32_t kCursorHeight = 32;
constexpr int32_t kHintMs = 3000;

// The index counts from 0 and the shown number from 1, so index 0 gives "title:1". The digits are
// ASCII, which is why they can be widened one `char` at a time.
std::u16string numbered(std::u16string_view text, uint32_t index) {
    const std::string number = std::to_string(index + 1);
    return std::u16string(text) + u":" + std::u16string(number.begin(), number.end());
}

bool isSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

bool folderExists(const std::u16string& path) {
    std::error_code failed;
    // The `error_code` overload makes a missing or unreadable path answer false instead of
    // throwing.
    return std::filesystem::is_directory(std::filesystem::path(System::toUtf8String(path)), failed);
}

// Looked up on each call, so a list set in `lentListBox` later is used from the next opening on.
Window::ListBox& listBox() {
    return ExplorerPane::lentListBox ? *ExplorerPane::lentListBox : Window::ListBox::shared();
}

} // namespace

// ---- bookmarks ----

namespace ExplorerBookmarks {

std::vector<Bookmark>& list() {
    static std::vector<Bookmark> bookmarks;
    return bookmarks;
}

void load(const std::u16string& file) {
    std::vector<Bookmark>& bookmarks = list();
    // Cleared before the file is opened, so a file that fails to load leaves an empty list and not
    // the old one.
    bookmarks.clear();
    try {
        System::IniFile document;
        document.loadFile(file);
        for (int i = 0;; ++i) {
            const System::IniFile::SectionRef section = document.findSection("bookmark", i);
            // A section with an empty name marks the end. Sections are asked for by rising number,
            // so a gap in the numbering would hide the bookmarks behind it; `save` numbers them
            // without gaps for this reason.
            if (section.name->empty())
                return;
            // Both values are read before anything is added, so an exception from either one
            // leaves no half-filled bookmark in the list.
            Bookmark read{section.getValue("name").toString(), section.getValue("path").toString()};
            bookmarks.push_back(std::move(read));
        }
    } catch (const std::exception&) {
        // What was read before the fault stays.
    }
}

void save(const std::u16string& file) {
    try {
        System::IniFile::Save writer(file);
        // Counts the bookmarks written, not the ones visited. If the second of three is skipped,
        // the file gets bookmark.0 and bookmark.1, and `load` doesn't stop early at a hole.
        size_t written = 0;
        for (const Bookmark& bookmark : list()) {
            // The file has no escape for a line break.
            if (!System::IniFile::Save::readsBack(bookmark.name) ||
                !System::IniFile::Save::readsBack(bookmark.path)) {
                System::Log::warn("Component::ExplorerComponent::saveBookmarks",
                                  u"bookmark with a line break not kept [%s]", bookmark.path.c_str());
                continue;
            }
            writer.writeSection("bookmark." + std::to_string(written++));
            writer.writeValue("name", std::u16string_view(bookmark.name));
            writer.writeValue("path", std::u16string_view(bookmark.path));
        }
        // Reached only once the whole list has been written; an exception on the way skips the
        // commit.
        writer.commit();
    } catch (const std::exception&) {
        // Nothing to tell at exit; the old file stays whole.
    }
}

std::u16string defaultName(std::u16string_view folder) {
    while (!folder.empty() && isSeparator(folder.back()))
        folder.remove_suffix(1);
    // Searches backwards for the last separator. For "C:\data\clip.v2\" the loop above drops the
    // final '\', 7 characters follow the last one left, and 15 - 7 = 8 is where "clip.v2" starts;
    // the cut at the dot then gives "clip". Without any separator `cut` is `rend()` and the whole
    // text is the name. A folder made only of separators gives an empty name.
    const auto cut = std::find_if(folder.rbegin(), folder.rend(), isSeparator);
    std::u16string_view name = folder.substr(folder.size() - size_t(cut - folder.rbegin()));
    const size_t dot = name.rfind(u'.');
    // A name that is all extension (".config") keeps it.
    if (dot != std::u16string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::u16string(name);
}

} // namespace ExplorerBookmarks

// ---- pane ----

MultiInstance::MultiInstance(std::u16string_view title, std::string_view section, uint32_t index)
    : paneTitle(numbered(title, index)), paneSection(std::string(section) + ":" + std::to_string(index + 1)),
      paneIndex(index) {
}

const char16_t* const ExplorerPane::kBookmarkFile = u"%AppData%/explorer.ini";
Window::ListBox* ExplorerPane::lentListBox = nullptr;

// `MultiInstance` is the first base in the class, so `paneTitle` and `paneSection` exist before
// the window client takes them. Members are built in the order the class declares them:
// `pathArea_` has to stay ahead of `pathInput_` and `bookmark_`, which are placed inside it.
ExplorerPane::ExplorerPane(uint32_t index)
    : MultiInstance(u"メディアエクスプローラー", "Window.explorer", index),
      WindowClientRenderTarget(paneTitle, paneSection.c_str(), {0.0f, 0.0f, 0.2f, 0.7f, 0, index == 0}, 0),
      back_(controls, 0, 0, Setting::ExplorerHeaderHeight, Setting::ExplorerHeaderHeight,
            &Control::IconArrowLeft),
      forward_(controls, Setting::ExplorerHeaderHeight, 0, Setting::ExplorerHeaderHeight,
               Setting::ExplorerHeaderHeight, &Control::IconArrowRight),
      parent_(controls, 2 * Setting::ExplorerHeaderHeight, 0, Setting::ExplorerHeaderHeight,
              Setting::ExplorerHeaderHeight, &Control::IconArrowUp),
      pathArea_(controls, 3 * Setting::ExplorerHeaderHeight, 0, 0, Setting::ExplorerHeaderHeight),
      pathInput_(pathArea_, 0, -Setting::ExplorerHeaderHeight),
      bookmark_(pathArea_, -Setting::ExplorerHeaderHeight, 0, Setting::ExplorerHeaderHeight,
                Setting::ExplorerHeaderHeight, &Control::IconFolder),
      view_(controls, 0, Setting::ExplorerHeaderHeight, 0, 0, paneSection.c_str()) {
    const std::pair<Control::IconButtonControl*, const char16_t*> buttons[] = {
        {&back_, u"前に戻る"},
        {&forward_, u"次に移動"},
        {&parent_, u"親のフォルダに移動"},
        {&bookmark_, u"ブックマークを表示"},
    };
    for (const auto& [button, tip] : buttons) {
        button->framed = true;
        button->toolTipText = tip;
    }
    back_.clickCallback = [this](Control::ButtonControl&) { view_.back(); };
    forward_.clickCallback = [this](Control::ButtonControl&) { view_.forward(); };
    parent_.clickCallback = [this](Control::ButtonControl&) { view_.parent(); };
    bookmark_.clickCallback = [this](Control::ButtonControl&) { showBookmarkList(); };

    pathInput_.setInputFilter(Control::InputFilters::noControl);
    // Only Enter is handled here, by sending the typed text to the view; other keys return false
    // with `key` unchanged.
    pathInput_.keyHook = [this](uint32_t& key) {
        if (key != kEnterKey)
            return false;
        view_.browseTo(pathInput_.text());
        return true;
    };
    view_.navigated = [this](Control::ExplorerControl&) { updatePathText(); };
    view_.contextMenu = [this](int32_t x, int32_t y) { onContextMenu(x, y); };
    // A bookmark added or removed in another pane can change the name this pane shows for its
    // folder, even though its view has not moved.
    events_.eventService().bookmarkListeners.add(events_.listenerOwner(), [this] { updatePathText(); });
    // `load` empties the shared list first, so a later pane loading it again would drop bookmarks
    // added since the first pane was made.
    if (index == 0)
        ExplorerBookmarks::load(System::FileName::expandToString(kBookmarkFile));
}

ExplorerPane::~ExplorerPane() {
    if (paneIndex == 0)
        ExplorerBookmarks::save(System::FileName::expandToString(kBookmarkFile));
}

void ExplorerPane::procPaint() {
    paintControls(controls);
}

void ExplorerPane::procMove() {
    layoutControls(controls);
}

std::u16string ExplorerPane::getTitle() {
    const std::u16string shown = getDisplayPath();
    // The display path is empty when the view has no folder, for example; the numbered window
    // title then stands in.
    if (!shown.empty())
        return shown;
    return WindowClient::getTitle();
}

void ExplorerPane::recreateClient() {
    throw System::Error::withNote("Component::ExplorerComponent::recreateClient",
                                  "not support floating window");
}

std::u16string ExplorerPane::getDisplayPath() const {
    const std::u16string& folder = view_.folderPath();
    for (const Bookmark& bookmark : ExplorerBookmarks::list()) {
        // Paths are compared character by character, so the same folder written with a trailing
        // separator doesn't match. With two bookmarks of one folder the list order decides, and
        // `showBookmarkList` can change that order by sorting.
        if (bookmark.path == folder)
            return bookmark.name;
    }
    return folder;
}

void ExplorerPane::updatePathText() {
    pathInput_.setText(getDisplayPath());
    pathInput_.updateLayout();
    pathInput_.updateScroll();
    pathInput_.procPaint();
}

bool ExplorerPane::isBookmarked(const std::u16string& folder) const {
    const std::vector<Bookmark>& bookmarks = ExplorerBookmarks::list();
    return std::any_of(bookmarks.begin(), bookmarks.end(),
                       [&](const Bookmark& bookmark) { return bookmark.path == folder; });
}

// The expanded path serves only the existence check and the suggested name; the bookmark keeps the
// path as the view gives it, since that is what the other methods compare with.
bool ExplorerPane::addBookmark() {
    const std::u16string folder = view_.folderPath();
    std::u16string expanded = folder;
    System::FileName::expand(expanded);
    if (folder.empty() || !folderExists(expanded)) {
        Dialog::showError(u"このフォルダはブックマークに追加できません");
        return false;
    }
    Dialog::InputStringDialog dialog(u"ブックマークの追加", ExplorerBookmarks::defaultName(expanded), true);
    if (!dialog.create(0))
        return false;
    const std::u16string name = dialog.item->value;
    std::vector<Bookmark>& bookmarks = ExplorerBookmarks::list();
    // A name is replaced, not doubled: adding folder B as "Clips" while "Clips" points to A leaves
    // only the entry for B. Paths are not checked here; the menu disables the item for a folder
    // already bookmarked.
    std::erase_if(bookmarks, [&](const Bookmark& bookmark) { return bookmark.name == name; });
    bookmarks.push_back({name, folder});
    // Comes after the change, because the listeners read the list at once to find their display
    // name.
    events_.eventService().bookmarkListeners.notify();
    return true;
}

void ExplorerPane::removeBookmark() {
    const std::u16string folder = view_.folderPath();
    // Removes each bookmark of the folder, whatever its name, as `addBookmark` only keeps names
    // apart.
    std::erase_if(ExplorerBookmarks::list(),
                  [&](const Bookmark& bookmark) { return bookmark.path == folder; });
    events_.eventService().bookmarkListeners.notify();
}

void ExplorerPane::showBookmarkList() {
    std::vector<Bookmark>& bookmarks = ExplorerBookmarks::list();
    if (bookmarks.empty()) {
        Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight,
                                       u"ブックマークを追加すると表示されます", kHintMs);
        return;
    }
    // Sorts the shared list itself, so the order also holds for the other panes and for the saved
    // file. Entries whose names compare equal keep their relative order.
    std::stable_sort(bookmarks.begin(), bookmarks.end(), [](const Bookmark& a, const Bookmark& b) {
        return System::compareNatural(a.name, b.name) < 0;
    });
    Window::ListBox& box = listBox();
    box.initialize();
    const std::u16string& folder = view_.folderPath();
    // Searched after sorting, since sorting moves the elements. The search runs from the back and
    // the loop compares addresses, not paths, so at most one entry is marked even when several
    // share the folder.
    const auto current = std::find_if(bookmarks.rbegin(), bookmarks.rend(),
                                      [&](const Bookmark& bookmark) { return bookmark.path == folder; });
    for (auto entry = bookmarks.begin(); entry != bookmarks.end(); ++entry) {
        // The callback owns a copy of the path: a reference into the vector would dangle once a
        // bookmark is added, removed or sorted.
        box.addEntry(
            entry->name, [this, path = entry->path] { view_.browseTo(path); },
            current != bookmarks.rend() && &*current == &*entry);
    }
    const Window::Rect& area = pathArea_.fullRect();
    // The list opens at the path area's corner with that area's width and height. The corner is in
    // client coordinates and is turned into screen coordinates when there is a window.
    Platform::Ui::Point corner{area.x, area.y};
    if (window())
        corner = window()->clientToScreen(corner);
    const std::optional<Platform::Ui::DesktopValues> desktop = Platform::Ui::queryDesktopValues();
    const int32_t screenHeight = desktop ? desktop->screenHeight : 1080;
    box.show(corner, area.width, area.height, reinterpret_cast<uintptr_t>(this),
             {screenHeight, screenHeight});
}

void ExplorerPane::buildMenu(Window::PopupMenu& menu) {
    // Read once while the menu is built. It enables exactly one of the two items, so a folder can
    // be added only while it has no bookmark and removed only while it has one.
    const bool bookmarked = isBookmarked(view_.folderPath());
    const Window::MenuItem add = menu.insertItem(u"ブックマークに追加", [this] { addBookmark(); });
    add.menu->setItemEnabled(add.id, !bookmarked);
    const Window::MenuItem remove = menu.insertItem(u"ブックマークから削除", [this] { removeBookmark(); });
    remove.menu->setItemEnabled(remove.id, bookmarked);
    menu.insertSeparator();
    Window::BaseMenu folders(menu, u"アプリケーションデータ");
    for (const System::DataFolder& entry : System::DataFolders) {
        // The folder is expanded when the item is picked, not when the menu is built.
        folders.insertItem(entry.label, [this, folder = entry.folder] {
            view_.browseTo(System::FileName::expandToString(folder));
        });
    }
    menu.insertSeparator();
}

void ExplorerPane::onContextMenu(int32_t x, int32_t y) {
    Window::PopupMenu menu;
    buildMenu(menu);
    // The window items go in after the pane's own, whose closing separator sets them apart. The
    // menu must be complete before `show`.
    appendWindowMenu(menu);
    menu.show();
}

} // namespace Component
