/*
 * Puts a folder browser on a control's rectangle and carries its view state to and from a settings
 * section. The first usable layout creates the browser and opens the saved folder. From then on
 * the browser's callbacks drive the work: leaving a folder copies its view into the settings, and
 * arriving in one updates the history and applies those settings to the new view. Back and forward
 * walk the same history under a flag that keeps them from adding to it.
 */
#include "controls/ExplorerControl.h"

#include "controls/WindowClient.h"
#include "core/IniFile.h"
#include "core/Number.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "platform/ui/FolderView.h"
#include "platform/ui/TopWindow.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace Control {

namespace {

std::u16string joinWide(const std::vector<std::string>& parts) {
    std::u16string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += u',';
        text += System::toWideString(parts[i]);
    }
    return text;
}

// The widths of the saved columns; nothing when one is no decimal number.
std::optional<std::vector<int32_t>> parseWidths(const std::u16string& text) {
    std::vector<int32_t> widths;
    // One bad part rejects the whole list, since a width left out would shift the later ones onto
    // the wrong columns.
    for (const std::string& part : System::String::split(System::toUtf8String(text), ',')) {
        const std::optional<int32_t> width = System::Number::parseInt(part);
        if (!width)
            return std::nullopt;
        widths.push_back(*width);
    }
    return widths;
}

// The window widget the browser goes into; none for a window that is no real one (tests).
QWidget* parentWidget(Platform::Ui::HostWindow* window) {
    auto* top = dynamic_cast<Platform::Ui::TopWindow*>(window);
    return top ? top->clientWidget() : nullptr;
}

} // namespace

ExplorerControl::ExplorerControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                 const char* section)
    : WindowControl(host, x, y, w, h), document_(Setting::getSettingDocument()), group_(section),
      folderPath_(group_, "FolderPath", &settings.folderPath, u""),
      viewMode_(group_, "FolderViewMode", &settings.viewMode, 4),
      iconSize_(group_, "FolderIconSize", &settings.iconSize, 48),
      sortColumn_(group_, "SortColumn", &settings.sortColumn, u""),
      sortDirection_(group_, "SortDirection", &settings.sortDirection, 1),
      columnNum_(group_, "ColumnNum", &settings.columnNum, 0),
      columnList_(group_, "ColumnList", &settings.columnList, u""),
      columnWidth_(group_, "ColumnWidth", &settings.columnWidth, u"") {
    // Loading comes after the entries above have tied each key to its field in settings.
    group_.load(*document_);
}

// The view's state has to reach the settings before the section is saved. If no browser was ever
// made, the values in settings are saved as they stand.
ExplorerControl::~ExplorerControl() {
    if (initialised())
        saveSetting();
    group_.save(*document_);
}

void ExplorerControl::procMove() {
    const Window::Rect& r = visibleRect();
    // An empty rectangle never creates the browser; one that already exists shrinks to nothing and
    // keeps its folder and history.
    if (r.width < 1 || r.height < 1) {
        if (view_)
            view_->place(0, 0, 0, 0);
        return;
    }
    if (!view_)
        initialize();
    view_->place(r.x, r.y, r.width, r.height);
}

void ExplorerControl::initialize() {
    assert(!view_);
    Platform::Ui::FolderView::Callbacks callbacks;
    callbacks.leaving = [this] { saveSetting(); };
    callbacks.navigated = [this](const std::u16string& folder) { onNavigated(folder); };
    callbacks.loaded = [this](const std::u16string& folder) {
        if (loaded)
            loaded(folder);
    };
    callbacks.contextMenu = [this](Platform::Ui::Point screen) {
        if (contextMenu)
            contextMenu(screen.x, screen.y);
    };
    view_ = std::make_unique<Platform::Ui::FolderView>(parentWidget(host().owner->window()),
                                                       std::move(callbacks));
    // Comes last because browseTo does nothing until view_ is set.
    browseTo(settings.folderPath);
}

bool ExplorerControl::browseTo(const std::u16string& path) {
    if (!view_)
        return false;
    if (view_->browse(path))
        return true;
    // The desktop stands in for a path that failed, yet the result stays false, so a caller can
    // tell the two apart.
    view_->browse(Platform::Ui::FolderView::desktopFolder());
    return false;
}

bool ExplorerControl::back() {
    // Position 0 covers both the oldest entry and an empty history.
    if (!view_ || at_ == 0)
        return false;
    // While the flag is set, onNavigated leaves the history alone. With A, B, C and at_ 2, back
    // browses to B and at_ becomes 1, so C stays reachable through forward. If the browse fails,
    // at_ does not move.
    travelling_ = true;
    const bool shown = view_->browse(history_[at_ - 1]);
    travelling_ = false;
    if (shown)
        --at_;
    return shown;
}

bool ExplorerControl::forward() {
    // Written as a sum because size() - 1 would wrap around on an empty history.
    if (!view_ || at_ + 1 >= history_.size())
        return false;
    travelling_ = true;
    const bool shown = view_->browse(history_[at_ + 1]);
    travelling_ = false;
    if (shown)
        ++at_;
    return shown;
}

// Goes up as an ordinary navigation, so the parent folder becomes a new history entry. A folder
// with no parent gives false.
bool ExplorerControl::parent() {
    if (!view_)
        return false;
    const std::u16string above = Platform::Ui::FolderView::parentFolder(view_->folder());
    return !above.empty() && view_->browse(above);
}

std::vector<std::u16string> ExplorerControl::selectedItems() const {
    return view_ ? view_->selectedPaths() : std::vector<std::u16string>{};
}

void ExplorerControl::onNavigated(const std::u16string& folder) {
    if (!travelling_) {
        // A new folder drops the entries ahead of the shown one: with A, B, C and at_ 1, going to
        // D leaves A, B, D and at_ 2.
        if (!history_.empty())
            history_.resize(at_ + 1);
        history_.push_back(folder);
        at_ = history_.size() - 1;
    }
    // Set before the navigated callback, so that folderPath() already gives the new folder there.
    settings.folderPath = folder;
    if (navigated)
        navigated(*this);
    loadSetting();
}

void ExplorerControl::saveSetting() {
    if (!view_)
        return;
    const Platform::Ui::FolderViewState state = view_->state();
    settings.viewMode = state.viewMode;
    settings.iconSize = state.iconSize;
    settings.sortColumn = System::toWideString(state.sortColumn);
    // An unsorted view has no direction worth keeping, so the last one stays for the next sort.
    settings.sortDirection = state.sortColumn.empty() ? settings.sortDirection : state.sortDirection;
    settings.columnNum = int32_t(state.columns.size());
    settings.columnList = joinWide(state.columns);
    std::vector<std::string> widths;
    for (int32_t width : state.widths)
        widths.push_back(std::to_string(width));
    settings.columnWidth = joinWide(widths);
}

// The saved columns count only if every width parses, every key is known, and columnNum, keys and
// widths agree in number. A count of 3 with three keys and the widths 100,80 therefore falls back
// to the default columns.
void ExplorerControl::loadSetting() {
    if (!view_)
        return;
    Platform::Ui::FolderViewState state;
    state.viewMode = settings.viewMode;
    state.iconSize = settings.iconSize;
    state.sortColumn = System::toUtf8String(settings.sortColumn);
    state.sortDirection = settings.sortDirection;
    if (settings.columnNum != 0) {
        std::optional<std::vector<int32_t>> widths = parseWidths(settings.columnWidth);
        const std::vector<std::string> keys =
            System::String::split(System::toUtf8String(settings.columnList), ',');
        const bool known = std::all_of(keys.begin(), keys.end(), Platform::Ui::FolderView::isKnownColumn);
        // A negative columnNum turns into a huge size_t here and fails the comparison too.
        if (widths && known && size_t(settings.columnNum) == keys.size() && keys.size() == widths->size()) {
            state.columns = keys;
            state.widths = std::move(*widths);
        }
    }
    if (state.columns.empty()) {
        state.columns = Platform::Ui::FolderView::defaultColumns();
        state.widths.assign(state.columns.size(), 0);
        // Only the count is corrected here; the list and width texts follow at the next
        // saveSetting.
        settings.columnNum = int32_t(state.columns.size());
    }
    view_->apply(state);
}

} // namespace Control
