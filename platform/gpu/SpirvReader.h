#pragma once

#include "platform/gpu/Shader.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Reading SPIR-V words: internal to the layer, shared by the reflection and the patches.
namespace Gpu::Spirv {

constexpr uint32_t headerWords = 5;

// Calls `visit(opcode, words, wordCount, position)` for each instruction after the header; stops at
// an instruction that does not fit.
template <typename Visit> void forEachInstruction(std::span<const uint32_t> spirv, Visit visit) {
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t count = spirv[at] >> 16;
        if (count == 0 || count > spirv.size() - at)
            return;
        visit(spirv[at] & 0xFFFF, &spirv[at], count, at);
        at += count;
    }
}

// The zero-terminated string in `count` words (or all of them when unterminated).
std::string literalString(const uint32_t* words, uint32_t count);

// The entry point's interface and the types and decorations needed to read it.
struct Interface {
    struct Variable {
        uint32_t typeId = 0;
        uint32_t storage = 0;
    };
    std::vector<uint32_t> ids;
    std::string entry;
    std::map<uint32_t, Variable> variables;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointers; // id -> storage, pointee
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> vectors;  // id -> component, count
    std::map<uint32_t, ComponentType> scalars;
    std::map<uint32_t, uint32_t> locations;
    std::map<uint32_t, std::string> semantics;
    std::map<uint32_t, bool> builtIns;
};

Interface readInterface(std::span<const uint32_t> spirv);

// The id of the output variable at `location`, 0 when there is none.
uint32_t outputAt(const Interface& in, uint32_t location);

} // namespace Gpu::Spirv
