#pragma once

#include "media/RenderBufferPtr.h"

#include <cstdint>

namespace Render {
struct RenderObject;
}

// The picture of a mask selection (a figure, an image file or a scene frame) at the render object's
// time, for the filters that draw with one. On the render workers.
namespace Effect {

class EffectItemMaskSelect;

// Asks the caches ahead of the frame for the image file or scene frame that the mask will need.
void prepareMask(const EffectItemMaskSelect& item, Render::RenderObject& render);

// The mask picture made for width x height (its own size may differ), or none.
Media::RenderBufferPtr getMaskImage(const EffectItemMaskSelect& item, Render::RenderObject& render,
                                    int32_t width, int32_t height);

} // namespace Effect
