/*
 * Blurs pictures with a box, lens, radial or directional kernel and softens their borders, drawing
 * or dispatching from a source into a newly made target. The filterVideo methods read the items
 * for the current frame and pass plain numbers on to a method that works out sizes, ranges and
 * shader constants. The box and lens blurs can run between toExponential and fromExponential,
 * which have to be paired with the same base. Staging blocks are shared, so a DrawScope is held
 * from the write of the constants until the draw or dispatch.
 */
#include "filters/BlurFilters.h"

#include "core/Provider.h"
#include "effect/EffectService.h"
#include "media/Direct3DService.h"
#include "media/Figure.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

namespace Effect {

namespace {

// Cuts towards zero, so 1.9 becomes 1 and -100.5 becomes -100.
int32_t truncated(float value) {
    return int32_t(value);
}

// Draws `source` through a program with the shared block, into a new picture of the given size (by
// default the source's).
template <typename Block>
RenderBufferPtr drawShared(Media::PixelShader& program, Media::RenderBuffer& source, const Block& block,
                           uint32_t width = 0, uint32_t height = 0) {
    auto target = makePicture(width ? width : source.width, height ? height : source.height);
    drawWithBlock(program, *target, {&source}, block);
    return target;
}

struct LogScaleBlock {
    float base;
    // Pads the block to 16 bytes, since Direct3D constant buffers come in multiples of that size.
    float unused[3] = {0, 0, 0};
};

// exp(base × saturate(rgb) + 1): the bright pixels outweigh the others in a following blur.
RenderBufferPtr toExponential(Media::RenderBuffer& source, float base) {
    return drawShared(framePrograms().exponentialBase, source, LogScaleBlock{base});
}

// Back from toExponential; what a blur averaged below e comes back as no colour.
RenderBufferPtr fromExponential(Media::RenderBuffer& source, float base) {
    return drawShared(framePrograms().logarithmicBase, source, LogScaleBlock{1 / base});
}

// The mask of a figure of the list, drawn on demand through the holder's figure list.
class FigureMasks : public Resource::FigureResource {
public:
    std::unique_ptr<Media::ResourceBuffer> make(int32_t figure, uint32_t side) const {
        return createFigureMask(figure, {side, side}, side, side);
    }
};

} // namespace

// The shared box blur.

BokashiResource::BokashiResource() {
    // Rows are indexed by Mode and columns by axis, horizontal first, just as boxPass picks them;
    // a change to the order of Mode's values needs the same change here.
    static const char* const names[3][2] = {{"blurGrowHorizontal", "blurGrowVertical"},
                                            {"blurCentredHorizontal", "blurCentredVertical"},
                                            {"blurClampedHorizontal", "blurClampedVertical"}};
    for (size_t mode = 0; mode < 3; ++mode) {
        for (size_t axis = 0; axis < 2; ++axis) {
            loadProgram(pixel[mode][axis], names[mode][axis]);
            loadProgram(compute[mode][axis], (std::string(names[mode][axis]) + "Compute").c_str());
        }
    }
    loadProgram(tent[0], "blurTentHorizontalCompute");
    loadProgram(tent[1], "blurTentVerticalCompute");
}

// Averages 2 * range + 1 neighbouring pixels along one axis, by a draw or by a compute dispatch.
// Grow adds range pixels at both ends, so a width of 100 with a range of 3 becomes 106 and each
// sample weighs 1/7; the other modes keep the size. A range of 0 hands back the source itself, not
// a copy.
RenderBufferPtr BokashiFilter::boxPass(RenderBufferPtr source, bool vertical, int32_t range, Mode mode,
                                       bool compute) {
    assert(range >= 0);
    if (range == 0)
        return source;
    uint32_t width = source->width;
    uint32_t height = source->height;
    if (mode == Grow)
        (vertical ? height : width) += uint32_t(2 * range);
    auto target = makePicture(width, height);
    auto& r = common();
    const size_t axis = vertical ? 1 : 0;
    // The constants stay this step's own while the scope is held.
    auto& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    r.constants.staging = {int32_t(target->width), int32_t(target->height), range,
                           1.0f / float(2 * range + 1)};
    const auto& constants = r.constants.upload();
    if (!compute) {
        drawStep(r.pixel[mode][axis], *target, {source.get()}, &constants);
        return target;
    }
    auto& context = *service.context;
    context.setConstantBuffer(Gpu::ShaderStage::Compute, 0, constants);
    context.setShaderResource(Gpu::ShaderStage::Compute, 0, source->createShaderResourceView());
    context.setComputeUnorderedAccess(0, target->createUnorderedAccessView());
    // One thread per line across the pass, in groups of computeLines neighbouring lines.
    const uint32_t lines = vertical ? target->width : target->height;
    // Rounds up, so that a last, partly filled group still covers the remaining lines.
    r.compute[mode][axis].dispatch((lines + computeLines - 1) / computeLines, 1, 1);
    // Direct3D does not let a resource be bound for reading and for unordered writing at once, and
    // a following pass reads this target, so both slots are cleared.
    context.setShaderResource(Gpu::ShaderStage::Compute, 0, nullptr);
    context.setComputeUnorderedAccess(0, nullptr);
    return target;
}

// Does the work of two growing box passes along one axis in a single dispatch. Ranges of 3 and 2
// enlarge the picture by 2 * (3 + 2) = 10 and use weights of 1/7 and 1/5.
RenderBufferPtr BokashiFilter::tentPass(RenderBufferPtr source, bool vertical, int32_t first,
                                        int32_t second) {
    assert(first >= 0 && second >= 0);
    // With one range at 0 the tent is a plain box, and the sum is the range that remains; two
    // zeros return the source unchanged.
    if (first == 0 || second == 0)
        return boxPass(std::move(source), vertical, first + second, Grow, true);
    const uint32_t grown = uint32_t(2 * (first + second));
    auto target =
        makePicture(source->width + (vertical ? 0 : grown), source->height + (vertical ? grown : 0));
    auto& r = common();
    auto& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    r.tentConstants.staging = {int32_t(target->width),      int32_t(target->height),     first, second,
                               1.0f / float(2 * first + 1), 1.0f / float(2 * second + 1)};
    auto& context = *service.context;
    context.setConstantBuffer(Gpu::ShaderStage::Compute, 0, r.tentConstants.upload());
    context.setShaderResource(Gpu::ShaderStage::Compute, 0, source->createShaderResourceView());
    context.setComputeUnorderedAccess(0, target->createUnorderedAccessView());
    const size_t axis = vertical ? 1 : 0;
    const uint32_t across = tentLinesPerThread[axis];
    const uint32_t threads = ((vertical ? target->width : target->height) + across - 1) / across;
    r.tent[axis].dispatch((threads + computeLines - 1) / computeLines, 1, 1);
    context.setShaderResource(Gpu::ShaderStage::Compute, 0, nullptr);
    context.setComputeUnorderedAccess(0, nullptr);
    return target;
}

// Aspect shortens one axis: above 0 the vertical range, below 0 the horizontal one. A range of 10
// and an aspect of 0.5 give 5 vertically and 10 horizontally; at 1 or -1 that axis is not blurred
// at all, since its passes return their input.
RenderBufferPtr BokashiFilter::blurPass(RenderBufferPtr input, int32_t range, float aspect, Mode mode) {
    assert(range >= 0);
    if (range == 0)
        return input;
    int32_t vertical = range;
    int32_t horizontal = range;
    if (aspect > 0)
        vertical = std::max(0, truncated((1 - aspect) * float(range)));
    if (aspect < 0)
        horizontal = std::max(0, truncated((1 + aspect) * float(range)));
    const bool compute = vertical + horizontal >= computeFrom;
    // Two boxes make a tent whose reach is the whole range. Growing boxes along different axes may
    // run in any order, so each axis's two run as one pass.
    if (compute && mode == Grow) {
        // An odd range splits unevenly, 5 into 3 and 2, so that the two parts add up to the range
        // exactly.
        auto buffer = tentPass(std::move(input), true, vertical - vertical / 2, vertical / 2);
        return tentPass(std::move(buffer), false, horizontal - horizontal / 2, horizontal / 2);
    }
    auto buffer = boxPass(std::move(input), true, vertical - vertical / 2, mode, compute);
    buffer = boxPass(std::move(buffer), false, horizontal - horizontal / 2, mode, compute);
    buffer = boxPass(std::move(buffer), true, vertical / 2, mode, compute);
    return boxPass(std::move(buffer), false, horizontal / 2, mode, compute);
}

// Runs one box per axis instead of the two of blurPass, and the picture grows by range on all four
// sides.
RenderBufferPtr BokashiFilter::boxBlur(RenderBufferPtr input, int32_t range) {
    assert(range >= 0);
    if (range == 0)
        return input;
    const bool compute = range >= computeFrom;
    auto buffer = boxPass(std::move(input), true, range, Grow, compute);
    return boxPass(std::move(buffer), false, range, Grow, compute);
}

RenderBufferPtr BokashiFilter::blur(RenderBufferPtr input, int32_t range, float aspect, int32_t light,
                                    bool fixed) {
    const Mode mode = fixed ? Clamp : Grow;
    if (light <= 0)
        return blurPass(std::move(input), range, aspect, mode);
    // A light of 10 gives a base of 1 + 1.5 = 2.5; the larger the base, the more the bright pixels
    // outweigh the dark.
    const float base = 1 + 0.15f * float(light);
    auto lifted = toExponential(*input, base);
    // Drops this reference before the passes make further pictures; only the lifted copy is needed
    // from here on.
    input.reset();
    auto blurred = blurPass(std::move(lifted), range, aspect, mode);
    return fromExponential(*blurred, base);
}

RenderBufferPtr BokashiFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return blur(std::move(buffer), roundPixels(range.getValue(render)), float(aspect.getValue(render) * 0.01),
                roundPixels(lightStrength.getValue(render)), fixedSize.value);
}

BokashiFilter& defaultBlur() {
    return System::service<EffectService>().getDefaultEffect<BokashiFilter>(u"ぼかし");
}

// The lens blur.

BokehResource::BokehResource() {
    loadProgram(zeroEdge, "blurLensZeroEdge");
    loadProgram(clamped, "blurLensClamped");
    loadProgram(sampled, "blurLensSampled");
}

// Gives the factor that brings the kernel down to maxSamples or fewer. If maxSamples were 100, 201
// samples would give a factor of 201 / 100 + 1 = 3 and a kernel of (201 + 3) / 3 = 68.
BokehFilter::Downscale BokehFilter::downscaleOf(int32_t samples) {
    if (samples <= maxSamples)
        return {1, samples};
    const int32_t factor = samples / maxSamples + 1;
    return {factor, (samples + factor) / factor};
}

// Blurs with the mask as the kernel; its sides must equal downscaleOf(2 * range + 1).samples, the
// size that filterVideo asks for. Kernels that fit run on the full picture, larger ones on a
// shrunken copy with offsets given as fractions of the picture size.
RenderBufferPtr BokehFilter::lensBlur(RenderBufferPtr input, int32_t range, Media::ResourceBuffer& mask,
                                      bool fixed) {
    assert(range >= 0);
    if (range == 0)
        return input;
    const auto w = float(input->width);
    const auto h = float(input->height);
    auto target = fixed
                      ? makePicture(input->width, input->height)
                      : makePicture(input->width + uint32_t(2 * range), input->height + uint32_t(2 * range));
    const auto tw = float(target->width);
    const auto th = float(target->height);
    const int32_t samples = 2 * range + 1;
    const Downscale down = downscaleOf(samples);
    assert(mask.width == uint32_t(down.samples) && mask.height == uint32_t(down.samples));
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    LensBlock& block = r.constants.staging;
    // Cleared first because the staging block keeps the values of the last call and the two
    // branches fill different fields.
    block = {};
    block.sampleNum = down.samples;
    if (down.factor == 1) {
        // With a range of 5 and 11 samples, a fixed size gives offsets of -5.5 and 5.5, a growing
        // one -10.5 and 0.5.
        block.offset[0] = (w - float(samples) - tw) / 2;
        block.offset[1] = (h - th + float(samples)) / 2;
        drawViews(fixed ? r.clamped : r.zeroEdge, *target,
                  {input->createShaderResourceView(), sourceView(mask)}, &r.constants.upload());
        return target;
    }
    // Shrink the picture by d on each axis, so that the kernel stays within maxSamples.
    const auto d = uint32_t(down.factor);
    auto small =
        downscale(*input, down.factor, 0, 0, (input->width + d - 1) / d, (input->height + d - 1) / d);
    input.reset();
    const float n = float(down.samples);
    block.ratio[0] = 1 / w;
    block.ratio[1] = 1 / h;
    block.step[0] = float(d) / w;
    block.step[1] = float(d) / h;
    block.offset[0] = (w - tw) / 2 / w - (n - 1) * block.step[0] / 2;
    block.offset[1] = (n + 1) * block.step[1] / 2 + (h - th) / 2 / h;
    // One program serves both edge rules on this path, so the sampler has to make the difference.
    bindSampler(fixed ? 1 : 0);
    drawViews(r.sampled, *target, {small->createShaderResourceView(), sourceView(mask)},
              &r.constants.upload());
    return target;
}

RenderBufferPtr BokehFilter::blur(RenderBufferPtr input, int32_t range, float light,
                                  Media::ResourceBuffer* mask, bool fixed) {
    const float base = 1 + 0.15f * light;
    auto lifted = toExponential(*input, base);
    input.reset();
    // Without a mask, as for a range of 0, the picture still goes through both conversions but
    // keeps its size.
    if (mask)
        lifted = lensBlur(std::move(lifted), range, *mask, fixed);
    return fromExponential(*lifted, base);
}

RenderBufferPtr BokehFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const int32_t r = roundPixels(range.getValue(render));
    const auto side = uint32_t(downscaleOf(2 * r + 1).samples);
    // A figure outside the list gives no mask.
    auto mask = r > 0 ? FigureMasks().make(shape.value, side) : nullptr;
    return blur(std::move(buffer), r, float(lightStrength.getValue(render)), mask.get(), fixedSize.value);
}

// The radial blur.

RadialResource::RadialResource() {
    loadProgram(radial, "blurRadial");
}

RenderBufferPtr BlurFilter::radialBlur(Media::RenderBuffer& input, float centerOffset[2], float range,
                                       float centerX, float centerY, bool fixed) {
    if (range <= 0)
        return copyOf(input);
    const auto w = int32_t(input.width);
    const auto h = int32_t(input.height);
    const float cx = float(w) * 0.5f + centerX;
    const float cy = float(h) * 0.5f + centerY;
    // The scale by which the sides are thrown outwards; range must stay below 100. At 50, s is 2,
    // and a width of 200 with the centre in the middle reaches from -100 to 300.
    const float s = 100 / (100 - range);
    // The sides reached by lines that start inside the picture and run away from the centre.
    int32_t left = std::min(0, truncated(cx - s * cx - 0.5f));
    int32_t top = std::min(0, truncated(cy - s * cy - 0.5f));
    int32_t right = std::max(w, truncated(cx - (cx - float(w)) * s + 0.5f));
    int32_t bottom = std::max(h, truncated(cy - (cy - float(h)) * s + 0.5f));
    // Follows the longest reach in pixels, capped by the picture's size on each axis, with 10 as
    // the least. It is computed before the fixed case resets the sides, so both cases use the same
    // count.
    const int32_t samples =
        std::max(10, truncated(float(std::hypot(std::min(std::max(-left, right - w), w),
                                                std::min(std::max(-top, bottom - h), h)))));
    if (fixed) {
        left = top = 0;
        right = w;
        bottom = h;
    } else {
        right = std::min(right, left + int32_t(kMaxPictureSide));
        bottom = std::min(bottom, top + int32_t(kMaxPictureSide));
        // Moves the centre by half of the uneven growth: 50 on the left and 100 on the right give
        // (100 - 50) / 2 = 25 to subtract.
        centerOffset[0] -= float(right - w + left) * 0.5f;
        centerOffset[1] -= float(bottom - h + top) * 0.5f;
    }
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = {samples, range * 0.01f / float(samples), {cx, cy}, {float(left), float(top)}, {}};
    auto target = makePicture(uint32_t(right - left), uint32_t(bottom - top));
    drawStep(r.radial, *target, {&input}, &r.constants.upload());
    return target;
}

RenderBufferPtr BlurFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // Passed in as a copy and written back below, so that a picture that grew unevenly keeps its
    // place.
    float offset[2] = {render.view.centerX, render.view.centerY};
    auto out = radialBlur(*buffer, offset, float(range.getValue(render)), float(x.getValue(render)),
                          float(y.getValue(render)), fixedSize.value);
    render.view.centerX = offset[0];
    render.view.centerY = offset[1];
    return out;
}

// The directional blur.

DirectionalResource::DirectionalResource() {
    loadProgram(directional, "blurDirectional");
}

RenderBufferPtr BlurDirectionFilter::blur(RenderBufferPtr input, float range, float degrees, float stepRatio,
                                          bool fixed) {
    if (range <= 0)
        return copyOf(*input);
    const float theta = degrees * 0.017453292f;
    // Angle 0 runs along the vertical axis: dx is 0 and dy equals range.
    const float dx = -std::sin(theta) * range;
    const float dy = std::cos(theta) * range;
    const auto w = float(input->width);
    const auto h = float(input->height);
    auto target = fixed ? makePicture(input->width, input->height)
                        : makePicture(input->width + 2 * uint32_t(std::ceil(std::fabs(dx))),
                                      input->height + 2 * uint32_t(std::ceil(std::fabs(dy))));
    // A range of 3 still takes 5 samples, and a range beyond the diagonal takes about as many as
    // the diagonal has pixels; the step below is divided to match.
    const int32_t samples = std::max(5, int32_t(std::ceil(std::min(range, std::hypot(w, h)))));
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    r.constants.staging = {{(w - float(target->width)) / 2, (h - float(target->height)) / 2},
                           {dx / float(samples), dy / float(samples)},
                           stepRatio,
                           samples,
                           {}};
    drawStep(r.directional, *target, {input.get()}, &r.constants.upload());
    return target;
}

RenderBufferPtr BlurDirectionFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return blur(std::move(buffer), float(range.getValue(render)), float(angle.getValue(render)), 1,
                fixedSize.value);
}

// The soft edges.

BorderBlurResource::BorderBlurResource() {
    loadProgram(fade, "blurBorderFade");
    loadProgram(alphaHorizontal, "blurAlphaHorizontal");
    loadProgram(alphaVertical, "blurAlphaVertical");
    loadProgram(combine, "blurBorderCombine");
}

// Softens the borders without changing the size. The plain case is a single fade pass. With
// alphaEdges the input goes through the vertical and then the horizontal alpha pass, and combine
// joins the result with the untouched input, which therefore has to live until the last draw.
RenderBufferPtr BorderBlurFilter::blur(RenderBufferPtr input, int32_t range, float aspect, bool alphaEdges) {
    assert(range >= 0);
    int32_t rx = range;
    int32_t ry = range;
    if (aspect > 0)
        ry = std::max(0, truncated((1 - aspect) * float(rx)));
    if (aspect < 0)
        rx = std::max(0, truncated((1 + aspect) * float(ry)));
    struct Block {
        int32_t range[2];
        float divide[2];
    } block{{rx, ry}, {1.0f / float(2 * rx + 1), 1.0f / float(2 * ry + 1)}};
    auto& r = common();
    if (!alphaEdges)
        return drawShared(r.fade, *input, block);
    auto vertical = drawShared(r.alphaVertical, *input, block);
    auto both = drawShared(r.alphaHorizontal, *vertical, block);
    vertical.reset();
    auto output = makePicture(input->width, input->height);
    drawStep(r.combine, *output, {input.get(), both.get()});
    return output;
}

RenderBufferPtr BorderBlurFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    return blur(std::move(buffer), roundPixels(range.getValue(render)), float(aspect.getValue(render) * 0.01),
                blurAlpha.value);
}

} // namespace Effect
