#pragma once

#include "media/ResourceBuffer.h"
#include "media/TransitionList.h"

#include <array>
#include <cstdint>
#include <memory>

// The masks of the wipes: the opaque part grows with the progress from 0 to 1. On the render workers.
namespace Effect {

// The smallConstants block of the picture wipes' luminance program.
struct LuminanceMaskBlock {
    float limitMin;
    float limitMax;
    float scale[2];
};

// The block for a wipe picture of pictureWidth × pictureHeight drawn over width × height: dark parts
// pass the moving edge first, `blur` widens its soft band, `keepAspect` keeps the picture's shape.
LuminanceMaskBlock luminanceMaskBlock(uint32_t width, uint32_t height, uint32_t pictureWidth,
                                      uint32_t pictureHeight, float progress, int32_t blur, bool keepAspect);

// Where a shape wipe fills its figure in a width × height mask: left, top, width and height.
std::array<float, 4> shapeArea(const Resource::TransitionEntry& entry, uint32_t width, uint32_t height,
                               float progress, bool keepAspect);

// The mask of `entry` at width × height in the working format, or none for an empty size or a picture
// that does not load. The clock and straight wipes draw with the registry's clipping filters, a shape
// is blurred by the registry's blur filter.
std::unique_ptr<Media::ResourceBuffer> createTransitionImage(const Resource::TransitionEntry& entry,
                                                             uint32_t width, uint32_t height, float progress,
                                                             int32_t blur, bool keepAspect);

} // namespace Effect
