#pragma once

#include "controls/ButtonCheck.h"
#include "controls/ButtonControl.h"
#include "controls/LayoutControl.h"
#include "controls/TextControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {
class EffectBase;
}

namespace Window {
class BaseMenu;
}

namespace Component {

// The buttons a block's title bar carries at its right end, in the order they are added (the first
// added sits at the right edge).
enum class HeaderButtonKind { Enable, Lock, Switch, Clipping, Camera };
// The registry menu a switch button opens.
enum class SwitchMenu { None, Filter, Input, Control };

struct HeaderButton {
    HeaderButtonKind kind;
    std::u16string toolTip;
    SwitchMenu menu = SwitchMenu::None;
};

// The buttons of the block of `effect` (with `output` for an object's input block), `firstBlock` when
// it is the pane's first block.
std::vector<HeaderButton> headerButtons(const Effect::EffectBase& effect, const Effect::EffectBase* output,
                                        bool firstBlock);

// The title: the effect's name, for an input block "input [output]", each name translated.
std::u16string headerTitle(const Effect::EffectBase& effect, const Effect::EffectBase* output);

// Fills a switch button's popup with the effects of the same label. The registry menus are built
// elsewhere; start-up sets this, and without it the popup stays empty.
using SwitchMenuFiller =
    std::function<void(Window::BaseMenu& menu, SwitchMenu kind, const std::shared_ptr<Edit::Object>& object,
                       const std::shared_ptr<Effect::EffectBase>& effect)>;
SwitchMenuFiller& switchMenuFiller();

// The title bar's checks. Each logs one INFO line and makes its change as one undo step.
namespace BlockCommands {
// The effect's disable flag; an input block's output effect keeps its own.
void setEnableEffect(const std::shared_ptr<Edit::Object>& object,
                     const std::shared_ptr<Effect::EffectBase>& effect, bool enable);
// The effect's lock flag, and the output effect's with an input effect.
void setLockEffect(const std::shared_ptr<Edit::Object>& object,
                   const std::shared_ptr<Effect::EffectBase>& effect, bool lock);
// Camera control and clipping exclude each other: switching one on switches the other off.
void setEnableCameraObject(const std::shared_ptr<Edit::Object>& object, bool enable);
void setEnableClippingObject(const std::shared_ptr<Edit::Object>& object, bool enable);
} // namespace BlockCommands

class EffectBlock;

// The title bar of an effect block: the fold button, the effect's name and the buttons of
// headerButtons at the right end. A press on the bar itself is the block's. UI thread only.
class EffectSettingHeader : public Window::WindowControlRenderTarget {
public:
    EffectSettingHeader(EffectBlock& block, Window::WindowControl& parent);

    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseEnter() override { procPaint(); }
    void onMouseLeave() override { procPaint(); }
    void procPaint() override;

    // Places the buttons the block's effects need and names the block.
    void createButtons(bool firstBlock);
    void setFolded(bool folded);
    // The checks show the effects' flags again.
    void refreshChecks();

    Control::IconButtonControl& foldButton() { return fold_; }
    // The button of a kind, null when the block has none.
    Control::ButtonControl* button(HeaderButtonKind kind) const;
    const std::u16string& title() const { return title_.text; }

private:
    Window::BrushSlot backgroundSlot() const;
    std::unique_ptr<Control::ButtonControl> makeButton(const HeaderButton& spec, int32_t x, int32_t w);

    EffectBlock& block_;
    const int32_t buttonSize_;
    Control::LayoutControl layout_;
    Control::IconButtonControl fold_;
    Control::TextControl title_;
    Control::LayoutControl buttonArea_;
    std::vector<std::pair<HeaderButtonKind, std::unique_ptr<Control::ButtonControl>>> buttons_;
};

} // namespace Component
