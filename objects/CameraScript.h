#pragma once

#include "render/ScriptEffect.h"

#include <memory>
#include <string>

namespace Effect {

// A camera effect: a filter of the camera object whose script may move the camera (obj.setoption
// "camera_param") before the camera makes its matrices. Runs in the camera's setup, on the per-object
// thread.
class CameraScript final : public ScriptEffectDropFile {
public:
    explicit CameraScript(const std::u16string& name);
    explicit CameraScript(std::shared_ptr<const std::u16string> name);

    // A failing script is logged and the camera stays as it was.
    void preInputVideo(Render::RenderObject& render) override;
    std::shared_ptr<EffectBase> clone() const override;
};

} // namespace Effect
