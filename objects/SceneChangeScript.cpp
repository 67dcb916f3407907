/*
 * Runs a scene change through its script text. The pre-input step has to come first, since the
 * drawing step takes the picture it rendered and hands the script a copy. The script's draw calls
 * come back through drawScriptPicture and land in the frame of the context's view.
 */
#include "objects/SceneChangeScript.h"

#include "filters/FilterFrame.h"
#include "objects/SceneChange.h"
#include "render/RenderObject.h"

namespace Effect {

namespace {

constexpr uint8_t kSceneChangeUsage = 5;

} // namespace

SceneChangeScript::SceneChangeScript(const std::u16string& name)
    : SceneChangeScript(std::make_shared<const std::u16string>(name)) {
}

SceneChangeScript::SceneChangeScript(std::shared_ptr<const std::u16string> name)
    : ScriptEffectDropFile(std::move(name), 0x104, kSceneChangeUsage, u"シーンチェンジ") {
}

void SceneChangeScript::preInputVideo(Render::RenderObject& render) {
    renderFrameBefore(render);
}

OutputView SceneChangeScript::getOutputView(Render::RenderObject& render) {
    return render.view;
}

void SceneChangeScript::controlVideo(Render::RenderObject& render) {
    // Null means the pre-input step left no picture. frameBefore has then logged the warning under
    // this place, so the method just returns and the frame stays as the layers below composed it.
    Media::RenderBuffer* nested = frameBefore(render, "Effect::SceneChangeScript::controlVideo");
    if (!nested || !render.view.frame)
        return;
    // The script draws what it shows; a picture it leaves is not drawn again.
    runScript(render, copyOf(*nested), resource()->scriptText, "Effect::SceneChangeScript::controlVideo");
}

void SceneChangeScript::prepareRun(Plugin::ScriptPluginInstance& instance,
                                   const Render::RenderObject& render) const {
    instance.setSceneChangeProgress(sceneChangeProgress(render));
}

void SceneChangeScript::drawScriptPicture(Render::RenderObject& render, Media::RenderBuffer* picture) {
    if (render.view.frame)
        drawObject(render, *render.view.frame, picture);
}

std::shared_ptr<EffectBase> SceneChangeScript::clone() const {
    return std::make_shared<SceneChangeScript>(sharedName());
}

} // namespace Effect
