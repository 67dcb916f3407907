// A plug-in built in one of several behaviours, chosen by the definitions its target is built with:
// INIT (0 absent, 1 true, 2 false, 3 faults), GETTER (0 absent, 1 the table, 2 reads a null pointer,
// 3 divides by zero, 4 throws, 5 calls the host back, 6 starts a thread of its own that faults, 7 one that
// faults inside the C library, 8 one whose call of the host back faults there), UNINIT (0
// absent, 1 present, 2 faults), LOAD_FAULT (1: the library's initialiser faults while it is loaded, 2:
// throws). Each call it gets is appended to the file that ZELTO_TEST_PLUGIN_EVENTS names.
#include "plugin/PluginInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef INIT
#define INIT 0
#endif
#ifndef GETTER
#define GETTER 0
#endif
#ifndef UNINIT
#define UNINIT 0
#endif

namespace {

[[maybe_unused]] void record(const char* event, unsigned value = 0) {
    const char* path = std::getenv("ZELTO_TEST_PLUGIN_EVENTS");
    if (!path) {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %u\n", event, value);
        std::fclose(file);
    }
}

// Through a volatile pointer, so the compiler keeps the read.
[[maybe_unused]] int readNull() {
    volatile int* volatile address = nullptr;
    return *address;
}

void (*hostCallback)() = nullptr;

#if LOAD_FAULT == 1
__attribute__((constructor)) void faultWhileLoading() {
    readNull();
}
#elif LOAD_FAULT == 2
struct ThrowWhileLoading {
    ThrowWhileLoading() { throw std::runtime_error("thrown while loading"); }
} throwWhileLoading;
#endif

} // namespace

extern "C" {

// The table the getter hands out; the tests compare its address.
__attribute__((visibility("default"))) char tableMarker[64];

__attribute__((visibility("default"))) void SetHostCallback(void (*callback)()) {
    hostCallback = callback;
}

// Plug-in code that faults, for a test to run outside every guard.
__attribute__((visibility("default"))) void FaultNow() {
    readNull();
}

#if INIT
bool InitializePlugin(uint32_t version) {
    record("initialize", version);
    if (INIT == 3) {
        readNull();
    }
    return INIT == 1;
}
#endif

#if UNINIT
void UninitializePlugin(void) {
    record("uninitialize");
    if (UNINIT == 2) {
        readNull();
    }
}
#endif

#if GETTER
FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    // Both volatile: with a constant dividend the compiler replaces the division by a comparison.
    volatile int dividend = 7;
    volatile int divisor = 0;
    switch (GETTER) {
    case 2:
        readNull();
        break;
    case 3:
        record("divided", dividend / divisor);
        break;
    case 4:
        throw std::runtime_error("thrown by the plug-in");
    case 5:
        hostCallback();
        break;
    case 6:
        std::thread(readNull).detach();
        break;
    case 7:
        std::thread([] {
            // Through a volatile pointer, so the call reaches the library's own code.
            void* (*volatile fill)(void*, int, size_t) = std::memset;
            fill(reinterpret_cast<void*>(16), 0, 4096);
            record("filled");
        }).detach();
        break;
    case 8:
        std::thread([] {
            hostCallback();
            record("called back");
        }).detach();
        break;
    }
    return reinterpret_cast<FILTER_PLUGIN_TABLE*>(tableMarker);
}
#endif
}
