#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// Runs foreign code so that a processor fault or an exception inside it comes back as a record
// instead of ending the program. Faults are caught with a per-thread jump buffer on an alternate
// signal stack; a fault on a thread outside every guard keeps the action it had before.
namespace Platform::Module {

// The codes a fault is reported with; they keep the numbers the program's messages always showed.
constexpr uint32_t AccessViolation = 0xC0000005;     // SIGSEGV, SIGBUS
constexpr uint32_t IllegalInstruction = 0xC000001D;  // SIGILL
constexpr uint32_t IntegerDivideByZero = 0xC0000094; // SIGFPE
constexpr uint32_t LanguageException = 0xE06D7363;   // a C++ exception crossing the guard

struct Fault {
    uint32_t code = 0;
    // The faulting instruction; null for an exception.
    const void* address = nullptr;
};

// Runs body(context); false with `fault` filled when a fault or an exception ended it. A fault
// leaves the frames between the guard and the fault without running their destructors.
bool runGuarded(void (*body)(void*), void* context, Fault& fault) noexcept;

// The same for a callable taking no arguments.
template <class F> bool runGuarded(F&& body, Fault& fault) noexcept {
    using Body = std::remove_reference_t<F>;
    void* context = const_cast<void*>(static_cast<const void*>(&body));
    return runGuarded([](void* callable) { (*static_cast<Body*>(callable))(); }, context, fault);
}

} // namespace Platform::Module
