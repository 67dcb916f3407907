/*
 * Turns a SPIR-V module into tables keyed by id. One walk records the first entry point, the
 * decorations and the type and variable declarations without following references between them, so
 * a lookup such as outputAt joins the tables afterwards. Instructions too short for the operands
 * read from them are passed over.
 */
#include "platform/gpu/SpirvReader.h"

#include <cstring>
#include <spirv/unified1/spirv.h>

namespace Gpu::Spirv {

namespace {

// Fewest words an instruction needs for the operands read below; shorter ones are skipped.
uint32_t operandWords(uint32_t op) {
    switch (op) {
    case SpvOpEntryPoint:
    case SpvOpDecorateString:
    case SpvOpTypeInt:
    case SpvOpTypeVector:
    case SpvOpTypePointer:
    case SpvOpVariable:
        return 4;
    case SpvOpDecorate:
    case SpvOpTypeFloat:
        return 3;
    default:
        return 1;
    }
}

void readEntryPoint(Interface& in, const uint32_t* w, uint32_t n) {
    // Only the first named entry point is taken; a later one would mix its interface ids with
    // these.
    if (!in.entry.empty())
        return;
    in.entry = literalString(w + 3, n - 3);
    // The name ends in at least one zero byte and fills whole words: main has 4 characters and
    // takes 4 / 4 + 1 = 2 words, so the ids start at word 5.
    const uint32_t nameWords = static_cast<uint32_t>(in.entry.size() / 4 + 1);
    for (uint32_t i = 3 + nameWords; i < n; ++i)
        in.ids.push_back(w[i]);
}

void readDecoration(Interface& in, const uint32_t* w, uint32_t n) {
    if (w[2] == SpvDecorationLocation && n >= 4)
        in.locations[w[1]] = w[3];
    else if (w[2] == SpvDecorationBuiltIn)
        in.builtIns[w[1]] = true;
}

ComponentType integerType(uint32_t width, uint32_t signedness) {
    if (width != 32)
        return ComponentType::Unknown;
    return signedness ? ComponentType::Int32 : ComponentType::Uint32;
}

} // namespace

std::string literalString(const uint32_t* words, uint32_t count) {
    const char* text = reinterpret_cast<const char*>(words);
    // Relies on a little-endian host, as SPIR-V puts the first character in a word's lowest byte.
    return std::string(text, strnlen(text, size_t(count) * 4));
}

Interface readInterface(std::span<const uint32_t> spirv) {
    Interface in;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t) {
        if (n < operandWords(op))
            return;
        switch (op) {
        case SpvOpEntryPoint:
            readEntryPoint(in, w, n);
            break;
        case SpvOpDecorate:
            readDecoration(in, w, n);
            break;
        case SpvOpDecorateString:
            if (w[2] == SpvDecorationUserSemantic)
                in.semantics[w[1]] = literalString(w + 3, n - 3);
            break;
        case SpvOpTypeFloat:
            in.scalars[w[1]] = w[2] == 32 ? ComponentType::Float32 : ComponentType::Unknown;
            break;
        case SpvOpTypeInt:
            in.scalars[w[1]] = integerType(w[2], w[3]);
            break;
        case SpvOpTypeVector:
            in.vectors[w[1]] = {w[2], w[3]};
            break;
        case SpvOpTypePointer:
            in.pointers[w[1]] = {w[2], w[3]};
            break;
        case SpvOpVariable:
            // Unlike the type instructions, a variable has its type in word 1 and its own id in
            // word 2.
            in.variables[w[2]] = {w[1], w[3]};
            break;
        default:
            break;
        }
    });
    return in;
}

// An input may have the same location number, so the storage class decides. When several outputs
// share the location, the highest id is returned, as the map is walked in id order.
uint32_t outputAt(const Interface& in, uint32_t location) {
    uint32_t output = 0;
    for (auto& [id, at] : in.locations) {
        auto variable = in.variables.find(id);
        if (at == location && variable != in.variables.end() &&
            variable->second.storage == SpvStorageClassOutput)
            output = id;
    }
    return output;
}

} // namespace Gpu::Spirv
