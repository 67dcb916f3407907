#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItems.h"

namespace Effect {

// "スクリプト制御": a filter whose script the user types into the object. It runs in the default
// language with the restricted libraries (the script comes from the project, not from a trusted file).
class ScriptEdit : public BuiltinEffect<ScriptEdit> {
public:
    ZELTO_EFFECT_HEAD(u"スクリプト制御", 0x103, 1, u"アニメーション効果")

    Media::RenderBufferPtr filterVideo(Render::RenderObject& render, Media::RenderBufferPtr buffer) override;
    // Drags of the points the script offered, as a script effect takes them. Typed into the object, the
    // script declares no tracks or arrays, so the points have no values of the effect to move.
    bool anchorEvent(Anchor::AnchorEventRecord& record) override;

    EffectItemText script{itemList(), u"スクリプト"};
};

} // namespace Effect
