// The clipping, mask and transition filters; a filter that only places the object aims at 0.1x.
#include "FilterBench.h"
#include "filters/ClipFilters.h"
#include "filters/FilterFrame.h"
#include "filters/MaskFilter.h"
#include "filters/TransitionFilters.h"
#include "filters/TransitionMasks.h"
#include "media/ResourceHolder.h"
#include "media/TransitionList.h"

namespace FilterBench {

namespace {

// The circle wipe's picture at 40 % masking the object.
RenderBufferPtr circleWipe(RenderObject&, RenderBufferPtr buffer) {
    // Needs the resource holder to have its transition list loaded with at least one entry, as
    // neither is checked here.
    const auto& wipes = *Resource::ResourceHolder::Get().transitions;
    // The wipe picture is made anew on each call, so the row's time covers making it as well as
    // drawing it.
    auto made = Effect::createTransitionImage(wipes[0], width, height, 0.4f, 0, true);
    // Blends straight into the object's own buffer, so the buffer returned is the one passed in.
    Effect::framePrograms().copy.drawToRenderBufferWithBlend(
        *buffer, *made, Effect::blendState(Effect::FilterBlend::MaskByAlpha), nullptr);
    return buffer;
}

} // namespace

// The stage is needed only by the mask row, whose picture must be stored under its name before
// that row is drawn.
Family maskRows(Stage& stage) {
    using namespace Effect;
    // The mask is a 512 × 512 named picture drawn at 800 pixels.
    stage.named.put("mask", std::shared_ptr<Media::ResourceBuffer>(frame()->cloneResized(512, 512, 0, 0)),
                    512 * 512);
    const auto mask = made<MaskFilter>([](auto& f) {
        // The part after the asterisk has to match the name given to the stage above.
        f.mask.setFilePath(u"*mask");
        f.size.storeValue(800, 0);
        f.angle.storeValue(20, 0);
    });
    // The last number of a row is its aim as a ratio: 6 for the clips, and 12, twice that, for the
    // wipe, which makes a picture and then draws it.
    return {"Clipping, mask and wipe filters",
            {
                {"クリッピング (上 50, 左 100)", byItems(made<ClipFilter>([](auto& f) {
                     f.left.storeValue(100, 0);
                     f.top.storeValue(50, 0);
                 })),
                 6},
                {"斜めクリッピング (defaults)", byItems(made<LineClipFilter>()), 6},
                {"斜めクリッピング (幅 300, 角度 30)", byItems(made<LineClipFilter>([](auto& f) {
                     f.width.storeValue(300, 0);
                     f.angle.storeValue(30, 0);
                 })),
                 6},
                {"扇クリッピング (範囲角 200)",
                 byItems(made<AngleClipFilter>([](auto& f) { f.rangeAngle.storeValue(200, 0); })), 6},
                {"マスク (サイズ 800, 回転 20)", byItems(mask), 6 + 1},
                {"フェード (defaults)", byItems(made<FadeFilter>()), 0.1},
                {"ワイプ(円) mask and draw", circleWipe, 12},
            }};
}

} // namespace FilterBench
