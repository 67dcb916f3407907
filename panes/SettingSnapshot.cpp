/*
 * Exchanges the pane's object and section under one lock, so a reader never pairs the object of
 * one store with the section of another.
 */
#include "panes/SettingSnapshot.h"

#include <utility>

namespace Component {

SettingPaneSnapshot& SettingPaneSnapshot::shared() {
    static SettingPaneSnapshot snapshot;
    return snapshot;
}

void SettingPaneSnapshot::store(std::shared_ptr<Edit::Object> object, int32_t section) {
    std::lock_guard lock(mutex_);
    object_ = std::move(object);
    section_ = section;
}

Anchor::PaneState SettingPaneSnapshot::anchorPaneState() const {
    Anchor::PaneState state;
    std::lock_guard lock(mutex_);
    state.settingObject = object_;
    state.settingSection = section_;
    return state;
}

} // namespace Component
