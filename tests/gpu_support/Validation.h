#pragma once

#include "platform/gpu/Device.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

// Runs the GPU tests under the validation layer: every message it gives fails the test that caused it.
namespace GpuTest {

struct Messages {
    std::mutex mutex;
    std::vector<std::string> list;
};

inline Messages& messages() {
    static Messages instance;
    return instance;
}

inline void enableValidation() {
    Gpu::Device::setValidationHandler([](const std::string& message) {
        std::lock_guard lock(messages().mutex);
        messages().list.push_back(message);
    });
}

inline std::vector<std::string> takeMessages() {
    std::lock_guard lock(messages().mutex);
    return std::exchange(messages().list, {});
}

class ValidatedTest : public ::testing::Test {
protected:
    void SetUp() override { takeMessages(); }
    void TearDown() override {
        for (auto& message : takeMessages())
            ADD_FAILURE() << "validation: " << message;
    }
};

// Ends the process without the exit handlers: a device flushed from a static destructor while the
// driver's and the validation layer's own exit handlers run can spin in the layer's submit, and the
// programs check no leaks.
inline int runAll(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    enableValidation();
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}

} // namespace GpuTest
