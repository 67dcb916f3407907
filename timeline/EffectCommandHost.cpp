/*
 * Passes the effect framework's requests to the edit commands and answers its scene lookups from
 * the project of the edit service. The four command methods hand their arguments on unchanged, so
 * the rules for layers, frames and replacing lie with EditCommand.
 */
#include "timeline/EffectCommandHost.h"

#include "effect/MenuDefine.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"

namespace Edit {

void EffectCommandHost::createObject(const Effect::EffectDefine& define, int32_t layer, int32_t frame) {
    EditCommand::createObject(define.getKey(), layer, frame);
}

void EffectCommandHost::setEffect(const Effect::EffectDefine& define, const std::shared_ptr<Object>& object,
                                  Effect::EffectBase* target, bool replace) {
    EditCommand::setEffect(define, object, target, replace);
}

void EffectCommandHost::loadObjectAlias(const std::u16string& path, int32_t layer, int32_t frame) {
    EditCommand::loadObjectAlias(path, layer, frame);
}

void EffectCommandHost::loadEffectAlias(const std::shared_ptr<Object>& object, const std::u16string& path,
                                        Effect::EffectBase* target, bool replace) {
    EditCommand::loadEffectAlias(object, path, target, replace);
}

int32_t EffectCommandHost::findSceneId(std::u16string_view name) const {
    const std::vector<SceneHandle> scenes = service.project.getSceneList();
    // Two passes, stored names first: a scene whose stored name matches wins over an earlier one
    // that merely displays that name.
    for (const auto& nameOf : {&Scene::storedName, &Scene::displayName}) {
        for (const SceneHandle& scene : scenes) {
            if (((*scene).*nameOf)() == name)
                return scene->id;
        }
    }
    // No scene has the name under either form.
    return -1;
}

std::u16string EffectCommandHost::sceneName(int32_t id) const {
    const SceneHandle scene = service.project.findScene(id);
    // An id without a scene gives an empty name, not a failure.
    return scene ? scene->storedName() : std::u16string();
}

} // namespace Edit
