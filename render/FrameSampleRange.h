#pragma once

#include <cstdint>

namespace Edit {
class Scene;
}

namespace Render {

struct RenderObject;

// The audio samples that belong to one video frame of an object.
struct FrameSampleRange {
    int64_t relativePosition = 0; // `start` counted from the sample of the object's start frame
    uint32_t sampleRate = 0;      // the scene's audio rate
    int64_t start = 0;            // the first sample of the frame
    uint32_t count = 0;           // samples up to the next frame's first
};

// The first sample of a frame at the scene's audio rate, rounded to the nearest.
int64_t sampleOfFrame(const Edit::Scene& scene, int64_t frame);

// The range of the context's frame, from the scene's video rate and scale and its audio rate. Each
// frame's range starts where the previous one ends.
FrameSampleRange getFrameSampleRange(const RenderObject& render);

} // namespace Render
