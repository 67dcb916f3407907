/*
 * Binds the option fields to the shared settings document and saves them there on request.
 */
#include "panes/SettingOptions.h"

#include "core/SettingService.h"

namespace Component {

SettingOptions::SettingOptions() : document(Setting::getSettingDocument()) {
    binding.emplace(group, *document);
}

void SettingOptions::store() {
    group.save(*document);
}

} // namespace Component
