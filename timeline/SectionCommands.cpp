/*
 * Carries out timeline edits: placing an object, adding and deleting section points, changing
 * object and section lengths, and grouping. Commands that may have nothing to do settle that first
 * and return before opening an update. The rest follow one order: beginUpdate gives the scope, its
 * flags say what must be refreshed, beginRecord gives the undo service, the targets are changed,
 * and scope.end() closes the update. A target that already exists gets its undo item before it is
 * changed, so that the item can hold the old state.
 */
#include "core/Log.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <optional>

namespace Edit {
namespace {

using CommandSupport::beginRecord;
using LayerObjectManager::saturate;

EditService& service() {
    return *EditService::instance();
}

// The frames of 80 pixels of the timeline at the scene's zoom.
int32_t newObjectLength(const Scene& scene) {
    // A zoom of 10000 gives 80 frames and 20000 gives 40. A zoom of zero or less counts as 1,
    // which keeps the division defined.
    return 800000 / std::max(scene.zoom.value, 1);
}

// Lengths below two frames become one frame.
std::optional<int32_t> askLength(const char16_t* title, int64_t frames) {
    // An absent dialog service and a dialog that returns no value both give nullopt, and the
    // callers take either as "change nothing".
    auto* dialogs = System::findService<CommandDialogs>();
    if (!dialogs)
        return std::nullopt;
    // Callers compute the length in 64 bits because a difference of two int32_t frames may not fit
    // in 32; saturate brings it back to the dialog's type.
    const std::optional<int32_t> entered = dialogs->askFrameLength(title, saturate(frames));
    if (!entered)
        return std::nullopt;
    return *entered >= 2 ? *entered : 1;
}

// Shared by the commands that add or delete points. It leaves layoutObjects alone, unlike creating
// an object or changing a length.
void setSectionFlags(UpdateSection& scope) {
    scope.rebuildSetting = scope.refreshTimeSetting = scope.refreshColorSetting = true;
    scope.refreshTextSetting = scope.notifyObject = true;
}

// The undo item comes first so that it records the section list without the new point. The item
// values at the frame are also read before the split, while the section is still whole, and handed
// to the new point.
void insertPoint(Undo::UndoService& undo, const ObjectHandle& object, int32_t frame) {
    undo.add<ObjectUndoSection>(object);
    const Effect::ValueOverrides values = EffectManager::getItemValues(*object, frame, false);
    object->createSection(frame, &values);
}

// The point standing exactly at the frame, or 0 for none.
int32_t pointAt(const Object& object, int32_t frame) {
    // Index 0 is the object's own start and is never reported, so 0 can mean "none". With a point
    // 1 at frame 130 and the next at 160, frame 130 gives 1, while frame 145 lies in the same
    // section but is not equal to 130 and gives 0.
    const int32_t k = object.getSectionIndex(frame);
    return k > 0 && object.point(k) == frame ? k : 0;
}

// An empty target list gives false, so callers need no separate check for it.
bool anyTarget(const std::vector<ObjectHandle>& targets, const std::function<bool(const Object&)>& test) {
    return std::any_of(targets.begin(), targets.end(),
                       [&](const ObjectHandle& object) { return test(*object); });
}

} // namespace

void EditCommand::createObject(std::u16string_view effectName, int32_t layer, int32_t frame,
                               const CreateCallback& callback) {
    System::Log::info("Edit::EditCommand::createObject", u"create object [%s] layer=%d frame=%d",
                      std::u16string(effectName).c_str(), layer, frame);
    UpdateSection scope = service().beginUpdate();
    scope.layoutObjects = scope.refreshTimeSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    // Positions are kept in 64 bits while the loop below pushes them along, so that they cannot
    // overflow before saturate narrows them.
    int64_t start = frame;
    int64_t end = start + newObjectLength(scene);
    const LayerSlot& slot = scene.reserveLayer(layer);
    // Looks for the first free gap from the wanted frame on. An object in the way pushes start and
    // end by the same amount, which keeps the length; the first object beyond start cuts the end
    // to the frame before it. With a wanted range of 10 to 90 and objects at 0 to 19 and 50 to 70,
    // the first pushes the range to 20 to 100 and the second cuts it to 20 to 49.
    for (auto next = slot.lowerBoundObject(frame); next != slot.objects.end(); ++next) {
        if ((*next)->start > start) {
            end = std::min<int64_t>(end, int64_t((*next)->start) - 1);
            break;
        }
        const int64_t d = int64_t((*next)->end) - start + 1;
        start += d;
        end += d;
    }
    const ObjectHandle object =
        LayerObjectManager::createObject(scene, effectName, layer, saturate(start), saturate(end));
    // The callback gets the open scope, so what it does to the new object belongs to this same
    // update and comes before the creation is recorded.
    if (callback)
        callback(object, scope);
    undo.addCreate(object);
    if (scene.focusObject != object) {
        scene.focusObject = object;
        scope.notifyFocus = true;
    }
    scope.end();
}

void EditCommand::createSection(const ObjectHandle& object, int32_t frame) {
    // Checked before beginUpdate, so a refused frame opens no update and leaves no undo record.
    if (!object->hasSplittableSection(frame))
        return;
    System::Log::info("Edit::EditCommand::createSection", "create section layer=%d frame=%d", object->layer,
                      frame);
    UpdateSection scope = service().beginUpdate();
    setSectionFlags(scope);
    // Names the one object concerned; the overloads that work on several targets leave this field
    // unset.
    scope.object = object;
    insertPoint(beginRecord(scope), object, frame);
    scope.end();
}

void EditCommand::createSection(int32_t frame) {
    const std::vector<ObjectHandle> targets = editTargets(*service().currentScene());
    // Used twice: once to see whether an update is worth opening, and again for each target, since
    // one that passes says nothing about the others. The number logged counts the targets, not the
    // objects split.
    const auto can = [frame](const Object& object) { return object.canCreateSection(frame); };
    if (!anyTarget(targets, can))
        return;
    System::Log::info("Edit::EditCommand::createSection", "create section frame=%d num=%d", frame,
                      int(targets.size()));
    UpdateSection scope = service().beginUpdate();
    setSectionFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    for (const ObjectHandle& object : targets) {
        if (can(*object))
            insertPoint(undo, object, frame);
    }
    scope.end();
}

void EditCommand::deleteSection(const ObjectHandle& object, int32_t point) {
    // Point 0 is the object's start and cannot be deleted, so the valid range is 1 to
    // sectionPointCount().
    if (point < 1 || point > object->sectionPointCount())
        return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section layer=%d frame=%d section=%d",
                      object->layer, object->start, point);
    UpdateSection scope = service().beginUpdate();
    setSectionFlags(scope);
    scope.object = object;
    beginRecord(scope).add<ObjectUndoSection>(object);
    object->deleteSectionPoint(point);
    scope.end();
}

void EditCommand::deleteSection(int32_t frame) {
    const std::vector<ObjectHandle> targets = editTargets(*service().currentScene());
    const auto has = [frame](const Object& object) { return pointAt(object, frame) > 0; };
    if (!anyTarget(targets, has))
        return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section frame=%d num=%d", frame,
                      int(targets.size()));
    UpdateSection scope = service().beginUpdate();
    setSectionFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    for (const ObjectHandle& object : targets) {
        // The index is looked up for each object, because the same frame can be a different point
        // in each, or none.
        const int32_t k = pointAt(*object, frame);
        if (k == 0)
            continue;
        undo.add<ObjectUndoSection>(object);
        object->deleteSectionPoint(k);
    }
    scope.end();
}

// Uses the same targets and test as createSection(int32_t), so the answer agrees with what that
// command would do; change both together.
bool EditCommand::canCreateSection(int32_t frame) {
    return anyTarget(editTargets(*service().currentScene()),
                     [frame](const Object& object) { return object.canCreateSection(frame); });
}

bool EditCommand::canDeleteSection(int32_t frame) {
    // Exactly the targets the command changes: a point other than the start standing at the frame.
    return anyTarget(editTargets(*service().currentScene()),
                     [frame](const Object& object) { return pointAt(object, frame) > 0; });
}

void EditCommand::changeObjectLength() {
    const std::vector<ObjectHandle> targets = editTargets(*service().currentScene());
    if (targets.empty())
        return;
    // The dialog proposes the first target's length, but the answer is applied to all targets. The
    // end frame is inclusive, hence the + 1: frames 10 to 19 are 10 long.
    const Object& first = *targets.front();
    const std::optional<int32_t> length =
        askLength(u"オブジェクトの長さを変更", int64_t(first.end) - first.start + 1);
    if (!length)
        return;
    System::Log::info("Edit::EditCommand::changeObjectLength", "change object length num=%d length=%d",
                      int(targets.size()), *length);
    UpdateSection scope = service().beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = scope.notifyObject = true;
    Undo::UndoService& undo = beginRecord(scope);
    for (const ObjectHandle& object : targets) {
        // ObjectUndoUpdate holds the layer, the span and the sections together, as a new length
        // can affect more than the end frame.
        undo.add<ObjectUndoUpdate>(object);
        LayerObjectManager::changeObjectLength(*scope.scene, object, *length);
    }
    scope.end();
}

void EditCommand::changeSectionLength(const ObjectHandle& object, int32_t section) {
    // Here 0 is valid, unlike in deleteSection: this counts sections, and n points divide an
    // object into n + 1 sections, numbered 0 to n.
    if (section < 0 || section > object->sectionPointCount())
        return;
    // The next point is where the following section begins, so no + 1 is needed: points at 30 and
    // 60 make a section of 30 frames. For the last section this asks for the point one past
    // sectionPointCount().
    const std::optional<int32_t> length =
        askLength(u"区間の長さを変更", int64_t(object->point(section + 1)) - object->point(section));
    if (!length)
        return;
    System::Log::info("Edit::EditCommand::changeSectionLength", "change section length section=%d length=%d",
                      section, *length);
    UpdateSection scope = service().beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = scope.notifyObject = true;
    beginRecord(scope).add<ObjectUndoUpdate>(object);
    LayerObjectManager::changeSectionLength(*scope.scene, object, section, *length);
    scope.end();
}

void EditCommand::setGroup() {
    // Works on the selection itself rather than on editTargets, and on a copy of the list. A group
    // needs at least two objects.
    const std::vector<ObjectHandle> selection = service().currentScene()->selection;
    if (selection.size() < 2)
        return;
    System::Log::info("Edit::EditCommand::setGroup", "set group object num=%d", int(selection.size()));
    UpdateSection scope = service().beginUpdate();
    Undo::UndoService& undo = beginRecord(scope);
    // Sharing this one pointer is what makes the objects a group. An object that belonged to
    // another group gets the new pointer in its place.
    const auto group = std::make_shared<Group>();
    for (const ObjectHandle& object : selection) {
        undo.add<ObjectUndoGroup>(object);
        object->setGroup(group);
    }
    scope.end();
}

void EditCommand::clearGroup() {
    const std::vector<ObjectHandle> targets = editTargets(*service().currentScene());
    // Like its menu entry: nothing to do unless a target is grouped.
    if (!anyTarget(targets, [](const Object& object) { return object.getGroup() != nullptr; }))
        return;
    System::Log::info("Edit::EditCommand::clearGroup", "%s", "clear group object");
    UpdateSection scope = service().beginUpdate();
    Undo::UndoService& undo = beginRecord(scope);
    // Targets without a group are recorded too; their before and after pointers are both null, so
    // ObjectUndoGroup::commit reports no change for them.
    for (const ObjectHandle& object : targets) {
        undo.add<ObjectUndoGroup>(object);
        object->setGroup(nullptr);
    }
    scope.end();
}

} // namespace Edit
