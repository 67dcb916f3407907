#pragma once

#include "core/Clipboard.h"
#include "core/Desktop.h"
#include "core/Provider.h"
#include "core/Sync.h"
#include "core/Timer.h"
#include "core/UiThread.h"
#include "platform/ui/UiLoop.h"

namespace App {

// The desktop as the core sees it: the clipboard and the screen and input values. Made on the UI thread;
// without an application object it has no clipboard and no values.
class DesktopAdapter final : public System::DesktopClipboard, public Setting::Desktop {
public:
    bool isAvailable() const override;
    std::optional<std::u16string> text() const override;
    void setText(std::u16string_view text) override;
    void setDib(std::span<const std::byte> dib) override;
    std::optional<Setting::DesktopValues> queryDesktopValues() const override;

private:
    System::Provider<System::DesktopClipboard> clipboardProvider_{*this};
    System::Provider<Setting::Desktop> desktopProvider_{*this};
};

// The UI loop, and the core's face of it: commands of other threads, the blocking-wait mark and the
// timers. Owned by the UI thread, made once the application object exists; other threads call only the
// System::UiThread part, whose state the loop guards. It must outlive every thread that sends, posts or
// waits through it.
class UiLoopAdapter final : public System::UiThread, public System::UiTimers, public Sync::WaitableTimers {
public:
    Platform::Ui::UiLoop& loop() { return loop_; }

    bool isUiThread() const override { return loop_.isUiThread(); }
    void post(std::function<void()> function) override { loop_.post(std::move(function)); }
    bool send(std::function<void()> function) override { return loop_.send(std::move(function)); }
    bool beginBlockingWait() override { return loop_.beginBlockingWait(); }
    void endBlockingWait() override { loop_.endBlockingWait(); }

    unsigned setTimer(unsigned id, int intervalMs, TimerProc proc) override;
    bool killTimer(unsigned id) override { return loop_.killTimer(id); }

    std::unique_ptr<Sync::WaitableTimer> createWaitableTimer(int& error) override;

private:
    Platform::Ui::UiLoop loop_;
    System::Provider<System::UiThread> uiThreadProvider_{*this};
    System::Provider<System::UiTimers> timersProvider_{*this};
    System::Provider<Sync::WaitableTimers> waitableTimersProvider_{*this};
};

} // namespace App
