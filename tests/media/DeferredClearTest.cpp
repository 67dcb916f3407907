#include "MediaGpu.h"
#include "media/Dxgi.h"
#include "media/RenderBuffer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using MediaGpu::Pixel;

constexpr uint32_t kWidth = 5, kHeight = 3;
constexpr Pixel kOld{0.25f, 0.5f, 0.75f, 1.0f};
constexpr Pixel kMarked{0.5f, 0.25f, 0.0f, 0.5f};

// A picture whose texture holds kOld, marked kMarked with the clear put off, without any view made.
std::unique_ptr<Media::RenderBuffer> uncleared() {
    auto buffer = MediaGpu::frame(kWidth, kHeight);
    auto old = MediaGpu::filled(kWidth, kHeight, kOld);
    {
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->copyTexture(buffer->texture, old->texture);
    }
    buffer->markOneColourUncleared({kMarked.r, kMarked.g, kMarked.b, kMarked.a});
    return buffer;
}

// The texture as it is, copied past every hook of the buffer.
std::vector<Pixel> rawPixels(Media::RenderBuffer& buffer) {
    auto copy = MediaGpu::frame(buffer.width, buffer.height);
    {
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->copyTexture(copy->texture, buffer.texture);
    }
    return MediaGpu::read(*copy);
}

void expectAll(const std::vector<Pixel>& pixels, const Pixel& expected, float tolerance) {
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    for (const Pixel& p : pixels)
        MediaGpu::expectPixel(p, expected, tolerance);
}

class DeferredClearTest : public MediaGpu::Test {};

// Every way to a picture's pixels records the clear that was put off first: the reader sees the marked
// colour, never the texture's old content.
TEST_F(DeferredClearTest, EveryWayToThePixelsSeesTheClear) {
    using Way = std::function<std::vector<Pixel>(Media::RenderBuffer&)>;
    const auto thenRaw = [](std::function<void(Media::RenderBuffer&)> step) -> Way {
        return [step](Media::RenderBuffer& b) {
            step(b);
            return rawPixels(b);
        };
    };
    const std::pair<const char*, Way> ways[] = {
        {"a shader view made", thenRaw([](auto& b) { b.createShaderResourceView(); })},
        {"a target view made", thenRaw([](auto& b) { b.createRenderTargetView(); })},
        {"a storage view made", thenRaw([](auto& b) { b.createUnorderedAccessView(); })},
        {"bound as the target", thenRaw([](auto& b) {
             Media::Direct3DService::DrawScope scope;
             MediaGpu::service().setRenderTarget(b);
             MediaGpu::service().context->setRenderTargets({}, {}, 0, 0);
         })},
        {"bound with storage views", thenRaw([](auto& b) {
             Media::Direct3DService::DrawScope scope;
             MediaGpu::service().setRenderTargetAndUnorderedAccessViews(b, 0, nullptr);
             MediaGpu::service().context->setRenderTargets({}, {}, 0, 0);
         })},
        {"the mark dropped by a writer", thenRaw([](auto& b) { b.dropOneColour(); })},
        {"settled by a reader of the texture", thenRaw([](auto& b) { b.settleClear(); })},
        {"read back", [](auto& b) { return MediaGpu::pixelsOf(*b.readImageBuffer()); }},
        {"read back later", [](auto& b) { return MediaGpu::pixelsOf(*b.startReadImageBuffer().wait()); }},
        {"read back converted",
         [](auto& b) { return MediaGpu::pixelsOf(*b.readImage(Media::Dxgi::R16G16B16A16_FLOAT, false)); }},
        {"copied with alpha", [](auto& b) { return MediaGpu::read(*b.toResourceBuffer(true)); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        auto buffer = uncleared();
        ASSERT_TRUE(buffer->clearPending());
        expectAll(way(*buffer), kMarked, MediaGpu::halfTolerance);
        EXPECT_FALSE(buffer->clearPending());
    }
}

// The clear put off is given up where its pixels can no longer matter: a clear of its own replaces it, and
// a texture given up or made anew has nothing of it to keep.
TEST_F(DeferredClearTest, ANewClearOrTextureGivesUpTheClearPutOff) {
    {
        SCOPED_TRACE("cleared again");
        auto buffer = uncleared();
        const Pixel other{0, 0, 1, 1};
        buffer->createRenderTargetView();
        {
            Media::Direct3DService::DrawScope scope;
            const float rgba[4] = {other.r, other.g, other.b, other.a};
            MediaGpu::service().context->clearRenderTarget(*buffer->renderTargetView, rgba);
        }
        buffer->markOneColour({other.r, other.g, other.b, other.a});
        EXPECT_FALSE(buffer->clearPending());
        expectAll(rawPixels(*buffer), other, MediaGpu::halfTolerance);
    }
    {
        SCOPED_TRACE("views released");
        auto buffer = uncleared();
        buffer->releaseViews();
        EXPECT_FALSE(buffer->clearPending());
        EXPECT_FALSE(buffer->oneColour());
    }
    {
        SCOPED_TRACE("texture made at another size");
        auto buffer = uncleared();
        buffer->createTexture2D(kWidth + 1, kHeight);
        EXPECT_FALSE(buffer->clearPending());
        EXPECT_FALSE(buffer->oneColour());
    }
}

} // namespace
