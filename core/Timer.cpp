/*
 * Connects periodic UI-loop timers to std::function callbacks. Timer::set arms a timer through
 * UiTimers and files the callback under the returned id in one table shared by the timers. A tick
 * brings timerProc only that id, which is enough to look the callback up and run it.
 */
#include "core/Timer.h"

#include "core/Error.h"
#include "core/Provider.h"

#include <cerrno>
#include <unordered_map>

namespace System {

namespace {

std::unordered_map<unsigned, std::function<void()>>& timerTable() {
    static std::unordered_map<unsigned, std::function<void()>> table;
    return table;
}

} // namespace

Timer::~Timer() {
    release();
}

void Timer::set(int intervalMs, std::function<void()> callback) {
    UiTimers* timers = findService<UiTimers>();
    unsigned id = timers ? timers->setTimer(m_id, intervalMs, &Timer::timerProc) : 0;
    if (id == 0)
        throw Error::fromErrno("SetTimer", "System::Timer::set", EINVAL);
    // Stored only after success, so a failed re-arm leaves the previous id and callback in place.
    m_id = id;
    timerTable()[id] = std::move(callback);
}

void Timer::clear() {
    if (!release())
        throw Error::fromErrno("KillTimer", "System::Timer::clear", EINVAL);
}

bool Timer::release() {
    if (m_id == 0)
        return true;
    // Without a loop its timers are gone already.
    UiTimers* timers = findService<UiTimers>();
    bool killed = !timers || timers->killTimer(m_id);
    // Entry and id go even when the kill failed, so clear throws with the timer already reset.
    timerTable().erase(m_id);
    m_id = 0;
    return killed;
}

void Timer::timerProc(unsigned id) {
    auto found = timerTable().find(id);
    if (found == timerTable().end())
        return;
    // A copy: the callback may set or clear its own timer.
    std::function<void()> callback = found->second;
    callback();
}

} // namespace System
