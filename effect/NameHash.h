#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Effect {

// 64-bit FNV-1a over the bytes of the UTF-16 code units in little-endian order, so that results
// (the random movement's seed among them) are the same on every platform.
uint64_t hashName(std::u16string_view name);

// The hash of the name-keyed maps; it takes any UTF-16 text, so that a look-up copies no name.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const { return static_cast<size_t>(hashName(name)); }
};

template <typename T> using NameMap = std::unordered_map<std::u16string, T, NameHash, std::equal_to<>>;

} // namespace Effect
