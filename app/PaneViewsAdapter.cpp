/*
 * Carries the display menu's reads and changes over to the timeline pane and the preview pane.
 * Each call looks its pane up afresh and keeps no pointer between calls. Without a timeline pane a
 * request reads as off or does nothing, while the preview's zoom falls back to the settings
 * document.
 */
#include "app/PaneViewsAdapter.h"

#include "core/IniFile.h"
#include "core/SettingService.h"
#include "panes/EditComponent.h"
#include "panes/PreviewPane.h"
#include "shell/WindowService.h"
#include "timeline/Scene.h"

#include <string>

namespace App {

namespace {

// Null stands both for a missing pane and for a switch other than the two handled here, so callers
// need one check for either case.
int32_t* timelineOption(Menu::DisplaySwitch which) {
    Component::EditComponent* pane = Component::EditComponent::instance().get();
    if (!pane)
        return nullptr;
    if (which == Menu::DisplaySwitch::TempoGrid)
        return &pane->options.tempoGrid;
    if (which == Menu::DisplaySwitch::DisplayWaveform)
        return &pane->options.displayWaveform;
    return nullptr;
}

System::IniFile::VALUE& storedPreviewZoom() {
    return Setting::getSettingDocument()->getValue("Window.preview", "DisplayZoom");
}

// The pane as it is now: it is made anew when it floats or docks.
Component::PreviewEditComponent* livePreview() {
    auto* window = Window::WindowService::instance();
    if (!window)
        return nullptr;
    // The dock holds clients of several types; the cast picks out the first preview pane among
    // them.
    for (Window::WindowClient* client : window->dock().clients()) {
        if (auto* preview = dynamic_cast<Component::PreviewEditComponent*>(client))
            return preview;
    }
    return nullptr;
}

} // namespace

bool PaneViewsAdapter::timelineSwitch(Menu::DisplaySwitch which) {
    const int32_t* option = timelineOption(which);
    return option && *option > 0;
}

void PaneViewsAdapter::setTimelineSwitch(Menu::DisplaySwitch which, bool on) {
    int32_t* option = timelineOption(which);
    if (!option)
        return;
    *option = on ? 1 : 0;
    // Setting the option does not redraw the pane, so it is painted here. The instance is known to
    // exist, since the option pointer came from it.
    Component::EditComponent::instance()->procPaint();
}

void PaneViewsAdapter::stepTimelineZoom(int32_t step) {
    Component::EditComponent* pane = Component::EditComponent::instance().get();
    if (!pane)
        return;
    const Edit::Scene& scene = pane->scene();
    // The step is applied to the scene's present zoom, and the cursor's frame is passed as the
    // place to zoom at.
    pane->setZoomAt(Edit::FrameZoom::step(scene.zoom, step), scene.cursorFrame);
}

int32_t PaneViewsAdapter::previewZoom() {
    if (Component::PreviewEditComponent* preview = livePreview())
        return preview->view().zoom();
    return storedPreviewZoom().toIntOr(0);
}

int32_t PaneViewsAdapter::previewFitZoom() {
    Component::PreviewEditComponent* preview = livePreview();
    // With no pane there is no view to fit, so 100 is returned.
    return preview ? preview->view().getFitZoom() : 100;
}

void PaneViewsAdapter::setPreviewZoom(int32_t zoom) {
    if (Component::PreviewEditComponent* preview = livePreview()) {
        preview->view().setZoom(zoom);
        return;
    }
    // Stored as decimal text, so a zoom of 150 becomes "150", which previewZoom turns back into a
    // number while no pane exists.
    storedPreviewZoom().text = std::to_string(zoom);
}

void PaneViewsAdapter::relayoutPreview() {
    Component::PreviewEditComponent* preview = livePreview();
    if (!preview)
        return;
    preview->procMove();
    preview->procPaint();
}

} // namespace App
