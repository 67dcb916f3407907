/*
 * Changes from the frame just before the object starts to the frame drawn so far, over the
 * object's length. renderFrameBefore has to put the old picture into render.preInput first;
 * controlVideo then fetches it through frameBefore, copies it and collects the settings in Params,
 * and transition picks the drawing by number. On entry params.target holds the new picture and is
 * also where the result goes, so drawings that start from an empty frame copy it before they
 * clear. Progress 0 stands for the old picture and 1 for the new one.
 */
#include "objects/SceneChange.h"

#include "core/Log.h"
#include "filters/BlurFilters.h"
#include "filters/DefaultEffects.h"
#include "filters/TransitionMasks.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceHolder.h"
#include "media/ShaderList.h"
#include "media/TransitionList.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDefaultDistance = 1024.0f; // of the default camera from the frame
constexpr float kTransparent[4] = {0, 0, 0, 0};
// Blend states of the shared list beyond those the filters name.
constexpr auto kMixByFactor = FilterBlend(21);  // src × (1 − factor) + dst × factor
// src1 is the pixel shader's second output, so this state and the next need a program that writes
// two colours, as the one in wipe does.
constexpr auto kKeepByMask = FilterBlend(5);    // src × (1 − src1α) + dst × src1α
constexpr auto kReplaceByMask = FilterBlend(6); // src × src1α + dst × (1 − src1α)

// Handed to the shader as it lies in memory; the unused field fills it up to 16 bytes, since
// Direct3D constant buffers come in multiples of that size.
struct SliceBlock {
    uint32_t offsetX;
    uint32_t offsetY;
    uint32_t divide;
    uint32_t unused = 0;
};
// Of the two divide fields one holds the band count and the other 0, depending on the direction of
// the lines.
struct RandomLineBlock {
    float ratio;
    uint32_t divideX;
    uint32_t divideY;
    uint32_t unused = 0;
};

void clear(Media::RenderBuffer& target, const float (&color)[4]) {
    // The view is made on first need, so a buffer that has not been drawn to yet can be cleared
    // too.
    if (!target.renderTargetView)
        target.createRenderTargetView();
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->clearRenderTarget(*target.renderTargetView, color);
}

void copyInto(Media::RenderBuffer& target, Media::RenderBuffer& source) {
    Media::Direct3DService::DrawScope scope;
    Media::Direct3DService::Get().context->copyTexture(target.texture, source.texture);
}

// target = picture × (1 − factor) + target × factor.
void mix(Media::RenderBuffer& target, Media::RenderBuffer& picture, float factor) {
    // The same factor in all four channels makes alpha mix like the colours. A factor of 0.25
    // leaves 75% of the picture and 25% of the target.
    const float factors[4] = {factor, factor, factor, factor};
    const std::unique_ptr<Media::ResourceBuffer> source = picture.toResourceBuffer(true);
    framePrograms().copy.drawToRenderBufferWithBlend(target, *source, blendState(kMixByFactor), factors);
}

void fadeThrough(const float (&color)[4], SceneChange::Params& params) {
    const float p = params.progress;
    // The first half overwrites the target with the colour, as the new picture is not needed yet:
    // at 0.25 the result is half old picture, half colour. The second half overwrites before,
    // which is a private copy, and lets the new picture rise: at 0.75 it is half colour, half new
    // picture.
    if (2 * p < 1) {
        clear(params.target, color);
        mix(params.target, params.before, 2 * p);
        return;
    }
    clear(params.before, color);
    mix(params.target, params.before, 2 * p - 1);
}

void drawOffset(Media::PixelShader& program, Media::RenderBuffer& target, Media::RenderBuffer& picture,
                int32_t x, int32_t y) {
    drawWithBlock(program, target, {&picture}, OffsetBlock{{x, y}});
}

// The bands of the slices and random lines: half the rows at most.
int32_t bandCount(const SceneChange::Params& params) {
    // With 1080 rows, 10 divisions stay 10 and 1000 become 540. The outer limit keeps the result
    // at 1 or more, even for 0 divisions or a single row, so callers may turn it into an unsigned
    // number.
    const int32_t half = int32_t(params.target.height / 2);
    return std::max(half >= params.divisions ? params.divisions : half, 1);
}

void radialBlur(SceneChange::Params& params) {
    const float p = params.progress;
    // The blur grows from 0 to 80 at the middle and falls back to 0; at progress 0.25 it is 40.
    // The picture is exchanged at 0.5, where the strongest blur hides the cut.
    const float amount = (1 - std::abs(2 * p - 1)) * 80;
    Media::RenderBuffer& source = p < 0.5f ? params.before : params.target;
    float centerOffset[2] = {0, 0};
    const Media::RenderBufferPtr blurred =
        defaultEffect<BlurFilter>(u"放射ブラー").radialBlur(source, centerOffset, amount, 0, 0, true);
    copyInto(params.target, *blurred);
}

void blurTransition(SceneChange::Params& params) {
    const float p = params.progress;
    // Follows the same rise and fall as the radial blur, with a peak of 400 pixels: progress 0.25
    // gives 200.
    const int32_t size = roundPixels((1 - std::abs(2 * p - 1)) * 400);
    Media::RenderBuffer& source = p < 0.5f ? params.before : params.target;
    const Media::RenderBufferPtr blurred =
        defaultBlur().blurPass(copyOf(source), size, 0, BokashiFilter::Clamp);
    copyInto(params.target, *blurred);
}

// With 反転 the new picture comes in instead of the old one going out: the target and before trade
// places and the progress runs backwards.
template <typename Draw> void swappedWhenReversed(SceneChange::Params& params, Draw draw) {
    if (!params.reverse) {
        draw(params.before, params.progress);
        return;
    }
    // The new picture has to be saved before the old one is copied over it. At progress 0.25 a
    // reversed drawing gets the new picture with 0.75, on top of the old one.
    const Media::RenderBufferPtr now = copyOf(params.target);
    copyInto(params.target, params.before);
    draw(*now, 1 - params.progress);
}

// What a scene change inside a frame before has instead of a frame before of its own: it leaves the
// picture as the layers drew it.
class NoFrameBefore : public Render::PreInputBuffer {};

} // namespace

SceneChangeResource::SceneChangeResource() {
    loadProgram(slice, "sceneSlice");
    loadProgram(offset, "sceneOffset");
    loadProgram(randomLine, "sceneRandomLine");
}

void renderFrameBefore(Render::RenderObject& render) {
    // One level only: the frame before of this pass would be a nested pass of the same scene, whose key
    // this pass already holds, so it could only log a recursion and give an empty frame.
    if (render.inFrameBefore) {
        // A marker rather than null, so that frameBefore can tell this intended case from a frame
        // that failed to render and stay silent.
        render.preInput = std::make_shared<NoFrameBefore>();
        return;
    }
    auto* worker = Render::RenderVideoWorker::instance();
    // Leaves preInput as it was; if that is null, frameBefore logs it and the transition is
    // skipped.
    if (!worker || !render.scene)
        return;
    // For an object starting at 100 this is frame 99; at frame 110 the distance passed along with
    // it is 11.
    const int32_t before = render.objectFrames.start - 1;
    render.preInput = worker->renderPreInput(*render.scene, before, render.frame - before, render.layer - 1,
                                             render.sceneChain);
}

// The returned buffer belongs to render.preInput, so the pointer is valid only as long as that is
// kept. Null means that the caller has to leave the frame alone.
Media::RenderBuffer* frameBefore(Render::RenderObject& render, const char* place) {
    // The cast of a null preInput gives null too, so that case falls through to the warning below.
    if (dynamic_cast<NoFrameBefore*>(render.preInput.get()))
        return nullptr;
    if (!render.preInput) {
        System::Log::warn(place, "no before frame buffer");
        return nullptr;
    }
    auto* rendered = dynamic_cast<Render::RenderVideoWorker::RenderingBuffer*>(render.preInput.get());
    if (!rendered) {
        System::Log::warn(place, "invalid before frame buffer");
        return nullptr;
    }
    return &rendered->buffer;
}

float sceneChangeProgress(const Render::RenderObject& render) {
    const int32_t start = render.objectFrames.start;
    // Both ends count: for frames 10 to 19 the length is 10, frame 10 gives 0.1 and frame 19 gives
    // 1. Progress 0 would be the frame before the object, so the change is already under way on
    // the first frame and complete on the last.
    const float length = float(render.objectFrames.end - start + 1);
    return std::clamp(float(render.frame - (start - 1)) / length, 0.0f, 1.0f);
}

void SceneChange::controlVideo(Render::RenderObject& render) {
    Media::RenderBuffer* nested = frameBefore(render, "Effect::SceneChange::controlVideo");
    if (!nested || !render.view.frame)
        return;
    // Some transitions draw over before, so they work on a copy and the buffer in preInput stays
    // as it was rendered. Params refers to this copy without owning it, so the copy has to live
    // until transition returns.
    const Media::RenderBufferPtr before = copyOf(*nested);
    // The values are matched to the members of Params by position, so both orders have to change
    // together.
    Params params{*before,
                  *render.view.frame,
                  sceneChangeProgress(render),
                  roundPixels(angle.getValue(render)),
                  roundPixels(division.getValue(render)),
                  roundPixels(blur.getValue(render)),
                  vertical.value,
                  reverse.value,
                  keepAspect.value};
    transition(kind.value, params);
}

void SceneChange::transition(int32_t value, Params& params) {
    static constexpr float black[4] = {0, 0, 0, 1};
    static constexpr float white[4] = {1, 1, 1, 1};
    switch (value) {
    case 0:
        return mix(params.target, params.before, params.progress);
    case 1:
        return fadeThrough(black, params);
    case 2:
        return fadeThrough(white, params);
    case 3:
        return slice(params);
    case 4:
        return randomLines(params);
    case 5:
        return slide(params);
    case 6:
        return push(params);
    case 7:
        return swap(params);
    case 8:
        return shrink(params);
    case 9:
        return flip(params);
    case 10:
        return cube(params);
    case 11:
        return radialBlur(params);
    case 12:
        return blurTransition(params);
    default:
        // Numbers without a case of their own count as masks from kFirstWipe on; wipe itself
        // rejects an index outside the list.
        return wipe(value - kFirstWipe, params);
    }
}

void SceneChange::slice(Params& params) {
    const auto k = uint32_t(bandCount(params));
    swappedWhenReversed(params, [&](Media::RenderBuffer& picture, float p) {
        const auto shift = uint32_t(float(params.target.width) * p);
        const SliceBlock block{params.vertical ? 0 : shift, params.vertical ? shift : 0, k};
        drawWithBlock(common().slice, params.target, {&picture}, block);
    });
}

void SceneChange::randomLines(Params& params) {
    const auto k = uint32_t(bandCount(params));
    const RandomLineBlock block{params.progress, params.vertical ? k : 0, params.vertical ? 0 : k};
    Media::ResourceBuffer& ramp = *Resource::ResourceHolder::Get().shuffledRampTexture.createResource();
    Media::Direct3DService::DrawScope scope;
    drawViews(common().randomLine, params.target,
              {params.before.createShaderResourceView(), sourceView(ramp)}, &sharedConstants(block));
}

void SceneChange::slide(Params& params) {
    const auto w = float(params.target.width);
    const auto h = float(params.target.height);
    const float a = float(params.angle) * 0.017453292f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    float dx, dy;
    // Follows the angle from the centre until the offset reaches the full width or the full
    // height, whichever comes first. The comparison also picks the larger divisor: the first
    // branch cannot have c = 0. For 1920 × 1080 and 45 degrees the second branch gives dx = dy =
    // 1080.
    if (std::abs(h * c) > std::abs(w * s)) {
        dx = c <= 0 ? -w : w;
        dy = w * s / std::abs(c);
    } else {
        dx = h * c / std::abs(s);
        dy = s <= 0 ? -h : h;
    }
    // At progress 1 the shift is a whole frame width or height in one direction, so nothing of the
    // picture is left in view.
    swappedWhenReversed(params, [&](Media::RenderBuffer& picture, float p) {
        drawOffset(common().offset, params.target, picture, roundPixels(dx * p), roundPixels(dy * p));
    });
}

void SceneChange::push(Params& params) {
    float dx = params.vertical ? 0 : float(params.target.width);
    float dy = params.vertical ? -float(params.target.height) : 0;
    if (params.reverse) {
        dx = -dx;
        dy = -dy;
    }
    // The two offsets differ by one frame size, so the pictures stay edge to edge. With a width of
    // 1920 and progress 0.25 the old one is at 480 and the new one at -1440.
    const float p = params.progress;
    const Media::RenderBufferPtr now = copyOf(params.target);
    clear(params.target, kTransparent);
    drawOffset(common().offset, params.target, params.before, roundPixels(dx * p), roundPixels(dy * p));
    drawOffset(common().offset, params.target, *now, roundPixels((p - 1) * dx), roundPixels((p - 1) * dy));
}

// shrink passes `over` as true because it draws onto a picture that must stay visible; the other
// callers clear the target first.
void SceneChange::place(Media::RenderBuffer& target, Media::RenderBuffer& picture,
                        const OutputView& placement, bool over) {
    drawTransformed(placement, target, &picture, over);
}

void SceneChange::swap(Params& params) {
    // Half a circle: the sine moves the pictures apart and together again, while the cosine
    // exchanges their depths. At the start the new picture is 1024 behind and the old one at 0; in
    // the middle both are at 512 and a third of the frame size to either side; at the end the
    // depths have changed places.
    const float theta = params.progress * kPi;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float size = float(params.vertical ? params.target.height : params.target.width);
    float ux = 0, uy = 0;
    if (params.vertical)
        uy = params.reverse ? -s : s;
    else
        ux = params.reverse ? s : -s;
    const Media::RenderBufferPtr now = copyOf(params.target);
    clear(params.target, kTransparent);
    OutputView incoming, outgoing;
    incoming.x = -ux * size * 0.33f;
    incoming.y = -uy * size * 0.33f;
    incoming.z = (c + 1) * kDefaultDistance * 0.5f;
    outgoing.x = ux * size * 0.33f;
    outgoing.y = uy * size * 0.33f;
    outgoing.z = (1 - c) * kDefaultDistance * 0.5f;
    // The farther one first.
    if (params.progress < 0.5f) {
        place(params.target, *now, incoming);
        place(params.target, params.before, outgoing);
        return;
    }
    place(params.target, params.before, outgoing);
    place(params.target, *now, incoming);
}

void SceneChange::shrink(Params& params) {
    swappedWhenReversed(params, [&](Media::RenderBuffer& picture, float p) {
        // The square makes the picture recede and fade slowly at first. At progress 0.5 it is 2048
        // away, turned by 180 degrees and has alpha 0.75; at 1 it is fully transparent.
        const float p2 = p * p;
        OutputView placement;
        placement.z = p2 * kDefaultDistance * 8;
        placement.rotationZ = p * 360;
        placement.alpha = 1 - p2;
        place(params.target, picture, placement, true);
    });
}

void SceneChange::flip(Params& params) {
    const Media::RenderBufferPtr now = copyOf(params.target);
    clear(params.target, kTransparent);
    // The pictures are exchanged at 90 degrees, where the plane is seen edge on. The extra 180
    // degrees let the new picture start at 270 and end at 360, facing the viewer and not mirrored;
    // reversed, it goes from 90 to 0.
    const float turn = params.progress * 180 * (params.reverse ? -1 : 1);
    const bool first = params.progress < 0.5f;
    OutputView placement;
    (params.vertical ? placement.rotationX : placement.rotationY) = first ? turn : turn + 180;
    place(params.target, first ? params.before : *now, placement);
}

void SceneChange::cube(Params& params) {
    const Media::RenderBufferPtr now = copyOf(params.target);
    clear(params.target, kTransparent);
    // The cube's edge is the frame size along the direction of the turn. Half of it is used for
    // both the depth and the turning centre, so the two pictures turn together like neighbouring
    // faces.
    const float size = float(params.vertical ? params.target.height : params.target.width);
    const float d = params.reverse ? -90.0f : 90.0f;
    const float p = params.progress;
    auto face = [&](Media::RenderBuffer& picture, float turn) {
        OutputView placement;
        placement.z = size / 2;
        placement.centerZ = size / 2;
        (params.vertical ? placement.rotationX : placement.rotationY) = turn;
        place(params.target, picture, placement);
    };
    // The faces are 90 degrees apart: at progress 0.25 the old one is at 22.5 and the new one at
    // -67.5. The face turned less towards the side is drawn last, so the order changes in the
    // middle.
    if (p < 0.5f) {
        face(*now, (p - 1) * d);
        face(params.before, p * d);
        return;
    }
    face(params.before, p * d);
    face(*now, (p - 1) * d);
}

void SceneChange::wipe(int32_t mask, Params& params) {
    const auto* holder = System::findService<Resource::ResourceHolder>();
    const Resource::TransitionList* list = holder ? holder->transitions.get() : nullptr;
    std::unique_ptr<Media::ResourceBuffer> picture;
    // The sign is tested before the conversion to size_t, which would turn a negative index into a
    // huge one.
    if (list && mask >= 0 && size_t(mask) < list->size())
        picture = createTransitionImage((*list)[size_t(mask)], params.target.width, params.target.height,
                                        params.reverse ? 1 - params.progress : params.progress, params.blur,
                                        params.keepAspect);
    // Covers a missing list, an index out of range and a mask image that could not be made. The
    // target then keeps the new picture.
    if (!picture) {
        System::Log::warn("Effect::SceneChange::wipe", "no scene change mask");
        return;
    }
    // Dual-source: the mask's alpha keeps the new picture, or with 反転 takes before.
    Media::Direct3DService::DrawScope scope;
    // With a mask alpha of 0.25 the result has 75% of the old picture, or 25% when reversed. Since
    // the mask is also made for 1 - progress then, the change still runs from old to new.
    drawViews(Resource::sharedShaderLists().shaderList->copyTwo, params.target,
              {params.before.createShaderResourceView(), sourceView(*picture)}, nullptr,
              params.reverse ? kReplaceByMask : kKeepByMask);
}

bool SceneChange::handleEvent(EffectEventRecord& record) {
    if (record.kind != EffectEventRecord::kItemChanged)
        return false;
    // A changed item may show or hide others, so the settings are built anew. The event counts as
    // handled even without a scope to refresh.
    if (record.scope)
        record.scope->rebuildSetting = record.scope->refreshTimeSetting = record.scope->refreshColorSetting =
            record.scope->refreshTextSetting = true;
    return true;
}

void SceneChange::updateItemState() {
    using namespace OptionList;
    // Hiding an item does not reset it: controlVideo reads all of them whatever the kind, so a
    // hidden value still reaches Params.
    const int32_t mask = sceneChangeItemMask(kind.value);
    reverse.visible = (mask & kSceneChangeReverse) != 0;
    angle.visible = (mask & kSceneChangeAngle) != 0;
    division.visible = (mask & kSceneChangeDivision) != 0;
    blur.visible = (mask & kSceneChangeBlur) != 0;
    keepAspect.visible = (mask & kSceneChangeKeepAspect) != 0;
    vertical.visible = (mask & kSceneChangeVertical) != 0;
}

} // namespace Effect
