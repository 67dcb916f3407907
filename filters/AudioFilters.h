#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "media/AudioBuffer.h"

// The audio filters: volume fade, mono mix and volume. They run on the audio render workers with the
// object's block of the frame and hand the same block back.
namespace Effect {

class AudioFadeFilter : public BuiltinEffect<AudioFadeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"音量フェード", 0x203, 2, u"音声効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};

    Media::AudioBufferPtr filterAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer) override;
};

class AudioMonoFilter : public BuiltinEffect<AudioMonoFilter> {
public:
    ZELTO_EFFECT_HEAD(u"モノラル化", 0x203, 2, u"音声効果")
    EffectItemNumber ratio{itemList(), u"比率", 0, -100, 100, 0.01};

    Media::AudioBufferPtr filterAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer) override;
};

class AudioVolume : public BuiltinEffect<AudioVolume> {
public:
    ZELTO_EFFECT_HEAD(u"音量調整", 0x203, 2, u"音声効果")
    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{itemList(), u"左右", 0, -100, 100, 0.01};

    Media::AudioBufferPtr filterAudio(Render::RenderObject& render, Media::AudioBufferPtr buffer) override;
};

} // namespace Effect
