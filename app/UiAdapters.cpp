/*
 * Connects the interfaces that the settings and timer code use to the platform's clipboard,
 * desktop values and UI loop. The desktop calls are forwarded without any state kept here. A
 * waitable timer is created by the platform, wrapped, and handed to the caller, who then sets its
 * interval and gives it a callback through the loop.
 */
#include "app/UiAdapters.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/DesktopValues.h"
#include "platform/ui/WaitableTimer.h"

#include <cassert>

namespace App {

namespace {

// A timerfd that the loop of the UI thread watches.
class LoopWaitableTimer final : public Sync::WaitableTimer {
public:
    explicit LoopWaitableTimer(std::unique_ptr<Platform::Ui::WaitableTimer> timer)
        : timer_(std::move(timer)) {}

    int setInterval(int intervalMs) override { return timer_->setInterval(intervalMs); }
    int clear() override { return timer_->clear(); }
    void watch(std::function<void()> callback) override {
        Platform::Ui::UiLoop* loop = Platform::Ui::UiLoop::instance();
        assert(loop && loop->isUiThread());
        // An empty callback ends the watch, and the timer itself stays usable for a later one.
        if (!callback) {
            loop->unregisterWaitHandle(*timer_);
            return;
        }
        // The loop is given the timer by reference, while this wrapper keeps owning it.
        loop->registerWaitHandle(*timer_, std::move(callback));
    }

private:
    std::unique_ptr<Platform::Ui::WaitableTimer> timer_;
};

} // namespace

bool DesktopAdapter::isAvailable() const {
    return Platform::Ui::Clipboard::isAvailable();
}

std::optional<std::u16string> DesktopAdapter::text() const {
    return Platform::Ui::Clipboard::text();
}

void DesktopAdapter::setText(std::u16string_view text) {
    Platform::Ui::Clipboard::setText(text);
}

void DesktopAdapter::setDib(std::span<const std::byte> dib) {
    Platform::Ui::Clipboard::setDib(dib);
}

std::optional<Setting::DesktopValues> DesktopAdapter::queryDesktopValues() const {
    const std::optional<Platform::Ui::DesktopValues> values = Platform::Ui::queryDesktopValues();
    if (!values)
        return std::nullopt;
    // The two structs share a name but are separate types, so a field added to them has to be
    // copied here as well.
    return Setting::DesktopValues{
        .keyRepeatInterval = values->keyRepeatInterval,
        .caretBlinkTime = values->caretBlinkTime,
        .dragDistance = values->dragDistance,
        .doubleClickTime = values->doubleClickTime,
        .screenWidth = values->screenWidth,
        .screenHeight = values->screenHeight,
        .dpi = values->dpi,
    };
}

unsigned UiLoopAdapter::setTimer(unsigned id, int intervalMs, TimerProc proc) {
    // A call from another thread never reaches the loop: it gets 0 and no timer is set.
    return loop_.isUiThread() ? loop_.setTimer(id, intervalMs, proc) : 0;
}

std::unique_ptr<Sync::WaitableTimer> UiLoopAdapter::createWaitableTimer(int& error) {
    // On failure the caller gets null, with whatever create put into error.
    std::unique_ptr<Platform::Ui::WaitableTimer> timer = Platform::Ui::WaitableTimer::create(error);
    if (!timer)
        return nullptr;
    return std::make_unique<LoopWaitableTimer>(std::move(timer));
}

} // namespace App
