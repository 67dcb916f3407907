#include "platform/gpu/SpirvPatch.h"

#include "platform/gpu/SpirvReader.h"

#include <cassert>
#include <iterator>
#include <spirv/unified1/spirv.h>

namespace Gpu::SpirvPatch {

using Spirv::forEachInstruction;

void replaceStorageImageFormat(std::vector<uint32_t>& spirv, uint32_t from, uint32_t to) {
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t*, uint32_t n, size_t at) {
        // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format
        if (op == SpvOpTypeImage && n >= 9 && spirv[at + 7] == 2 && spirv[at + 8] == from)
            spirv[at + 8] = to;
    });
}

bool makeDualSource(std::vector<uint32_t>& spirv) {
    const uint32_t second = Spirv::outputAt(Spirv::readInterface(spirv), 1);
    if (!second)
        return false;
    size_t decoration = 0;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t at) {
        if (op == SpvOpDecorate && n >= 4 && w[1] == second && w[2] == SpvDecorationLocation)
            decoration = at;
    });
    assert(decoration != 0 && "an output found by its location has a location decoration");
    spirv[decoration + 3] = 0;
    const uint32_t index[] = {(4u << 16) | SpvOpDecorate, second, SpvDecorationIndex, 1};
    spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(decoration + 4), std::begin(index),
                 std::end(index));
    return true;
}

namespace {

// The type of the output at location 0 when it is a four-component vector, else 0.
uint32_t firstOutputVector(const Spirv::Interface& in, uint32_t output) {
    auto pointer = in.pointers.find(in.variables.at(output).typeId);
    if (pointer == in.pointers.end())
        return 0;
    const uint32_t type = pointer->second.second;
    auto vector = in.vectors.find(type);
    return vector != in.vectors.end() && vector->second.second == 4 ? type : 0;
}

} // namespace

bool storeAlphaInRed(std::vector<uint32_t>& spirv) {
    const Spirv::Interface in = Spirv::readInterface(spirv);
    const uint32_t output = Spirv::outputAt(in, 0);
    if (!output)
        return false;
    const uint32_t type = firstOutputVector(in, output);
    if (!type)
        return false;
    bool partial = false;
    std::vector<size_t> stores;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t at) {
        if (op == SpvOpStore && n >= 3 && w[1] == output)
            stores.push_back(at);
        if ((op == SpvOpAccessChain || op == SpvOpInBoundsAccessChain) && n > 3 && w[3] == output)
            partial = true;
    });
    if (partial || stores.empty())
        return false;
    // From the last store back, so earlier positions stay valid.
    for (auto it = stores.rbegin(); it != stores.rend(); ++it) {
        const uint32_t value = spirv[*it + 2];
        const uint32_t shuffled = spirv[3]++;
        const uint32_t shuffle[] = {
            (9u << 16) | SpvOpVectorShuffle, type, shuffled, value, value, 3, 3, 3, 3};
        spirv[*it + 2] = shuffled;
        spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(*it), std::begin(shuffle),
                     std::end(shuffle));
    }
    return true;
}

} // namespace Gpu::SpirvPatch
