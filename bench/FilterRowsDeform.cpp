// The deformation and layout filters, at their defaults and at settings that make their programs average
// many samples.
#include "FilterBench.h"
#include "filters/DeformationFilters.h"
#include "filters/FilterFrame.h"
#include "filters/LayoutFilters.h"
#include "media/Direct3DService.h"
#include "media/Dxgi.h"
#include "media/ImageBuffer.h"

namespace FilterBench {

namespace {

constexpr uint32_t mapSide = 200;

// An opaque working-format map whose red and green rise across it: small local changes, as drawn maps have.
std::shared_ptr<Media::RenderBuffer> smoothMap() {
    auto image = Media::ImageBuffer::make(Media::Dxgi::R8G8B8A8_UNORM, mapSide, mapSide);
    for (uint32_t y = 0; y < mapSide; ++y) {
        uint8_t* row = image->row(y);
        for (uint32_t x = 0; x < mapSide; ++x) {
            row[x * 4 + 0] = uint8_t(x * 255 / (mapSide - 1));
            row[x * 4 + 1] = uint8_t(y * 255 / (mapSide - 1));
            row[x * 4 + 2] = 0;
            row[x * 4 + 3] = 255;
        }
    }
    const Media::ResourceBuffer slope(*image);
    std::shared_ptr<Media::RenderBuffer> map = Effect::makePicture(mapSide, mapSide);
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(map->texture, slope.texture);
    return map;
}

// The displacement filter moving by `amount` (method 0), scaling (1) or turning (2) along the map.
Step displace(const std::shared_ptr<Effect::DisplacementFilter>& filter,
              const std::shared_ptr<Media::RenderBuffer>& map, int32_t method, double amount) {
    return [=](RenderObject&, RenderBufferPtr in) {
        Effect::DisplacementFilter::Values v{200, 0, true, 0, 0, 0, 0, method, 0, 0, 0, 0, 0};
        v.deformX = v.deformY = method == 0 ? amount : 0;
        v.deformScale = method == 1 ? amount : 0;
        v.deformRotation = method == 2 ? amount : 0;
        return filter->displace(std::move(in), *map, 1, v);
    };
}

Step resized(float factor, bool nearest) {
    return [=](RenderObject&, RenderBufferPtr in) {
        return Effect::ResizeFilter::resize(std::move(in), factor, factor, nearest);
    };
}

} // namespace

// Aims: the map spans the picture: 4 map reads a pixel, then one sample, or 16 where 変形X 5000 spreads a
// pixel over 5 and 回転変形 turns it.
Family deformRows() {
    using namespace Effect;
    const auto displacement = made<DisplacementFilter>();
    const auto map = smoothMap();
    const auto ripple = made<RippleFilter>();
    return {"Deformation and layout filters",
            {
                {"copy pass, for scale",
                 [](RenderObject&, RenderBufferPtr in) {
                     auto out = makePicture(in->width, in->height);
                     drawStep(framePrograms().copy, *out, {in.get()});
                     return out;
                 },
                 6},
                {"displacement move 40", displace(displacement, map, 0, 40), 6 + 4},
                {"displacement move 5000", displace(displacement, map, 0, 5000), 6 + 4 + 15},
                {"displacement scale 100", displace(displacement, map, 1, 100), 6 + 4},
                {"displacement turn 20", displace(displacement, map, 2, 20), 6 + 4 + 3},
                // Near the centre the polar program averages up to 16 x 2 samples.
                {"polar defaults", byItems(made<PolarFilter>()), 6 + 3},
                {"ripple (front at 400 px)",
                 [=](RenderObject&, RenderBufferPtr in) {
                     return ripple->ripple(std::move(in), {{960, 540}, {1 / 60.0f, 7.5f}, 400, 0, 1, 0});
                 },
                 6},
                // 2 x 9 random-texture reads a row and up to 2·横幅 + 1 texels averaged.
                {"raster defaults", byItems(made<RasterFilter>()), 6 + 20},
                {"quake", byItems(made<QuakeFilter>()), 0.1},
                {"resize 50 %", resized(0.5f, false), 6 + 3},
                {"resize 200 % (4 frames out)", resized(2, false), 6 * 4},
                {"resize 1/30", resized(1 / 30.0f, false), 6 + 255},
                {"resize nearest 50 %", resized(0.5f, true), 6},
                {"image loop 1 x 1", byItems(made<ImageLoop>()), 6},
                {"off-screen draw", byItems(made<TempDraw>()), 6},
                {"frame line defaults (1940 x 1100)", byItems(made<FrameLineFilter>()), 6},
            }};
}

} // namespace FilterBench
