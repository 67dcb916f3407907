#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Effect {

// 64-bit FNV-1a over the bytes of the UTF-16 code units in little-endian order, so that results
// (the random movement's seed among them) are the same on every platform.
uint64_t hashName(std::u16string_view name);

// The hash of the name-keyed maps.
struct NameHash {
    size_t operator()(const std::u16string& name) const { return static_cast<size_t>(hashName(name)); }
};

} // namespace Effect
