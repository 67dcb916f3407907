#pragma once

#include "media/RenderBufferPtr.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What the stand-in for the mask selection hands out and what it was asked.
namespace MaskSelectDouble {

// Makes the mask picture for the size asked; none gives no mask.
extern std::function<Media::RenderBufferPtr(int32_t width, int32_t height)> picture;
extern std::vector<std::pair<int32_t, int32_t>> asked;
extern int32_t prepared;

} // namespace MaskSelectDouble
