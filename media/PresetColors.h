#pragma once

#include "media/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace Media {

struct PresetColor {
    std::u16string name;
    Color color;
};
using PresetColorList = std::vector<PresetColor>;

// The named colours that colour tags of texts may use. The palettes fill the list on the UI thread;
// drawing threads take a snapshot, which a later change does not touch. A mutex guards the current list.
void setPresetColors(std::shared_ptr<const PresetColorList> colors);
// The current list; never null (empty until the palettes fill it).
std::shared_ptr<const PresetColorList> presetColors();

} // namespace Media
