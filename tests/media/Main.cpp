#include "gpu_support/Validation.h"

int main(int argc, char** argv) {
    return GpuTest::runAll(argc, argv);
}
