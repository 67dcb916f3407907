/*
 * Compares the YC48 and YUY2 read-backs of a rendered 4 by 2 frame with the same conversions
 * worked out on the CPU. The expected values come from the frame's own float pixels, read in the
 * same callback, and not from the colours put into the scene. Both sides end up as flat lists of
 * integers, so one loop compares them within a tolerance.
 */
#include "RenderFixture.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace RenderTest;
using MediaGpu::Pixel;

namespace {

// BT.601, the entry the tables choose below 720 lines: rows Y, Cb, Cr over R, G, B.
constexpr double toYuv[3][3] = {
    {0.299, 0.587, 0.114}, {-0.168736, -0.331264, 0.5}, {0.5, -0.418688, -0.081312}};

// Neither scaled nor offset: for colours within 0 to 1, Y runs from 0 to 1 and chroma from -0.5 to
// 0.5. Pure red gives 0.299, -0.168736 and 0.5.
double component(const Pixel& p, int row) {
    return toYuv[row][0] * p.r + toYuv[row][1] * p.g + toYuv[row][2] * p.b;
}

// YC48 on the CPU: Y 0..4096, Cb and Cr +-2048, alpha as a signed 16-bit unit.
std::vector<int> yc48Of(const std::vector<Pixel>& pixels) {
    std::vector<int> samples;
    for (const Pixel& p : pixels) {
        // Pure red becomes 1225, -691, 2048.
        for (int row = 0; row < 3; ++row)
            samples.push_back(int(std::lround(component(p, row) * 4096)));
        samples.push_back(int(std::lround(p.a * 32767)));
    }
    return samples;
}

// Limited-range YUY2 on the CPU: each pair is Y left, Cb left, Y right, Cr left.
std::vector<int> yuy2Of(const std::vector<Pixel>& pixels) {
    auto y = [](const Pixel& p) { return int(std::lround(16 + 219 * component(p, 0))); };
    auto chroma = [](const Pixel& p, int row) { return int(std::lround(128 + 224 * component(p, row))); };
    std::vector<int> bytes;
    // Chroma comes from the left pixel alone, not from an average of the pair. Two red pixels give
    // 81, 90, 81, 240; an unpaired last pixel is left out.
    for (size_t i = 0; i + 1 < pixels.size(); i += 2)
        bytes.insert(bytes.end(),
                     {y(pixels[i]), chroma(pixels[i], 1), y(pixels[i + 1]), chroma(pixels[i], 2)});
    return bytes;
}

std::vector<int> samplesOf(const Media::ImageBuffer& image) {
    std::vector<int> values;
    for (uint32_t row = 0; row < image.height; ++row) {
        const uint8_t* data = image.row(row);
        if (image.format == Media::Dxgi::YUY2) {
            values.insert(values.end(), data, data + image.width * 2);
            continue;
        }
        // Any other format is read as four signed 16-bit samples per pixel, so a width of 4 gives
        // 16 values a row.
        for (uint32_t i = 0; i < image.width * 4; ++i) {
            int16_t sample;
            std::memcpy(&sample, data + i * 2, 2);
            values.push_back(sample);
        }
    }
    return values;
}

class ExportReadBackTest : public RenderFixture {};

// The read-backs start in the render worker's callback, as an export's do, and are waited for on the
// test thread after the worker has gone on.
TEST_F(ExportReadBackTest, Yc48AndYuy2OfARenderedFrameMatchTheCpuConversion) {
    scene().width = 4;
    scene().height = 2;
    solid(0, {0.25f, 0.5f, 0.75f, 1});
    solid(1, {1, 0, 0, 1}, 1, 2);
    solid(2, {0, 0, 1, 1}, 2, 3);
    struct Started {
        std::vector<Pixel> working;
        std::optional<Media::ImageReadBack> yc48, yuy2;
    };
    Started started;
    std::promise<void> done;
    worker->requestRenderingFrame(
        Render::RenderTaskType::Export, 10,
        [&](int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&, bool failed) {
            EXPECT_FALSE(failed);
            started.yc48.emplace(buffer.startReadImage(Media::Dxgi::R16G16B16A16_SNORM, false));
            started.yuy2.emplace(buffer.startReadImage(Media::Dxgi::YUY2, false));
            started.working = MediaGpu::read(buffer);
            done.set_value();
        });
    // Nothing may read started before this returns: the callback fills it on another thread and
    // sets the promise last.
    done.get_future().get();
    render(Render::RenderTaskType::Export, 11);

    // Guards the slice of four pixels below, which would run past the end of a shorter vector.
    ASSERT_EQ(started.working.size(), 8u);
    struct Case {
        const char* what;
        Media::ImageReadBack& readBack;
        std::vector<int> expected;
        int tolerance;
    };
    const Case cases[] = {
        {"YC48", *started.yc48, yc48Of(started.working), 2},
        {"YUY2", *started.yuy2, yuy2Of({started.working.begin(), started.working.begin() + 4}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = c.readBack.wait();
        ASSERT_EQ(image->width, 4u);
        ASSERT_EQ(image->height, 2u);
        const auto values = samplesOf(*image);
        // The expected length sets the slice: all 32 values of both rows for YC48, but the first 8
        // of 16 bytes for YUY2, whose expectation covers the top row.
        const auto firstRow = std::vector<int>(values.begin(), values.begin() + c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(firstRow[i], c.expected[i], c.tolerance) << i;
    }
}

} // namespace
