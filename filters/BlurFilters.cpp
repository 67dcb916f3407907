#include "filters/BlurFilters.h"

#include "media/Direct3DService.h"
#include "media/Figure.h"
#include "media/ShaderList.h"
#include "media/ShaderResource.h"
#include "media/StateLists.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Effect {

namespace {

Shader::ShaderList& shaderList() {
    return *Resource::sharedShaderLists().shaderList;
}

BufferPtr makeBuffer(uint32_t width, uint32_t height) {
    return std::make_unique<Media::ResourceBuffer>(width, height);
}

// Draws `source` through a program of the shader list whose block is `block`, into a new buffer
// of the given size (by default the source's).
template <typename Block>
BufferPtr drawShared(Media::PixelShader& program, Media::ResourceBuffer& source, const Block& block,
                     uint32_t width = 0, uint32_t height = 0) {
    static_assert(sizeof(Block) == 16);
    auto& list = shaderList();
    auto target = makeBuffer(width ? width : source.width, height ? height : source.height);
    list.smallConstants.update(&block);
    program.drawToResourceBufferWithConstants(*target, source, list.smallConstants.buffer);
    return target;
}

// exp(base × saturate(rgb) + 1): the bright pixels outweigh the others in a following blur.
BufferPtr toExponential(Media::ResourceBuffer& source, float base) {
    return drawShared(shaderList().fromLogScale, source, Shader::LogScaleConstants{base, {}});
}

BufferPtr fromExponential(Media::ResourceBuffer& source, float base) {
    return drawShared(shaderList().toLogScale, source, Shader::LogScaleConstants{1 / base, {}});
}

// Two sources drawn with a class's own block, bound for the draw.
void drawTwoWithConstants(Media::PixelShader& program, Media::ResourceBuffer& target,
                          Media::ResourceBuffer& first, Media::ResourceBuffer& second,
                          const std::shared_ptr<Gpu::Buffer>& constants) {
    auto& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    service.context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, constants);
    program.drawTwoToResourceBuffer(target, first, second);
}

void bindSampler(size_t index) {
    auto& service = Media::Direct3DService::Get();
    const Media::SamplerState* sampler =
        (*Resource::sharedShaderLists().samplerStates)[index].createResource().get();
    auto& cache = service.cache();
    if (cache.currentSampler == sampler)
        return;
    service.context->setSampler(Gpu::ShaderStage::Pixel, 0, sampler->sampler);
    cache.currentSampler = sampler;
}

template <typename Program> void load(Program& program, const char* name) {
    program.loadFromMemory(Shader::builtinShader(name));
}

template <typename Filter> void shareFrom(Filter& self, const EffectBase& prototype) {
    self.resource = static_cast<const Filter&>(prototype).resource;
}

// The mask of a figure of the list, drawn on demand through the holder's figure list.
class FigureMasks : public Resource::FigureResource {
public:
    BufferPtr make(int32_t figure, uint32_t side) const {
        return createFigureMask(figure, {side, side}, side, side);
    }
};

int32_t truncated(float value) {
    return int32_t(value);
}

} // namespace

// The shared box blur.

BokashiFilter::CommonResource::CommonResource() {
    static const char* const names[3][2] = {{"blurGrowHorizontal", "blurGrowVertical"},
                                            {"blurCentredHorizontal", "blurCentredVertical"},
                                            {"blurClampedHorizontal", "blurClampedVertical"}};
    for (size_t mode = 0; mode < 3; ++mode) {
        for (size_t axis = 0; axis < 2; ++axis) {
            load(pixel[mode][axis], names[mode][axis]);
            load(compute[mode][axis], (std::string(names[mode][axis]) + "Compute").c_str());
        }
    }
    constants.create(nullptr, sizeof(Constants));
}

void BokashiFilter::createCommonResource() {
    resource = std::make_shared<CommonResource>();
}

void BokashiFilter::shareResource(const EffectBase& prototype) {
    shareFrom(*this, prototype);
}

BufferPtr BokashiFilter::boxPass(BufferPtr source, bool vertical, int32_t range, Mode mode, bool compute) {
    assert(range >= 0);
    if (range == 0)
        return source;
    uint32_t width = source->width;
    uint32_t height = source->height;
    if (mode == Grow)
        (vertical ? height : width) += uint32_t(2 * range);
    auto target = makeBuffer(width, height);
    auto& r = *resource;
    const size_t axis = vertical ? 1 : 0;
    r.staging = {int32_t(target->width), int32_t(target->height), range, 1.0f / float(2 * range + 1)};
    r.constants.update(&r.staging);
    if (!compute) {
        r.pixel[mode][axis].drawToResourceBufferWithConstants(*target, *source, r.constants.buffer);
        return target;
    }
    auto& service = Media::Direct3DService::Get();
    Media::Direct3DService::DrawScope scope(service);
    auto& context = *service.context;
    if (!source->shaderResourceView)
        source->createShaderResourceView();
    context.setConstantBuffer(Gpu::ShaderStage::Compute, 0, r.constants.buffer);
    context.setShaderResource(Gpu::ShaderStage::Compute, 0, source->shaderResourceView);
    service.setComputeUnorderedAccessView(0, *target);
    // One thread per line across the pass.
    if (vertical)
        r.compute[mode][axis].dispatch(target->width, 1, 1);
    else
        r.compute[mode][axis].dispatch(1, target->height, 1);
    context.setShaderResource(Gpu::ShaderStage::Compute, 0, nullptr);
    context.setComputeUnorderedAccess(0, nullptr);
    return target;
}

BufferPtr BokashiFilter::blurPass(BufferPtr input, int32_t range, float aspect, Mode mode) {
    assert(resource && range >= 0);
    if (range == 0)
        return input;
    int32_t vertical = range;
    int32_t horizontal = range;
    if (aspect > 0)
        vertical = std::max(0, truncated((1 - aspect) * float(range)));
    if (aspect < 0)
        horizontal = std::max(0, truncated((1 + aspect) * float(range)));
    const bool compute = vertical + horizontal >= computeFrom;
    // Two boxes make a tent whose reach is the whole range.
    auto buffer = boxPass(std::move(input), true, vertical - vertical / 2, mode, compute);
    buffer = boxPass(std::move(buffer), false, horizontal - horizontal / 2, mode, compute);
    buffer = boxPass(std::move(buffer), true, vertical / 2, mode, compute);
    return boxPass(std::move(buffer), false, horizontal / 2, mode, compute);
}

BufferPtr BokashiFilter::boxBlur(BufferPtr input, int32_t range) {
    assert(resource && range >= 0);
    if (range == 0)
        return input;
    const bool compute = range >= computeFrom;
    auto buffer = boxPass(std::move(input), true, range, Grow, compute);
    return boxPass(std::move(buffer), false, range, Grow, compute);
}

BufferPtr BokashiFilter::blur(BufferPtr input, int32_t range, float aspect, int32_t light, bool fixed) {
    const Mode mode = fixed ? Clamp : Grow;
    if (light <= 0)
        return blurPass(std::move(input), range, aspect, mode);
    const float base = 1 + 0.15f * float(light);
    auto lifted = toExponential(*input, base);
    input.reset();
    auto blurred = blurPass(std::move(lifted), range, aspect, mode);
    return fromExponential(*blurred, base);
}

// The lens blur.

BokehFilter::CommonResource::CommonResource() {
    load(zeroEdge, "blurLensZeroEdge");
    load(clamped, "blurLensClamped");
    load(sampled, "blurLensSampled");
    constants.create(nullptr, sizeof(Constants));
}

void BokehFilter::createCommonResource() {
    resource = std::make_shared<CommonResource>();
}

void BokehFilter::shareResource(const EffectBase& prototype) {
    shareFrom(*this, prototype);
}

BokehFilter::Downscale BokehFilter::downscaleOf(int32_t samples) {
    if (samples <= maxSamples)
        return {1, samples};
    const int32_t factor = samples / maxSamples + 1;
    return {factor, (samples + factor) / factor};
}

BufferPtr BokehFilter::lensBlur(BufferPtr input, int32_t range, Media::ResourceBuffer& mask, bool fixed) {
    assert(resource && range >= 0);
    if (range == 0)
        return input;
    const auto w = float(input->width);
    const auto h = float(input->height);
    auto target = fixed ? makeBuffer(input->width, input->height)
                        : makeBuffer(input->width + uint32_t(2 * range), input->height + uint32_t(2 * range));
    const auto tw = float(target->width);
    const auto th = float(target->height);
    const int32_t samples = 2 * range + 1;
    const Downscale down = downscaleOf(samples);
    assert(mask.width == uint32_t(down.samples) && mask.height == uint32_t(down.samples));
    auto& r = *resource;
    r.staging = {};
    r.staging.sampleNum = down.samples;
    if (down.factor == 1) {
        r.staging.offset[0] = (w - float(samples) - tw) / 2;
        r.staging.offset[1] = (h - th + float(samples)) / 2;
        r.constants.update(&r.staging);
        drawTwoWithConstants(fixed ? r.clamped : r.zeroEdge, *target, *input, mask, r.constants.buffer);
        return target;
    }
    // Shrink the picture by d on each axis, so that the kernel stays within maxSamples.
    const auto d = uint32_t(down.factor);
    const Shader::BoxAverageConstants box{down.factor, 0, {}};
    auto tall =
        drawShared(shaderList().boxAverageVertical, *input, box, input->width, (input->height + d - 1) / d);
    input.reset();
    auto small =
        drawShared(shaderList().boxAverageHorizontal, *tall, box, (tall->width + d - 1) / d, tall->height);
    tall.reset();
    const float n = float(down.samples);
    r.staging.ratio[0] = 1 / w;
    r.staging.ratio[1] = 1 / h;
    r.staging.step[0] = float(d) / w;
    r.staging.step[1] = float(d) / h;
    r.staging.offset[0] = (w - tw) / 2 / w - (n - 1) * r.staging.step[0] / 2;
    r.staging.offset[1] = (n + 1) * r.staging.step[1] / 2 + (h - th) / 2 / h;
    r.constants.update(&r.staging);
    Media::Direct3DService::DrawScope scope;
    bindSampler(fixed ? 1 : 0);
    drawTwoWithConstants(r.sampled, *target, *small, mask, r.constants.buffer);
    return target;
}

BufferPtr BokehFilter::blur(BufferPtr input, int32_t range, float light, int32_t figure, bool fixed) {
    const float base = 1 + 0.15f * light;
    auto lifted = toExponential(*input, base);
    input.reset();
    const auto side = uint32_t(downscaleOf(2 * range + 1).samples);
    // Range 0 draws no kernel; a figure outside the list leaves the picture unblurred.
    BufferPtr mask = range > 0 ? FigureMasks().make(figure, side) : nullptr;
    if (mask)
        lifted = lensBlur(std::move(lifted), range, *mask, fixed);
    return fromExponential(*lifted, base);
}

// The radial blur.

BlurFilter::CommonResource::CommonResource() {
    load(radial, "blurRadial");
    constants.create(nullptr, sizeof(Constants));
}

void BlurFilter::createCommonResource() {
    resource = std::make_shared<CommonResource>();
}

void BlurFilter::shareResource(const EffectBase& prototype) {
    shareFrom(*this, prototype);
}

BufferPtr BlurFilter::radialBlur(Media::ResourceBuffer& input, float centerOffset[2], float range,
                                 float centerX, float centerY, bool fixed) {
    assert(resource);
    if (range <= 0)
        return input.clone();
    const auto w = int32_t(input.width);
    const auto h = int32_t(input.height);
    const float cx = float(w) * 0.5f + centerX;
    const float cy = float(h) * 0.5f + centerY;
    const float s = 100 / (100 - range);
    // The sides reached by lines that start inside the picture and run away from the centre.
    int32_t left = std::min(0, truncated(cx - s * cx - 0.5f));
    int32_t top = std::min(0, truncated(cy - s * cy - 0.5f));
    int32_t right = std::max(w, truncated(cx - (cx - float(w)) * s + 0.5f));
    int32_t bottom = std::max(h, truncated(cy - (cy - float(h)) * s + 0.5f));
    const int32_t samples =
        std::max(10, truncated(float(std::hypot(std::min(std::max(-left, right - w), w),
                                                std::min(std::max(-top, bottom - h), h)))));
    if (fixed) {
        left = top = 0;
        right = w;
        bottom = h;
    } else {
        right = std::min(right, left + int32_t(Media::ResourceBuffer::maxSize));
        bottom = std::min(bottom, top + int32_t(Media::ResourceBuffer::maxSize));
        centerOffset[0] -= float(right - w + left) * 0.5f;
        centerOffset[1] -= float(bottom - h + top) * 0.5f;
    }
    auto& r = *resource;
    r.staging = {samples, range * 0.01f / float(samples), {cx, cy}, {float(left), float(top)}, {}};
    r.constants.update(&r.staging);
    auto target = makeBuffer(uint32_t(right - left), uint32_t(bottom - top));
    r.radial.drawToResourceBufferWithConstants(*target, input, r.constants.buffer);
    return target;
}

// The directional blur.

BlurDirectionFilter::CommonResource::CommonResource() {
    load(directional, "blurDirectional");
    constants.create(nullptr, sizeof(Constants));
}

void BlurDirectionFilter::createCommonResource() {
    resource = std::make_shared<CommonResource>();
}

void BlurDirectionFilter::shareResource(const EffectBase& prototype) {
    shareFrom(*this, prototype);
}

BufferPtr BlurDirectionFilter::blur(BufferPtr input, float range, float degrees, float stepRatio,
                                    bool fixed) {
    assert(resource);
    if (range <= 0)
        return input->clone();
    const float theta = degrees * 0.017453292f;
    const float dx = -std::sin(theta) * range;
    const float dy = std::cos(theta) * range;
    const auto w = float(input->width);
    const auto h = float(input->height);
    auto target = fixed ? makeBuffer(input->width, input->height)
                        : makeBuffer(input->width + 2 * uint32_t(std::ceil(std::fabs(dx))),
                                     input->height + 2 * uint32_t(std::ceil(std::fabs(dy))));
    const int32_t samples = std::max(5, int32_t(std::ceil(std::min(range, std::hypot(w, h)))));
    auto& r = *resource;
    r.staging = {{(w - float(target->width)) / 2, (h - float(target->height)) / 2},
                 {dx / float(samples), dy / float(samples)},
                 stepRatio,
                 samples,
                 {}};
    r.constants.update(&r.staging);
    r.directional.drawToResourceBufferWithConstants(*target, *input, r.constants.buffer);
    return target;
}

// The soft edges.

BorderBlurFilter::CommonResource::CommonResource() {
    load(fade, "blurBorderFade");
    load(alphaHorizontal, "blurAlphaHorizontal");
    load(alphaVertical, "blurAlphaVertical");
    load(combine, "blurBorderCombine");
}

void BorderBlurFilter::createCommonResource() {
    resource = std::make_shared<CommonResource>();
}

void BorderBlurFilter::shareResource(const EffectBase& prototype) {
    shareFrom(*this, prototype);
}

BufferPtr BorderBlurFilter::blur(BufferPtr input, int32_t range, float aspect, bool alphaEdges) {
    assert(resource && range >= 0);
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
    auto& r = *resource;
    if (!alphaEdges)
        return drawShared(r.fade, *input, block);
    auto vertical = drawShared(r.alphaVertical, *input, block);
    auto both = drawShared(r.alphaHorizontal, *vertical, block);
    vertical.reset();
    auto output = makeBuffer(input->width, input->height);
    r.combine.drawTwoToResourceBuffer(*output, *input, *both);
    return output;
}

} // namespace Effect
