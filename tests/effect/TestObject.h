#pragma once

#include "effect/ObjectFrame.h"
#include "effect/SectionPosition.h"

#include <vector>

// An object's frame range and section points, and the render heads of its frames.
struct TestObject {
    int32_t start = 0;
    int32_t end = 10;
    std::vector<int32_t> points{}; // an initializer: {start, end} leaves it empty without a warning

    Effect::ObjectFrames frames() const { return {start, end, points}; }

    Edit::ObjectFrame at(double time) const {
        Edit::ObjectFrame render;
        render.frame = static_cast<int32_t>(time);
        render.time = time;
        render.objectFrames = frames();
        Effect::getSectionPosition(render.section, render.objectFrames, render.frame, time);
        return render;
    }
};
