#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

#include <cstdint>

// The time control.
namespace Effect {

// Rewrites the frame and time at which the layers of its range render. Stateless beyond its items: the
// video and audio render threads may call it at once, both only reading.
class TimeControl : public BuiltinEffect<TimeControl> {
public:
    ZELTO_EFFECT_HEAD(u"時間制御(オブジェクト)", 0x304, 5, u"オブジェクト制御")

    void preInputVideo(Render::RenderObject& render) override;
    // Without frame drop, so that the sound follows the mapped time smoothly; also moves the context's
    // first sample to the mapped time, at its sample rate.
    void preInputAudio(Render::RenderObject& render) override;
    EffectItemLayerRange& getLayerRange() override { return layers; }
    // A new time control maps time to itself: 位置 runs from 0 to 100 under time control.
    void initializeItems() override;

    // The frame, fractional, that the context's frame shows with `drop` frames held per step. The
    // context's object is the control's.
    double mapTime(const Edit::ObjectFrame& render, int32_t drop) const;
    // The first audio sample of a mapped time.
    static int64_t sampleStart(double mapped, int32_t sampleRate, int32_t videoRate, int32_t videoScale);

    EffectItemNumber position{itemList(), u"位置", 0, 0, 100, 0.001};
    EffectItemInteger repeat{itemList(), u"繰り返し", 1, 1, 1, 100};
    EffectItemInteger frameDrop{itemList(), u"コマ落ち", 1, 1, 1, 100};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};
};

} // namespace Effect
