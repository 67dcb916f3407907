#pragma once

#include "media/Shader.h"

namespace Media {

class RenderBuffer;
class ResourceBuffer;

// Reads YUY2 pictures (stored packed, two pixels per texel) as one (Cb, Y, Cr, 1) value per pixel,
// which is what the colour conversions expect of a packed 4:2:2 texture. Made on any thread,
// drawn on the render threads.
class Yuy2Unpack {
public:
    Yuy2Unpack();
    // Draws the unpacked picture into the target, which has the picture's size.
    void draw(RenderBuffer& target, ResourceBuffer& packed);

    PixelShader shader;
};

} // namespace Media
