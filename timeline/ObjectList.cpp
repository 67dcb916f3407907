/*
 * Copies objects and places a block of copies in the current scene. A paste measures the list into
 * one frame span per layer, moves the whole block later in time until no span meets an object,
 * then inserts it; canPlaceObjectList keeps the frames and steps the layer offset instead. Spans
 * are the shared state: calcObjectListRange fills them, both placement tests read them and
 * insertObjectList empties them, so the list must be measured again before the next test.
 */
#include "timeline/ObjectList.h"

#include "timeline/EditService.h"
#include "timeline/GroupNumberTable.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cstdint>

namespace Edit {
namespace {

using LayerObjectManager::saturate;

// Whether a span moved by the offsets meets an object of the scene; the frame offset that clears it.
bool collides(const Scene& scene, int32_t layer, const ObjectList::Span& span, int32_t df,
              int32_t& clearOffset) {
    const LayerSlot& slot = scene.getLayer(layer);
    // Only the object just before this position is tested: of those starting no later than the
    // moved end it starts last. A span 0 to 9 with df 100 covers 100 to 109; an object at 105 to
    // 120 meets it and yields clearOffset 121.
    const auto after = slot.upperBoundObject(saturate(int64_t(span.last) + df));
    if (after == slot.objects.begin())
        return false;
    const ObjectHandle& before = *(after - 1);
    if (before->end < int64_t(span.first) + df)
        return false;
    const int32_t cleared = saturate(int64_t(before->end) + 1 - span.first);
    // At the end of the frame range the block cannot move on: it stays where it collides.
    if (cleared <= df)
        return false;
    clearOffset = cleared;
    return true;
}

Scene& currentScene() {
    return *EditService::instance()->currentScene();
}

} // namespace

void Object::clone(ObjectList& list, const ObjectHandle& source) {
    ObjectHandle copy = create(source->layer, source->start, source->end);
    copy->copyContent(*source);
    // Kept as a plain handle: the copy is no member, the group only tells which copies belong together.
    copy->group = source->group;
    list.objects.push_back(std::move(copy));
}

void LayerObjectManager::calcObjectListRange(ObjectList& list) {
    list.spans.clear();
    if (list.objects.empty()) {
        list.topLayer = list.bottomLayer = list.firstFrame = list.lastFrame = 0;
        return;
    }
    const Object& first = *list.objects.front();
    list.topLayer = list.bottomLayer = first.layer;
    list.firstFrame = first.start;
    list.lastFrame = first.end;
    for (const ObjectHandle& object : list.objects) {
        // A span also covers the gaps between its objects: 0 to 9 and 50 to 59 on one layer give 0
        // to 59, so a scene object at 20 to 30 counts as a collision.
        const auto [span, added] =
            list.spans.try_emplace(object->layer, ObjectList::Span{object->start, object->end});
        if (!added) {
            span->second.first = std::min(span->second.first, object->start);
            span->second.last = std::max(span->second.last, object->end);
        }
        list.topLayer = std::min(list.topLayer, object->layer);
        list.bottomLayer = std::max(list.bottomLayer, object->layer);
        list.firstFrame = std::min(list.firstFrame, object->start);
        list.lastFrame = std::max(list.lastFrame, object->end);
    }
}

void LayerObjectManager::pasteObjectList(ObjectList& list, int32_t layer, int32_t frame, bool focusFirst) {
    calcObjectListRange(list);
    const int32_t dl = layer - list.topLayer;
    int32_t df = frame - list.firstFrame;
    const Scene& scene = currentScene();
    // Each hit raises df and restarts over all spans, because the new offset may meet an object on
    // a layer that had passed. collides reports only offsets greater than df, so the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [n, span] : list.spans) {
            int32_t clearOffset = 0;
            if (collides(scene, n + dl, span, df, clearOffset)) {
                df = clearOffset;
                moved = true;
                break;
            }
        }
    }
    insertObjectList(list, dl, df, focusFirst);
}

bool LayerObjectManager::canPlaceObjectList(ObjectList& list, int32_t frameOffset, int32_t& layerOffset) {
    const Scene& scene = currentScene();
    for (const auto& [n, span] : list.spans) {
        int32_t clearOffset = 0;
        if (collides(scene, n + layerOffset, span, frameOffset, clearOffset)) {
            // One call tries one layer offset. The raised offset goes back through the reference,
            // so the caller can repeat the call until it returns true.
            ++layerOffset;
            return false;
        }
    }
    return true;
}

void LayerObjectManager::insertObjectList(ObjectList& list, int32_t layerOffset, int32_t frameOffset,
                                          bool focusFirst) {
    UpdateSection scope = EditService::instance()->beginUpdate();
    scope.layoutObjects = true;
    scope.refreshTimeSetting = true;
    scope.notifyObject = true;
    Scene& scene = *scope.scene;
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (undo)
        undo->beginRecord(scope);
    GroupNumberTable groups;
    bool first = true;
    for (const ObjectHandle& source : list.objects) {
        const int32_t layer = source->layer + layerOffset;
        // The zero range is provisional; the shifted range is set after the content is copied.
        const ObjectHandle object = addObject(scene, layer, 0, 0);
        object->copyContent(*source);
        object->start = saturate(int64_t(source->start) + frameOffset);
        object->end = saturate(int64_t(source->end) + frameOffset);
        if (undo)
            undo->addCreate(object);
        if (source->getGroup()) {
            if (undo)
                undo->add<ObjectUndoGroup>(object);
            // Sources that share a group handle get the same number and so end up in one group.
            // Unlike the plain handle set in clone, setGroup makes the object a member.
            object->setGroup(groups.groupOf(groups.numberOf(source->getGroup())));
        }
        if (focusFirst && first && scene.focusObject != object) {
            scene.focusObject = object;
            scope.notifyFocus = true;
        }
        first = false;
    }
    list.spans.clear();
    scope.end();
}

} // namespace Edit
