#pragma once

#include "effect/BuiltinEffect.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/OptionLists.h"
#include "render/CacheInstance.h"

#include <memory>
#include <string>

namespace Media {
struct ModelBuffer;
}

// The model object.
namespace Effect {

// Draws a 3D model file part by part through the object's own output, so that the camera and its lights
// treat it like any other geometry; it makes no picture. Items belong to the UI thread; the render threads
// read them under the shared edit lock; the model lives in the model cache, shared and never changed.
class ModelLoad : public BuiltinEffect<ModelLoad>, private Cache::CacheInstance {
public:
    ZELTO_EFFECT_HEAD(u"モデルファイル", 0x101, 1, u"")

    // Draws the model and always gives no picture: the object's filters and output have drawn already.
    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    void preInputVideo(Render::RenderObject& render) override;
    std::u16string getDisplayName() const override;
    bool handleEvent(EffectEventRecord& record) override;
    bool acceptFile(const EffectEventRecord& record) override;
    void refreshFileControl(Component::EffectSetting& block) override;

    // The model cache's path of the file: "*" in front asks for adjusted coordinates.
    std::u16string cachePath() const;

    EffectItemFile file{itemList(), u"ファイル", OptionList::kObjFileFilter};
    EffectItemCheck adjustCoordinates{itemList(), u"座標系を調整", false};

private:
    // Each part through the context's output with its own vertex list, zoom x 100 and alpha; the context is
    // a copy that is thrown away afterwards.
    static void drawModel(const Media::ModelBuffer& model, Render::RenderObject& render);
};

} // namespace Effect
