/*
 * Runs a drop-down list over a list window: a control calls initialize(), adds its entries and
 * calls show(), and the input that follows moves the selection and runs handlers. Each handler is
 * stored under the index the window returned for its text, so hide() empties the window and the
 * handler map together. The list must therefore be filled again before each opening.
 */
#include "controls/ListBox.h"

#include "core/TranslateService.h"
#include "platform/ui/ListPopup.h"

#include <algorithm>

namespace Window {

using Platform::Ui::Message;
using Platform::Ui::MessageKind;

namespace {

// The list window of the desktop.
class PopupListWindow : public ListWindow {
public:
    explicit PopupListWindow(Platform::Ui::ListPopup::Procedure procedure) : popup(std::move(procedure)) {}
    int32_t addString(const std::u16string& text) override { return popup.addString(text); }
    void resetContent() override { popup.resetContent(); }
    int32_t count() const override { return popup.count(); }
    int32_t itemHeight() const override { return popup.itemHeight(); }
    int32_t currentSelection() const override { return popup.currentSelection(); }
    void setCurrentSelection(int32_t index) override { popup.setCurrentSelection(index); }
    int32_t topIndex() const override { return popup.topIndex(); }
    void setTopIndex(int32_t index) override { popup.setTopIndex(index); }
    int32_t itemAt(Platform::Ui::Point screen) const override { return popup.itemAt(screen); }
    void place(int32_t x, int32_t y, int32_t width, int32_t height) override {
        popup.place(x, y, width, height);
    }
    void setVisible(bool visible) override { popup.setVisible(visible); }
    void setFocus() override { popup.setFocus(); }

private:
    Platform::Ui::ListPopup popup;
};

} // namespace

namespace {
ListBox* g_made = nullptr;
}

ListBox& ListBox::shared() {
    // Never deleted. The callback names the static pointer and does not capture it, because the
    // list does not exist yet when the callback is made.
    static ListBox* box =
        new ListBox(std::make_unique<PopupListWindow>([](const Message& message, Platform::Ui::Point screen) {
            return box->handleMessage(message, screen);
        }));
    g_made = box;
    return *box;
}

ListBox* ListBox::made() {
    return g_made;
}

bool ListBox::takeWindowClick(MessageKind kind) {
    if (!shown_)
        return false;
    switch (kind) {
    case MessageKind::LButtonDown:
        hide();
        return true;
    // The press is used up, but the list stays open.
    case MessageKind::RButtonDown:
    case MessageKind::ContextMenu:
        return true;
    default:
        return false;
    }
}

void ListBox::initialize() {
    hide();
    // Must follow hide(), which leaves 0 here when it closes an open list; -1 means that no entry
    // is the present one.
    current_ = -1;
}

void ListBox::addEntry(const std::u16string& text, std::function<void()> handler, bool current) {
    const int32_t index = window_->addString(Translate::translateText(text));
    handlers_[index] = std::move(handler);
    if (current)
        current_ = index;
}

int32_t ListBox::listHeight(int32_t itemHeight, int32_t count, int32_t mainWindowHeight) {
    // With a main window 1200 high the limit is 300: 20 entries of 24 give 304, 5 entries give
    // 124. The product is taken in 64 bits so that it cannot overflow.
    const int32_t limit = std::max(mainWindowHeight / 4, 256);
    return std::min<int64_t>(limit, static_cast<int64_t>(itemHeight) * count) + 4;
}

void ListBox::show(Platform::Ui::Point screen, int32_t width, int32_t controlHeight, uintptr_t owner,
                   const ListScreen& place) {
    if (shown_)
        return;
    shown_ = true;
    owner_ = owner;
    const int32_t height = listHeight(window_->itemHeight(), window_->count(), place.mainWindowHeight);
    // With the screen ending at 1080, a control 24 high at y 1000 and a list of 124, the sum is
    // 1148, so the list opens above, at 876.
    const bool below = screen.y + height + controlHeight <= place.screenBottom;
    const int32_t top = below ? screen.y + controlHeight : screen.y - height;
    window_->place(screen.x, top, width, height);
    window_->setCurrentSelection(current_);
    // Brings the present entry to the top; without one the selection is -1 and the list starts at
    // its first entry.
    window_->setTopIndex(std::max(current_, 0));
    window_->setVisible(true);
    window_->setFocus();
}

void ListBox::hide() {
    if (!shown_)
        return;
    // Cleared first, so that a loss of focus caused by hiding the window finds nothing left to
    // close.
    shown_ = false;
    window_->setVisible(false);
    window_->resetContent();
    handlers_.clear();
    current_ = 0;
}

void ListBox::select() {
    if (!shown_)
        return;
    // A selection of -1 has no handler, so nothing runs.
    const auto found = handlers_.find(window_->currentSelection());
    if (found == handlers_.end())
        return;
    // A handler may refill or close the list, which drops the handlers.
    const std::function<void()> handler = found->second;
    handler();
}

void ListBox::moveSelection(int32_t step) {
    const int32_t index = window_->currentSelection();
    // Without a selection either direction lands on entry 0. At the last entry a step down stays
    // there and runs its handler again.
    const int32_t moved = index < 0 ? index : index + step;
    window_->setCurrentSelection(std::max(std::min(moved, window_->count() - 1), 0));
    select();
}

bool ListBox::handleMessage(const Message& message, Platform::Ui::Point screen) {
    switch (message.kind) {
    case MessageKind::KillFocus:
        hide();
        return true;
    case MessageKind::KeyDown:
        if (message.key == Platform::Ui::Key::Escape)
            hide();
        return false;
    case MessageKind::MouseMove:
        // Off the entries itemAt() gives -1, which clears the selection.
        window_->setCurrentSelection(window_->itemAt(screen));
        return false;
    case MessageKind::LButtonDown:
        // Runs before hide(), which drops the handlers. With Ctrl held the list is left open for
        // further choices.
        select();
        if (message.modifiers & Platform::Ui::ModCtrl)
            return false;
        hide();
        return true;
    case MessageKind::MouseWheel: {
        const int32_t top = window_->topIndex();
        // Moves two entries per message; only the upper end is limited here.
        window_->setTopIndex(message.wheelDelta >= 0 ? std::max(top - 2, 0) : top + 2);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Window
