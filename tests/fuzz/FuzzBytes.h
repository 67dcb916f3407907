#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Fuzz {

// The input's bytes, taken in turn; zeros once they run out.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    template <class T> T take() {
        T value{};
        const size_t n = std::min(sizeof value, size);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
    // Fills the buffer by repeating the bytes left, without taking them; zeros when none are left.
    void fill(void* buffer, size_t bytes) const {
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < bytes; ++i)
            out[i] = size ? data[i % size] : 0;
    }
};

} // namespace Fuzz
