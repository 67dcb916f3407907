#pragma once

#include <cstdint>
#include <exception>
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
constexpr uint32_t ProcessEndCall = 0x40000015;      // exit() and the like, abort(), pthread_exit()

struct Fault {
    uint32_t code = 0;
    // The faulting instruction, or the return address of a call that would have ended the process; null
    // for an exception.
    const void* address = nullptr;
    // Left by the guard's jump (a fault, a host error, a call that would have ended the process): the
    // foreign frames in between never finished and may still hold their own locks.
    bool unfinished = false;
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

// Whether the calling thread is inside runGuarded.
bool insideGuard() noexcept;

// Leaves the thread's innermost guard by its jump, which then reports LanguageException: the way a host
// callback that foreign code called gets its error out without unwinding foreign frames, which may have
// no unwind tables. The foreign frames count as unfinished unless `expected`: the foreign code was told
// that the call it made may end its own, as a Lua error ends a C function, and keeps nothing held across
// it. Call it with nothing left on the stack that needs a destructor. Returns only when no guard is open.
void leaveToGuard(bool expected = false) noexcept;

// Runs a host callback that foreign code called. An exception leaves by the guard's jump; with no guard
// open (a foreign thread of its own) `unguarded` hears of it and the result is a value-initialised one:
// null, 0 or false.
template <class F, class Unguarded>
std::invoke_result_t<F&> runCallback(F&& body, const Unguarded& unguarded) noexcept {
    std::exception_ptr error;
    try {
        return body();
    } catch (...) {
        error = std::current_exception();
    }
    if (insideGuard()) {
        // The jump skips this frame's destructors: nothing may be left to destroy.
        error = nullptr;
        leaveToGuard();
    }
    unguarded(error);
    return std::invoke_result_t<F&>();
}

// Threads that foreign code starts on its own run outside every guard. A fault on such a thread in a
// watched library's code, or in code it called (the C library, a host callback: a return address into the
// library on the thread's stack tells), parks that thread for good (it may hold the library's own locks),
// is recorded, and makes the pipe's read end readable; faults elsewhere keep the action they had before.
// A thread marked never to be parked keeps that action too, after a line on the standard error.
struct ThreadFault {
    Fault fault;
    // The watched library's handle.
    void* library = nullptr;
};

// Marks the calling thread as one that must never be parked (the UI thread: nothing could report it, and
// the program would freeze). Its own thread.
void neverParkThisThread() noexcept;

// A call of exit(), quick_exit(), _exit(), _Exit() or abort() that a watched library's own code makes (its
// return address there) never ends the process: inside a guard it is refused, leaving the guard as a fault
// with ProcessEndCall; on a thread of the library's own it parks that thread as a fault would. On a thread
// never to be parked, outside every guard, the backup set here is written and the program ends. Its
// pthread_exit() is refused the same way inside a guard and on a thread never to be parked, and ends a
// thread of its own as asked. Any other such call (a system library's, the C++ runtime's terminate) ends
// the process as asked, after the backup; the program's own call and a child process's end as asked. A
// child process that the library's code forked ends when it would leave a guard back into the program.
// Not caught: the C library's own calls from inside it (a failed assertion, a damaged heap or stack: its
// state is not to be trusted then), system calls made directly, and signals that end the process.
void setBackupBeforeEnding(void (*backup)()) noexcept;

// Watches the code of a library loaded by loadLibrary until unwatchLibrary. Any thread.
void watchLibrary(void* library);
void unwatchLibrary(void* library) noexcept;
// Whether the address is in the code of a watched library. Async-signal-safe.
bool inWatchedCode(const void* address) noexcept;
// The read end of the pipe, made with the first watch; -1 before.
int threadFaultPipe() noexcept;
// The next recorded fault in order, false when none is left; empties the pipe as it goes.
bool takeThreadFault(ThreadFault& fault) noexcept;

} // namespace Platform::Module
