/*
 * Adds objects to layer slots, moves them between layers and changes their length. Adding or
 * moving leaves marks on the slot instead of sorting it, so for a while a slot can hold objects
 * out of order or ones that have moved away. Length changes use nextObject, a binary search in the
 * slot, to find the object that limits growth. Occupancy answers overlap questions from its own
 * range maps, so it does not depend on the order of the slots.
 */
#include "timeline/LayerObjectManager.h"

#include "core/Error.h"
#include "effect/EffectService.h"
#include "timeline/EffectManager.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>

namespace Edit::LayerObjectManager {
namespace {

ObjectHandle& append(Scene& scene, int32_t layer, int32_t start, int32_t end) {
    if (layer < 0 || layer > kMaxLayer)
        throw System::Error::withNote("Edit::LayerObjectManager::addObject", "invalid layer number.");
    LayerSlot& slot = scene.reserveLayer(layer);
    slot.needSort = true;
    slot.objects.push_back(Object::create(layer, start, end));
    return slot.objects.back();
}

// The first object after `object` on its layer that could limit its end.
const ObjectHandle* nextObject(const Scene& scene, const Object& object) {
    // Nothing can follow the last frame, and end + 1 would overflow.
    if (object.end == INT32_MAX)
        return nullptr;
    const LayerSlot& slot = scene.getLayer(object.layer);
    const auto found = slot.lowerBoundObject(object.end + 1);
    if (found == slot.objects.end() || found->get() == &object)
        return nullptr;
    return &*found;
}

} // namespace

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

ObjectHandle& createObject(Scene& scene, std::u16string_view effectName, int32_t layer, int32_t start,
                           int32_t end) {
    // A copy of the handle, not the reference append returns: removeObject in the catch block
    // erases the slot's own handle while still comparing against this one.
    const ObjectHandle object = append(scene, layer, start, end);
    try {
        Effect::EffectService* service = object->effectService;
        if (!service)
            throw System::Error::withNote("Edit::LayerObjectManager::createObject",
                                          "singleton instance not created.");
        Effect::EffectDefine& define = service->findEffect(effectName);
        EffectManager::setEffectByDefine(*object, define);
        EffectManager::resizeItemValues(*object);
    } catch (...) {
        removeObject(scene.getLayer(object->layer), object);
        throw;
    }
    LayerSlot& slot = scene.getLayer(layer);
    if (object->isControl)
        slot.needControlList = true;
    return slot.objects.back();
}

ObjectHandle& addObject(Scene& scene, int32_t layer, int32_t start, int32_t end) {
    ObjectHandle& handle = append(scene, layer, start, end);
    // Marked without asking isControl, which createObject tests after setting the effect; here no
    // effect has been set yet.
    scene.getLayer(layer).needControlList = true;
    return handle;
}

void moveObjectToLayer(Scene& scene, const ObjectHandle& object, int32_t layer) {
    if (layer < 0 || layer > kMaxLayer)
        throw System::Error::withNote("Edit::LayerObjectManager::moveObjectToLayer", "invalid layer number.");
    LayerSlot& slot = scene.reserveLayer(layer);
    if (LayerSlot* old = markableSlot(scene, object->layer)) {
        // The old slot still lists the object here; a layer that no longer matches the slot shows
        // that it has left.
        old->needRemove = true;
        old->needControlList = old->needControlList || object->isControl;
    }
    object->layer = layer;
    slot.needSort = true;
    slot.needControlList = slot.needControlList || object->isControl;
    slot.objects.push_back(object);
}

void removeObject(LayerSlot& slot, const ObjectHandle& object) {
    std::erase(slot.objects, object);
}

bool Occupancy::meets(const Scene& scene, int32_t layer, int32_t start, int32_t end) {
    const Ranges& ranges = rangesOf(scene, layer);
    // Of ranges that never overlap, only the last one starting at or before `end` can reach `start`.
    const auto after = ranges.upper_bound(end);
    return after != ranges.begin() && std::prev(after)->second >= start;
}

void Occupancy::take(const Scene& scene, int32_t layer, int32_t start, int32_t end) {
    // Callers must ask meets first: emplace would silently ignore a second range with the same
    // start.
    assert(!meets(scene, layer, start, end));
    rangesOf(scene, layer).emplace(start, end);
}

Occupancy::Ranges& Occupancy::rangesOf(const Scene& scene, int32_t layer) {
    // Filled once per scene and layer; objects placed after that count only when reported through
    // take.
    const auto [found, added] = layers_.try_emplace({&scene, layer});
    if (added) {
        // The objects the layer held before the reading began; those marked to leave it are gone.
        for (const ObjectHandle& object : scene.getLayer(layer).objects) {
            if (object->layer == layer)
                found->second.emplace(object->start, object->end);
        }
    }
    return found->second;
}

void setObjectLength(Scene& scene, const ObjectHandle& object, int32_t length, bool moveStart) {
    // Section points are not rescaled here, so an object that has them keeps its length.
    if (!object->sections.empty())
        return;
    // A length of zero or less is treated as one frame. Frames 10 to 19 cut to length 5 have span
    // 4 and become 10 to 14, or 15 to 19 when the start moves.
    const int64_t span = std::max(int64_t(length) - 1, int64_t(0));
    const int64_t current = int64_t(object->end) - object->start;
    if (span == current)
        return;
    const LayerSlot& slot = scene.getLayer(object->layer);
    if (current > span) {
        if (moveStart)
            object->start = saturate(object->end - span);
        else
            object->end = saturate(object->start + span);
        return;
    }
    if (moveStart) {
        int32_t start = saturate(object->end - span);
        // Searching from start - 1 gives the first object that starts at or after this one's
        // start, so the entry before it is the left neighbour. Frames 20 to 29 grown to length 20
        // would start at 10; a neighbour ending at 14 holds the start at 15.
        const auto after = slot.upperBoundObject(saturate(int64_t(object->start) - 1));
        if (after != slot.objects.begin()) {
            const ObjectHandle& before = *(after - 1);
            if (before != object && start <= before->end)
                start = before->end + 1;
        }
        object->start = start;
        return;
    }
    int32_t end = saturate(object->start + span);
    if (const ObjectHandle* next = nextObject(scene, *object); next && end >= (*next)->start)
        end = (*next)->start - 1;
    object->end = end;
}

void changeObjectLength(Scene& scene, const ObjectHandle& object, int32_t length) {
    int32_t newEnd = saturate(int64_t(object->start) + length - 1);
    if (const ObjectHandle* next = nextObject(scene, *object); next && newEnd >= (*next)->start)
        newEnd = (*next)->start - 1;
    if (newEnd == object->end)
        return;
    const float ratio = float(int64_t(newEnd) - object->start) /
                        float(std::max(int64_t(object->end) - object->start, int64_t(1)));
    int64_t previous = 0;
    for (int32_t& offset : object->sections) {
        // A float at or beyond 2^31 has no int32 value; the product stops at the frame range's edge.
        const float scaled = std::clamp(float(offset) * ratio, -2147483648.0f, 2147483520.0f);
        // Each point stays at least one frame behind the one before it. Shrinking 0 to 100 with
        // points 10 and 20 to length 6 scales them to 0 and 1; they become 1 and 2.
        previous = std::max(previous + 1, static_cast<int64_t>(scaled));
        offset = saturate(previous);
    }
    object->end = saturate(std::max(object->start + previous + 1, int64_t(newEnd)));
    markChanged(scene, *object);
}

void changeSectionLength(Scene& scene, const ObjectHandle& object, int32_t section, int32_t length) {
    const int32_t a = object->point(section);
    const int32_t b = object->point(section + 1);
    // The end moves by the section's change in length. In 0 to 100 with points 40 and 70, giving
    // section 1 the length 40 instead of 30 moves the end to 110.
    int32_t newEnd = saturate(int64_t(object->end) - b + a + length);
    if (const ObjectHandle* next = nextObject(scene, *object); next && newEnd >= (*next)->start)
        newEnd = (*next)->start - 1;
    const int64_t d = int64_t(newEnd) - object->end;
    // Section k ends at sections[k], so its own end point and the later ones shift; for the last
    // section only the object's end moves.
    for (size_t i = static_cast<size_t>(std::max(section, 0)); i < object->sections.size(); ++i)
        object->sections[i] = saturate(object->sections[i] + d);
    object->end = newEnd;
    markChanged(scene, *object);
}

} // namespace Edit::LayerObjectManager
