#pragma once

#include "render/OutputShaderEffect.h"
#include "render/ScriptEffect.h"

#include <memory>
#include <string>

namespace Effect {

// A scene change drawn by its script: the script gets the frame before the object's start as its picture
// and the progress (obj.getvalue "scenechange"), and draws into the frame as composed so far. The
// pre-input and the progress are those of the built-in scene change.
class SceneChangeScript final : public ScriptEffectDropFile, protected OutputShaderEffect {
public:
    explicit SceneChangeScript(const std::u16string& name);
    explicit SceneChangeScript(std::shared_ptr<const std::u16string> name);

    void preInputVideo(Render::RenderObject& render) override;
    // The context's placement as it is: the script draws the frame-sized picture where it lies.
    OutputView getOutputView(Render::RenderObject& render) override;
    // A failing script is logged; the frame keeps what it had drawn so far.
    void controlVideo(Render::RenderObject& render) override;
    std::shared_ptr<EffectBase> clone() const override;

    // The script's obj.draw and obj.drawpoly: the picture, or the polygons of `render`, into its frame.
    void drawScriptPicture(Render::RenderObject& render, Media::RenderBuffer* picture);
    // What the script draws into its own buffers is drawn by this drawing.
    OutputShaderEffect& shaderDrawing() { return *this; }

protected:
    void prepareRun(Plugin::ScriptPluginInstance& instance,
                    const Render::RenderObject& render) const override;
};

} // namespace Effect
