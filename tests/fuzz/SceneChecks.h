#pragma once

// What a scene must hold after any reader has filled it: every object on the layer of its slot, inside
// the frame range, with its section points strictly inside it, and no two objects of a layer meeting.

#include "Setup.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Scene.h"

#include <string>

namespace FuzzSupport {

inline void checkObject(const Edit::Object& object) {
    if (object.start < 0 || object.start > object.end)
        fail("an object with a bad frame range",
             std::to_string(object.start) + "-" + std::to_string(object.end));
    if (object.layer < 0 || object.layer > Edit::LayerObjectManager::kMaxLayer)
        fail("an object on no layer", std::to_string(object.layer));
    int32_t previous = 0;
    for (const int32_t offset : object.sections) {
        if (offset <= previous || object.start + int64_t(offset) >= object.end)
            fail("a section point outside its object", std::to_string(offset));
        previous = offset;
    }
}

inline void checkScene(Edit::Scene& scene) {
    scene.updateLayerObjects();
    for (const auto& [index, slot] : scene.layerSlots()) {
        const Edit::Object* before = nullptr;
        for (const Edit::ObjectHandle& object : slot->objects) {
            checkObject(*object);
            if (object->layer != index)
                fail("an object in the slot of another layer", std::to_string(index));
            if (before && before->end >= object->start)
                fail("two objects of a layer meet", std::to_string(index));
            before = object.get();
        }
    }
}

} // namespace FuzzSupport
