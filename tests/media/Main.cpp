#include "gpu_support/Validation.h"

// The CPU rasterizer's compiled shaders allocate memory that the driver keeps to itself; the
// leak checker sees only the generated code as its owner. The GPU tests run without leak checks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    return GpuTest::runAll(argc, argv);
}
