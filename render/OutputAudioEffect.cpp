/*
 * Adds an object's audio into a mix with one gain per side, and derives such gains from volume and
 * pan percentages. The volume and pan helpers multiply into the gains a render object already
 * carries, so successive calls stack. Group gains join only in mixAudio, on local copies, so the
 * object keeps its own.
 */
#include "render/OutputAudioEffect.h"

#include <algorithm>

namespace Effect {
namespace {

void addScaled(float* mix, const float* source, float gain, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        mix[i] += gain * source[i];
}

} // namespace

void OutputAudioEffect::mixAudio(const Render::RenderObject& render, Media::AudioBuffer& mix,
                                 const Media::AudioBuffer& audio) {
    float left = render.leftGain;
    float right = render.rightGain;
    if (render.groupAudio) {
        left *= render.groupAudio->leftGain();
        right *= render.groupAudio->rightGain();
    }
    const uint32_t count = std::min(mix.samples(), audio.samples());
    if (count == 0)
        return;
    // A mono object in a mono mix gets the mean of both sides, so unity gains keep its level.
    if (mix.channels() == 1 && audio.channels() == 1) {
        addScaled(mix.getChannel(0), audio.getChannel(0), 0.5f * (left + right), count);
        return;
    }
    // A mono mix with a stereo object receives both sides in full on its one channel, without the
    // halving above.
    addScaled(mix.getChannel(0), audio.getChannel(0), left, count);
    // getChannel(1) of a one-channel buffer is its only channel.
    addScaled(mix.getChannel(1), audio.getChannel(1), right, count);
}

void applyVolume(Render::RenderObject& render, double volume) {
    const auto factor = static_cast<float>(volume * 0.01);
    render.leftGain *= factor;
    render.rightGain *= factor;
}

void applyVolumeAndPan(Render::RenderObject& render, double volume, double pan) {
    applyVolume(render, volume);
    // Pan lowers the side it moves away from and never raises the other: pan 25 gives q = 0.25, so
    // left is multiplied by 0.75.
    const double q = pan * 0.01;
    if (q > 0)
        render.leftGain *= static_cast<float>(1.0 - q);
    else if (q < 0)
        render.rightGain *= static_cast<float>(1.0 + q);
}

AudioGains groupAudioGains(double volume, double pan, const AudioGainSource* above) {
    AudioGains gains;
    // Volume 50 with pan -20 gives left 0.5 and right 0.5 × 0.8 = 0.4, before the gains above.
    gains.left = gains.right = static_cast<float>(volume * 0.01);
    if (pan > 0)
        gains.left *= static_cast<float>((100.0 - pan) * 0.01);
    else if (pan < 0)
        gains.right *= static_cast<float>((pan + 100.0) * 0.01);
    if (above) {
        gains.left *= above->leftGain();
        gains.right *= above->rightGain();
    }
    return gains;
}

} // namespace Effect
