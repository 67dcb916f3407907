#pragma once

#include "render/ScriptEffect.h"

#include <memory>
#include <string>

namespace Effect {

// A custom object: the picture its script draws. No picture when the script draws none or fails.
class ScriptInput final : public ScriptEffectDropFile {
public:
    explicit ScriptInput(const std::u16string& name);
    explicit ScriptInput(std::shared_ptr<const std::u16string> name);

    Media::RenderBufferPtr inputVideo(Render::RenderObject& render) override;
    std::shared_ptr<EffectBase> clone() const override;
};

} // namespace Effect
