#include "objects/CameraScript.h"

#include "media/RenderBuffer.h"

namespace Effect {

CameraScript::CameraScript(const std::u16string& name)
    : CameraScript(std::make_shared<const std::u16string>(name)) {
}

CameraScript::CameraScript(std::shared_ptr<const std::u16string> name)
    : ScriptEffectDropFile(std::move(name), 0x403, u"カメラ効果") {
}

void CameraScript::preInputVideo(Render::RenderObject& render) {
    // A picture the script may have made has nowhere to go.
    runScript(render, nullptr, resource()->scriptText, "Effect::CameraScript::preInputVideo");
}

std::shared_ptr<EffectBase> CameraScript::clone() const {
    return std::make_shared<CameraScript>(sharedName());
}

} // namespace Effect
