/*
 * Edits compiled SPIR-V modules at the level of their 32-bit words. The passes find instructions
 * with forEachInstruction, and those that work on shader outputs first look the output up by
 * location through the reader. Small edits overwrite or insert words in the caller's vector, while
 * the loop limit indexes the module, gathers what has to change and builds a second vector that
 * replaces the first at the end. New ids come from the bound in header word 3, which has to grow
 * with them. A pass that returns false has left the words as they were.
 */
#include "platform/gpu/SpirvPatch.h"

#include "platform/gpu/SpirvReader.h"

#include <cassert>
#include <iterator>
#include <map>
#include <set>
#include <spirv/unified1/spirv.h>

namespace Gpu::SpirvPatch {

using Spirv::forEachInstruction;

// Overwrites a single word per matching type, so positions stay valid during the walk. Sampled is
// 2 for images used without a sampler, so sampled textures of the same format are left alone.
void replaceStorageImageFormat(std::vector<uint32_t>& spirv, uint32_t from, uint32_t to) {
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t*, uint32_t n, size_t at) {
        // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format
        if (op == SpvOpTypeImage && n >= 9 && spirv[at + 7] == 2 && spirv[at + 8] == from)
            spirv[at + 8] = to;
    });
}

// The first output keeps location 0 with the default index 0, so afterwards the two differ only by
// index. No id is added, so the bound stays.
bool makeDualSource(std::vector<uint32_t>& spirv) {
    const uint32_t second = Spirv::outputAt(Spirv::readInterface(spirv), 1);
    if (!second)
        return false;
    // Position 0 lies in the header, so it can stand for not found.
    size_t decoration = 0;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t* w, uint32_t n, size_t at) {
        if (op == SpvOpDecorate && n >= 4 && w[1] == second && w[2] == SpvDecorationLocation)
            decoration = at;
    });
    assert(decoration != 0 && "an output found by its location has a location decoration");
    spirv[decoration + 3] = 0;
    // The index decoration goes right behind the four-word location decoration, hence the
    // insertion at decoration + 4, which keeps it among the module's annotations.
    const uint32_t index[] = {(4u << 16) | SpvOpDecorate, second, SpvDecorationIndex, 1};
    spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(decoration + 4), std::begin(index),
                 std::end(index));
    return true;
}

namespace {

// The type of the output at location 0 when it is a four-component vector, else 0.
uint32_t firstOutputVector(const Spirv::Interface& in, uint32_t output) {
    // A variable's type is a pointer, so the vector is reached through the pointee. A scalar or a
    // two-component output ends as 0.
    auto pointer = in.pointers.find(in.variables.at(output).typeId);
    if (pointer == in.pointers.end())
        return 0;
    const uint32_t type = pointer->second.second;
    auto vector = in.vectors.find(type);
    return vector != in.vectors.end() && vector->second.second == 4 ? type : 0;
}

} // namespace

// Leaves the shader's arithmetic alone and swaps the value just before it is stored: a shuffle
// picks component 3 four times, so (0.1, 0.2, 0.3, 0.5) is stored as (0.5, 0.5, 0.5, 0.5). The
// checks all come before the first edit.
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
        // Word 3 is the base of the chain. A store through such a pointer may write a single
        // component, which leaves no whole vector to shuffle.
        if ((op == SpvOpAccessChain || op == SpvOpInBoundsAccessChain) && n > 3 && w[3] == output)
            partial = true;
    });
    if (partial || stores.empty())
        return false;
    // From the last store back, so earlier positions stay valid.
    for (auto it = stores.rbegin(); it != stores.rend(); ++it) {
        const uint32_t value = spirv[*it + 2];
        // The header's bound lies above the ids in use, so its old value is a free id and the
        // increment keeps the bound right.
        const uint32_t shuffled = spirv[3]++;
        const uint32_t shuffle[] = {
            (9u << 16) | SpvOpVectorShuffle, type, shuffled, value, value, 3, 3, 3, 3};
        // The store is changed before the insertion, which pushes it nine words further on.
        spirv[*it + 2] = shuffled;
        spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(*it), std::begin(shuffle),
                     std::end(shuffle));
    }
    return true;
}

namespace {

// One instruction's place in the words.
struct Instruction {
    uint32_t op;
    // Word position in the module as passed in, which stays unchanged until the new one is
    // complete.
    size_t at;
    uint32_t count;
};

// The ids the loop limit adds to the module's global section.
struct LimitIds {
    // SPIR-V ids start at 1, so 0 means not found or not made yet.
    uint32_t uintType = 0, boolType = 0, pointer = 0, one = 0, limit = 0, counter = 0;
};

// A block that branches back to its loop's header, and the loop's merge block.
struct BackEdge {
    size_t terminator; // index into the instructions
    size_t insertAt;   // where the count goes: before the block's merge instruction or its terminator
    uint32_t block;
    uint32_t header;
    uint32_t merge;
};

// First word of an instruction: the word count, itself included, in the high half and the opcode
// in the low half. OpLoad is 61, so word(4, SpvOpLoad) gives 0x0004003D.
uint32_t word(uint32_t count, uint32_t op) {
    return (count << 16) | op;
}

} // namespace

// Works in three passes: find the back edges, collect the phis and unreachable ends that the new
// exits affect, then copy the module with the additions. The count is one private variable, so it
// belongs to a single invocation and is shared by its loops and functions. With iterations at 3,
// the first two branches back count 1 and 2 and go on, and the third counts 3 and leaves. From
// then on a loop leaves at its first branch back. Both 0 and 1 allow no branch back.
bool limitLoops(std::vector<uint32_t>& spirv, uint32_t iterations) {
    if (spirv.size() < Spirv::headerWords)
        return false;
    std::vector<Instruction> code;
    forEachInstruction(spirv, [&](uint32_t op, const uint32_t*, uint32_t n, size_t at) {
        code.push_back({op, at, n});
    });
    uint32_t bound = spirv[3];
    LimitIds ids;
    size_t firstFunction = code.size();
    std::map<uint32_t, uint32_t> merges; // loop header -> its merge block
    std::vector<BackEdge> edges;
    uint32_t block = 0;
    size_t blockStart = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const Instruction& in = code[i];
        const uint32_t* w = &spirv[in.at];
        if (in.op == SpvOpTypeInt && in.count >= 4 && w[2] == 32 && w[3] == 0)
            ids.uintType = w[1];
        else if (in.op == SpvOpTypeBool && in.count >= 2)
            ids.boolType = w[1];
        else if (in.op == SpvOpFunction && firstFunction == code.size())
            firstFunction = i;
        else if (in.op == SpvOpLabel && in.count >= 2) {
            block = w[1];
            blockStart = i;
        } else if (in.op == SpvOpLoopMerge && in.count >= 3)
            merges[block] = w[1];
        const bool branch = in.op == SpvOpBranch && in.count >= 2;
        const bool conditional = in.op == SpvOpBranchConditional && in.count >= 4;
        if (!branch && !conditional)
            continue;
        // A loop header is seen before any block that branches back to it.
        for (uint32_t target : {w[1 + (conditional ? 1 : 0)], conditional ? w[3] : 0u}) {
            // Only headers already passed are in the map, so a branch that enters a loop from
            // above is not counted. A header that branches to itself is found, as its merge
            // instruction comes before its branch.
            const auto loop = merges.find(target);
            if (target == 0 || loop == merges.end())
                continue;
            // A merge instruction has to stand right before its block's terminator, so the count
            // goes in front of it. The test against blockStart keeps the look back inside the
            // block.
            size_t insertAt = i;
            if (i > blockStart + 1 &&
                (code[i - 1].op == SpvOpLoopMerge || code[i - 1].op == SpvOpSelectionMerge))
                insertAt = i - 1;
            edges.push_back({i, insertAt, block, target, loop->second});
            break;
        }
    }
    if (edges.empty() || firstFunction == code.size())
        return false;

    std::vector<uint32_t> globals;
    // SPIR-V forbids declaring the same integer or boolean type twice, so one that the module has
    // is used again. Pointer types may be repeated, so the private pointer below is made without a
    // search.
    if (!ids.uintType) {
        ids.uintType = bound++;
        globals.insert(globals.end(), {word(4, SpvOpTypeInt), ids.uintType, 32, 0});
    }
    if (!ids.boolType) {
        ids.boolType = bound++;
        globals.insert(globals.end(), {word(2, SpvOpTypeBool), ids.boolType});
    }
    ids.pointer = bound++;
    const uint32_t zero = bound++;
    ids.one = bound++;
    ids.limit = bound++;
    ids.counter = bound++;
    // The order matters, as an id has to be declared before it is used here: the pointer type, the
    // constants, then the variable with zero as its initial value.
    globals.insert(globals.end(),
                   {word(4, SpvOpTypePointer), ids.pointer, SpvStorageClassPrivate, ids.uintType});
    globals.insert(globals.end(), {word(4, SpvOpConstant), ids.uintType, zero, 0});
    globals.insert(globals.end(), {word(4, SpvOpConstant), ids.uintType, ids.one, 1});
    globals.insert(globals.end(), {word(4, SpvOpConstant), ids.uintType, ids.limit, iterations});
    globals.insert(globals.end(),
                   {word(5, SpvOpVariable), ids.pointer, ids.counter, SpvStorageClassPrivate, zero});

    // A merge block that gains a predecessor gives its phis an undefined value for it.
    std::map<uint32_t, std::vector<uint32_t>> newPredecessors;
    // A conditional back edge keeps its two targets and gets a new condition, so only a plain
    // branch adds a path to the merge block.
    for (const BackEdge& edge : edges)
        if (code[edge.terminator].op == SpvOpBranch)
            newPredecessors[edge.merge].push_back(edge.block);
    std::map<uint32_t, uint32_t> undefined; // type -> OpUndef id
    // Appends to the globals, so it has to run for the types needed before the third pass writes
    // them out ahead of the first function.
    const auto undefinedOf = [&](uint32_t type) {
        if (!undefined.count(type)) {
            undefined[type] = bound++;
            globals.insert(globals.end(), {word(3, SpvOpUndef), type, undefined[type]});
        }
        return undefined[type];
    };
    // A loop without an exit of its own has an unreachable merge block, which it now reaches: the
    // function returns there instead.
    std::set<uint32_t> exits;
    for (const BackEdge& edge : edges)
        exits.insert(edge.merge);
    uint32_t voidType = 0;
    uint32_t returnType = 0;
    std::map<size_t, std::vector<uint32_t>> returns; // OpUnreachable index -> its replacement
    block = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const uint32_t* w = &spirv[code[i].at];
        const uint32_t op = code[i].op;
        if (op == SpvOpTypeVoid && code[i].count >= 2)
            voidType = w[1];
        if (op == SpvOpFunction && code[i].count >= 2)
            returnType = w[1];
        if (op == SpvOpLabel && code[i].count >= 2)
            block = w[1];
        if (op == SpvOpPhi && code[i].count >= 3 && newPredecessors.count(block))
            undefinedOf(w[1]);
        if (op == SpvOpUnreachable && exits.count(block)) {
            // A function with a result cannot end in a plain return, so it gives back an undefined
            // value of its return type.
            if (returnType == voidType)
                returns[i] = {word(1, SpvOpReturn)};
            else
                returns[i] = {word(2, SpvOpReturnValue), undefinedOf(returnType)};
        }
    }

    std::vector<uint32_t> out(spirv.begin(), spirv.begin() + Spirv::headerWords);
    size_t nextEdge = 0;
    block = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const Instruction& in = code[i];
        const uint32_t* w = &spirv[in.at];
        if (i == firstFunction)
            out.insert(out.end(), globals.begin(), globals.end());
        if (in.op == SpvOpLabel && in.count >= 2)
            block = w[1];
        // The edges were collected in instruction order, so one index that moves forward meets
        // them all.
        if (nextEdge < edges.size() && edges[nextEdge].insertAt == i) {
            const BackEdge& edge = edges[nextEdge];
            const uint32_t old = bound++, counted = bound++, below = bound++;
            out.insert(out.end(), {word(4, SpvOpLoad), ids.uintType, old, ids.counter});
            out.insert(out.end(), {word(5, SpvOpIAdd), ids.uintType, counted, old, ids.one});
            out.insert(out.end(), {word(3, SpvOpStore), ids.counter, counted});
            out.insert(out.end(), {word(5, SpvOpULessThan), ids.boolType, below, counted, ids.limit});
            const Instruction& end = code[edge.terminator];
            const uint32_t* t = &spirv[end.at];
            std::vector<uint32_t> terminator;
            if (end.op == SpvOpBranch) {
                terminator = {word(4, SpvOpBranchConditional), below, edge.header, edge.merge};
            } else if (t[2] == edge.header) {
                // A true condition goes round here, so being below the limit has to hold as well;
                // otherwise the other target is taken. Copying the old terminator keeps its
                // targets and any branch weights.
                const uint32_t both = bound++;
                out.insert(out.end(), {word(5, SpvOpLogicalAnd), ids.boolType, both, t[1], below});
                terminator.assign(t, t + end.count);
                terminator[1] = both;
            } else {
                // A true condition leaves here, so reaching the limit has to force it to true.
                const uint32_t over = bound++, either = bound++;
                out.insert(out.end(), {word(4, SpvOpLogicalNot), ids.boolType, over, below});
                out.insert(out.end(), {word(5, SpvOpLogicalOr), ids.boolType, either, t[1], over});
                terminator.assign(t, t + end.count);
                terminator[1] = either;
            }
            // The merge instruction, when there is one, stays right before the new terminator.
            for (size_t k = edge.insertAt; k < edge.terminator; ++k)
                out.insert(out.end(), &spirv[code[k].at], &spirv[code[k].at] + code[k].count);
            out.insert(out.end(), terminator.begin(), terminator.end());
            // Skips the old terminator and the merge instruction before it, which has been copied
            // above.
            i = edge.terminator;
            ++nextEdge;
            continue;
        }
        if (const auto replaced = returns.find(i); replaced != returns.end()) {
            out.insert(out.end(), replaced->second.begin(), replaced->second.end());
            continue;
        }
        if (in.op == SpvOpPhi && newPredecessors.count(block)) {
            std::vector<uint32_t> phi(w, w + in.count);
            // A phi needs one pair of value and block per predecessor. One with two pairs has
            // seven words and grows to eleven when two blocks are added, so the count in its first
            // word is rewritten.
            for (uint32_t from : newPredecessors[block])
                phi.insert(phi.end(), {undefined[w[1]], from});
            phi[0] = word(static_cast<uint32_t>(phi.size()), SpvOpPhi);
            out.insert(out.end(), phi.begin(), phi.end());
            continue;
        }
        // The interface ids are the instruction's last operands, so the counter's id goes at the
        // end and the count grows by one.
        if (in.op == SpvOpEntryPoint && spirv[1] >= 0x00010400) {
            // From SPIR-V 1.4 an entry point lists every global variable it uses.
            out.push_back(word(in.count + 1, SpvOpEntryPoint));
            out.insert(out.end(), w + 1, w + in.count);
            out.push_back(ids.counter);
            continue;
        }
        out.insert(out.end(), w, w + in.count);
    }
    // The header was copied with the old bound, which the new ids have passed.
    out[3] = bound;
    spirv = std::move(out);
    return true;
}

} // namespace Gpu::SpirvPatch
