#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/Matrix.h"
#include "render/ControlSources.h"
#include "render/MoveEffect.h"
#include "render/OutputAudioEffect.h"

#include <atomic>
#include <cstdint>

// The group control and the group audio control.
namespace Effect {

// Moves, turns and zooms the objects of its layer range as one. The frame's matrices are written by
// controlVideo on the per-object video thread and read by the later tasks of that thread; the render
// thread sets the enclosing layer before it queues that call.
class GroupControl : public BuiltinEffect<GroupControl, MoveEffect>, public Render::GroupSource {
public:
    ZELTO_EFFECT_HEAD(u"グループ制御", 0x104, 1, u"オブジェクト制御")

    void controlVideo(Render::RenderObject& render) override;
    EffectItemLayerRange& getLayerRange() override { return layers; }

    Matrix worldMatrix() const override { return world_; }
    Matrix viewProjection() const override { return view_; }
    int32_t enclosingGroupLayer() const override { return enclosingLayer_; }
    void setEnclosingGroupLayer(int32_t layer) override { enclosingLayer_ = layer; }
    // This group and every group around it only shift in X and Y.
    bool flat() const { return flat_; }

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber angleX{itemList(), u"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleY{itemList(), u"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber angleZ{itemList(), u"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};

private:
    Matrix world_ = Matrix::identity();
    Matrix view_ = Matrix::identity();
    int32_t enclosingLayer_ = -1;
    bool flat_ = true;
};

// Scales the volume and balance of the sound of its layer range. The gains are written by controlAudio
// on the per-object audio thread and read by the mixing of later objects on the same thread; the
// enclosing layer is set by the audio section on the thread that runs it, so it is atomic.
class GroupAudioControl : public BuiltinEffect<GroupAudioControl>, public AudioGainSource {
public:
    ZELTO_EFFECT_HEAD(u"グループ制御(音声)", 0x204, 2, u"オブジェクト制御")

    void controlAudio(Render::RenderObject& render) override;
    EffectItemLayerRange& getLayerRange() override { return layers; }

    float leftGain() const override { return gains_.left; }
    float rightGain() const override { return gains_.right; }
    int32_t enclosingGroupLayer() const override { return enclosingLayer_.load(std::memory_order_relaxed); }
    void setEnclosingGroupLayer(int32_t layer) override {
        enclosingLayer_.store(layer, std::memory_order_relaxed);
    }

    EffectItemNumber volume{itemList(), u"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{itemList(), u"左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layers{itemList(), u"対象レイヤー数", 0, 0, 0, 1000};

private:
    AudioGains gains_;
    std::atomic<int32_t> enclosingLayer_{-1};
};

} // namespace Effect
