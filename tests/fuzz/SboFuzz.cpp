// Older object files: whatever a file holds, the scene it fills keeps the layout invariants.

#include "EffectRun.h"
#include "SceneChecks.h"
#include "Setup.h"
#include "effect/EffectService.h"
#include "objects/BuiltinEffects.h"
#include "timeline/ProjectConvert.h"
#include "timeline/Scene.h"

#include <memory>

namespace {} // namespace

// Each input fills a new scene, while the effect services are built on the first call and kept for
// the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzSupport::EffectRun services;
    const auto scene = Edit::Scene::create(1, 1);
    try {
        Edit::ProjectConvert::loadSceneFromSbo(
            *scene, FuzzSupport::writeData("fuzz.sbo", FuzzSupport::textOf(data, size)));
    } catch (const std::exception&) {
        // The reader may throw with the scene partly filled, so its layers are cleared and no
        // invariant is checked.
        scene->clearLayers();
        return 0;
    }
    // Zero is refused too, not just negative values; fail() aborts, so checkScene sees only scenes
    // that passed.
    if (scene->width <= 0 || scene->height <= 0 || scene->videoRate <= 0 || scene->videoScale <= 0 ||
        scene->audioRate <= 0)
        FuzzSupport::fail("a scene with a size or rate that is not positive", "");
    FuzzSupport::checkScene(*scene);
    scene->clearLayers();
    return 0;
}
