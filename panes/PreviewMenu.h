#pragma once

#include <cstdint>

namespace Anchor {
class AnchorControl;
}
namespace Window {
class BaseMenu;
}

namespace Component {

class PreviewEditComponent;

// Before the preview menu opens: a right click on an object-level anchor, or on a section anchor whose
// object-level anchor is in the list, selects that object unless Ctrl is held. UI thread.
void selectAnchorObjectForMenu(Anchor::AnchorControl& anchors, int32_t x, int32_t y, bool control);

// The preview's context menu at the current scene's cursor frame, without the window items. UI thread.
void buildPreviewMenu(Window::BaseMenu& menu, PreviewEditComponent& pane);

// The dialogs of the options submenu; false when cancelled. UI thread, outside any update scope.
bool editCameraGrid();
bool editLevelMeter(PreviewEditComponent& pane);

// A key of the movie player's group "Player" in the settings document; the groups bound to it reload.
void storePlayerSetting(const char* key, int32_t value);

} // namespace Component
