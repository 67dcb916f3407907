// Alias files: whatever an object, list or effect alias holds, what lands in the scene keeps the layout
// invariants, and the objects of a list never meet.

#include "EffectRun.h"
#include "SceneChecks.h"
#include "Setup.h"
#include "effect/EffectService.h"
#include "objects/BuiltinEffects.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/ObjectList.h"
#include "timeline/Scene.h"

#include <map>
#include <memory>

namespace {

// A scene with objects around frame 10 of layer 1 for the aliases to fit between.
std::shared_ptr<Edit::Scene> makeScene() {
    auto scene = Edit::Scene::create(0, 0);
    Edit::LayerObjectManager::createObject(*scene, u"図形", 1, 0, 19);
    Edit::LayerObjectManager::createObject(*scene, u"図形", 1, 40, 50);
    scene->updateLayerObjects();
    return scene;
}

void checkList(const Edit::ObjectList& list) {
    std::map<int32_t, std::map<int32_t, int32_t>> taken;
    for (const Edit::ObjectHandle& object : list.objects) {
        FuzzSupport::checkObject(*object);
        auto& ranges = taken[object->layer];
        const auto after = ranges.upper_bound(object->end);
        if (after != ranges.begin() && std::prev(after)->second >= object->start)
            FuzzSupport::fail("two objects of a list alias meet", std::to_string(object->layer));
        ranges.emplace(object->start, object->end);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzSupport::EffectRun services;
    System::IniFile file;
    file.loadFile(FuzzSupport::writeData("fuzz.object", FuzzSupport::textOf(data, size)));
    const auto scene = makeScene();
    for (const bool shift : {false, true}) {
        FuzzSupport::attempt(
            [&] { Edit::LayerObjectManager::loadObjectAliasFile(*scene, file, 1, 10, 89, shift); });
        FuzzSupport::checkScene(*scene);
    }
    FuzzSupport::attempt(
        [&] { Edit::LayerObjectManager::loadObjectAliasFileEffect(*scene, file, 1, 10, 89); });
    FuzzSupport::checkScene(*scene);
    Edit::ObjectList list;
    FuzzSupport::attempt([&] { Edit::LayerObjectManager::loadObjectAliasList(file, list); });
    checkList(list);
    scene->clearLayers();
    return 0;
}
