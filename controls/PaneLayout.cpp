/*
 * Sets a pane's starting layout and ties its fields to a settings section. The config object
 * registers each field with its default, loads them through the binding, then repairs unusable
 * values; its destructor stores them, so the pane must outlive it.
 */
#include "controls/PaneLayout.h"

#include "core/IniFile.h"

#include <cmath>

namespace Window {

DockPane::DockPane(const DefaultLayout& defaults)
    : fractions{defaults.left, defaults.top, defaults.right, defaults.bottom}, area(defaults.area),
      hide(defaults.visible ? 0 : 1) {
}

PaneLayoutConfig::PaneLayoutConfig(const char* section, DockPane& pane, const DefaultLayout& defaults,
                                   System::IniFile& document)
    : pane(pane), group(section), left(group, "left", &pane.fractions[EdgeLeft], defaults.left),
      top(group, "top", &pane.fractions[EdgeTop], defaults.top),
      right(group, "right", &pane.fractions[EdgeRight], defaults.right),
      bottom(group, "bottom", &pane.fractions[EdgeBottom], defaults.bottom),
      area(group, "area", &pane.area, defaults.area),
      hide(group, "hide", &pane.hide, defaults.visible ? 0 : 1), grouping(group, "group", &pane.group, 0),
      floating(group, "floating", &pane.floating, 0), x(group, "x", &pane.frameX, 0),
      y(group, "y", &pane.frameY, 0), w(group, "w", &pane.frameWidth, 0), h(group, "h", &pane.frameHeight, 0),
      zoom(group, "zoom", &pane.frameZoom, 0),
      binding(std::make_unique<System::Config::Binding>(group, document)) {
    // Must follow the creation of the binding, which is what loads the stored values.
    keepUsableValues(defaults);
}

PaneLayoutConfig::~PaneLayoutConfig() {
    binding.reset(); // stores the group while its parameters still exist
}

// Each fraction is repaired on its own, so one NaN or infinity leaves the other three as loaded.
// Areas 0 to 4 are kept; a stored 7 becomes the default area.
void PaneLayoutConfig::keepUsableValues(const DefaultLayout& defaults) {
    const float fallback[4] = {defaults.left, defaults.top, defaults.right, defaults.bottom};
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(pane.fractions[i]))
            pane.fractions[i] = fallback[i];
    }
    if (pane.area < AreaLeft || pane.area > AreaCentre)
        pane.area = defaults.area;
}

} // namespace Window
