#pragma once

#include "effect/EffectBase.h"
#include "timeline/Object.h"

#include <cstdint>

namespace Undo {
class UndoService;
}

namespace Edit {

class Scene;
class UpdateSection;

// Steps the edit commands share. UI thread, inside the command's update scope.
namespace CommandSupport {

// Starts the scope's undo recording.
Undo::UndoService& beginRecord(UpdateSection& scope);
// The recording under way, which a drag keeps open across the scopes of its steps; else the scope's own,
// started now. An effect that changes more than its values on an edit records through it.
Undo::UndoService& joinRecord(UpdateSection& scope);
// Marks the object's slot for removal and takes the object off its layer.
void dropObject(Scene& scene, const ObjectHandle& object);
// The same after a deletion item.
void deleteRecorded(Undo::UndoService& undo, Scene& scene, const ObjectHandle& object);
// Tells the object's input effect, when its first effect is one.
void sendInputEvent(UpdateSection& scope, const ObjectHandle& object, Effect::EffectEventRecord record);
// Two new objects on the object's layer holding its frames before and from `frame`, told that they are
// pieces of it; false (both dropped again) when the object cannot be split there.
bool splitPieces(UpdateSection& scope, const ObjectHandle& object, int32_t frame, ObjectHandle& left,
                 ObjectHandle& right);

} // namespace CommandSupport
} // namespace Edit
