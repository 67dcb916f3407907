#pragma once

// The main() of a GPU test program, with the sanitizer settings the Vulkan driver needs.
// Include it in exactly one source file of the program.

#include "gpu_support/Validation.h"

// The CPU rasterizer's compiled shaders allocate memory that the driver keeps to itself; the
// leak checker sees only the generated code as its owner. The GPU tests run without leak checks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

// The driver and the validation layer are built without the race checker: what happens inside them
// is ignored, and the lock-order checker, which their locking overflows, is off. The program ends
// through _Exit, past the checker's own end that fails the run after a report: the first report ends it.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1 detect_deadlocks=0 halt_on_error=1 "
           "suppressions=" ZELTO_TSAN_SUPPRESSIONS;
}

int main(int argc, char** argv) {
    return GpuTest::runAll(argc, argv);
}
