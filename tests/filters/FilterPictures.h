#pragma once

#include "../media/MediaGpu.h"
#include "media/RenderBuffer.h"

#include <cstdint>
#include <vector>

// Object pictures of known pixels for the filter tests, and the reference reads they are checked against.
namespace FilterTest {

using MediaGpu::Pixel;

// A working-format object picture holding the given pixels, row by row.
inline Media::RenderBufferPtr objectPicture(uint32_t width, uint32_t height,
                                            const std::vector<Pixel>& pixels) {
    auto source = MediaGpu::picture(width, height, pixels);
    auto buffer = MediaGpu::frame(width, height);
    Media::Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(buffer->texture, source->texture);
    return buffer;
}

// Every pixel different and premultiplied, with one fully transparent pixel in the top-left corner.
inline std::vector<Pixel> distinctPixels(uint32_t width, uint32_t height) {
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float a = (x == 0 && y == 0) ? 0.0f : 0.5f + 0.5f * float(x + y) / float(width + height);
            pixels.push_back(
                {a * float(x + 1) / float(width + 1), a * float(y + 1) / float(height + 1), a * 0.25f, a});
        }
    }
    return pixels;
}

inline void expectPictures(const std::vector<Pixel>& actual, const std::vector<Pixel>& expected,
                           uint32_t width, float tolerance = MediaGpu::halfTolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pixel (" << i % width << ", " << i / width << ")");
        MediaGpu::expectPixel(actual[i], expected[i], tolerance);
    }
}

} // namespace FilterTest
