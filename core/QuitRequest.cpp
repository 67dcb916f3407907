/*
 * Keeps one process-wide atomic flag that requestQuit sets, quitRequested reads and nothing here
 * clears.
 */
#include "core/QuitRequest.h"

#include <atomic>

namespace System {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void requestQuit() noexcept {
    requested.store(true);
}

bool quitRequested() noexcept {
    return requested.load();
}

} // namespace System
