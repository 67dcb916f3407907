#pragma once

#include "core/Provider.h"
#include "core/Sync.h"

#include <functional>
#include <memory>

namespace TestSupport {

// Waitable timers that fire only when the test says so; the last timer made reports here. Test thread
// only.
class ManualWaitableTimers : public Sync::WaitableTimers {
public:
    struct Timer : Sync::WaitableTimer {
        explicit Timer(ManualWaitableTimers& owner) : owner(owner) {}
        int setInterval(int intervalMs) override {
            owner.interval = intervalMs;
            return 0;
        }
        int clear() override {
            owner.interval = 0;
            return 0;
        }
        void watch(std::function<void()> callback) override { owner.callback = std::move(callback); }
        ManualWaitableTimers& owner;
    };
    std::unique_ptr<Sync::WaitableTimer> createWaitableTimer(int&) override {
        return std::make_unique<Timer>(*this);
    }
    // One period of an armed and watched timer; nothing otherwise, as a stopped timer never fires.
    void fire() {
        if (interval > 0 && callback)
            callback();
    }

    int interval = 0;
    std::function<void()> callback;
    System::Provider<Sync::WaitableTimers> provider{*this};
};

} // namespace TestSupport
