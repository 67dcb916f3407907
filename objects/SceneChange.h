#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "filters/FilterFrame.h"
#include "media/Shader.h"
#include "render/OutputShaderEffect.h"

#include <cstdint>

// The built-in scene change.
namespace Effect {

// The two steps every scene change shares, the scripted ones included.
// Pre-input, on the render thread: the layers below the object at the frame before its start, with the
// inputs in them playing on, become the context's pre-input.
void renderFrameBefore(Render::RenderObject& render);
// The frame the pre-input step rendered, or null after the WARN line under `place`.
Media::RenderBuffer* frameBefore(Render::RenderObject& render, const char* place);
// From 1 / length at the object's first frame to 1 at its last.
float sceneChangeProgress(const Render::RenderObject& render);

struct SceneChangeResource {
    SceneChangeResource();
    Media::PixelShader slice;
    Media::PixelShader offset;
    Media::PixelShader randomLine;
};

// Turns the frame of the layers below it from what they showed before the object's start into what
// they show now: 13 transitions, then the wipes of the transition list. Keeps no state between frames;
// the per-object thread draws.
class SceneChange : public FilterWithResource<SceneChange, SceneChangeResource>,
                    protected OutputShaderEffect {
public:
    ZELTO_EFFECT_HEAD(u"シーンチェンジ", 0x104, 5, u"シーンチェンジ")

    // The first wipe's "種類" value.
    static constexpr int32_t kFirstWipe = 13;

    SceneChange() {
        notifyOnEdit({&kind});
        updateItemState();
    }

    void preInputVideo(Render::RenderObject& render) override { renderFrameBefore(render); }
    void controlVideo(Render::RenderObject& render) override;
    bool handleEvent(EffectEventRecord& record) override;
    // Shows the items that the chosen transition uses.
    void updateItemState() override;

    // What a transition draws with; `before` is a copy it may change.
    struct Params {
        Media::RenderBuffer& before;
        Media::RenderBuffer& target;
        float progress;
        int32_t angle;
        int32_t divisions;
        int32_t blur;
        bool vertical;
        bool reverse;
        bool keepAspect;
    };
    // The transition of a "種類" value into params.target.
    void transition(int32_t value, Params& params);

    EffectItemSelect kind{itemList(), u"種類", 0, OptionList::sceneChangeKinds()};
    EffectItemNumber angle{itemList(), u"角度", 0, 0, 360, 1};
    EffectItemNumber division{itemList(), u"分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{itemList(), u"ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{itemList(), u"縦方向", false};
    EffectItemCheck reverse{itemList(), u"反転", false};
    EffectItemCheck keepAspect{itemList(), u"縦横比固定", true};

private:
    void slice(Params& params);
    void randomLines(Params& params);
    void slide(Params& params);
    void push(Params& params);
    void swap(Params& params);
    void shrink(Params& params);
    void flip(Params& params);
    void cube(Params& params);
    void wipe(int32_t mask, Params& params);
    // The picture placed in 3D over the target at the default camera, blending off unless `over`.
    void place(Media::RenderBuffer& target, Media::RenderBuffer& picture, const OutputView& placement,
               bool over = false);
};

} // namespace Effect
