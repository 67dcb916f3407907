#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "render/MoveEffect.h"
#include "render/OutputShaderEffect.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Media {
class VertexList;
}

// The particle output.
namespace Effect {

// Places many copies of the object's picture that leave an emitter and move with their own age. Nothing is
// kept between frames: every particle that may be alive is recomputed from its emission number, so any frame
// renders alone on any render thread. The items are only read while rendering.
class ParticleOutput : public BuiltinEffect<ParticleOutput, MoveEffect>, protected OutputShaderEffect {
public:
    ZELTO_EFFECT_HEAD(u"パーティクル出力", 0x102, 1, u"")

    // The newest emissions looked at per frame.
    static constexpr int32_t kMaxEmissions = 10000;
    // The particle list stops growing here; the base geometry may be a large list of its own.
    static constexpr size_t kMaxVertices = size_t(1) << 20;

    void outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                     Media::RenderBuffer* image) override;
    OutputView getOutputView(Render::RenderObject& render) override;
    // Particles are drawn from a figure of their own.
    const EffectDefine* getDefaultInputEffect() const override;

    // What decides whether a particle is drawn: the corners of the base geometry's bounds and the matrix from
    // the object to clip space. A particle whose corners all lie beyond one edge of the clip volume covers
    // no pixel and stays out of `shown`, the list that is drawn. Corners k and k + 4 differ in z alone.
    struct Visibility {
        std::array<std::array<float, 4>, 4> clip{};
        std::array<std::array<float, 3>, 8> corners{};
        // Whether a drawing would turn the picture towards a camera.
        bool turnsToCamera = false;
        std::shared_ptr<Media::VertexList> shown;
    };

    // Appends emission `index`, emitted at scene frame `emitted` and `age` seconds old, to the context's
    // vertex list, or nothing when the particle is not alive; and to `visibility->shown` when it is in view.
    void emitParticles(Render::RenderObject& render, const std::shared_ptr<Media::VertexList>& base,
                       int32_t index, double emitted, double age, Visibility* visibility = nullptr) const;

    // The seed of an emission's random sequence.
    static uint64_t seed(int32_t layer, int32_t start, int32_t index);

    EffectItemNumber x{itemList(), u"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{itemList(), u"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{itemList(), u"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup group{itemList(), u"Group", {&x, &y, &z}};
    EffectItemNumber rate{itemList(), u"出力頻度", 20, 0, 500, 0.1};
    EffectItemNumber speed{itemList(), u"出力速度", 400, 0, 20000, 0.1};
    EffectItemNumber acceleration{itemList(), u"加速度", 0, -20000, 20000, 0.1};
    EffectItemNumber direction{itemList(), u"出力方向", 0, -3600, 3600, 0.01};
    EffectItemNumber spread{itemList(), u"拡散角度", 30, 0, 360, 0.01};
    EffectItemNumber transparency{itemList(), u"透過率", 0, 0, 100, 0.01};
    EffectItemNumber transparencySpeed{itemList(), u"透過速度", 0, -200, 200, 0.01};
    EffectItemNumber zoom{itemList(), u"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber zoomSpeed{itemList(), u"拡大速度", 0, -1000, 1000, 0.001};
    EffectItemNumber angle{itemList(), u"回転角", 0, -3600, 3600, 0.01};
    EffectItemNumber angleSpeed{itemList(), u"回転速度", 0, -10, 10, 0.01};
    EffectItemNumber gravity{itemList(), u"重力", 0, -2000, 2000, 0.01};
    EffectItemNumber lifetime{itemList(), u"生存時間", 0, 0, 600, 0.1};
    EffectItemCheck randomSource{itemList(), u"移動範囲の座標からランダムに出力", false};
    EffectItemCheck directionFollowsMove{itemList(), u"出力方向の基準を移動方向にする", false};
    EffectItemCheck angleFollowsMove{itemList(), u"回転角の基準を移動方向にする", false};
    EffectItemCheck randomRotation3d{itemList(), u"3Dランダム回転", false};
    EffectItemSelect blend{itemList(), u"合成モード", 0, OptionList::blendModes()};

private:
    // The items and lists as one frame reads them.
    struct Reading;

    // The context's view with the blend mode and the translucency mark, not yet moved by X, Y and Z.
    OutputView unmovedView(const Render::RenderObject& render) const;
    void emit(const Reading& reading, Render::RenderObject& render,
              const std::shared_ptr<Media::VertexList>& base, int32_t index, double emitted, double age,
              Visibility* visibility) const;
};

} // namespace Effect
