/*
 * Hashes names for maps and random seeds; changed constants or byte order would alter existing
 * random movements.
 */
#include "effect/NameHash.h"

namespace Effect {

uint64_t hashName(std::u16string_view name) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char16_t unit : name) {
        for (const uint8_t byte : {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

} // namespace Effect
