#pragma once

#include "controls/LayoutControl.h"
#include "controls/WindowRenderTarget.h"
#include "core/EventService.h"
#include "core/Provider.h"
#include "panes/EffectBlock.h"
#include "panes/SectionGauge.h"
#include "panes/SettingLayout.h"
#include "panes/SettingOptions.h"
#include "render/AnchorList.h"
#include "timeline/EditTargets.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Control {
class RectControl;
class ScrollBarControl;
} // namespace Control

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit

namespace Window {
class BaseMenu;
}

namespace Component {

class MediaRowBindings;

// The dockable pane that shows the focused object of the current scene as a stack of effect blocks
// under a fixed header, scrolled by a bar on the right. It keeps the section point the number rows,
// the gauge and the preview anchors treat as current, and the options of the group "Setting". There
// is one, made by start-up and held by instance(). UI thread only.
class SettingComponent : public Event::EventInstance,
                         public Window::WindowClientRenderTarget,
                         public Edit::ObjectSettingView,
                         public Anchor::SettingSectionView {
public:
    // Fails with the settings file's error when "SettingHeaderHeight" is missing or not above 0.
    SettingComponent();
    ~SettingComponent() override;

    // The pane while start-up's instance lives.
    static std::unique_ptr<SettingComponent>& instance();

    void setObject(const std::shared_ptr<Edit::Object>& shown);
    // Follows the cursor frame.
    void updateFrame(int32_t frame);
    // Works out the section count and the current and nearest points for a frame of the object.
    void setFrame(int32_t frame);
    void rebuildEffectSettings();
    void layoutEffectSettings();
    // Holds the position to the content plus the margin and places the bar and the content there.
    void updateScroll(int32_t position);
    void scrollTo(int32_t position);

    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void setShow(bool show) override;
    // Replaces the instance with a new one, shown, from the UI loop; fails when there is no instance.
    void recreateClient() override;
    // The right button pans the content; the wheel goes to the scroll bar.
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;

    // The "オプション" submenu.
    void appendOptionsMenu(Window::BaseMenu& menu);
    // The slider setting dialog; a decided dialog refreshes the rows.
    void editSliderSetting();
    // Makes the blocks anew and lays them out and paints them: folding is no edit.
    void refreshBlocks();
    // Lays the blocks out again, as their rows changed, and paints them.
    void relayoutBlocks();
    // A dragged filter block changes places with its neighbour.
    void swapBlocks(size_t a, size_t b);
    // Every row follows the cursor frame.
    void redrawItems();

    // The end of an update scope.
    void resetSectionGauge() override;
    void rebuildSetting() override;
    void refreshSetting() override;
    // A chosen anchor point's frame: selects its section and tells the section listeners of a change.
    void selectSectionAtFrame(int32_t frame) override;

    const std::shared_ptr<Edit::Object>& object() const { return object_; }
    const std::vector<BlockPlan>& blocks() const { return blocks_; }
    const std::vector<std::unique_ptr<EffectBlock>>& effectSettings() const { return effectSettings_; }
    int32_t contentHeight() const { return contentHeight_; }
    int32_t scrollPosition() const;
    Control::ScrollBarControl& scrollBar() const { return *scrollBar_; }
    SettingHeader& header() const { return *header_; }

    SettingOptions options;
    EffectClipboard effectClipboard;
    int32_t currentPoint = 0;
    int32_t nearestPoint = 0;
    int32_t sectionCount = 0; // 0: stale, worked out again at the next chance
    const int32_t headerHeight;

private:
    void createControls();
    void registerListeners();
    void onObjectUpdated(const std::shared_ptr<Edit::Object>& updated);
    void onSceneSwitched();
    // Rebuilds and repaints the rows after an option changed.
    void refreshOptions();
    void paintEmptyArea();
    Edit::Scene& scene() const;

    Edit::EditService* edit_;
    std::shared_ptr<Edit::Object> object_;
    // Until the effect blocks come, each block is its title area.
    std::vector<BlockPlan> blocks_;
    int32_t contentHeight_ = 0;
    int32_t dragScrollOrigin_ = 0;
    std::unique_ptr<Control::LayoutControl> frame_;
    std::unique_ptr<SettingHeader> header_;
    std::unique_ptr<Control::RectControl> emptyArea_;
    std::unique_ptr<Control::ScrollBarControl> scrollBar_;
    std::unique_ptr<Window::ControlHost> content_;
    std::vector<std::unique_ptr<EffectBlock>> effectSettings_; // in content_, so gone before it
    std::unique_ptr<MediaRowBindings> mediaRows_;              // before the blocks are made
    System::Provider<Edit::ObjectSettingView> settingView_{*this};
    System::Provider<Anchor::SettingSectionView> sectionView_{*this};
};

} // namespace Component
