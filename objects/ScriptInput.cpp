/*
 * Makes an object's picture by running its script with no starting picture, so the result is
 * whatever the script run returns; a clone is built from the same name.
 */
#include "objects/ScriptInput.h"

#include "media/RenderBuffer.h"

namespace Effect {

ScriptInput::ScriptInput(const std::u16string& name)
    : ScriptInput(std::make_shared<const std::u16string>(name)) {
}

ScriptInput::ScriptInput(std::shared_ptr<const std::u16string> name)
    : ScriptEffectDropFile(std::move(name), 0x101, u"カスタムオブジェクト") {
}

Media::RenderBufferPtr ScriptInput::inputVideo(Render::RenderObject& render) {
    return runScript(render, nullptr, resource()->scriptText, "Effect::ScriptInput::inputVideo");
}

std::shared_ptr<EffectBase> ScriptInput::clone() const {
    return std::make_shared<ScriptInput>(sharedName());
}

} // namespace Effect
