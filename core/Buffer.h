#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace System {

namespace Detail {
struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};
} // namespace Detail

// A grow-only heap block: reused whenever a new size fits, so per-frame work allocates only
// for a frame larger than every earlier one.
class DataBuffer {
public:
    // Keeps the contents when the capacity suffices; otherwise replaces the block (contents lost).
    void allocMemory(uint32_t size);

    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }

private:
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    std::unique_ptr<uint8_t, Detail::FreeMemory> data_;
};

// The same, with memory aligned to 32 bytes for the media buffers.
class AlignedBuffer {
public:
    static constexpr std::size_t Alignment = 32;

    void allocMemory(uint32_t size);

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    uint32_t capacity() const { return capacity_; }
    uint32_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t, Detail::FreeMemory> data_;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

} // namespace System
