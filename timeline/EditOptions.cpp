/*
 * Attaches the options to a settings document when one is given, and bounds history limits to
 * 0..100.
 */
#include "timeline/EditOptions.h"

#include <algorithm>

namespace Edit {

EditOptions::EditOptions(System::IniFile* settings) {
    if (settings)
        binding.emplace(group, *settings);
}

int32_t EditOptions::clampFileMax(int32_t value) {
    return std::clamp(value, 0, 100);
}

} // namespace Edit
