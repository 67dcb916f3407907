#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"

#include <string>

namespace Effect {

// Tells the registry which dropped or chosen figure and model files load: an svg file loads when the
// figure object's reader reads it. No model reader is built in yet, so no file loads as a model. Keeps
// no state; any thread.
class ShapeFileHost final : public ShapeFiles {
public:
    bool loadsAsSvg(const std::u16string& path) const override;
    bool loadsAsModel(const std::u16string& path) const override;

private:
    System::Provider<ShapeFiles> provider_{*this};
};

} // namespace Effect
