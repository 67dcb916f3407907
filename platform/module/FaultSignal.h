#pragma once

#include "platform/module/Guard.h"

#include <csignal>
#include <cstdint>
#include <ucontext.h>

// What a fault handler reads of a signal: the code it is reported with and the faulting instruction.
namespace Platform::Module {

inline uint32_t codeOfSignal(int signal) {
    switch (signal) {
    case SIGFPE:
        return IntegerDivideByZero;
    case SIGILL:
        return IllegalInstruction;
    default:
        return AccessViolation;
    }
}

// `context` is the third argument of an SA_SIGINFO handler.
inline const void* programCounter(void* context) {
    const auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(machine->pc);
#else
#error "the guard needs the program counter of this processor"
#endif
}

// The faulting thread's stack pointer.
inline uintptr_t stackPointer(void* context) {
    const auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(machine->gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(machine->sp);
#endif
}

} // namespace Platform::Module
