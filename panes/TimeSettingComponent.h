#pragma once

#include "controls/WindowRenderTarget.h"
#include "controls/WindowTitleControl.h"
#include "core/Config.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "panes/TimeCurveControl.h"
#include "panes/TimeSetting.h"
#include "timeline/EditTargets.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Window {
class BaseMenu;
}

namespace Component {

// The dockable pane "時間制御編集": a title bar and the curve editor of one number item's time curve.
// The target follows the focused object or is chosen from the title bar's menu or by a number row; the
// curve is saved and loaded as movement presets. One instance, made by start-up and held by instance().
// UI thread only.
class EffectTimeSettingComponent : public Event::EventInstance,
                                   public Window::WindowClientRenderTarget,
                                   public Edit::TimeSettingView {
public:
    EffectTimeSettingComponent();
    ~EffectTimeSettingComponent() override;

    static std::unique_ptr<EffectTimeSettingComponent>& instance();

    // Targets the item when one of the object's effects owns it, and shows the pane.
    void showTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber* item);
    void updateTitle();
    // The focused object's first qualifying item, or no target while the pane is hidden.
    void onFocusObject(const std::shared_ptr<Edit::Object>& object);
    // The title bar's menu of every candidate of the focused object.
    void showTargetMenu();
    // The presets, then "現在の設定でプリセットを作成".
    void showPresetMenu();
    void saveTimeControlPreset();

    // The end of an update scope: the target stays while it is still valid.
    void refreshTimeSetting(const std::shared_ptr<Edit::Object>& object) override;

    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void recreateClient() override;
    // The option items and the "オプション" submenu.
    void appendOptionsMenu(Window::BaseMenu& menu);

    EffectTimeSettingControl& editor() { return *editor_; }
    WindowTitleControl& titleBar() { return *title_; }

    // The questions of saving a preset; the pane's dialogs unless a test answers them.
    PresetSaveDialogs presetDialogs;

    int32_t displaySectionPosition = 0;
    int32_t displaySectionTime = 0;
    int32_t showWindowTargetMovement = 1;

private:
    void registerListeners();
    // Without a target, or when the target's object, effect or movement is gone.
    bool targetValid() const;
    void setTarget(const EffectItemTarget& target);
    void clearTarget();
    void showTip(const char16_t* text);
    void applyOptions();

    using Int = System::Config::Int;
    System::Config group_{"Window.setting.time"};
    Int displaySectionPositionParameter_{group_, "DisplaySectionPosition", &displaySectionPosition, 0};
    Int displaySectionTimeParameter_{group_, "DisplaySectionTime", &displaySectionTime, 0};
    Int showWindowTargetMovementParameter_{group_, "ShowWindowTargetMovement", &showWindowTargetMovement, 1};
    std::shared_ptr<System::IniFile> document_;
    std::optional<System::Config::Binding> binding_;
    int32_t rowHeight_;
    Window::ControlHost host_;
    std::unique_ptr<WindowTitleControl> title_;
    std::unique_ptr<EffectTimeSettingControl> editor_;
    System::Provider<Edit::TimeSettingView> view_{*this};
};

} // namespace Component
