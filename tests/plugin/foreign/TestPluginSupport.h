// What the C++ test plug-ins share: the names of a second library of one source, and the misbehaviour
// a test chooses for a call.
#pragma once

#include <stdexcept>

// A second library of the same source, told apart by its names, with SECOND.
#if SECOND
#define NAME "Second"
#else
#define NAME "Test"
#endif

namespace TestPlugin {

// Through a volatile pointer, so the compiler keeps the read.
inline int readNull() {
    volatile int* volatile address = nullptr;
    return *address;
}

// False when the chosen call is to fail; a fault and a throw leave it here. Action is a test state's
// enumeration with Faults and Throws, and Fails where a call can refuse.
template <class Action> bool behave(bool chosen, Action action) {
    if (!chosen)
        return true;
    if (action == Action::Faults)
        return readNull() == 0;
    if (action == Action::Throws)
        throw std::runtime_error("thrown by the plug-in");
    if constexpr (requires { Action::Fails; })
        return action != Action::Fails;
    return true;
}

} // namespace TestPlugin
