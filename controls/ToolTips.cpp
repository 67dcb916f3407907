/*
 * Shows one tooltip window for the whole process, reached through static calls that forward to the
 * registered instance. Every show call ends in showNow, which makes the window if needed, records
 * owner and hide mode, sets or clears the timer, then updates text and position before making the
 * window visible. The hide calls and the timer end in hideNow. An Owner on the stack decides whom
 * a tip belongs to.
 */
#include "controls/ToolTips.h"

#include "core/TranslateService.h"

#include <cassert>
#include <utility>

namespace Window {

namespace {

ToolTips* g_toolTips = nullptr;
const WindowMouse* g_owner = nullptr; // of the tips shown now

std::u16string translateMessage(const std::u16string& text) {
    auto* translation = Translate::TranslateService::instance();
    if (!translation || !Translate::isEnabled())
        return text;
    return translation->translate(Translate::Map::Message, text.c_str());
}

} // namespace

ToolTips::ToolTips(WindowFactory factory) : factory_(std::move(factory)) {
    assert(!g_toolTips && "one tooltip per process");
    g_toolTips = this;
}

ToolTips::~ToolTips() {
    // Hides before unregistering, while the window and the timer still exist.
    hideNow();
    g_toolTips = nullptr;
}

ToolTips* ToolTips::instance() {
    return g_toolTips;
}

void ToolTips::show(Point screen, const std::u16string& text, int32_t hideMode) {
    if (g_toolTips)
        g_toolTips->showNow(screen, text, hideMode);
}

void ToolTips::showForWindow(const Rect& windowScreenRect, const std::u16string& title,
                             const std::u16string& text) {
    Point below{windowScreenRect.x, windowScreenRect.y + windowScreenRect.height + 1};
    show(below, translateMessage(title) + u' ' + text, kWindowHideMs);
}

void ToolTips::showAtCursor(Point cursor, int32_t cursorHeight, const std::u16string& text,
                            int32_t hideMode) {
    show({cursor.x, cursor.y + cursorHeight}, text, hideMode);
}

void ToolTips::showBeside(const WindowMouse& control, const std::u16string& text) {
    const Rect& rect = control.rect();
    Point client{rect.x + rect.width + 2, rect.y};
    show(control.window() ? control.window()->clientToScreen(client) : client, text, 0);
}

void ToolTips::hideUntilMove() {
    if (g_toolTips && g_toolTips->shown_ && g_toolTips->hideMode_ < 0)
        g_toolTips->hideNow();
}

void ToolTips::hide() {
    if (g_toolTips)
        g_toolTips->hideNow();
}

// Owners nest: each keeps the previous target and puts it back when it ends, so they must end in
// reverse order of creation.
ToolTips::Owner::Owner(const WindowMouse& target) : outer_(std::exchange(g_owner, &target)) {
}

ToolTips::Owner::~Owner() {
    g_owner = outer_;
}

void ToolTips::hideOwnedBy(const WindowMouse& target) {
    if (g_toolTips && g_toolTips->shown_ && g_toolTips->owner_ == &target)
        g_toolTips->hideNow();
}

void ToolTips::showNow(Point screen, const std::u16string& text, int32_t hideMode) {
    // A factory that returns null leaves nothing shown, and the next show asks it again.
    if (!window_)
        window_ = factory_();
    if (!window_)
        return;
    // A tip shown outside any Owner gets null here, so hideOwnedBy leaves it alone.
    owner_ = g_owner;
    // A new tip never inherits the old one's timer: a tip that hides at the next move would otherwise go
    // when the previous tip's time ran out.
    hideMode_ = hideMode;
    if (hideMode > 0)
        timer_.set(hideMode, [this] { onTimer(); });
    else if (timer_.id() != 0)
        timer_.clear();

    // The cut comes after translation, because the translated text may be longer than the
    // original.
    std::u16string shownText = translateMessage(text).substr(0, kMaxText);
    if (shownText != text_) {
        text_ = std::move(shownText);
        window_->setText(text_);
    }
    position_ = screen;
    // Measured after setText, so the width belongs to the new text. With x 1900, width 100 and a
    // right edge of 1920 the excess is 80, and the tip moves to 1820.
    int32_t excess = position_.x + window_->width() - window_->virtualScreenRight();
    if (excess > 0)
        position_.x -= excess;
    window_->moveTo(position_);
    if (!shown_) {
        shown_ = true;
        window_->setVisible(true);
    }
}

void ToolTips::hideNow() {
    if (!shown_)
        return;
    shown_ = false;
    hideMode_ = 0;
    owner_ = nullptr;
    if (timer_.id() != 0)
        timer_.clear();
    window_->setVisible(false);
}

void ToolTips::onTimer() {
    if (shown_ && hideMode_ != 0)
        hideNow();
}

} // namespace Window
