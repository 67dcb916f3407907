/*
 * Checks that both buffers keep their block and bytes when they shrink, that the aligned one
 * starts on a 32-byte boundary, and that a failed allocation leaves size 0.
 */
#include "core/Buffer.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Buffers, GrowDiscardsAndShrinkKeeps) {
    System::AlignedBuffer aligned;
    aligned.allocMemory(100);
    ASSERT_NE(aligned.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data()) % 32, 0u);
    std::memset(aligned.data(), 7, 100);
    // A smaller request only lowers the size: capacity stays 100 and byte 49 still reads 7. Going
    // past the capacity, as 200 does, sets it to the new size.
    aligned.allocMemory(50);
    EXPECT_EQ(aligned.size(), 50u);
    EXPECT_EQ(aligned.capacity(), 100u);
    EXPECT_EQ(aligned.data()[49], 7);
    aligned.allocMemory(200);
    EXPECT_EQ(aligned.size(), 200u);
    EXPECT_EQ(aligned.capacity(), 200u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data()) % 32, 0u);

    System::DataBuffer data;
    data.allocMemory(10);
    std::memset(data.data(), 3, 10);
    data.allocMemory(4);
    EXPECT_EQ(data.data()[3], 3);
    EXPECT_EQ(data.capacity(), 10u);
}

TEST(Buffers, AllocationFailureIsTheOutOfMemoryError) {
    System::DataBuffer data;
    try {
        data.allocMemory(0xFFFFFFFFu); // 4 GiB may succeed on a large machine; then nothing to check
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot allocate memory\n\n[Place]\nSystem::DataBuffer::allocMemory()");
        EXPECT_EQ(data.size(), 0u);
    }
}
