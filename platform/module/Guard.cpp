#include "platform/module/Guard.h"

#include "platform/module/FaultSignal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace Platform::Module {

namespace {

constexpr std::array<int, 4> CaughtSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The actions the signals had before the guard took them; written once before any guard runs.
std::array<struct sigaction, CaughtSignals.size()> previousActions;

// The innermost guard of a thread. Only its own thread and that thread's signal handler touch it.
// The jump keeps no signal mask, which would cost a system call per guard: the handler records the
// mask of the faulting moment instead, and the guard puts it back after the jump.
struct Frame {
    sigjmp_buf jump;
    Fault* fault;
    bool fromSignal;
    sigset_t mask;
};
thread_local Frame* innermost = nullptr;

std::size_t indexOf(int signal) {
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        if (CaughtSignals[i] == signal) {
            return i;
        }
    }
    std::abort();
}

// The executable segments of the watched libraries, read by the handler without a lock: a range is
// filled before its library is published and the library cleared before the range is reused.
struct WatchedRange {
    std::atomic<void*> library{nullptr};
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    // The library's file name, for the line written before a fault ends the program.
    char name[64] = {};
};
constexpr std::size_t MaxRanges = 512;
std::array<WatchedRange, MaxRanges> watched;
std::mutex watchMutex;

// Faults of foreign threads, written by the handler, read in order by takeThreadFault.
constexpr std::size_t MaxThreadFaults = 64;
struct ThreadFaultSlot {
    std::atomic<bool> ready{false};
    uint32_t code = 0;
    const void* address = nullptr;
    void* library = nullptr;
};
std::array<ThreadFaultSlot, MaxThreadFaults> threadFaults;
std::atomic<std::size_t> threadFaultsWritten{0};
std::size_t threadFaultsRead = 0;
int faultPipe[2] = {-1, -1};

// Set by a thread that must never be parked (the UI thread); read by its own signal handler.
thread_local bool neverPark = false;

// The program's own process; a child that foreign code forked has another id. 0 until set, before which
// nothing counts as the program's.
const pid_t programProcess = getpid();

std::atomic<void (*)()> backupBeforeEnding{nullptr};

// Set in a child process that foreign code forked; it never comes back out of a guard into the program.
bool foreignChild = false;

// Ends a foreign code's child where it would come back into the program, without the program's exit
// handlers or a flush of the buffered output it shares with the program.
void endForeignChild(int status) {
    if (foreignChild) {
        _exit(status);
    }
}

// How far up a faulting thread's stack the handler looks for plug-in code: the default stack size.
constexpr uintptr_t MaxStackScan = 8 << 20;

void* watchedLibraryAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const WatchedRange& range : watched) {
        void* library = range.library.load(std::memory_order_acquire);
        if (library && at >= range.start.load(std::memory_order_relaxed) &&
            at < range.end.load(std::memory_order_relaxed)) {
            return library;
        }
    }
    return nullptr;
}

// The watched library whose code called into what faulted: the first word on the faulting thread's
// stack, from its stack pointer up to its thread descriptor (which glibc puts above the stack), that
// points into watched code, as a return address does. Null when there is none, or when the stack is not
// one of that kind (the main thread's, a stack of the thread's own making). It reads the redzones the
// address checker keeps between the host's stack variables too.
__attribute__((no_sanitize_address)) void* watchedLibraryOnStack(uintptr_t stackPointer) {
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    for (const WatchedRange& range : watched) {
        if (range.library.load(std::memory_order_acquire)) {
            lowest = std::min(lowest, range.start.load(std::memory_order_relaxed));
            highest = std::max(highest, range.end.load(std::memory_order_relaxed));
        }
    }
    const uintptr_t bottom = stackPointer & ~uintptr_t(sizeof(uintptr_t) - 1);
    const auto top = static_cast<uintptr_t>(pthread_self());
    if (lowest >= highest || top <= bottom || top - bottom > MaxStackScan) {
        return nullptr;
    }
    for (uintptr_t at = bottom; at + sizeof(uintptr_t) <= top; at += sizeof(uintptr_t)) {
        const uintptr_t word = *reinterpret_cast<const uintptr_t*>(at);
        if (word >= lowest && word < highest) {
            if (void* library = watchedLibraryAt(reinterpret_cast<const void*>(word))) {
                return library;
            }
        }
    }
    return nullptr;
}

// Async-signal-safe: one line on the standard error before plug-in code ends the program; `what` it did.
void writeEndingLine(void* library, uint32_t code, const char* what) {
    const char* name = "?";
    for (const WatchedRange& range : watched) {
        if (range.library.load(std::memory_order_acquire) == library) {
            name = range.name;
            break;
        }
    }
    char hex[] = "0x00000000";
    for (int i = 0; i < 8; ++i) {
        hex[9 - i] = "0123456789ABCDEF"[(code >> (4 * i)) & 15];
    }
    for (const char* part :
         {"plug-in code ", what, " outside every guard on a thread that cannot stop [Code: ",
          static_cast<const char*>(hex), " Module: ", name, "]\n"}) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, part, strlen(part));
    }
}

// Async-signal-safe: records the fault, wakes the reader and never returns.
[[noreturn]] void parkThread(void* library, uint32_t code, const void* address) {
    const std::size_t index = threadFaultsWritten.fetch_add(1);
    if (index < MaxThreadFaults) {
        ThreadFaultSlot& slot = threadFaults[index];
        slot.code = code;
        slot.address = address;
        slot.library = library;
        slot.ready.store(true, std::memory_order_release);
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(faultPipe[1], &wake, 1);
    }
    sigset_t none;
    sigfillset(&none);
    for (;;) {
        sigsuspend(&none);
    }
}

// A fault outside every guard: the action from before the guard decides, so the program ends as
// it did without one.
void passOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = previousActions[indexOf(signal)];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // Returning runs the faulting instruction again, now with the default action; a signal sent
    // by a process has no instruction to repeat and is raised again.
    std::signal(signal, SIG_DFL);
    if (info->si_code <= 0) {
        raise(signal);
    }
}

void onFault(int signal, siginfo_t* info, void* context) {
    Frame* frame = innermost;
    // A child process that foreign code started is not carried back into the program by the jump.
    if (frame && getpid() != programProcess) {
        frame = nullptr;
    }
    if (!frame) {
        const void* address = programCounter(context);
        void* library = watchedLibraryAt(address);
        if (!library) {
            // In the C library or in a host callback, called from plug-in code.
            library = watchedLibraryOnStack(stackPointer(context));
        }
        if (library && !neverPark && getpid() == programProcess) {
            parkThread(library, codeOfSignal(signal), address);
        }
        if (library) {
            writeEndingLine(library, codeOfSignal(signal), "faulted");
        }
        passOn(signal, info, context);
        return;
    }
    frame->fault->code = codeOfSignal(signal);
    frame->fault->address = programCounter(context);
    frame->fault->unfinished = true;
    frame->fromSignal = true;
    frame->mask = static_cast<ucontext_t*>(context)->uc_sigmask;
    siglongjmp(frame->jump, 1);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        const int result = sigaction(CaughtSignals[i], &action, &previousActions[i]);
        assert(result == 0);
        (void)result;
    }
}

// The handler needs a stack of its own: a plug-in that overflows its stack faults with none left.
// A thread that already has one (a sanitizer's) keeps it.
class AlternateStack {
public:
    AlternateStack() {
        stack_t current{};
        sigaltstack(nullptr, &current);
        if (!(current.ss_flags & SS_DISABLE)) {
            return;
        }
        stack_t stack{};
        stack.ss_size = Size;
        stack.ss_sp = std::malloc(Size);
        assert(stack.ss_sp);
        if (sigaltstack(&stack, nullptr) == 0) {
            memory = stack.ss_sp;
            return;
        }
        std::free(stack.ss_sp);
    }
    ~AlternateStack() {
        if (!memory) {
            return;
        }
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    static constexpr std::size_t Size = 64 * 1024;
    void* memory = nullptr;
};

std::once_flag handlersInstalled;

void prepareThread() {
    std::call_once(handlersInstalled, installHandlers);
    thread_local AlternateStack stack;
}

struct SegmentSearch {
    uintptr_t base;
    void* library;
};

int addSegments(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<SegmentSearch*>(data);
    if (info->dlpi_addr != search->base) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X)) {
            continue;
        }
        for (WatchedRange& range : watched) {
            if (range.library.load(std::memory_order_relaxed)) {
                continue;
            }
            range.start.store(info->dlpi_addr + header.p_vaddr, std::memory_order_relaxed);
            range.end.store(info->dlpi_addr + header.p_vaddr + header.p_memsz, std::memory_order_relaxed);
            const char* slash = info->dlpi_name ? strrchr(info->dlpi_name, '/') : nullptr;
            snprintf(range.name, sizeof range.name, "%s",
                     slash             ? slash + 1
                     : info->dlpi_name ? info->dlpi_name
                                       : "");
            range.library.store(search->library, std::memory_order_release);
            break;
        }
    }
    return 1;
}

} // namespace

void watchLibrary(void* library) {
    std::call_once(handlersInstalled, installHandlers);
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        return;
    }
    const std::lock_guard lock(watchMutex);
    if (faultPipe[0] < 0 && pipe2(faultPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    SegmentSearch search{map->l_addr, library};
    dl_iterate_phdr(addSegments, &search);
}

void unwatchLibrary(void* library) noexcept {
    const std::lock_guard lock(watchMutex);
    for (WatchedRange& range : watched) {
        if (range.library.load(std::memory_order_relaxed) == library) {
            range.library.store(nullptr, std::memory_order_release);
        }
    }
}

bool inWatchedCode(const void* address) noexcept {
    return watchedLibraryAt(address) != nullptr;
}

int threadFaultPipe() noexcept {
    const std::lock_guard lock(watchMutex);
    return faultPipe[0];
}

bool takeThreadFault(ThreadFault& fault) noexcept {
    const std::lock_guard lock(watchMutex);
    if (faultPipe[0] < 0) {
        return false;
    }
    char drained[16];
    while (read(faultPipe[0], drained, sizeof drained) > 0) {
    }
    if (threadFaultsRead >= MaxThreadFaults ||
        !threadFaults[threadFaultsRead].ready.load(std::memory_order_acquire)) {
        return false;
    }
    const ThreadFaultSlot& slot = threadFaults[threadFaultsRead++];
    fault.fault.code = slot.code;
    fault.fault.address = slot.address;
    fault.library = slot.library;
    return true;
}

void setBackupBeforeEnding(void (*backup)()) noexcept {
    backupBeforeEnding.store(backup);
}

void neverParkThisThread() noexcept {
    neverPark = true;
}

bool insideGuard() noexcept {
    return innermost != nullptr;
}

void leaveToGuard(bool expected) noexcept {
    Frame* frame = innermost;
    if (!frame) {
        return;
    }
    frame->fault->code = LanguageException;
    frame->fault->address = nullptr;
    frame->fault->unfinished = !expected;
    siglongjmp(frame->jump, 1);
}

bool runGuarded(void (*body)(void*), void* context, Fault& fault) noexcept {
    prepareThread();
    Frame frame;
    frame.fault = &fault;
    frame.fromSignal = false;
    Frame* const outer = innermost;
    if (sigsetjmp(frame.jump, 0) != 0) {
        // This frame, read back through the thread's pointer the handler wrote through.
        const Frame* const caught = innermost;
        if (caught->fromSignal) {
            // Unblocks the signal the handler was running for.
            pthread_sigmask(SIG_SETMASK, &caught->mask, nullptr);
        }
        innermost = outer;
        endForeignChild(EXIT_FAILURE);
        return false;
    }
    innermost = &frame;
    try {
        body(context);
    } catch (...) {
        innermost = outer;
        fault.code = LanguageException;
        fault.address = nullptr;
        fault.unfinished = false;
        endForeignChild(EXIT_FAILURE);
        return false;
    }
    innermost = outer;
    endForeignChild(EXIT_SUCCESS);
    return true;
}

} // namespace Platform::Module

// ---- calls that would end the process ----

// Where the linker put the program's own code.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace Platform::Module {

namespace {

// The C library's functions behind the program's own, found before main.
struct EndingCalls {
    using End = void (*)(int);
    End exit = next<End>("exit");
    End quickExit = next<End>("quick_exit");
    End underscoreExit = next<End>("_exit");
    End capitalExit = next<End>("_Exit");
    void (*abort)() = next<void (*)()>("abort");
    void (*threadExit)(void*) = next<void (*)(void*)>("pthread_exit");
    pid_t (*fork)() = next<pid_t (*)()>("fork");

    template <class F> static F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }
};
const EndingCalls& endingCalls() {
    static const EndingCalls calls;
    return calls;
}
[[maybe_unused]] const EndingCalls& foundBeforeMain = endingCalls();

// When the C library's function was not found.
[[noreturn]] void endProcess(int status) {
    for (;;) {
        syscall(SYS_exit_group, status);
    }
}

[[noreturn]] void handOn(void (*call)(int), int status) {
    if (call) {
        call(status);
    }
    endProcess(status);
}

bool programsOwn(const void* caller) {
    const auto at = reinterpret_cast<uintptr_t>(caller);
    return at >= reinterpret_cast<uintptr_t>(__executable_start) && at < reinterpret_cast<uintptr_t>(etext);
}

// Set by the first call that ends the process after a backup: a backup that ends the process itself (an
// exception out of it reaches the terminate handler) ends it without a second one.
std::atomic<bool> backupStarted{false};

void backUpOnce() noexcept {
    if (backupStarted.exchange(true)) {
        return;
    }
    if (void (*backup)() = backupBeforeEnding.load()) {
        backup();
    }
}

// The watched library whose own code made a call that ends the process or the thread (`caller` its
// return address); the call is then refused inside a guard, as a fault of that library. Null for any other
// call, the program's, a system library's (the C++ runtime's terminate) and every call in a child process.
void* refuseInsideGuard(const void* caller) noexcept {
    if (programsOwn(caller) || getpid() != programProcess) {
        return nullptr;
    }
    void* library = watchedLibraryAt(caller);
    Frame* frame = innermost;
    if (library && frame) {
        frame->fault->code = ProcessEndCall;
        frame->fault->address = caller;
        frame->fault->unfinished = true;
        siglongjmp(frame->jump, 1);
    }
    return library;
}

// Plug-in code that the UI thread runs outside every guard can be neither refused nor parked.
[[noreturn]] void endAfterBackup(void* library, const char* what) {
    writeEndingLine(library, ProcessEndCall, what);
    backUpOnce();
    handOn(endingCalls().underscoreExit, EXIT_FAILURE);
}

// A call that would end the process, made from `caller`. Returns when the process is to end as asked.
void interceptEnding(const void* caller) noexcept {
    void* library = refuseInsideGuard(caller);
    if (!library) {
        // Any program ends here; only the backup is added, which the program's own ends do themselves.
        if (!programsOwn(caller) && getpid() == programProcess) {
            backUpOnce();
        }
        return;
    }
    if (!neverPark) {
        parkThread(library, ProcessEndCall, caller);
    }
    endAfterBackup(library, "asked to end the process");
}

// A call that would end the calling thread: refused as the plug-in's inside a guard, where the thread
// belongs to the program, and on the UI thread. Returns when the thread is to end as asked.
void interceptThreadEnding(const void* caller) noexcept {
    void* library = refuseInsideGuard(caller);
    if (library && neverPark) {
        endAfterBackup(library, "asked to end the UI thread");
    }
}

// A fork made by foreign code itself marks the child as the foreign code's.
pid_t interceptFork(const void* caller) noexcept {
    const pid_t child = endingCalls().fork ? endingCalls().fork() : (errno = ENOSYS, -1);
    if (child == 0 && watchedLibraryAt(caller)) {
        foreignChild = true;
    }
    return child;
}

} // namespace

} // namespace Platform::Module

// The program's definitions come first in every library's lookup, a plug-in's included (the build exports
// them); each hands the call on to the C library's own unless interceptEnding keeps it. Not inlined, so
// that the return address is the caller's.
extern "C" {

__attribute__((visibility("default"), noinline)) void exit(int status) noexcept {
    Platform::Module::interceptEnding(__builtin_return_address(0));
    Platform::Module::handOn(Platform::Module::endingCalls().exit, status);
}

__attribute__((visibility("default"), noinline)) void quick_exit(int status) noexcept {
    Platform::Module::interceptEnding(__builtin_return_address(0));
    Platform::Module::handOn(Platform::Module::endingCalls().quickExit, status);
}

__attribute__((visibility("default"), noinline)) void _exit(int status) {
    Platform::Module::interceptEnding(__builtin_return_address(0));
    Platform::Module::handOn(Platform::Module::endingCalls().underscoreExit, status);
}

__attribute__((visibility("default"), noinline)) void _Exit(int status) noexcept {
    Platform::Module::interceptEnding(__builtin_return_address(0));
    Platform::Module::handOn(Platform::Module::endingCalls().capitalExit, status);
}

__attribute__((visibility("default"), noinline)) void abort() noexcept {
    Platform::Module::interceptEnding(__builtin_return_address(0));
    if (auto call = Platform::Module::endingCalls().abort) {
        call();
    }
    Platform::Module::endProcess(EXIT_FAILURE);
}

__attribute__((visibility("default"), noinline)) pid_t fork() noexcept {
    return Platform::Module::interceptFork(__builtin_return_address(0));
}

__attribute__((visibility("default"), noinline)) void pthread_exit(void* value) {
    Platform::Module::interceptThreadEnding(__builtin_return_address(0));
    if (auto call = Platform::Module::endingCalls().threadExit) {
        call(value);
    }
    for (;;) {
        syscall(SYS_exit, 0);
    }
}

} // extern "C"
