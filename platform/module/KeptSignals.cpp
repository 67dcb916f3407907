/*
 * Puts the program's own definitions of the C library's signal-changing functions in front of the
 * real ones, so that a change to a kept signal can be refused before it takes effect. The exported
 * functions fetch their real counterparts from calls() and, except for sigignore, hand them to
 * change() or changeHandler(), which ask refused() first. keepSignalAction() installs an action
 * through the real sigaction and marks the signal in the shared kept array, which refused() reads.
 */
#include "platform/module/KeptSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

namespace Platform::Module {

namespace {

// Read by the refusing calls, which may run in a signal handler: lock-free.
std::array<std::atomic<bool>, NSIG> kept{};
static_assert(std::atomic<bool>::is_always_lock_free);

// A forked child inherits this value while its own getpid() differs, which is how refused() lets
// the child change its actions.
const pid_t programProcess = getpid();

using Handler = void (*)(int);
using ActionCall = int (*)(int, const struct sigaction*, struct sigaction*);
using HandlerCall = Handler (*)(int, Handler);

// The C library's functions behind the program's own, found before main.
struct SignalCalls {
    ActionCall sigaction = next<ActionCall>("sigaction");
    ActionCall underscoreSigaction = next<ActionCall>("__sigaction");
    HandlerCall signal = next<HandlerCall>("signal");
    HandlerCall bsdSignal = next<HandlerCall>("bsd_signal");
    HandlerCall ssignal = next<HandlerCall>("ssignal");
    HandlerCall sysvSignal = next<HandlerCall>("sysv_signal");
    HandlerCall underscoreSysvSignal = next<HandlerCall>("__sysv_signal");
    HandlerCall sigset = next<HandlerCall>("sigset");
    int (*sigignore)(int) = next<int (*)(int)>("sigignore");

    // RTLD_NEXT searches only the objects after this one; a plain lookup could find the program's
    // own wrapper, which would then call itself without end. A name found nowhere gives null.
    template <class F> static F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }
};
// The local static is filled on first use, so a wrapper called by an earlier initialiser still
// finds the table ready.
const SignalCalls& calls() {
    static const SignalCalls found;
    return found;
}
// Forces the lookup at start-up, since dlsym is not async-signal-safe and a wrapper may first be
// called in a signal handler.
[[maybe_unused]] const SignalCalls& foundBeforeMain = calls();

// The range test guards the array index. Numbers such as 0 or NSIG are not refused but passed on,
// and the C library rejects them itself.
bool refused(int signal) {
    return signal > 0 && signal < NSIG && kept[static_cast<std::size_t>(signal)].load() &&
           getpid() == programProcess;
}

// With a null action sigaction only queries, so a refused change returns 0 and fills old.
int change(ActionCall call, int signal, const struct sigaction* action, struct sigaction* old) {
    if (!call) {
        errno = ENOSYS;
        return -1;
    }
    // A refused change still tells the caller the action in place.
    return call(signal, refused(signal) ? nullptr : action, old);
}

Handler currentHandler(int signal) {
    struct sigaction old {};
    if (!calls().sigaction || calls().sigaction(signal, nullptr, &old) != 0)
        return SIG_ERR;
    // Kept actions are set without SA_SIGINFO, so sa_handler is the valid member for them.
    return old.sa_handler;
}

Handler changeHandler(HandlerCall call, int signal, Handler handler) {
    // Tested before the null check, so a refusal looks like success even where the real function
    // is absent: signal(SIGTERM, SIG_IGN) on a kept SIGTERM returns the handler in place.
    if (refused(signal))
        return currentHandler(signal);
    if (!call) {
        errno = ENOSYS;
        return SIG_ERR;
    }
    return call(signal, handler);
}

} // namespace

// The signal must lie between 1 and NSIG - 1, as it indexes the array directly.
void keepSignalAction(int signal, Handler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the handler resume where they can, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    const bool keep = handler != SIG_DFL;
    // Set through the C library's own call, which the keep does not refuse.
    kept[static_cast<std::size_t>(signal)].store(false);
    calls().sigaction(signal, &action, nullptr);
    kept[static_cast<std::size_t>(signal)].store(keep);
}

} // namespace Platform::Module

extern "C" {

// The program's definitions come first in every library's lookup (the build exports them).
int __sigaction(int number, const struct sigaction* action, struct sigaction* old) noexcept;
Platform::Module::Handler bsd_signal(int number, Platform::Module::Handler handler) noexcept;
Platform::Module::Handler __sysv_signal(int number, Platform::Module::Handler handler) noexcept;

__attribute__((visibility("default"))) int sigaction(int number, const struct sigaction* action,
                                                     struct sigaction* old) noexcept {
    return Platform::Module::change(Platform::Module::calls().sigaction, number, action, old);
}

__attribute__((visibility("default"))) int __sigaction(int number, const struct sigaction* action,
                                                       struct sigaction* old) noexcept {
    return Platform::Module::change(Platform::Module::calls().underscoreSigaction, number, action, old);
}

__attribute__((visibility("default"))) Platform::Module::Handler
signal(int number, Platform::Module::Handler handler) noexcept {
    return Platform::Module::changeHandler(Platform::Module::calls().signal, number, handler);
}

__attribute__((visibility("default"))) Platform::Module::Handler
bsd_signal(int number, Platform::Module::Handler handler) noexcept {
    return Platform::Module::changeHandler(Platform::Module::calls().bsdSignal, number, handler);
}

__attribute__((visibility("default"))) Platform::Module::Handler
ssignal(int number, Platform::Module::Handler handler) noexcept {
    return Platform::Module::changeHandler(Platform::Module::calls().ssignal, number, handler);
}

// Forwarded to its own namesake because System V semantics differ: the handler is reset once a
// signal is delivered.
__attribute__((visibility("default"))) Platform::Module::Handler
sysv_signal(int number, Platform::Module::Handler handler) noexcept {
    return Platform::Module::changeHandler(Platform::Module::calls().sysvSignal, number, handler);
}

__attribute__((visibility("default"))) Platform::Module::Handler
__sysv_signal(int number, Platform::Module::Handler handler) noexcept {
    return Platform::Module::changeHandler(Platform::Module::calls().underscoreSysvSignal, number, handler);
}

// SIG_HOLD, which blocks a signal rather than setting a handler, is refused for a kept signal too.
__attribute__((visibility("default"))) Platform::Module::Handler
sigset(int number, Platform::Module::Handler handler) noexcept {
    return Platform::Module::changeHandler(Platform::Module::calls().sigset, number, handler);
}

__attribute__((visibility("default"))) int sigignore(int number) noexcept {
    if (Platform::Module::refused(number))
        return 0;
    const auto call = Platform::Module::calls().sigignore;
    return call ? call(number) : -1;
}

} // extern "C"
