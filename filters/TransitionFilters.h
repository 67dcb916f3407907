#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "media/RenderBufferPtr.h"

// Fade and wipe.
namespace Effect {

using Media::RenderBufferPtr;

// How far an object has appeared at its start and disappeared at its end: 1 between the two phases.
struct FadeProgress {
    double gain = 1;
    bool fadingIn = false;  // the fade-in applied
    bool fadingOut = false; // the fade-out applied
};
// `in` and `out` are seconds; the fade-in counts from the object's start less the render object's
// frame offset.
FadeProgress fadeProgress(const Render::RenderObject& render, double in, double out);

class FadeFilter : public BuiltinEffect<FadeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"フェード", 0x103, 1, u"切り替え効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};

    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
};

class WipeFilter : public BuiltinEffect<WipeFilter> {
public:
    ZELTO_EFFECT_HEAD(u"ワイプ", 0x103, 1, u"切り替え効果")
    EffectItemNumber fadeIn{itemList(), u"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{itemList(), u"アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{itemList(), u"ぼかし", 2, 0, 100, 1};
    EffectItemSelect kind{itemList(), u"ワイプの種類", 0, OptionList::transitions()};
    EffectItemCheck keepAspect{itemList(), u"縦横比固定", true};
    EffectItemCheck invertIn{itemList(), u"反転(イン)", false};
    EffectItemCheck invertOut{itemList(), u"反転(アウト)", false};

    // The wipes come from the drawing resources' transition list; without it the picture passes.
    RenderBufferPtr filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) override;
};

} // namespace Effect
