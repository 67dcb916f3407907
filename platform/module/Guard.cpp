#include "platform/module/Guard.h"

#include <array>
#include <cassert>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <ucontext.h>

namespace Platform::Module {

namespace {

constexpr std::array<int, 4> CaughtSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The actions the signals had before the guard took them; written once before any guard runs.
std::array<struct sigaction, CaughtSignals.size()> previousActions;

// The innermost guard of a thread. Only its own thread and that thread's signal handler touch it.
struct Frame {
    sigjmp_buf jump;
    Fault* fault;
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
        passOn(signal, info, context);
        return;
    }
    frame->fault->code = codeOf(signal);
    frame->fault->address = programCounter(context);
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

void prepareThread() {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    thread_local AlternateStack stack;
}

} // namespace

bool runGuarded(void (*body)(void*), void* context, Fault& fault) noexcept {
    prepareThread();
    Frame frame;
    frame.fault = &fault;
    Frame* const outer = innermost;
    if (sigsetjmp(frame.jump, 1) != 0) {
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
