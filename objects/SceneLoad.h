#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "objects/InputMovieEffect.h"
#include "render/CacheInstance.h"
#include "render/InputService.h"

#include <optional>
#include <string>

// The scene object.
namespace Effect {

// Plays another scene of the project, picture and sound, through the caches under the scene's memory
// name: the caches have the render workers render it. Items belong to the UI thread; the render threads
// read them under the shared edit lock; the media state is the mix-in's.
class SceneLoad : public BuiltinEffect<SceneLoad>, private Cache::CacheInstance, public InputMovieEffect {
public:
    ZELTO_EFFECT_HEAD(u"シーン", 0x301, 3, u"")

    SceneLoad() {
        initialize({&position, &speed, nullptr, &scene, &loop, Plugin::InputService::kVideo});
        notifyOnEdit({&speed, &scene});
    }

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    // The picture inputVideo gives, for a caller in the middle of object work that had no pre-input
    // step (a script loading this object's layer): the frame is rendered on the calling thread, under the
    // same refusal of scenes in progress. A frame that another step is rendering is not waited for, as
    // its work may be queued behind the caller: none then.
    Media::RenderBufferPtr inputVideoHere(Render::RenderObject& render);
    void preInputVideo(Render::RenderObject& render) override;
    Media::AudioBufferPtr inputAudio(Render::RenderObject& render) override;
    void preInputAudio(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    // Kind 0: a scene always carries sound.
    int32_t getProperty(int32_t kind) const override { return kind == 0 ? 1 : 0; }
    bool handleEvent(EffectEventRecord& record) override;
    void refreshFileControl(Component::EffectSetting& block) override;

    EffectItemNumber position{itemList(), u"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{itemList(), u"再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene scene{itemList(), u"シーン", 0, 0, 1000000};
    EffectItemCheck loop{itemList(), u"ループ再生", false};

private:
    // The scene's cache path, or empty while no scene with frames is chosen.
    std::u16string memoryName() const;
    // Where the sound of the context's samples starts in the scene; none outside the play range.
    std::optional<double> audioTime(Render::RenderObject& render) const;
};

} // namespace Effect
