// The colour corrections, the keys and the light filters.
#include "FilterBench.h"
#include "filters/BlurFilters.h"
#include "filters/ColorFilters.h"
#include "filters/ColorKeys.h"
#include "filters/LightFilters.h"

namespace FilterBench {

// Builds the table of colour, key and light steps without running any of them. The filters are
// made once here, and the steps capture their shared pointers by value, which keeps them alive
// after this function has returned. Steps that need fixed settings call the filter's own method
// with literal values, while the others go through byItems. One blur filter serves glow, bloom and
// diffusion, and one chroma key filter serves both its own rows and the colour change, so state
// kept in them is shared between rows.
Family colourRows() {
    using namespace Effect;
    const auto blurs = made<BokashiFilter>();
    const auto radial = made<BlurFilter>();
    const auto chroma = made<ChromaKeyFilter>();
    const auto colorKey = made<ColorKeyFilter>();
    const auto correction = made<ColorFilter>();
    const auto colorChange = made<ColorChangeFilter>();
    const auto glow = made<GlowFilter>();
    const auto diffusion = made<DiffusionFilter>();
    const auto light = made<LightFilter>();
    // Copied into the steps that use it, so the local may end with the function. The colour key
    // rows take just its colour.
    const ChromaKeySettings greenKey{{0.1f, 0.8f, 0.15f}, 16, 96, 1, false, false};

    return {
        "Colour corrections, keys and light",
        {
            {"色調補正 (defaults)", byItems(correction), 6},
            {"色調補正 (色相 30, 彩度 120)",
             [=](RenderObject&, RenderBufferPtr b) {
                 return correction->correct(std::move(b), {100, 100, 30, 100, 120, true});
             },
             6},
            {"グラデーション (defaults)", byItems(made<GradationFilter>()), 6 * 2},
            {"単色化 (defaults)", byItems(made<MonochromeFilter>()), 6},
            {"特定色域変換 (green, 境界補正 1)",
             [=](RenderObject&, RenderBufferPtr b) {
                 // The colour change is handed the chroma key filter along with the key settings,
                 // and its aim is the same as that of the plain key: 6 × 3 + 6 = 24.
                 return colorChange->change(std::move(b), *chroma, greenKey, {1, 1, 1});
             },
             6 * 3 + 6},
            {"色ずれ (defaults)", byItems(made<ColorShiftFilter>()), 6 + 12},
            {"クロマキー (green, defaults)",
             [=](RenderObject&, RenderBufferPtr b) { return chroma->key(std::move(b), greenKey); },
             6 * 3 + 6},
            {"クロマキー (green, 境界補正 8)",
             [=](RenderObject&, RenderBufferPtr b) {
                 // Keeps the green and the 16 and 96 of greenKey, but widens the border correction
                 // from 1 to 8 and turns both flags on.
                 return chroma->key(std::move(b), {greenKey.color, 16, 96, 8, true, true});
             },
             6 * 3 + 34},
            {"カラーキー (green, defaults)",
             [=](RenderObject&, RenderBufferPtr b) {
                 return colorKey->key(std::move(b), greenKey.color, 400, 400, 1);
             },
             6 * 3 + 6},
            {"カラーキー (green, 境界補正 80)",
             [=](RenderObject&, RenderBufferPtr b) {
                 // The extra reads in the key aims follow 4n + 2 for a border correction of n: 6
                 // at 1, 34 at 8 and 322 at 80, which brings this row to 18 + 322 = 340.
                 return colorKey->key(std::move(b), greenKey.color, 400, 400, 80);
             },
             6 * 3 + 322},
            {"ルミナンスキー (defaults)", byItems(made<LuminanceKeyFilter>()), 6},
            {"グロー (defaults)",
             [=](RenderObject&, RenderBufferPtr b) { return glow->glow(std::move(b), {}, *blurs); },
             6 * 6 + 2 * 99 + 6},
            {"発光 (defaults)",
             [=](RenderObject&, RenderBufferPtr b) { return BloomFilter::bloom(std::move(b), {}, *blurs); },
             6 * 22 + 4 * 2 * 63},
            {"発光 (拡散 1000)",
             [=](RenderObject&, RenderBufferPtr b) {
                 // A diffusion of 1000 has the same aim as the defaults, 6 × 22 + 4 × 2 × 63 =
                 // 636, so the row shows whether the cost stays level as the spread grows.
                 return BloomFilter::bloom(std::move(b), {100, 1000, 80, 0, {}, false}, *blurs);
             },
             6 * 22 + 4 * 2 * 63},
            {"閃光 (defaults)",
             [=](RenderObject&, RenderBufferPtr b) {
                 // A local of the step, so the array is new for each call and lasts until flash
                 // returns.
                 float offset[2] = {0, 0};
                 return FlashFilter::flash(std::move(b), {}, offset, *radial);
             },
             6 * 2 + 1000},
            {"拡散光 (defaults)",
             [=](RenderObject&, RenderBufferPtr b) {
                 // The aim is 6 × 7 + 4 × 7 = 70: seven full-frame passes and 28 further reads.
                 return diffusion->diffuse(std::move(b), 0.5f, 12, false, *blurs);
             },
             6 * 7 + 4 * 7},
            {"ライト (defaults)",
             [=](RenderObject&, RenderBufferPtr b) { return light->light(std::move(b), {}); },
             6 * 5 + 4 * 50},
        }};
}

} // namespace FilterBench
