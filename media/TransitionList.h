#pragma once

#include "media/PathData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Resource {

// One wipe: a growing built-in shape, a sweep or straight edge, or a PNG picture whose dark parts
// become opaque first.
struct TransitionEntry {
    enum Type : int32_t {
        Shape = 0, // or a picture file when there is no path data
        Clock = 1,
        Horizontal = 2,
        Vertical = 3,
    };

    std::u16string name;
    const PathData* pathData = nullptr;
    float scale = 1; // of the shape at progress 1, relative to the frame
    std::u16string file;
    int32_t type = Shape;
};

// The wipes under their user-visible names: seven built-in ones, then the PNG files of %Transition%.
// Built at start-up, read by any thread without a lock afterwards.
class TransitionList {
public:
    // The files are those of %Transition%/*.png, in the order of their names' UTF-16 code units.
    explicit TransitionList(const std::vector<std::shared_ptr<PathData>>& shapes);

    size_t size() const { return entries.size(); }
    const TransitionEntry& operator[](size_t position) const { return entries[position]; }

    // The names in list order: the wipe items offer them, each valued by its position.
    std::vector<std::u16string> names() const;

    std::vector<TransitionEntry> entries;
};

} // namespace Resource
