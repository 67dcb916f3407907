#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Platform::Image {

class SvgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PictureLayout {
    Rgba16fPremultiplied, // four half floats per pixel, colour premultiplied
    Alpha8,               // one byte of coverage per pixel
    Argb32Premultiplied,  // 32-bit words 0xAARRGGBB, colour premultiplied
};

struct SvgPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    std::vector<uint8_t> rows;
};

// Draws SVG text into a transparent picture of width × height pixels, the document fitted into a
// viewport of viewportWidth × viewportHeight at the picture's origin (the viewport may be larger
// than the picture). SvgError when the text is not an SVG document the renderer reads.
// Any thread; calls share nothing.
SvgPicture renderSvg(std::string_view document, double viewportWidth, double viewportHeight, uint32_t width,
                     uint32_t height, PictureLayout layout);

// Draws the element of a document with the given id, or the whole document when it has no such
// element, into a transparent picture of width × height pixels whose top-left corner is the user-space
// point (left, top), `scale` pixels to a user unit: a font's SVG glyph with the glyph's box. SvgError
// when the text is not an SVG document the renderer reads. Any thread; calls share nothing.
SvgPicture renderSvgElement(std::string_view document, std::string_view id, double left, double top,
                            double scale, uint32_t width, uint32_t height, PictureLayout layout);

} // namespace Platform::Image
