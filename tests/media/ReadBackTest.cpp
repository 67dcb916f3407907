/*
 * Draws known colours into small GPU buffers, reads them back in several ways and compares the
 * results with the expected values. Pictures come either from fill, which draws through the copy
 * shader, or from imageOf, which writes half floats on the CPU. The last test arms device failures
 * through Gpu::Faults and clears them again before it reads the picture normally.
 */
#include "MediaGpu.h"
#include "platform/gpu/Faults.h"

#include <thread>

using namespace Media;
using MediaGpu::Pixel;

namespace {

class ReadBackTest : public MediaGpu::Test {
protected:
    void TearDown() override {
        // Cleared before the base teardown, so that a failure still armed when a test stops early
        // cannot reach that teardown or the next test.
        Gpu::Faults::clear();
        MediaGpu::Test::TearDown();
    }
};

void fill(RenderBuffer& target, const Pixel& color) {
    auto source = MediaGpu::filled(target.width, target.height, color);
    MediaGpu::shaders().copy.drawToRenderBuffer(target, *source);
}

// A working-format image whose every pixel is `color`.
std::shared_ptr<ImageBuffer> imageOf(uint32_t width, uint32_t height, const Pixel& color) {
    auto image = ImageBuffer::make(Dxgi::R16G16B16A16_FLOAT, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are addressed through row(y), so nothing here depends on rows being packed. The
        // inner loop reads four floats starting at color.r, so Pixel must keep r, g, b, a in that
        // order without gaps.
        auto* row = reinterpret_cast<uint16_t*>(image->row(y));
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = MediaGpu::toHalf((&color.r)[c]);
    }
    return image;
}

} // namespace

// Playback and export keep read-backs in flight while the next frames draw into the same buffer:
// each read-back holds the frame as it was when it started, and another thread waits for it.
TEST_F(ReadBackTest, ReadBacksStartedNowAreWaitedForLaterOnAnotherThread) {
    auto frame = MediaGpu::frame(3, 2);
    const Pixel colours[] = {{0.25f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.75f, 1}};
    std::vector<ImageReadBack> working, eightBit;
    for (const auto& colour : colours) {
        fill(*frame, colour);
        working.push_back(frame->startReadImageBuffer());
        eightBit.push_back(frame->startReadImage(Dxgi::B8G8R8A8_UNORM, false));
    }
    // White is drawn after all six read-backs have started and before one is waited for. A
    // read-back that took the pixels as late as wait() would show white.
    fill(*frame, {1, 1, 1, 1});
    std::vector<std::shared_ptr<ImageBuffer>> images;
    std::thread waiter([&] {
        // The push order fixes the layout used below: colour i lands at images[2 * i] in the
        // working format and at images[2 * i + 1] in eight bits. The join makes the vector
        // readable afterwards without a lock.
        for (size_t i = 0; i < working.size(); ++i) {
            images.push_back(working[i].wait());
            images.push_back(eightBit[i].wait());
        }
    });
    waiter.join();
    for (size_t i = 0; i < std::size(colours); ++i) {
        SCOPED_TRACE(i);
        for (const auto& pixel : MediaGpu::pixelsOf(*images[2 * i]))
            MediaGpu::expectPixel(pixel, colours[i], 0);
        const auto& bgra = *images[2 * i + 1];
        EXPECT_EQ(bgra.format, Dxgi::B8G8R8A8_UNORM);
        // Bytes run blue, green, red, alpha, rounded by adding a half: 0.25 gives 64.25 and so 64,
        // 0.5 gives 128, 0.75 gives 191.75 and so 191.
        const uint8_t expected[] = {uint8_t(colours[i].b * 255 + 0.5f), uint8_t(colours[i].g * 255 + 0.5f),
                                    uint8_t(colours[i].r * 255 + 0.5f), 255};
        for (uint32_t y = 0; y < bgra.height; ++y)
            for (uint32_t x = 0; x < bgra.width; ++x)
                EXPECT_EQ(std::vector<uint8_t>(bgra.row(y) + x * 4, bgra.row(y) + x * 4 + 4),
                          std::vector<uint8_t>(expected, expected + 4));
    }
    MediaGpu::expectPixel(MediaGpu::read(*frame)[5], {1, 1, 1, 1}, 0);
}

// Decoded frames replace the picture of the same buffer between draws: the texture stays, and each
// draw shows the frame that came before it. Another size makes a new texture.
TEST_F(ReadBackTest, UpdatesReplaceThePictureBetweenDraws) {
    ResourceBuffer picture(*imageOf(4, 2, {0, 0, 0, 1}));
    const auto texture = picture.texture;
    std::vector<std::unique_ptr<RenderBuffer>> targets;
    // All four draws are made before a target is read, so an update that overwrote pixels an
    // earlier draw still needed would show in that draw's target. Eighths are exact in half
    // precision, which allows a tolerance of 0.
    for (int i = 1; i <= 4; ++i) {
        picture.update(*imageOf(4, 2, {i / 8.0f, 0.5f, 1 - i / 8.0f, 1}));
        targets.push_back(MediaGpu::frame(4, 2));
        MediaGpu::shaders().copy.drawToRenderBuffer(*targets.back(), picture);
    }
    EXPECT_EQ(picture.texture, texture);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        for (const auto& pixel : MediaGpu::read(*targets[i - 1]))
            MediaGpu::expectPixel(pixel, {i / 8.0f, 0.5f, 1 - i / 8.0f, 1}, 0);
    }
    picture.update(*imageOf(2, 3, {0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_NE(picture.texture, texture);
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.height, 3u);
    MediaGpu::expectPixel(MediaGpu::read(picture)[5], {0.25f, 0.25f, 0.25f, 0.25f}, 0);
}

// A device that fails while a picture is read back is the system's error of the read-back, never a
// picture; the next read-back gives the picture again.
TEST_F(ReadBackTest, DeviceFailuresInAReadBackAreTheSystemsError) {
    struct Case {
        const char* call;
        Gpu::Failure::Kind kind;
        const char* hresult;
    };
    const Case cases[] = {
        {"vkWaitForFences", Gpu::Failure::Kind::DeviceLost, "0x80070005"},
        {"vkQueueSubmit2", Gpu::Failure::Kind::DeviceLost, "0x80070005"},
        {"vkQueueSubmit2", Gpu::Failure::Kind::OutOfMemory, "0x8007000C"},
    };
    auto frame = MediaGpu::frame(2, 2);
    fill(*frame, {0.5f, 0.25f, 0, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        auto check = [&](const char* place, const std::function<void()>& read) {
            Gpu::Faults::inject(c.call, c.kind);
            try {
                read();
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                const std::string text = error.what();
                // With position 0, rfind can match at the start of the text alone, so a result of
                // 0 means the message begins this way.
                EXPECT_EQ(text.rfind("Direct3DService::Get().context->Map() failed.\n\n[Note]\nHRESULT: " +
                                         std::string(c.hresult),
                                     0),
                          0u)
                    << text;
                EXPECT_NE(text.find(std::string("[Place]\n") + place + "()"), std::string::npos) << text;
            }
            // Cleared here so that the next check arms its own failure afresh and the plain read
            // after the three checks can succeed.
            Gpu::Faults::clear();
        };
        check("Media::RenderBuffer::readImageBuffer", [&] { frame->readImageBuffer(); });
        check("Media::CpuAccessBuffer::copyFrom", [&] {
            // The staging buffer is made with the failure already armed, yet the error has to name
            // copyFrom.
            CpuAccessBuffer staging(2, 2, frame->format);
            staging.copyFrom(frame->texture);
        });
        check("Media::RenderBuffer::readToImageBuffer", [&] {
            DisplayImage display;
            RenderBuffer::readToImageBuffer(display, *frame);
        });
        MediaGpu::expectPixel(MediaGpu::read(*frame)[3], {0.5f, 0.25f, 0, 1}, 0);
    }
}
