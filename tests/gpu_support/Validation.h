#pragma once

#include "platform/gpu/Device.h"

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

inline int runAll(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    enableValidation();
    return RUN_ALL_TESTS();
}

} // namespace GpuTest
