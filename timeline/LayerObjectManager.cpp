#include "timeline/LayerObjectManager.h"

#include "core/Error.h"
#include "effect/EffectService.h"
#include "timeline/EffectManager.h"
#include "timeline/Scene.h"

#include <algorithm>

namespace Edit::LayerObjectManager {
namespace {

ObjectHandle& append(Scene& scene, int32_t layer, int32_t start, int32_t end) {
    if (layer < 0 || layer > kMaxLayer)
        throw System::Error::withNote("Edit::LayerObjectManager::addObject", "invalid layer number.");
    scene.reserveLayer(layer);
    LayerSlot& slot = scene.getLayer(layer);
    slot.needSort = true;
    slot.objects.push_back(Object::create(layer, start, end));
    return slot.objects.back();
}

// The slot an object says it is on; the shared empty slot is never marked.
LayerSlot* markableSlot(Scene& scene, int32_t layer) {
    LayerSlot& slot = scene.getLayer(layer);
    return slot.isEmptySlot() ? nullptr : &slot;
}

void markChanged(Scene& scene, const Object& object) {
    if (LayerSlot* slot = markableSlot(scene, object.layer)) {
        slot->needSort = true;
        slot->needControlList = slot->needControlList || object.isControl;
    }
}

// The first object after `object` on its layer that could limit its end.
const ObjectHandle* nextObject(const Scene& scene, const Object& object) {
    const LayerSlot& slot = scene.getLayer(object.layer);
    const auto found = slot.lowerBoundObject(object.end + 1);
    if (found == slot.objects.end() || found->get() == &object)
        return nullptr;
    return &*found;
}

} // namespace

ObjectHandle& createObject(Scene& scene, std::u16string_view effectName, int32_t layer, int32_t start,
                           int32_t end) {
    ObjectHandle& handle = append(scene, layer, start, end);
    const ObjectHandle object = handle;
    try {
        Effect::EffectService* service = object->effectService;
        if (!service)
            throw System::Error::withNote("Edit::LayerObjectManager::createObject",
                                          "singleton instance not created.");
        Effect::EffectDefine& define = service->findEffect(effectName);
        EffectManager::EffectHandle* top = EffectManager::setEffectByDefine(*object, define);
        (*top)->setItemData(define.loadDefault());
        EffectManager::resizeItemValues(*object);
    } catch (...) {
        removeObject(scene.getLayer(object->layer), object);
        throw;
    }
    if (object->isControl)
        scene.getLayer(layer).needControlList = true;
    return scene.getLayer(layer).objects.back();
}

ObjectHandle& addObject(Scene& scene, int32_t layer, int32_t start, int32_t end) {
    ObjectHandle& handle = append(scene, layer, start, end);
    scene.getLayer(layer).needControlList = true;
    return handle;
}

void moveObjectToLayer(Scene& scene, const ObjectHandle& object, int32_t layer) {
    if (layer < 0 || layer > kMaxLayer)
        throw System::Error::withNote("Edit::LayerObjectManager::moveObjectToLayer", "invalid layer number.");
    scene.reserveLayer(layer);
    if (LayerSlot* old = markableSlot(scene, object->layer)) {
        old->needRemove = true;
        old->needControlList = old->needControlList || object->isControl;
    }
    object->layer = layer;
    LayerSlot& slot = scene.getLayer(layer);
    slot.needSort = true;
    slot.needControlList = slot.needControlList || object->isControl;
    slot.objects.push_back(object);
}

void removeObject(LayerSlot& slot, const ObjectHandle& object) {
    std::erase(slot.objects, object);
}

void setObjectLength(Scene& scene, const ObjectHandle& object, int32_t length, bool moveStart) {
    if (!object->sections.empty())
        return;
    const int32_t span = std::max(length - 1, 0);
    const int32_t current = object->end - object->start;
    if (span == current)
        return;
    const LayerSlot& slot = scene.getLayer(object->layer);
    if (current > span) {
        if (moveStart)
            object->start = object->end - span;
        else
            object->end = object->start + span;
        return;
    }
    if (moveStart) {
        int32_t start = object->end - span;
        const auto after = slot.upperBoundObject(object->start - 1);
        if (after != slot.objects.begin()) {
            const ObjectHandle& before = *(after - 1);
            if (before != object && start <= before->end)
                start = before->end + 1;
        }
        object->start = start;
        return;
    }
    int32_t end = object->start + span;
    if (const ObjectHandle* next = nextObject(scene, *object); next && end >= (*next)->start)
        end = (*next)->start - 1;
    object->end = end;
}

void changeObjectLength(Scene& scene, const ObjectHandle& object, int32_t length) {
    int32_t newEnd = object->start + length - 1;
    if (const ObjectHandle* next = nextObject(scene, *object); next && newEnd >= (*next)->start)
        newEnd = (*next)->start - 1;
    if (newEnd == object->end)
        return;
    const float ratio = float(newEnd - object->start) / float(std::max(object->end - object->start, 1));
    int32_t previous = 0;
    for (int32_t& offset : object->sections) {
        offset = std::max(previous + 1, static_cast<int32_t>(float(offset) * ratio));
        previous = offset;
    }
    object->end = std::max(object->start + previous + 1, newEnd);
    markChanged(scene, *object);
}

void changeSectionLength(Scene& scene, const ObjectHandle& object, int32_t section, int32_t length) {
    const int32_t a = object->point(section);
    const int32_t b = object->point(section + 1);
    int32_t newEnd = object->end - b + a + length;
    if (const ObjectHandle* next = nextObject(scene, *object); next && newEnd >= (*next)->start)
        newEnd = (*next)->start - 1;
    const int32_t d = newEnd - object->end;
    for (size_t i = static_cast<size_t>(std::max(section, 0)); i < object->sections.size(); ++i)
        object->sections[i] += d;
    object->end += d;
    markChanged(scene, *object);
}

} // namespace Edit::LayerObjectManager
