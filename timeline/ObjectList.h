#pragma once

#include "timeline/Object.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Edit {

// Copies of objects outside any scene, with their extent: the object clipboard, a duplicate, a list
// alias or a drag. The copies keep their source's group handle without joining it. UI thread only.
class ObjectList {
public:
    struct Span {
        int32_t first;
        int32_t last;
    };

    std::vector<ObjectHandle> objects;
    int32_t topLayer = 0;
    int32_t bottomLayer = 0;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    std::unordered_map<int32_t, Span> spans;
};

} // namespace Edit
