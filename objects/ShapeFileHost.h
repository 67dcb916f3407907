#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"
#include "render/CacheHooks.h"

#include <memory>
#include <string>

namespace Effect {

// Tells the registry which dropped or chosen figure and model files load, and reads models for the model
// cache: an svg file loads when the figure object's reader reads it, an obj file when the model reader
// reads it. Keeps no state; any thread.
class ShapeFileHost final : public ShapeFiles, public Cache::ModelReader {
public:
    bool loadsAsSvg(const std::u16string& path) const override;
    bool loadsAsModel(const std::u16string& path) const override;
    // Textures are the pictures the media readers read.
    std::shared_ptr<Media::ModelBuffer> loadModelFile(const std::u16string& path, bool readerOption) override;

private:
    System::Provider<ShapeFiles> provider_{*this};
    System::Provider<Cache::ModelReader> models_{*this};
};

} // namespace Effect
