#pragma once

#include "platform/text/Face.h"

#include <memory>
#include <string_view>

namespace Resource {

// The face that glyph drawing uses, with its size and the metrics derived from it. Used by one thread
// at a time, like the face it holds.
class FontFace {
public:
    // Looks the font up in the font manager and opens its face; on failure the previous face stays.
    void setFont(std::u16string_view family, float size, bool bold, bool italic, bool strikethrough,
                 bool vertical);

    std::unique_ptr<Platform::Text::Face> face;
    float size = 0.0f;
    bool vertical = false;
    float advance = 0.0f;                // between lines, or between columns in vertical writing
    float ascent = 0.0f;                 // baseline offset; half a column in vertical writing
    float strikethroughThickness = 0.0f; // 0 unless asked for
    float strikethroughPosition = 0.0f;  // above the baseline
    float scale = 0.0f;                  // pixels per design unit
};

} // namespace Resource
