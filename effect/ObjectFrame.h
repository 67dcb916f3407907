#pragma once

#include "effect/SectionPosition.h"

#include <cstdint>
#include <memory>

namespace Edit {

class Object;
class Scene;

// Where one object stands in one frame: the head of every render context, and all that number items and
// movements read of it. The render layer fills it; owned by the render thread that renders the object.
struct ObjectFrame {
    const Scene* scene = nullptr; // the scene being rendered
    int32_t layer = 0;            // the layer being rendered
    int32_t frame = 0;            // the current frame
    double time = 0.0;            // the time in frames
    int32_t index = 0;            // tells apart copies of one object that are drawn separately
    std::shared_ptr<Object> object;
    Effect::ObjectFrames objectFrames; // frame range and section points of that object
    Effect::SectionPosition section;   // where the current frame lies among its sections
};

} // namespace Edit
