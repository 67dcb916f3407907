/*
 * Applies fades, a mono mix and volume to an object's block of audio. The fade and the mix change
 * the samples in place over the padded count, whereas the volume filter leaves the samples alone
 * and changes the gains held by the render object.
 */
#include "filters/AudioFilters.h"

#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace Effect {
namespace {

// The samples the loops cover: the count rounded up to whole groups of eight, which the blocks hold.
uint32_t paddedSamples(const Media::AudioBuffer& buffer) {
    // With groups of eight, 1601 samples give (1601 + 7) / 8 * 8 = 1608.
    constexpr uint32_t group = Media::AudioBuffer::kBlockSamples;
    return (buffer.samples() + group - 1) / group * group;
}

double unitClamp(double value) {
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

Media::AudioBufferPtr AudioFadeFilter::filterAudio(Render::RenderObject& render,
                                                   Media::AudioBufferPtr buffer) {
    // An empty block has to leave here, because the ramp below divides by the sample count.
    if (!buffer || buffer->samples() == 0)
        return buffer;
    assert(render.scene && "audio is rendered for a scene");
    const double in = fadeIn.getValue(render);
    const double out = fadeOut.getValue(render);
    const double frameSeconds = double(render.scene->videoScale) / render.scene->videoRate;
    const double start = render.objectFrames.start;
    const double elapsed = (render.time - start) * frameSeconds;
    const double remaining = (render.objectFrames.end - start) * frameSeconds - elapsed;
    // Gains at the start of this block and of the next one.
    double first = 1.0;
    double next = 1.0;
    // At the start of a 0.5 second fade with frames of 0.05 seconds, first is 0 and next is 0.1,
    // so the next block takes up where this one ends.
    if (in > 0 && in > elapsed) {
        first = unitClamp(elapsed / in);
        next = unitClamp((elapsed + frameSeconds) / in);
    }
    if (out > 0 && out > remaining) {
        // Where both fades overlap, the smaller gain wins; they are not multiplied.
        first = std::min(first, unitClamp(remaining / out));
        next = std::min(next, unitClamp((remaining - frameSeconds) / out));
    }
    const auto g0 = static_cast<float>(first);
    const auto change = static_cast<float>(next - first);
    const auto n = static_cast<float>(buffer->samples());
    float* left = buffer->getChannel(0);
    float* right = buffer->getChannel(1);
    // Both channels may share one array, which must get the gain only once.
    const bool oneChannel = left == right;
    const uint32_t count = paddedSamples(*buffer);
    for (uint32_t i = 0; i < count; ++i) {
        const float gain = g0 + change * static_cast<float>(i) / n;
        left[i] *= gain;
        if (!oneChannel)
            right[i] *= gain;
    }
    return buffer;
}

// At 比率 0 the channels are summed, not averaged: louder than the source, kept as files expect it.
Media::AudioBufferPtr AudioMonoFilter::filterAudio(Render::RenderObject& render,
                                                   Media::AudioBufferPtr buffer) {
    if (!buffer)
        return buffer;
    const double r = ratio.getValue(render) * 0.01;
    // A ratio of 50 gives weights of 0.5 and 1, and 100 drops the left channel; negative ratios
    // weaken the right one instead.
    const auto leftWeight = static_cast<float>(r > 0 ? 1 - r : 1);
    const auto rightWeight = static_cast<float>(r < 0 ? 1 + r : 1);
    float* left = buffer->getChannel(0);
    float* right = buffer->getChannel(1);
    const uint32_t count = paddedSamples(*buffer);
    for (uint32_t i = 0; i < count; ++i) {
        const float mixed = leftWeight * left[i] + rightWeight * right[i];
        left[i] = mixed;
        right[i] = mixed;
    }
    return buffer;
}

Media::AudioBufferPtr AudioVolume::filterAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer) {
    const auto gain = static_cast<float>(volume.getValue(render) * 0.01);
    render.leftGain *= gain;
    render.rightGain *= gain;
    const double p = pan.getValue(render) * 0.01;
    // A pan of 50 halves the left gain and keeps the right. The buffer may be null here, as it is
    // only passed on.
    if (p > 0)
        render.leftGain *= static_cast<float>(1 - p);
    if (p < 0)
        render.rightGain *= static_cast<float>(1 + p);
    return buffer;
}

} // namespace Effect
