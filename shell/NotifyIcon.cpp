/*
 * Shows a tray icon with a completion balloon and takes it away through remove(), which the timer,
 * the exit event and the next balloon share. The shown flag guards it, so a second call does
 * nothing.
 */
#include "shell/NotifyIcon.h"

#include "core/EventService.h"
#include "core/TranslateService.h"

#include <cassert>

namespace Window {

namespace {

constexpr const char16_t* Title = u"Zelto Sablo2";
constexpr const char16_t* Completed = u"ファイル出力が完了しました";

std::u16string messageText(const std::u16string& text) {
    const auto* translator = Translate::TranslateService::instance();
    if (!translator || !Translate::isEnabled())
        return text;
    return translator->translate(Translate::Map::Message, text.c_str());
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

std::u16string cutText(const std::u16string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    // With limit 3 and a high surrogate at index 2, the cut moves back to 2, so the pair is
    // dropped whole.
    const size_t cut = limit > 0 && isHighSurrogate(text[limit - 1]) ? limit - 1 : limit;
    return text.substr(0, cut);
}

NotifyIcon::NotifyIcon(std::unique_ptr<Platform::Ui::TrayIcon> tray) : tray_(std::move(tray)) {
    assert(tray_);
}

NotifyIcon::~NotifyIcon() {
    if (exitListener_) {
        if (auto* events = Event::EventService::instance())
            events->exitListeners.remove(this);
    }
    // The timer stops itself when it goes.
    if (shown_)
        tray_->hide();
}

void NotifyIcon::showBalloon() {
    // Registered once, by the first balloon that finds the event service. The listener captures
    // this, so the destructor has to remove it.
    if (!exitListener_) {
        if (auto* events = Event::EventService::instance()) {
            events->exitListeners.add(this, [this] { remove(); });
            exitListener_ = true;
        }
    }
    // Also clears the old timer, which could otherwise end the new balloon early.
    remove();
    tray_->show(cutText(Title, TitleLimit), cutText(messageText(Completed), TextLimit));
    shown_ = true;
    timer_.set(RemoveAfterMs, [this] { remove(); });
}

void NotifyIcon::remove() {
    if (!shown_)
        return;
    tray_->hide();
    shown_ = false;
    timer_.clear();
}

} // namespace Window
