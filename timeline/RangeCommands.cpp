/*
 * Cuts, trims and shifts objects on the layers of the current scene, either whole objects or just
 * the parts that fall in the selected frame range. The commands work out their targets and leave
 * early when there is nothing to do; then they open an update scope, start an undo record and
 * change the scene. Partial cuts go through one splitting helper that puts the pieces taken away
 * on the clipboard. Closing gaps reads that clipboard back to learn which frames were freed, so it
 * must hold just the objects of the running command. Moves are recorded for undo before the frames
 * change.
 */
#include "core/ErrorDialogs.h"
#include "core/EventService.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/TranslateService.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/ObjectList.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <map>
#include <optional>

namespace Edit {
namespace {

using namespace CommandSupport;
using LayerObjectManager::saturate;

// Both ends are included, so {10, 19} is ten frames; the pair from selectedRange instead leaves
// its end out.
struct Range {
    int32_t start;
    int32_t end;
};
// Removed or empty frames per layer.
using GapMap = std::map<int32_t, std::vector<Range>>;

// The commands may run only while the edit service exists, since the instance is used unchecked.
EditService& service() {
    return *EditService::instance();
}

// The selected frames as [a, b), or nothing when the scene has no complete selection.
std::optional<std::pair<int32_t, int32_t>> selectedRange(const Scene& scene) {
    if (scene.selectionFirst < 0 || scene.selectionLast < 0)
        return std::nullopt;
    // The stored last frame belongs to the selection, so 10 to 19 becomes [10, 20). The sum is
    // made in 64 bits because a last frame of INT32_MAX would overflow.
    return std::pair{scene.selectionFirst, saturate(int64_t(scene.selectionLast) + 1)};
}

// A scope that moves objects around.
void setMoveFlags(UpdateSection& scope) {
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = scope.notifyObject = true;
}

// Sets both ends to -1, which selectedRange takes as no selection. Listeners hear of it only when
// something was set, a half-finished selection included.
void clearSelectedRange(Scene& scene) {
    if (scene.selectionFirst == -1 && scene.selectionLast == -1)
        return;
    scene.selectionFirst = scene.selectionLast = -1;
    if (auto* events = Event::EventService::instance())
        events->selectionRangeListeners.notify(-1, -1);
}

void moveRecorded(Undo::UndoService& undo, Scene& scene, const ObjectHandle& object, int64_t by) {
    // The undo entry comes first, while the object still has its old frames.
    undo.add<ObjectUndoUpdate>(object);
    object->start = saturate(object->start + by);
    object->end = saturate(object->end + by);
    LayerObjectManager::markChanged(scene, *object);
}

// Moves the objects of each layer left over the removed ranges before them.
void shiftObjectsLeft(Undo::UndoService& undo, Scene& scene, GapMap& gaps) {
    for (auto& [layer, ranges] : gaps) {
        const LayerSlot& slot = scene.getLayer(layer);
        if (slot.isEmptySlot() || ranges.empty())
            continue;
        // The loop below walks ranges and objects together in frame order, so the ranges must be
        // sorted by start.
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range& l, const Range& r) { return l.start < r.start; });
        const auto length = [](const Range& range) { return int64_t(range.end) - range.start + 1; };
        // The shift grows as the walk passes more ranges. With {10, 19} and {40, 49} removed, an
        // object at 20-29 moves by -10 to 10-19, and one at 50-59 moves by -20 to 30-39.
        int64_t shift = -length(ranges.front());
        size_t next = 1;
        for (auto object = slot.lowerBoundObject(ranges.front().end); object != slot.objects.end();
             ++object) {
            // Compares old frame numbers on both sides: the object is moved only after its shift
            // is complete.
            for (; next < ranges.size() && ranges[next].end < (*object)->end; ++next)
                shift -= length(ranges[next]);
            moveRecorded(undo, scene, *object, shift);
        }
    }
}

// Lays out first, so that the removed objects have left their slots.
void closeGaps(Undo::UndoService& undo, Scene& scene, const ObjectList& removed) {
    scene.updateLayerObjects();
    GapMap gaps;
    // The clipboard copies still carry the layer and frames of what was removed, which the scene
    // no longer has.
    for (const ObjectHandle& object : removed.objects)
        gaps[object->layer].push_back({object->start, object->end});
    shiftObjectsLeft(undo, scene, gaps);
}

// What a piece operation does with the pieces of one object.
class Pieces {
public:
    Pieces(UpdateSection& scope, Undo::UndoService& undo, ObjectList& clipboard)
        : scope(scope), undo(undo), clipboard(clipboard) {}

    // Keeps [start, f - 1]; takes away [f, end].
    void keepLeftOf(const ObjectHandle& object, int32_t f) { run(object, f, std::nullopt, {true, false}); }
    // Keeps [f, end]; takes away [start, f - 1].
    void keepRightOf(const ObjectHandle& object, int32_t f) { run(object, f, std::nullopt, {false, true}); }
    // Keeps [start, a - 1] and [b, end]; takes away [a, b - 1].
    void cutMiddle(const ObjectHandle& object, int32_t a, int32_t b) {
        run(object, a, b, {true, false, true});
    }
    // Keeps [a, b - 1]; takes away [start, a - 1] and [b, end].
    void keepMiddle(const ObjectHandle& object, int32_t a, int32_t b) {
        run(object, a, b, {false, true, false});
    }

private:
    // Splits at a, and again at b when given. An object at 0-99 with a = 10 and b = 20 gives 0-9,
    // 10-19 and 20-99. The entries of keep match these pieces from left to right, so it needs two
    // without b and three with it.
    void run(const ObjectHandle& object, int32_t a, std::optional<int32_t> b, const std::vector<bool>& keep) {
        ObjectHandle left;
        ObjectHandle rest;
        if (!splitPieces(scope, object, a, left, rest))
            return;
        std::vector<ObjectHandle> pieces{left, rest};
        if (b) {
            ObjectHandle middle;
            ObjectHandle right;
            // When the second split fails, both new pieces are dropped again and the original
            // object stays as it was.
            if (!splitPieces(scope, rest, *b, middle, right)) {
                dropObject(*scope.scene, left);
                dropObject(*scope.scene, rest);
                return;
            }
            // The middle and right pieces now cover these frames; leaving rest in the scene would
            // double them.
            dropObject(*scope.scene, rest);
            pieces = {left, middle, right};
        }
        Scene& scene = *scope.scene;
        ObjectHandle lastKept;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const ObjectHandle& piece = pieces[i];
            if (!keep[i]) {
                // Copied before it is dropped, since closeGaps later reads the taken frames from
                // the clipboard.
                Object::clone(clipboard, piece);
                dropObject(scene, piece);
                continue;
            }
            // Kept pieces are recorded as created and the original as deleted, so one undo step
            // covers the exchange.
            undo.addCreate(piece);
            if (object->getGroup()) {
                undo.add<ObjectUndoGroup>(piece);
                piece->setGroup(object->getGroup());
            }
            lastKept = piece;
        }
        // The focused object is about to go, so the focus passes to the rightmost kept piece.
        if (scene.focusObject == object) {
            scene.focusObject = lastKept;
            scope.notifyFocus = true;
        }
        deleteRecorded(undo, scene, object);
    }

    UpdateSection& scope;
    Undo::UndoService& undo;
    ObjectList& clipboard;
};

// True when a cut before this frame leaves frames on both sides. For an object at 10-19 that holds
// for 11 to 19, but not for 10, where the left piece would be empty.
bool crosses(const Object& object, int32_t frame) {
    return object.start < frame && frame <= object.end;
}

bool inside(const Object& object, int32_t a, int32_t b) {
    return a <= object.start && object.end < b;
}

// Whether moving every object that starts at or after `frame` right by `length` would push one past the
// last frame number.
bool passesFrameLimit(const Scene& scene, int32_t frame, int32_t length) {
    // Looks only at the last object of each layer, which relies on the slots being in frame order.
    // The sum is 64-bit so that it can exceed the limit it is tested against.
    for (const auto& [index, slot] : scene.layerSlots()) {
        if (!slot->objects.empty() && slot->objects.back()->start >= frame &&
            int64_t(slot->objects.back()->end) + length > INT32_MAX)
            return true;
    }
    return false;
}

void showError(const char16_t* text) {
    auto* dialogs = System::findService<System::ErrorDialogs>();
    if (!dialogs)
        return;
    // Without a translator the text is shown as written.
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    dialogs->showError(translator ? translator->translate(Translate::Map::Message, text)
                                  : std::u16string(text));
}

template <typename Test> bool anyOf(const std::vector<ObjectHandle>& targets, Test test) {
    return std::any_of(targets.begin(), targets.end(),
                       [&](const ObjectHandle& object) { return test(*object); });
}

} // namespace

// With a selected range the work goes to cutRangeObject; otherwise whole targets are removed.
void EditCommand::cutObject(bool closeGap) {
    EditService& edit = service();
    const std::vector<ObjectHandle> targets = editTargets(*edit.currentScene());
    if (targets.empty())
        return;
    if (selectedRange(*edit.currentScene())) {
        cutRangeObject(closeGap);
        return;
    }
    System::Log::info("Edit::EditCommand::cutObject", "cut object num=%d", int(targets.size()));
    // Must come before the deletions, and it fills the clipboard that closeGaps reads below.
    copyObject();
    UpdateSection scope = edit.beginUpdate();
    setMoveFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    for (const ObjectHandle& object : targets)
        deleteRecorded(undo, scene, object);
    if (closeGap)
        closeGaps(undo, scene, edit.clipboard);
    scene.clearSelection();
    scope.end();
}

// Without a range one target is enough. With one, some target must have frames in it: for [10,
// 20), an object at 15-30 counts and one at 20-30 does not.
bool EditCommand::canCutObject() {
    const Scene& scene = *service().currentScene();
    const std::vector<ObjectHandle> targets = editTargets(scene);
    const auto range = selectedRange(scene);
    if (!range)
        return !targets.empty();
    const auto [a, b] = *range;
    return anyOf(targets,
                 [a, b](const Object& o) { return crosses(o, a) || crosses(o, b) || inside(o, a, b); });
}

void EditCommand::cutRangeObject(bool closeGap) {
    EditService& edit = service();
    const std::vector<ObjectHandle> targets = editTargets(*edit.currentScene());
    const auto range = selectedRange(*edit.currentScene());
    if (!range)
        return;
    const auto [a, b] = *range;
    // Targets wholly outside the range stay: with no other, nothing happens.
    if (!canCutObject())
        return;
    System::Log::info("Edit::EditCommand::cutObject", "cut range object num=%d", int(targets.size()));
    // Old contents would otherwise be taken for removed frames when the gaps are closed.
    edit.clipboard.objects.clear();
    UpdateSection scope = edit.beginUpdate();
    setMoveFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    Pieces pieces(scope, undo, edit.clipboard);
    for (const ObjectHandle& object : targets) {
        // The two tests sort each target into one case. For [10, 20), an object at 0-99 loses its
        // middle, 5-15 its end, 15-30 its start and 12-18 goes whole; others stay untouched.
        const bool crossA = crosses(*object, a);
        const bool crossB = crosses(*object, b);
        if (crossA && crossB) {
            pieces.cutMiddle(object, a, b);
        } else if (crossA) {
            pieces.keepLeftOf(object, a);
        } else if (crossB) {
            pieces.keepRightOf(object, b);
        } else if (inside(*object, a, b)) {
            Object::clone(edit.clipboard, object);
            deleteRecorded(undo, scene, object);
        }
    }
    scene.clearSelection();
    // Without closing the gap no later frame moves, so the cursor and the selected range stay
    // valid and are kept.
    if (!closeGap) {
        scope.end();
        return;
    }
    closeGaps(undo, scene, edit.clipboard);
    // A cursor past the range moves left by its length, and one within it goes to its start. For
    // [10, 20), 35 becomes 25 and 15 becomes 10.
    if (scene.cursorFrame > a) {
        const int64_t cursor = int64_t(a) + (scene.cursorFrame > b ? int64_t(scene.cursorFrame) - b : 0);
        // The upper bound is kept at 0 or more because std::clamp needs its bounds in order.
        scene.cursorFrame = saturate(std::clamp<int64_t>(cursor, 0, std::max(scene.lastFrame, 0)));
    }
    scope.notifyFrame = true;
    scope.end();
    clearSelectedRange(scene);
}

// The reverse of a range cut: targets that cross an edge of the range keep only their part within
// it. Targets wholly inside or outside are left alone.
void EditCommand::trimObject() {
    EditService& edit = service();
    const std::vector<ObjectHandle> targets = editTargets(*edit.currentScene());
    const auto range = selectedRange(*edit.currentScene());
    if (!range)
        return;
    const auto [a, b] = *range;
    if (!anyOf(targets, [a, b](const Object& o) { return crosses(o, a) || crosses(o, b); }))
        return;
    System::Log::info("Edit::EditCommand::trimObject", "clip object num=%d", int(targets.size()));
    edit.clipboard.objects.clear();
    UpdateSection scope = edit.beginUpdate();
    setMoveFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    Pieces pieces(scope, undo, edit.clipboard);
    struct Place {
        int32_t layer;
        int32_t start;
        int32_t end;
    };
    std::vector<Place> trimmed;
    for (const ObjectHandle& object : targets) {
        const bool crossA = crosses(*object, a);
        const bool crossB = crosses(*object, b);
        if (crossA) {
            // Noted before the split, which deletes the original. Only objects that lose their
            // start are listed, since the others already begin where they did.
            trimmed.push_back({object->layer, object->start, object->end});
            if (crossB)
                pieces.keepMiddle(object, a, b);
            else
                pieces.keepRightOf(object, a);
        } else if (crossB) {
            pieces.keepLeftOf(object, b);
        }
    }
    scene.clearSelection();
    // The kept pieces must be in their slots, and the originals out of them, before the search by
    // frames below.
    scene.updateLayerObjects();
    for (const Place& place : trimmed) {
        // Finds the kept piece within the old span and moves it back to the old start. An object
        // at 0-99 trimmed to [10, 20) leaves 10-19, which ends up at 0-9. It stays within frames
        // the original held, so it cannot run into a neighbour.
        const ObjectHandle& kept = scene.getLayer(place.layer).findNearestObject(place.start, place.end);
        if (kept)
            moveRecorded(undo, scene, kept, int64_t(place.start) - kept->start);
    }
    scope.end();
    clearSelectedRange(scene);
}

// Gathers the gaps before opening the update, so a call with nothing to close leaves no undo
// record. Later objects on the same layer move along with the target.
void EditCommand::removeObjectLeftGap() {
    EditService& edit = service();
    const Scene& current = *edit.currentScene();
    const std::vector<ObjectHandle> targets = editTargets(current);
    GapMap gaps;
    for (const ObjectHandle& target : targets) {
        const LayerSlot& slot = current.getLayer(target->layer);
        const auto found = slot.lowerBoundObject(target->start);
        if (found == slot.objects.end())
            continue;
        // The gap runs from the frame after the previous object, or from 0 for the first one. With
        // a previous end of 9 and a start of 15 it is {10, 14}, and the target moves left by 5.
        const int32_t from = found == slot.objects.begin() ? 0 : (*(found - 1))->end + 1;
        if (from >= (*found)->start)
            continue;
        gaps[target->layer].push_back({from, (*found)->start - 1});
    }
    if (gaps.empty())
        return;
    System::Log::info("Edit::EditCommand::removeObjectLeftGap", "remove left gap num=%d",
                      int(targets.size()));
    UpdateSection scope = edit.beginUpdate();
    setMoveFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    scope.scene->clearSelection();
    shiftObjectsLeft(undo, *scope.scene, gaps);
    scope.end();
}

// Moves objects that start at or after the frame to the right, on all layers. The checks come
// before the update is opened, so a refused or pointless call changes nothing.
void EditCommand::insertNullFrame(int32_t frame) {
    auto* dialogs = System::findService<CommandDialogs>();
    if (!dialogs)
        return;
    const std::optional<int32_t> length = dialogs->askFrameLength(u"空のフレームを挿入", 0);
    if (!length || *length < 1)
        return;
    EditService& edit = service();
    const auto later = [frame](const Object& object) { return object.start >= frame; };
    const Scene& current = *edit.currentScene();
    const bool anyLater =
        std::any_of(current.layerSlots().begin(), current.layerSlots().end(), [&](const auto& entry) {
            const LayerSlot& slot = *entry.second;
            return !slot.objects.empty() && later(*slot.objects.back());
        });
    if (!anyLater)
        return;
    // Clamped at the limit, the moved objects would pile up on one frame.
    if (passesFrameLimit(current, frame, *length)) {
        System::Log::warn("Edit::EditCommand::insertNullFrame", "insert null frame refused length=%d",
                          *length);
        showError(u"フレーム番号の上限を超えるため空のフレームを挿入できません");
        return;
    }
    System::Log::info("Edit::EditCommand::insertNullFrame", "insert null frame length=%d", *length);
    UpdateSection scope = edit.beginUpdate();
    setMoveFlags(scope);
    Undo::UndoService& undo = beginRecord(scope);
    Scene& scene = *scope.scene;
    for (const auto& [index, slot] : scene.layerSlots()) {
        for (auto object = slot->lowerBoundObject(frame); object != slot->objects.end(); ++object) {
            // An object that starts earlier but runs across the frame stays whole and in place.
            // Inserting 10 frames at 50 leaves 40-60 alone and moves 61-70 to 71-80.
            if (later(**object))
                moveRecorded(undo, scene, *object, *length);
        }
    }
    scope.end();
}

} // namespace Edit
