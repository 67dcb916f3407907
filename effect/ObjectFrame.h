#pragma once

#include "effect/SectionPosition.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {

class Object;
class Scene;

using ObjectListPtr = std::shared_ptr<std::vector<std::shared_ptr<Object>>>;

// Where one object stands in one frame: the head of every render context, and all that number items and
// movements read of it. The render layer fills it; owned by the render thread that renders the object.
struct ObjectFrame {
    const Scene* scene = nullptr; // the scene being rendered
    int32_t layer = 0;            // the layer being rendered, from 0
    int32_t frame = 0;            // the current frame; a time control rewrites it for its layers
    double time = 0.0;            // the time in frames, fractional under a time control
    int32_t playOffset = 0;       // frames media inputs add to `time`; non-zero before a scene change
    int32_t index = 0;            // the piece drawn when an object is drawn in several pieces
    int32_t num = 1;              // the number of such pieces
    int32_t frameOffset = 0;      // frames scripts subtract from `frame` for the local frame
    std::shared_ptr<Object> object;
    Effect::ObjectFrames objectFrames; // frame range and section points of that object
    Effect::SectionPosition section;   // where the current frame lies among its sections
    // The objects whose effects act on `object`, in order; empty outside an object's task.
    ObjectListPtr objectList;
};

} // namespace Edit
