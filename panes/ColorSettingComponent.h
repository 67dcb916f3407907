#pragma once

#include "controls/ButtonText.h"
#include "controls/RectControl.h"
#include "controls/WindowRenderTarget.h"
#include "controls/WindowTitleControl.h"
#include "core/Config.h"
#include "core/EventService.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "panes/ColorCircle.h"
#include "panes/ColorFileRows.h"
#include "panes/ColorInputs.h"
#include "panes/ColorPalette.h"
#include "timeline/EditTargets.h"
#include "timeline/UndoItems.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemColor;
} // namespace Effect

namespace Component {

using ColorRgba = std::array<float, 4>;

// One colour item of one effect of one object, as the colour pane edits it.
struct ColorItemTarget {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemColor* item = nullptr;
};

// The effect's name (the object's first for an output), the item's name in brackets and, when the edit
// reaches other selected objects too, "(複数)".
std::u16string makeColorTargetLabel(const ColorItemTarget& target, bool several);
// Every colour item of every effect of the object, in order.
std::vector<ColorItemTarget> collectColorTargets(const std::shared_ptr<Edit::Object>& object);
// The grey that outlines a colour: its luma moved 0.66 away, held to [0.2, 0.8].
float contrastGrey(const ColorRgba& color);

// The questions the colour pane and its palette ask; the pane's dialogs unless a test answers them.
struct ColorPaneDialogs {
    // The base angle of the circle, 0 to 360; false when cancelled.
    std::function<bool(int32_t& angle)> askBaseAngle;
    // A new palette's name; false when cancelled.
    std::function<bool(std::u16string& name)> askPaletteName;
    // A preset name and its label, shown filled in; false when cancelled.
    std::function<bool(std::u16string& name, std::u16string& label,
                       const std::vector<std::u16string>& labels)>
        askPresetName;
    // An OK/Cancel warning; true for OK.
    std::function<bool(const std::u16string& question)> confirm;
};

// The dockable pane "色設定": a colour edited by a preview, RGB and HSV sliders, a colour circle and a
// palette, written into one colour item of the focused object (or, from a colour row, into the same item
// of every selected object). Without a target it is a free colour picker. One instance, made by start-up
// and held by instance(). UI thread only.
class EffectColorSettingComponent : public Event::EventInstance,
                                    public Window::WindowClientRenderTarget,
                                    public Edit::ColorSettingView,
                                    public ColorSettingLink {
public:
    // The text formats are the panes' own unless a test gives others.
    explicit EffectColorSettingComponent(Resource::TextFormatList& formats = Control::paneFormats());
    ~EffectColorSettingComponent() override;

    static std::unique_ptr<EffectColorSettingComponent>& instance();

    // Targets the item when one of the object's effects holds it, and shows the pane. From the setting
    // pane, the same item of the other selected objects is written too.
    void setTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemColor* item,
                   bool fromSettingPane);
    // The shown colour; black keeps the hue and saturation, a grey the hue. Writes nothing.
    void setColor(const ColorRgba& color);
    // The shown colour from hue, saturation and value, which stay exact. Writes nothing.
    void setHsv(float hue, float saturation, float value);
    // The shown colour into the target items, one undo step unless a gesture is under way.
    void applyColor();
    void updateColorFromItem();
    // Undo items of the target's effect and of the other objects' matching effects.
    void captureUndo();
    // A continuous change (a drag, a slider, a swap) is one undo step from begin to end.
    void beginGesture();
    void endGesture();
    // The previous colour becomes the current and the other way round; one undo step.
    void swapColors();
    void updateTitle();
    void onFocusObject(const std::shared_ptr<Edit::Object>& object);
    void showTargetMenu();
    void startScreenPick();
    void askBaseAngle();
    void repaintControls();

    void refreshColorSetting() override;
    void editColor(const std::shared_ptr<Edit::Object>& object,
                   const std::shared_ptr<Effect::EffectBase>& effect, Effect::EffectItemColor& item) override;

    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void recreateClient() override;

    Resource::TextFormatList& formats() const { return *formats_; }
    bool hasTarget() const { return target_.item != nullptr; }
    const ColorItemTarget& target() const { return target_; }
    const std::vector<std::shared_ptr<Effect::EffectBase>>& otherEffects() const { return otherEffects_; }
    const ColorRgba& currentColor() const { return colors_->current; }
    const ColorRgba& previousColor() const { return colors_->previous; }
    float hue() const { return hue_; }
    float saturation() const { return saturation_; }
    float value() const { return value_; }

    WindowTitleControl& titleBar() { return *title_; }
    EffectColorPreviewControl& preview() { return *preview_; }
    EffectColorInputRGBControl& rgbInputs() { return *rgb_; }
    EffectColorInputHSVControl& hsvInputs() { return *hsv_; }
    EffectColorCircleControl& circle() { return *circle_; }
    EffectColorPaletteControl& palette() { return *palette_; }

    ColorPaneDialogs dialogs;
    ColorRgba copiedColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t circleAngle = 60;
    std::u16string selectPalette;

private:
    void registerListeners();
    void storeTarget(const ColorItemTarget& target);
    void releaseTarget();
    void showTip(const char16_t* text);
    // The circle's base angle as the circle uses it: 0 to 360.
    void clampAngle();

    using Int = System::Config::Int;
    using String = System::Config::String;
    System::Config group_{"Window.setting.color"};
    Int angleParameter_{group_, "ColorCircleAngle", &circleAngle, 60};
    String paletteParameter_{group_, "SelectPalette", &selectPalette, u""};
    Resource::TextFormatList* formats_;
    std::shared_ptr<System::IniFile> document_;
    std::optional<System::Config::Binding> binding_;
    ColorItemTarget target_;
    std::vector<std::shared_ptr<Effect::EffectBase>> otherEffects_;
    // Process-wide, so that colour undo items that outlive a rebuilt pane restore into the new one.
    ColorPaneColors* colors_;
    float hue_ = 0.0f;
    float saturation_ = 0.0f;
    float value_ = 0.0f;
    int32_t marginWidth_;
    int32_t itemHeight_;
    Window::ControlHost host_;
    std::unique_ptr<WindowTitleControl> title_;
    std::unique_ptr<Control::RectControl> separator_;
    std::unique_ptr<EffectColorPreviewControl> preview_;
    std::unique_ptr<EffectColorInputRGBControl> rgb_;
    std::unique_ptr<EffectColorCircleControl> circle_;
    std::unique_ptr<EffectColorInputHSVControl> hsv_;
    std::unique_ptr<EffectColorPaletteControl> palette_;
    System::Provider<Edit::ColorSettingView> view_{*this};
    System::Provider<ColorSettingLink> link_{*this};
};

} // namespace Component
