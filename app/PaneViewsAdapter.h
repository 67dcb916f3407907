#pragma once

#include "core/Provider.h"
#include "shell/DisplayMenu.h"

namespace App {

// The display menu's view of the panes: the timeline pane's switches and zoom, and the live preview's zoom
// and layout (its stored zoom while no preview pane is made). UI thread only.
class PaneViewsAdapter final : public Menu::PaneViews {
public:
    bool timelineSwitch(Menu::DisplaySwitch which) override;
    void setTimelineSwitch(Menu::DisplaySwitch which, bool on) override;
    void stepTimelineZoom(int32_t step) override;
    int32_t previewZoom() override;
    int32_t previewFitZoom() override;
    void setPreviewZoom(int32_t zoom) override;
    void relayoutPreview() override;

private:
    System::Provider<Menu::PaneViews> provider_{*this};
};

} // namespace App
