#include "plugin/CallLimit.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/Text.h"
#include "platform/module/FaultSignal.h"
#include "platform/module/Guard.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Where the linker put the program's own code.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace Plugin {

namespace {

// How often a call past its limit is asked again to leave, when the last ask found it in host code.
constexpr std::chrono::milliseconds Tick{50};

int cutSignal() {
    return SIGRTMIN + 6;
}

// The calls in progress and the thread that watches them. Never freed: the thread outlives main.
struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<CallLimit*> armed;
    bool started = false;
};
Watch& theWatch() {
    static Watch* const watch = new Watch;
    return *watch;
}

std::atomic<bool> startEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The call whose plug-in function runs on this thread, and the top of the plug-in's frames.
thread_local CallLimit* enteredCall = nullptr;
thread_local const volatile char* enteredTop = nullptr;

// Whether the instruction before `pc` (or at it, for a call about to be restarted) enters the kernel: the
// thread waits in a system call, where the C library holds none of its locks for it.
bool inSystemCall(const void* pc) {
    const auto* at = static_cast<const unsigned char*>(pc);
#if defined(__x86_64__)
    return (at[-2] == 0x0F && at[-1] == 0x05) || (at[0] == 0x0F && at[1] == 0x05);
#elif defined(__aarch64__)
    const auto word = [](const unsigned char* bytes) {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
    };
    return word(at - 4) == 0xD4000001u || word(at) == 0xD4000001u;
#else
    return false;
#endif
}

// Whether a host callback is in progress: a word between the interrupted stack pointer and the top of the
// plug-in's frames that points into the program's code, other than the highest such word, the return address
// into CallLimit::enter.
__attribute__((no_sanitize_address)) bool hostCodeOnStack(uintptr_t stackPointer, const volatile char* top) {
    const auto low = reinterpret_cast<uintptr_t>(__executable_start);
    const auto high = reinterpret_cast<uintptr_t>(etext);
    const uintptr_t bottom = stackPointer & ~uintptr_t(sizeof(uintptr_t) - 1);
    bool passedEntry = false;
    for (uintptr_t at = reinterpret_cast<uintptr_t>(top) & ~uintptr_t(sizeof(uintptr_t) - 1); at > bottom;) {
        at -= sizeof(uintptr_t);
        const uintptr_t word = *reinterpret_cast<const uintptr_t*>(at);
        if (word < low || word >= high) {
            continue;
        }
        if (passedEntry) {
            return true;
        }
        passedEntry = true;
    }
    return false;
}

void installCutHandler(void (*handler)(int, siginfo_t*, void*)) {
    static std::once_flag installed;
    std::call_once(installed, [handler] {
        struct sigaction action {};
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(cutSignal(), &action, nullptr);
    });
}

} // namespace

CallLimit::CallLimit(Kind kind, std::u16string_view pluginName, const char* call)
    : kind(kind), pluginName(pluginName), call(call), thread(pthread_self()),
      deadline(std::chrono::steady_clock::now() + (kind == Kind::Start ? StartLimit : ExitLimit)) {
    installCutHandler(onCutSignal);
    Watch& watch = theWatch();
    const std::lock_guard lock(watch.mutex);
    watch.armed.push_back(this);
    if (!watch.started) {
        watch.started = true;
        std::thread(CallLimit::watch).detach();
    }
    watch.wake.notify_one();
}

CallLimit::~CallLimit() {
    Watch& watch = theWatch();
    const std::lock_guard lock(watch.mutex);
    watch.armed.erase(std::find(watch.armed.begin(), watch.armed.end(), this));
}

std::runtime_error CallLimit::report(const char* place) const {
    const int limit = static_cast<int>((kind == Kind::Start ? StartLimit : ExitLimit).count());
    const std::u16string callName = System::toWideString(call.c_str());
    return System::Error::withNoteFormat(place, "plugin call did not return",
                                         u"Plugin: %s\nCall: %s\nLimit: %d s", pluginName.c_str(),
                                         callName.c_str(), limit);
}

void CallLimit::endStart() noexcept {
    startEnding.store(true);
}

CallLimit::Entered::Entered(CallLimit& limit, const volatile char* top) noexcept {
    enteredTop = top;
    enteredCall = &limit;
}

CallLimit::Entered::~Entered() {
    enteredCall = nullptr;
}

void CallLimit::watch() {
    Watch& watch = theWatch();
    std::unique_lock lock(watch.mutex);
    for (;;) {
        if (watch.armed.empty()) {
            watch.wake.wait(lock);
        } else {
            watch.wake.wait_for(lock, Tick);
        }
        const auto now = std::chrono::steady_clock::now();
        for (CallLimit* limit : watch.armed) {
            const bool ending = limit->kind == Kind::Start && startEnding.load();
            if (now < limit->deadline && !ending) {
                continue;
            }
            if (!limit->cutAsked.exchange(true)) {
                System::Log::warn("Plugin::CallLimit", u"cutting %s (%s)", limit->pluginName.c_str(),
                                  System::toWideString(limit->call.c_str()).c_str());
            }
            // Under the lock, so the thread is still in the call, or at least still alive.
            pthread_kill(limit->thread, cutSignal());
        }
    }
}

void CallLimit::onCutSignal(int, siginfo_t*, void* context) {
    CallLimit* limit = enteredCall;
    if (!limit || !limit->cutAsked.load() || !Platform::Module::insideGuard()) {
        return;
    }
    const int savedErrno = errno;
    const void* pc = Platform::Module::programCounter(context);
    const bool leavable = Platform::Module::inWatchedCode(pc) || inSystemCall(pc);
    if (!leavable || hostCodeOnStack(Platform::Module::stackPointer(context), enteredTop)) {
        // Asked again at the next tick.
        errno = savedErrno;
        return;
    }
    limit->wasCut.store(true);
    enteredCall = nullptr;
    // The jump keeps the handler's mask, which holds this signal back.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, cutSignal());
    pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    Platform::Module::leaveToGuard();
}

} // namespace Plugin
