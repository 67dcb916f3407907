/*
 * Carries out the object commands of the timeline: delete, split, copy, paste, duplicate and
 * separating audio. They take their objects from the selection or the focus, or from the clipboard
 * when pasting, and return before any scene change when there is nothing to do. Delete, split and
 * audio separation open an update scope, start recording, edit and end the scope; paste and
 * duplicate hand cloned lists to the layer object manager. A dropped object is not erased on the
 * spot: its slot is marked and its layer becomes -1, which later target searches test.
 */
#include "timeline/EditCommand.h"

#include "core/Log.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/GroupNumberTable.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/ObjectList.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace Edit {

using LayerObjectManager::saturate;

// The selection wins over the focus. When it holds nothing but objects that left the scene, the
// result is empty and the focused object is not used instead.
std::vector<ObjectHandle> EditCommand::editTargets(const Scene& scene) {
    if (!scene.selection.empty()) {
        // A split leaves the objects it replaced in the selection; they are no longer in the scene.
        std::vector<ObjectHandle> targets;
        std::copy_if(scene.selection.begin(), scene.selection.end(), std::back_inserter(targets),
                     [](const ObjectHandle& object) { return object->layer != -1; });
        return targets;
    }
    if (scene.focusObject && scene.focusObject->layer != -1)
        return {scene.focusObject};
    return {};
}

namespace CommandSupport {

Undo::UndoService& beginRecord(UpdateSection& scope) {
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "edit commands record undo steps");
    undo->beginRecord(scope);
    return *undo;
}

Undo::UndoService& joinRecord(UpdateSection& scope) {
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "edit commands record undo steps");
    if (!undo->recording)
        undo->beginRecord(scope);
    return *undo;
}

void dropObject(Scene& scene, const ObjectHandle& object) {
    if (LayerSlot* slot = LayerObjectManager::markableSlot(scene, object->layer)) {
        // The slot's object list itself is left alone; the flags ask for the removal. An earlier
        // request for the control list is kept, also when this object is no control object.
        slot->needRemove = true;
        slot->needControlList = slot->needControlList || object->isControl;
    }
    object->layer = -1;
}

void deleteRecorded(Undo::UndoService& undo, Scene& scene, const ObjectHandle& object) {
    // The item is added while the object still has its layer number; dropObject sets it to -1.
    undo.add<ObjectUndoCreateDelete>(object);
    dropObject(scene, object);
}

void sendInputEvent(UpdateSection& scope, const ObjectHandle& object, Effect::EffectEventRecord record) {
    if (object->effects.empty() || object->effects.front()->kind() != Effect::kKindInput)
        return;
    // The caller sets the kind and the fields that go with it; scope, object and first effect are
    // filled in here. Objects without an input effect in first place get no event.
    record.scope = &scope;
    record.object = object;
    record.firstEffect = object->effects.front();
    record.firstEffect->handleEvent(record);
}

bool splitPieces(UpdateSection& scope, const ObjectHandle& object, int32_t frame, ObjectHandle& left,
                 ObjectHandle& right) {
    Scene& scene = *scope.scene;
    // Both pieces start with the full range of the object and share its layer until splitAt gives
    // them their parts. The original stays in place, and deleting it is left to the caller.
    left = LayerObjectManager::addObject(scene, object->layer, object->start, object->end);
    right = LayerObjectManager::addObject(scene, object->layer, object->start, object->end);
    if (!object->splitAt(frame, *left, *right, nullptr)) {
        dropObject(scene, left);
        dropObject(scene, right);
        return false;
    }
    left->isControl = right->isControl = object->isControl;
    for (const ObjectHandle* piece : {&left, &right}) {
        Effect::EffectEventRecord record;
        record.kind = Effect::EffectEventRecord::kSplit;
        record.splitObject = object;
        sendInputEvent(scope, *piece, std::move(record));
    }
    return true;
}

} // namespace CommandSupport

namespace {

using namespace CommandSupport;

// Places a list below its own layers: the first layer offset at which no span of it meets an object.
void placeBelow(ObjectList& list, int32_t frameOffset) {
    LayerObjectManager::calcObjectListRange(list);
    // Needs the range from the line above. A list on layers 2 to 4 starts with offset 2; a list on
    // one layer starts with 0 and can stay on its layer when its frames are free there.
    int32_t layerOffset = list.bottomLayer - list.topLayer;
    // canPlaceObjectList moves layerOffset on when the list does not fit, which is what lets the
    // empty loop end.
    while (!LayerObjectManager::canPlaceObjectList(list, frameOffset, layerOffset)) {
    }
    LayerObjectManager::insertObjectList(list, layerOffset, frameOffset, false);
}

// The audio track count of an object that can give its audio to objects of its own, else 0.
int32_t separableTracks(const std::vector<ObjectHandle>& targets) {
    if (targets.size() != 1)
        return 0;
    const EffectList& effects = targets.front()->effects;
    if (effects.size() < 2)
        return 0;
    const Effect::EffectBase& input = *effects[0];
    if (input.kind() != Effect::kKindInput || input.media() != Effect::kMediaBoth ||
        effects[1]->media() != Effect::kMediaBoth || input.getProperty(0) == 0)
        return 0;
    // A property value of 0 still gives one track, so the result 0 is left to mean that nothing
    // can be separated; a value of 3 gives 3.
    return std::max(input.getProperty(1), 1);
}

// Replaces the object's output by a fresh effect of that name with its stored defaults.
void replaceOutput(Object& object, std::u16string_view name) {
    Effect::EffectDefine& define = object.effectService->findEffect(name);
    EffectManager::EffectHandle* output = EffectManager::setEffectByDefine(object, define);
    (*output)->setItemData(define.loadDefault());
    // The defaults are loaded without regard to this object, so the values are fitted to its
    // sections before the list is validated.
    EffectManager::resizeItemValues(**output, object.sectionPointCount() + 1);
    EffectManager::validateEffectList(object);
}

// The first layer from `layer` down whose objects leave [start, end] free.
int32_t freeLayerBelow(const Scene& scene, int32_t layer, int32_t start, int32_t end) {
    // separateAudioObject passes the video's own layer, which the video itself occupies, so its
    // search ends on a layer further down.
    while (scene.getLayer(layer).findNearestObject(start, end))
        ++layer;
    return layer;
}

} // namespace

void EditCommand::deleteObject() {
    EditService& service = *EditService::instance();
    const std::vector<ObjectHandle> targets = editTargets(*service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::deleteObject", "delete object num=%d", int(targets.size()));
    UpdateSection scope = service.beginUpdate();
    scope.layoutObjects = scope.refreshTimeSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    for (const ObjectHandle& object : targets)
        deleteRecorded(undo, scene, object);
    scene.clearSelection();
    scope.end();
}

void EditCommand::splitObject(int32_t frame) {
    EditService& service = *EditService::instance();
    const std::vector<ObjectHandle> targets = editTargets(*service.currentScene());
    const auto splittable = [frame](const ObjectHandle& object) {
        // For an object at 10-20 the frames 11 to 20 split. Frame 10 would leave nothing on the
        // left, while 20 leaves a right piece of one frame.
        return object->start < frame && frame <= object->end;
    };
    // A frame that splits no target changes nothing: no line, no step.
    if (std::none_of(targets.begin(), targets.end(), splittable))
        return;
    System::Log::info("Edit::EditCommand::splitObject", "split object num=%d frame=%d", int(targets.size()),
                      frame);
    UpdateSection scope = service.beginUpdate();
    scope.layoutObjects = scope.refreshTimeSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    // Left pieces of one group meet again in a new group and right pieces in another; with a
    // single table both halves would end up in the same group.
    GroupNumberTable leftGroups;
    GroupNumberTable rightGroups;
    for (const ObjectHandle& object : targets) {
        if (!splittable(object))
            continue;
        ObjectHandle left;
        ObjectHandle right;
        if (!splitPieces(scope, object, frame, left, right))
            continue;
        undo.addCreate(left);
        undo.addCreate(right);
        if (const std::shared_ptr<Group>& group = object->getGroup()) {
            for (auto [piece, table] : {std::pair{&left, &leftGroups}, std::pair{&right, &rightGroups}}) {
                undo.add<ObjectUndoGroup>(*piece);
                (*piece)->setGroup(table->groupOf(table->numberOf(group)));
            }
        }
        // The original goes last, after its group has been read and both pieces are recorded.
        deleteRecorded(undo, scene, object);
        if (scene.focusObject == object) {
            scene.focusObject = right;
            scope.notifyFocus = true;
        }
    }
    scope.end();
}

void EditCommand::copyObject() {
    EditService& service = *EditService::instance();
    const std::vector<ObjectHandle> targets = editTargets(*service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::copyObject", "copy object num=%d", int(targets.size()));
    // Cleared after the check for targets, so copying with nothing to copy keeps the old content.
    service.clipboard.objects.clear();
    for (const ObjectHandle& object : targets)
        Object::clone(service.clipboard, object);
}

void EditCommand::pasteObject() {
    EditService& service = *EditService::instance();
    ObjectList& clipboard = service.clipboard;
    if (clipboard.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", int(clipboard.objects.size()));
    const Scene& scene = *service.currentScene();
    auto* timeline = System::findService<TimelinePointer>();
    if (const auto pointer = timeline ? timeline->objectAreaPointer() : std::nullopt) {
        // The pointer counts from the displayed layer and frame. With display layer 3, y 50 and
        // layer height 20 the layer is 5; with display frame 100, x 200 and zoom 5000 the frame is
        // 500. The lower bounds keep a zero height or zoom from dividing by zero, and 64 bits keep
        // the product from overflowing.
        const int64_t layer = int64_t(scene.displayLayer) + pointer->y / std::max(pointer->layerHeight, 1);
        const int64_t frame =
            scene.displayFrame + int64_t(pointer->x) * 10000 / std::max(scene.zoom.value, 1);
        LayerObjectManager::pasteObjectList(clipboard, saturate(std::max<int64_t>(layer, 0)),
                                            saturate(std::max<int64_t>(frame, 0)), false);
        return;
    }
    LayerObjectManager::calcObjectListRange(clipboard);
    const int32_t cursor = scene.cursorFrame;
    const bool inside = clipboard.firstFrame <= cursor && cursor <= clipboard.lastFrame;
    // A cursor within the copied span pastes at the original frames; otherwise the first frame
    // goes to the cursor. A span of 100-200 keeps its frames for cursor 150 and moves by 200 for
    // cursor 300.
    placeBelow(clipboard, inside ? 0 : saturate(int64_t(cursor) - clipboard.firstFrame));
}

void EditCommand::pasteObject(int32_t layer, int32_t frame) {
    EditService& service = *EditService::instance();
    ObjectList& clipboard = service.clipboard;
    if (clipboard.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", int(clipboard.objects.size()));
    LayerObjectManager::pasteObjectList(clipboard, layer, frame, false);
}

void EditCommand::duplicateObject() {
    EditService& service = *EditService::instance();
    const std::vector<ObjectHandle> targets = editTargets(*service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::duplicateObject", "duplicate object num=%d", int(targets.size()));
    // A list of its own, so the clipboard keeps its content.
    ObjectList copies;
    for (const ObjectHandle& object : targets)
        Object::clone(copies, object);
    placeBelow(copies, 0);
}

bool EditCommand::canSeparateAudio() {
    // The same test as in separateAudioObject, so the two agree on when the command applies.
    return separableTracks(editTargets(*EditService::instance()->currentScene())) > 0;
}

void EditCommand::separateAudioObject() {
    EditService& service = *EditService::instance();
    const std::vector<ObjectHandle> targets = editTargets(*service.currentScene());
    const int32_t tracks = separableTracks(targets);
    if (tracks == 0)
        return;
    const ObjectHandle& video = targets.front();
    System::Log::info("Edit::EditCommand::separateAudioObject", "separate audio layer=%d", video->layer);
    UpdateSection scope = service.beginUpdate();
    scope.layoutObjects = scope.rebuildSetting = scope.refreshTimeSetting = true;
    scope.refreshColorSetting = scope.refreshTextSetting = scope.notifyObject = true;
    scope.object = video;
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    for (int32_t track = 0; track < tracks; ++track) {
        // The slots stay sorted, so that the search below sees the audio objects already made.
        scene.updateLayerObjects();
        const int32_t layer = freeLayerBelow(scene, video->layer, video->start, video->end);
        const ObjectHandle audio = LayerObjectManager::addObject(scene, layer, video->start, video->end);
        audio->copyContent(*video);
        // With a single track there is nothing to choose, so the input is told its track number
        // when there are several.
        if (tracks > 1) {
            Effect::EffectEventRecord record;
            record.kind = Effect::EffectEventRecord::kAudioSeparated;
            record.audioTrack = track;
            sendInputEvent(scope, audio, std::move(record));
        }
        undo.addCreate(audio);
        // Added between the copy and the new output, while the audio object still has the copied
        // effects.
        undo.add<ObjectUndoEffect>(audio);
        replaceOutput(*audio, u"音声再生");
    }
    // The video changes after the loop, because the audio objects copy its content with the old
    // effects.
    undo.add<ObjectUndoEffect>(video);
    replaceOutput(*video, u"標準描画");
    scope.end();
}

} // namespace Edit
