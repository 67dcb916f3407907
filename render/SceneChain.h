#pragma once

#include "core/Log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Render {

// The scene passes a request renders through, outermost first: a whole pass by its scene id, a nested
// pass by the id plus RenderWorkerBase::RenderSection::NestedKey. It travels with the request to every
// thread that works on it, so that the recursion guard sees the same chain wherever a pass is asked for.
using SceneChain = std::vector<int64_t>;

// Passes in progress in one chain at most: a chain of distinct scenes stops there.
constexpr size_t MaxSceneDepth = 16;

inline void warnRecursiveScene(int64_t key, size_t depth) {
    System::Log::warn("Render::RenderWorkerBase::RenderSection", "recursive scene. index=%d num=%d",
                      static_cast<int32_t>(key), static_cast<int32_t>(depth));
}

// Whether a pass with that key may start within the chain: not when the chain renders it already (a
// scene that shows itself, directly or through others) or is MaxSceneDepth passes deep.
inline bool chainAdmits(const SceneChain& chain, int64_t key) {
    return chain.size() < MaxSceneDepth && std::find(chain.begin(), chain.end(), key) == chain.end();
}

// As chainAdmits, logging the recursion when not.
inline bool admitsScene(const SceneChain& chain, int64_t key) {
    if (chainAdmits(chain, key))
        return true;
    warnRecursiveScene(key, chain.size());
    return false;
}

} // namespace Render
