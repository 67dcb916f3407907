#pragma once

#include "platform/canvas/Text.h"

#include <string>
#include <unordered_map>

namespace Component {

// The bars' names shaped once: a full paint of the timeline draws thousands of them, and shaping is
// most of the cost of drawing a short text. UI thread.
class BarNameCache {
public:
    const Canvas::ShapedText& get(const Canvas::TextFont& font, const std::u16string& name);

private:
    // Enough for every bar of a large project on screen; past it the cache starts again.
    static constexpr size_t kMaxNames = 32768;

    Canvas::TextFont font_;
    std::unordered_map<std::u16string, Canvas::ShapedText> names_;
};

} // namespace Component
