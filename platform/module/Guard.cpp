#include "platform/module/Guard.h"

#include <array>
#include <atomic>
#include <cassert>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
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

uint32_t codeOf(int signal) {
    switch (signal) {
    case SIGFPE:
        return IntegerDivideByZero;
    case SIGILL:
        return IllegalInstruction;
    default:
        return AccessViolation;
    }
}

const void* programCounter(void* context) {
    const auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(machine->pc);
#else
#error "the guard needs the program counter of this processor"
#endif
}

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

// Signal handler only: records the fault, wakes the reader and never returns.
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
    if (!frame) {
        const void* address = programCounter(context);
        if (void* library = watchedLibraryAt(address)) {
            parkThread(library, codeOf(signal), address);
        }
        passOn(signal, info, context);
        return;
    }
    frame->fault->code = codeOf(signal);
    frame->fault->address = programCounter(context);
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

bool insideGuard() noexcept {
    return innermost != nullptr;
}

void leaveToGuard() noexcept {
    Frame* frame = innermost;
    if (!frame) {
        return;
    }
    frame->fault->code = LanguageException;
    frame->fault->address = nullptr;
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
        return false;
    }
    innermost = &frame;
    try {
        body(context);
    } catch (...) {
        innermost = outer;
        fault.code = LanguageException;
        fault.address = nullptr;
        return false;
    }
    innermost = outer;
    return true;
}

} // namespace Platform::Module
