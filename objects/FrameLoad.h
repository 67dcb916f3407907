#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"

// The frame buffer and previous-object objects. Both run on the per-object thread, which draws the objects
// of a frame one after another into the frame they read.
namespace Effect {

// The frame composed so far as a picture; optionally the frame starts afresh below it.
class FrameLoad : public BuiltinEffect<FrameLoad> {
public:
    ZELTO_EFFECT_HEAD(u"フレームバッファ", 0x101, 1, u"")

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;

    EffectItemCheck keepAlpha{itemList(), u"アルファチャンネルを維持", true};
    EffectItemCheck clear{itemList(), u"フレームバッファをクリア", false};
};

// The filtered picture of the object drawn just before it in the frame, taken from the render worker.
class BeforeObjectLoad : public BuiltinEffect<BeforeObjectLoad> {
public:
    ZELTO_EFFECT_HEAD(u"直前オブジェクト", 0x101, 1, u"")

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
};

} // namespace Effect
