#pragma once

#include <cstddef>
#include <string>

namespace Effect {

// Hashes a name with 64-bit FNV-1a over its UTF-16 code units, for the name-keyed maps.
struct NameHash {
    size_t operator()(const std::u16string& name) const;
};

} // namespace Effect
