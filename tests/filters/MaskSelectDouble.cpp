#include "MaskSelectDouble.h"

#include "media/RenderBuffer.h"
#include "render/MaskSelect.h"

// Stands in for the mask selection of the render layer: hands out the picture the test set.
namespace MaskSelectDouble {

std::function<Media::RenderBufferPtr(int32_t width, int32_t height)> picture;
std::vector<std::pair<int32_t, int32_t>> asked;
int32_t prepared = 0;

} // namespace MaskSelectDouble

namespace Effect {

void prepareMask(const EffectItemMaskSelect&, Render::RenderObject&) {
    ++MaskSelectDouble::prepared;
}

Media::RenderBufferPtr getMaskImage(const EffectItemMaskSelect&, Render::RenderObject&, int32_t width,
                                    int32_t height) {
    MaskSelectDouble::asked.emplace_back(width, height);
    return MaskSelectDouble::picture ? MaskSelectDouble::picture(width, height) : nullptr;
}

} // namespace Effect
