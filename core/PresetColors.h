#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

namespace System {

// The preset colours by name (exact match) as red, green, blue and alpha from 0 to 1. A table never
// changes once published, so any thread may read the one it got.
using PresetColorTable = std::unordered_map<std::u16string, std::array<float, 4>>;

// The newest preset colour table, for the text drawing on the render threads; the palette manager
// provides it and replaces the table after every rebuild.
class PresetColorSource {
public:
    virtual ~PresetColorSource() = default;
    // Never null.
    virtual std::shared_ptr<const PresetColorTable> presetColors() const = 0;
};

} // namespace System
