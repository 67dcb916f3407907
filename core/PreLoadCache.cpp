/*
 * Hashes cache keys with FNV-1a. Paths and integers are first split into bytes, low byte first, so
 * the result does not depend on the machine's byte order. Each byte is xored in before the
 * multiplication.
 */
#include "core/PreLoadCache.h"

namespace System {

uint64_t fnv1a(const void* data, size_t size, uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t hashPath(std::u16string_view path) {
    // With size 0 the null pointer is never read, and the call returns the default starting hash.
    uint64_t hash = fnv1a(nullptr, 0);
    for (char16_t unit : path) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(unit & 0xFF),
                                        static_cast<unsigned char>(unit >> 8)};
        hash = fnv1a(bytes, 2, hash);
    }
    return hash;
}

namespace {

template <size_t N> uint64_t hashLittleEndian(uint64_t value) {
    unsigned char bytes[N];
    for (size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return fnv1a(bytes, N);
}

} // namespace

uint64_t hashIndex(int32_t index) {
    // Sign extension turns -1 into eight 0xFF bytes.
    return hashLittleEndian<8>(static_cast<uint64_t>(static_cast<int64_t>(index)));
}

uint64_t hashInteger(int32_t value) {
    return hashLittleEndian<4>(static_cast<uint32_t>(value));
}

} // namespace System
