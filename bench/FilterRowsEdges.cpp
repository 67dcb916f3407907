// The border, shadow, bevel, edge, sharpen, mosaic, noise, noise reduction and deinterlace filters.
#include "FilterBench.h"
#include "filters/DecorationFilters.h"
#include "filters/EdgeFilters.h"
#include "filters/PixelFilters.h"

namespace FilterBench {

// Builds the rows that time the decoration, edge and pixel filters. Each row pairs a label with a
// draw that byItems makes from one filter; a lambda, where given, changes the settings of that
// filter and leaves the rest as constructed. The border at 40 and 41 gives two neighbouring sizes
// to compare. The noise row labelled Type4 stores 3, as the kinds count from zero. Every row ends
// in 0, where the mask rows give an aim.
Family edgeRows() {
    using namespace Effect;
    return {
        "Decoration, edge and pixel filters",
        {
            {"縁取り (defaults)", byItems(made<BorderFilter>()), 0},
            {"縁取り サイズ 40", byItems(made<BorderFilter>([](auto& f) { f.size.storeValue(40, 0); })), 0},
            {"縁取り サイズ 41", byItems(made<BorderFilter>([](auto& f) { f.size.storeValue(41, 0); })), 0},
            {"ドロップシャドウ (defaults)", byItems(made<DropShadowFilter>()), 0},
            {"凸エッジ (defaults)", byItems(made<BevelFilter>()), 0},
            {"エッジ抽出 (defaults)", byItems(made<EdgeFilter>()), 0},
            {"シャープ (defaults)", byItems(made<ShapeFilter>()), 0},
            {"モザイク (defaults)", byItems(made<MosaicFilter>()), 0},
            {"ノイズ (defaults)", byItems(made<NoiseFilter>()), 0},
            {"ノイズ Type4", byItems(made<NoiseFilter>([](auto& f) { f.kind.value = 3; })), 0},
            {"ノイズ除去 (defaults)", byItems(made<NoiseReductionFilter>()), 0},
            {"ノイズ除去 範囲 8",
             byItems(made<NoiseReductionFilter>([](auto& f) { f.range.storeValue(8, 0); })), 0},
            {"インターレース解除 (defaults)", byItems(made<DeinterlaceFilter>()), 0},
        }};
}

} // namespace FilterBench
