#pragma once

#include "controls/ButtonControl.h"
#include "controls/EditControl.h"
#include "controls/ExplorerControl.h"
#include "controls/LayoutControl.h"
#include "controls/WindowRenderTarget.h"
#include "core/EventService.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Window {
class ListBox;
class PopupMenu;
} // namespace Window

namespace Component {

// A bookmarked folder; one list of them is shared by every explorer pane.
struct Bookmark {
    std::u16string name;
    std::u16string path;
    bool operator==(const Bookmark&) const = default;
};

// The bookmarks of every explorer pane and their file, "[bookmark.i]" sections with "name" and "path"
// in list order, UTF-8 with CR LF. UI thread only.
namespace ExplorerBookmarks {

std::vector<Bookmark>& list();
// Replaces the list by the file's bookmarks up to the first missing or incomplete one.
void load(const std::u16string& file);
// Replaces the file whole; a file that cannot be written is left as it was.
void save(const std::u16string& file);
// The name a new bookmark of the folder is offered under: its last part, without a trailing separator
// ('/' or '\') and cut before the part's last '.'.
std::u16string defaultName(std::u16string_view folder);

} // namespace ExplorerBookmarks

// The title, section and index of a pane that exists several times; set before the pane's window client
// is built, which keeps pointers to them.
struct MultiInstance {
    MultiInstance(std::u16string_view title, std::string_view section, uint32_t index);
    std::u16string paneTitle;
    std::string paneSection;
    uint32_t paneIndex;
};

// A file browser pane: back, forward and parent buttons, the path input and the bookmark button above
// the browser. The first pane loads the shared bookmarks when made and saves them when it goes; every
// change of them reaches all panes through the event service's bookmark list. Never floats. UI thread
// only.
class ExplorerPane final : private MultiInstance, public Window::WindowClientRenderTarget {
public:
    explicit ExplorerPane(uint32_t index);
    ~ExplorerPane() override;

    void onContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;
    std::u16string getTitle() override;
    // Explorer panes are never rebuilt or detached.
    void recreateClient() override;

    // The name of the first bookmark of the shown folder, else the folder.
    std::u16string getDisplayPath() const;
    void updatePathText();
    // Offers the shown folder under its default name; false when it was not added.
    bool addBookmark();
    void removeBookmark();
    void showBookmarkList();
    // The pane menu's own items (the window items follow them in the shown menu).
    void buildMenu(Window::PopupMenu& menu);

    uint32_t instanceIndex() const { return paneIndex; }
    Control::ExplorerControl& view() { return view_; }
    Control::EditControl& pathInput() { return pathInput_; }
    Control::IconButtonControl& backButton() { return back_; }
    Control::IconButtonControl& forwardButton() { return forward_; }
    Control::IconButtonControl& parentButton() { return parent_; }
    Control::IconButtonControl& bookmarkButton() { return bookmark_; }

    // The bookmark file; tests point it elsewhere.
    static const char16_t* const kBookmarkFile;
    // The list the bookmark button fills in place of the shared one (tests).
    static Window::ListBox* lentListBox;

private:
    bool isBookmarked(const std::u16string& folder) const;

    Event::EventInstance events_;
    Control::IconButtonControl back_;
    Control::IconButtonControl forward_;
    Control::IconButtonControl parent_;
    Control::LayoutControl pathArea_;
    Control::EditControl pathInput_;
    Control::IconButtonControl bookmark_;
    Control::ExplorerControl view_;
};

} // namespace Component
