// Output rows packed on the device against the same pictures drawn into 8-bit render targets and
// packed on the host: the bytes must be the same, rounding and clamping included.
#include "MediaGpu.h"
#include "media/ResourceConvert.h"
#include "media/YuvFormat.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Media;
using MediaGpu::Pixel;

namespace {

class PackedReadBackTest : public MediaGpu::Test {
protected:
    void TearDown() override {
        MediaGpu::service().config.setOutputYuv({u"", 0});
        MediaGpu::Test::TearDown();
    }
};

// Edge pixels first (out of range, empty, not a number), then a sweep over the 8-bit steps with
// values a fraction of a step apart, so that every rounding boundary is crossed.
std::vector<Pixel> edgePixels(uint32_t count) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Pixel> pixels = {
        {-0.5f, 1.5f, 0.25f, 1},
        {2, -1, 0.5f, 0.5f},
        {0.25f, 0.25f, 0.25f, 0.5f},
        {0.5f, 0.75f, 1, 0},
        {0.3f, 0.6f, 0.9f, 0.001f},
        {nan, 0.5f, 0.5f, 1},
        {1, 1, 1, 1},
        {0, 0, 0, 0},
        {0.5f, 0.5f, 0.5f, 0.5f},
        {0.75f, 0.1f, 0.9f, 0.8f},
        {0.4f, 0.4f, 0.4f, 0.2f},
        {1, 0.5f, 0, 1.2f},
    };
    for (uint32_t i = 0; pixels.size() < count; ++i) {
        const float step = float(i) / 7.0f / 255.0f;
        pixels.push_back({std::fmod(step, 1.0f), std::fmod(step * 3.1f, 1.0f), std::fmod(step * 0.37f, 1.0f),
                          0.05f + std::fmod(step * 1.7f, 0.95f)});
    }
    pixels.resize(count);
    return pixels;
}

std::unique_ptr<RenderBuffer> frameOf(uint32_t width, uint32_t height, const std::vector<Pixel>& pixels) {
    auto frame = MediaGpu::frame(width, height);
    auto picture = MediaGpu::picture(width, height, pixels);
    Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(frame->texture, picture->texture);
    return frame;
}

// The host-side YUY2 reference: the transform drawn into an RGBA8 target, read back and packed.
std::shared_ptr<ImageBuffer> yuy2Reference(RenderBuffer& frame) {
    const OutputYuv output = MediaGpu::service().config.outputYuv();
    const auto& entry = YUVformat::choose(YUVformat::rgbToYuv(), YUVformat::findRGB2YUV(output.colorSpace),
                                          int32_t(frame.height));
    const ColorTransform& set = output.colorRange == 0 ? entry.limited : entry.full;
    RenderBuffer rgba;
    rgba.format = Dxgi::R8G8B8A8_UNORM;
    rgba.createTexture2D(frame.width, frame.height);
    {
        Direct3DService::DrawScope scope;
        MediaGpu::service().context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, MediaGpu::constants(set));
        MediaGpu::shaders().transformColor.drawViewToRenderBuffer(rgba, frame.createShaderResourceView());
    }
    const auto rows = rgba.readImageBuffer();
    auto image = ImageBuffer::make(Dxgi::YUY2, frame.width, frame.height);
    image->packYUY2(rows->data.data(), rows->width, rows->height, rows->pitch);
    return image;
}

} // namespace

TEST_F(PackedReadBackTest, Yuy2RowsEqualTheHostPackingOfAnRgba8Draw) {
    struct Case {
        const char* what;
        uint32_t width, height;
        int32_t range;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0},           {"odd width, last pair half", 5, 3, 0},
        {"padded rows", 17, 4, 1},        {"wide sweep, limited", 256, 12, 0},
        {"wide sweep, full", 255, 12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MediaGpu::service().config.setOutputYuv({u"", c.range});
        const auto frame = frameOf(c.width, c.height, edgePixels(c.width * c.height));
        const auto expected = yuy2Reference(*frame);
        const auto packed = frame->readImage(Dxgi::YUY2, false);
        ASSERT_EQ(packed->format, Dxgi::YUY2);
        ASSERT_EQ(packed->width, c.width);
        ASSERT_EQ(packed->height, c.height);
        ASSERT_EQ(packed->pitch, ImageBuffer::getDefaultPitchSize(Dxgi::YUY2, c.width));
        const uint32_t bytes = (c.width + 1) / 2 * 4;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t i = 0; i < bytes; ++i)
                ASSERT_EQ(int(packed->row(y)[i]), int(expected->row(y)[i])) << "row " << y << " byte " << i;
    }
}

namespace {

// A frame holding every half-precision value in each colour channel, in a different order for each.
std::unique_ptr<RenderBuffer> everyHalfFrame() {
    auto image = ImageBuffer::make(Dxgi::R16G16B16A16_FLOAT, 256, 256);
    for (uint32_t y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->row(y));
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t i = y * 256 + x;
            const uint16_t texel[4] = {uint16_t(i), uint16_t(i ^ 0x5a5a), uint16_t(65535 - i), 0x3c00};
            std::memcpy(row + x * 4, texel, sizeof texel);
        }
    }
    ResourceBuffer picture(*image);
    auto frame = MediaGpu::frame(256, 256);
    Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(frame->texture, picture.texture);
    return frame;
}

} // namespace

// The 24-bit DIB rows, converted on the host (the route of a CPU rasterizer) and packed on the device,
// against the BGRX read-back converted on the host, which a file stored before: every byte of every
// row, the padding to whole words and the bottom-up order included.
TEST_F(PackedReadBackTest, Dib24RowsEqualTheHostConversionOfABgrxReadBack) {
    struct Route {
        const char* what;
        std::function<std::shared_ptr<ImageBuffer>(RenderBuffer&)> read;
    };
    const Route routes[] = {
        {"read-back", [](RenderBuffer& frame) { return frame.readImage(Dxgi::DIB_B8G8R8, true); }},
        {"device packing", [](RenderBuffer& frame) { return ResourceConvert().startDib24(frame).wait(); }},
    };
    struct Case {
        const char* what;
        uint32_t width, height; // 0 for every half value
    };
    const Case cases[] = {
        {"one pixel, three bytes of padding", 1, 1},
        {"two pixels, two bytes of padding", 2, 3},
        {"three pixels, one byte of padding", 3, 2},
        {"odd size, padded rows", 17, 5},
        {"no padding", 4, 3},
        {"wide sweep", 255, 9},
        {"every half value", 0, 0},
    };
    ASSERT_TRUE(MediaGpu::service().device->info().cpuRasterizer); // the read-back route is the host's
    for (const auto& route : routes) {
        SCOPED_TRACE(route.what);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto frame =
                c.width ? frameOf(c.width, c.height, edgePixels(c.width * c.height)) : everyHalfFrame();
            BitmapInfoHeader header{};
            ImageBuffer::getBitmapInfoHeader(header, Dxgi::B8G8R8X8_UNORM, frame->width, frame->height);
            std::vector<uint8_t> expected(header.biSizeImage);
            frame->readImage(Dxgi::B8G8R8X8_UNORM, true)->convertToDIB(header, expected.data());

            const auto packed = route.read(*frame);
            ASSERT_EQ(packed->format, Dxgi::DIB_B8G8R8);
            ASSERT_EQ(packed->width, frame->width);
            ASSERT_EQ(packed->height, frame->height);
            ASSERT_EQ(packed->pitch, dibStride(24, frame->width));
            for (uint32_t i = 0; i < header.biSizeImage; ++i)
                ASSERT_EQ(int(packed->data.data()[i]), int(expected[i]))
                    << "row " << i / packed->pitch << " byte " << i % packed->pitch;

            // The host conversion of such rows gives the same DIB.
            std::vector<uint8_t> converted(header.biSizeImage, 0xee);
            packed->convertToDIB(header, converted.data());
            for (uint32_t y = 0; y < frame->height; ++y)
                for (uint32_t i = 0; i < frame->width * 3; ++i)
                    ASSERT_EQ(int(converted[y * packed->pitch + i]), int(expected[y * packed->pitch + i]));
        }
    }
}
