#include "app/PaneViewsAdapter.h"

#include "core/IniFile.h"
#include "core/SettingService.h"
#include "panes/EditComponent.h"
#include "timeline/Scene.h"

#include <string>

namespace App {

namespace {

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
    Component::EditComponent::instance()->procPaint();
}

void PaneViewsAdapter::stepTimelineZoom(int32_t step) {
    Component::EditComponent* pane = Component::EditComponent::instance().get();
    if (!pane)
        return;
    const Edit::Scene& scene = pane->scene();
    pane->setZoomAt(Edit::FrameZoom::step(scene.zoom, step), scene.cursorFrame);
}

int32_t PaneViewsAdapter::previewZoom() {
    return storedPreviewZoom().toIntOr(0);
}

void PaneViewsAdapter::setPreviewZoom(int32_t zoom) {
    storedPreviewZoom().text = std::to_string(zoom);
}

} // namespace App
