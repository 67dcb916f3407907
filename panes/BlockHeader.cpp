/*
 * Builds and runs an effect block's title bar. The effect's kind, media and output decide which
 * buttons it carries; they are created from the right edge inwards and painted over the block's
 * background. The checks lead to the BlockCommands functions, which share one order: end a running
 * live edit, open an update section, set its refresh flags, record undo, then change the flag and
 * end the section. Enable and lock ask for a value refresh and run straight from the click, while
 * camera and clipping ask for a rebuild and are posted to run after it.
 */
#include "panes/BlockHeader.h"

#include "controls/ButtonIcons.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/UiThread.h"
#include "effect/EffectBase.h"
#include "effect/FrameworkHost.h"
#include "panes/EffectBlock.h"
#include "panes/EffectItemControl.h"
#include "panes/SettingComponent.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <cassert>

namespace Component {

namespace {

constexpr const char16_t* kObjectSwitchTip = u"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
// The third type byte of the time control object and the scene changes.
constexpr uint8_t kSwitchableControlUsage = 5;

// An input effect without an output counts as a plain block: its title has no brackets and it gets
// no switch, clipping or camera button. A true result also means that output may be dereferenced.
bool isInputBlock(const Effect::EffectBase& effect, const Effect::EffectBase* output) {
    return effect.kind() == Effect::kKindInput && output;
}

// A live edit commits first, so that this command's recording cannot drop it; then the scope.
Edit::UpdateSection beginCommand() {
    EffectItemControl::endActiveLiveEdit();
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the block commands edit through the edit service");
    return edit->beginUpdate();
}

// Opens the undo recording for the scope. Each command adds its undo entry through the returned
// service before it writes the flag, and that order has to stay.
Undo::UndoService& beginRecord(Edit::UpdateSection& scope) {
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "the block commands record undo steps");
    undo->beginRecord(scope);
    return *undo;
}

// For changes to an effect's own flags. Unlike requestRebuild it leaves rebuildSetting alone, so
// the blocks and their buttons are not asked to be made again.
void requestValueRefresh(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object) {
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
    scope.object = object;
}

// For changes to the object's camera and clipping flags. It asks for a rebuild in place of
// refreshSetting, which is why the buttons that lead here go through afterClick.
void requestRebuild(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object) {
    scope.rebuildSetting = scope.refreshTimeSetting = scope.refreshColorSetting = true;
    scope.refreshTextSetting = scope.notifyObject = true;
    scope.object = object;
}

// Camera and clipping rebuild the blocks, the pressed check among them: they run once the press is over.
void afterClick(std::function<void()> run) {
    if (System::UiThread* ui = System::findService<System::UiThread>()) {
        ui->post(std::move(run));
        return;
    }
    // With no UI thread service there is no queue to defer to, so the change runs at once, still
    // inside the click.
    run();
}

} // namespace

// The order of the pushes is the order on screen, counted from the right. A filter that is not
// audio gives Enable, Lock, Switch; an input block that also passes the output test below gives
// Enable, Lock, Switch, Clipping, Camera.
std::vector<HeaderButton> headerButtons(const Effect::EffectBase& effect, const Effect::EffectBase* output,
                                        bool firstBlock) {
    const bool filter = effect.kind() == Effect::kKindFilter;
    const bool input = isInputBlock(effect, output);
    std::vector<HeaderButton> buttons;
    // Only the tip differs here: on the first block, unless it is a filter, it speaks of showing
    // the object, elsewhere of the filter effect. The click changes the effect's disable flag in
    // both cases.
    buttons.push_back({HeaderButtonKind::Enable,
                       firstBlock && !filter ? u"オブジェクトの表示・非表示" : u"フィルタ効果の有効・無効"});
    if (effect.media() != Effect::kMediaAudio)
        buttons.push_back({HeaderButtonKind::Lock, u"プレビュー編集の操作をロック"});
    if (filter) {
        buttons.push_back({HeaderButtonKind::Switch,
                           u"フィルタ効果を切替\n同じラベルのフィルタに切り替えます", SwitchMenu::Filter});
    } else if (input) {
        buttons.push_back({HeaderButtonKind::Switch, kObjectSwitchTip, SwitchMenu::Input});
    } else if (effect.kind() == Effect::kKindControl && effect.usage() == kSwitchableControlUsage) {
        buttons.push_back({HeaderButtonKind::Switch, kObjectSwitchTip, SwitchMenu::Control});
    }
    // Testing input first guards the pointer: it is true only with an output, so neither this line
    // nor the name test below can dereference null.
    const bool visualOutput =
        input && (output->media() == Effect::kMediaVideo || output->media() == Effect::kMediaBoth);
    // Compares the content of the untranslated name, so the result does not depend on the
    // translation that headerTitle shows.
    if (visualOutput && std::u16string_view(output->name()) != u"基本出力") {
        buttons.push_back(
            {HeaderButtonKind::Clipping,
             u"クリッピングオブジェクトの有効・無効\n下位レイヤーのオブジェクトを切り抜きする"});
        buttons.push_back({HeaderButtonKind::Camera, u"カメラ制御の対象"});
    }
    return buttons;
}

std::u16string headerTitle(const Effect::EffectBase& effect, const Effect::EffectBase* output) {
    std::u16string title = Effect::translateEffectName(effect.name());
    if (!isInputBlock(effect, output))
        return title;
    return title + u" [" + Effect::translateEffectName(output->name()) + u"]";
}

// The filler is created on the first call, so start-up can assign it through the returned
// reference without regard to the order of static initialization.
SwitchMenuFiller& switchMenuFiller() {
    static SwitchMenuFiller filler;
    return filler;
}

// Without an object nothing is logged or changed. The effect stores the opposite of the argument:
// enable=1 in the log goes with disabled set to false.
void BlockCommands::setEnableEffect(const std::shared_ptr<Edit::Object>& object,
                                    const std::shared_ptr<Effect::EffectBase>& effect, bool enable) {
    if (!object)
        return;
    System::Log::info("Edit::EditCommand::setEnableEffect",
                      u"set enable effect [%s] layer=%d frame=%d enable=%d", effect->name(), object->layer,
                      object->start, int(enable));
    Edit::UpdateSection scope = beginCommand();
    requestValueRefresh(scope, object);
    beginRecord(scope).add<Effect::EffectUndoUpdate>(effect);
    effect->disabled = !enable;
    scope.end();
}

void BlockCommands::setLockEffect(const std::shared_ptr<Edit::Object>& object,
                                  const std::shared_ptr<Effect::EffectBase>& effect, bool lock) {
    if (!object)
        return;
    System::Log::info("Edit::EditCommand::setLockEffect", u"set lock effect [%s] layer=%d frame=%d lock=%d",
                      effect->name(), object->layer, object->start, int(lock));
    Edit::UpdateSection scope = beginCommand();
    requestValueRefresh(scope, object);
    Undo::UndoService& undo = beginRecord(scope);
    std::vector<std::shared_ptr<Effect::EffectBase>> locked = {effect};
    // The output of an input effect is taken to be the object's second effect, at index 1. Each
    // target gets its own undo entry within the one recording, so undoing takes back both locks
    // together. An object with a single effect locks just that one.
    if (effect->kind() == Effect::kKindInput && object->effects.size() >= 2)
        locked.push_back(object->effects[1]);
    for (const std::shared_ptr<Effect::EffectBase>& target : locked) {
        undo.add<Effect::EffectUndoUpdate>(target);
        target->locked = lock;
    }
    scope.end();
}

void BlockCommands::setEnableCameraObject(const std::shared_ptr<Edit::Object>& object, bool enable) {
    if (!object)
        return;
    System::Log::info("Edit::EditCommand::setEnableCameraObject",
                      "set enable camera layer=%d frame=%d enable=%d", object->layer, object->start,
                      int(enable));
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, object);
    // Added before either flag is written, because switching camera on can change clipping in the
    // same step.
    beginRecord(scope).add<Edit::ObjectUndoFlag>(object);
    object->camera = enable;
    // Only switching on touches the other flag. With clipping set, camera on gives camera true and
    // clipping false; camera off afterwards leaves both false, as the earlier clipping is not
    // brought back.
    if (enable)
        object->clipping = false;
    scope.end();
}

void BlockCommands::setEnableClippingObject(const std::shared_ptr<Edit::Object>& object, bool enable) {
    if (!object)
        return;
    System::Log::info("Edit::EditCommand::setEnableClippingObject",
                      "set enable clipping layer=%d frame=%d enable=%d", object->layer, object->start,
                      int(enable));
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, object);
    beginRecord(scope).add<Edit::ObjectUndoFlag>(object);
    object->clipping = enable;
    // The same exclusion from the other side; change it together with the one in
    // setEnableCameraObject.
    if (enable)
        object->camera = false;
    scope.end();
}

// The fold button takes a square of SettingItemHeight at the left and the title starts where it
// ends. The title's final right edge is set in createButtons, once the number of buttons is known.
EffectSettingHeader::EffectSettingHeader(EffectBlock& block, Window::WindowControl& parent)
    : WindowControlRenderTarget(parent, 0, 2, 0, 0), block_(block), buttonSize_(Setting::SettingItemHeight),
      layout_(*this, 0, 0, 0, Setting::SettingItemHeight),
      fold_(layout_, 0, 0, Setting::SettingItemHeight, 0, &Control::IconTriangleDown),
      title_(layout_, Setting::SettingItemHeight, 0, 0, 0, {}, Control::TextControl::LeftTrimmed),
      buttonArea_(layout_, 0, 4, 0, -2) {
    // The two layouts only position their children. Taken out of mouse handling, they do not catch
    // a press meant for the bar, which has to arrive at onLButtonDown.
    mouseService().unregisterMouse(layout_);
    mouseService().unregisterMouse(buttonArea_);
    fold_.clickCallback = [this](Control::ButtonControl&) {
        EffectBlock& block = block_;
        // Flipped before the rows are made again, so that they are made for the new state. From
        // here on the callback works through the local reference and no longer reads the header's
        // members.
        block.effect()->folded = !block.effect()->folded;
        // The pane lays the blocks out again, this one with its rows made anew.
        block.createItemControls();
        block.pane().relayoutBlocks();
    };
}

// Changes the arrow only. The state itself is the effect's folded flag, which the fold button's
// callback flips.
void EffectSettingHeader::setFolded(bool folded) {
    fold_.shape = folded ? &Control::IconTriangleRight : &Control::IconTriangleDown;
}

// The header keeps ownership of the returned button, and the pointer ends with the next
// createButtons, which clears the list.
Control::ButtonControl* EffectSettingHeader::button(HeaderButtonKind kind) const {
    for (const auto& [k, button] : buttons_) {
        if (k == kind)
            return button.get();
    }
    return nullptr;
}

// The handlers capture copies of the object and effect handles, not the header, so a posted change
// does not depend on the header or its buttons still being there. The object must not be null for
// Clipping and Camera, whose flags are read while the button is made.
std::unique_ptr<Control::ButtonControl> EffectSettingHeader::makeButton(const HeaderButton& spec, int32_t x,
                                                                        int32_t w) {
    using Window::BitmapSlot;
    Window::WindowResourceSet& set = resources();
    const std::shared_ptr<Edit::Object> object = block_.object();
    const EffectHandle effect = block_.effect();
    // Shared by Lock, Clipping and Camera. The inner handler reads the state from the check when
    // it runs and captures nothing but `change`, so the references this lambda holds need not
    // outlive makeButton.
    const auto bitmapCheck = [&](BitmapSlot on, BitmapSlot off, bool checked, auto change) {
        auto check = std::make_unique<Control::CheckBitmapButtonControl>(buttonArea_, x, 0, w, 0);
        check->checkedBitmap = &set.bitmap(on);
        check->uncheckedBitmap = &set.bitmap(off);
        check->checked = checked;
        check->setCheckHandler([change](Control::ButtonControl& b) {
            change(static_cast<Control::CheckButtonControl&>(b).checked);
        });
        return check;
    };
    std::unique_ptr<Control::ButtonControl> made;
    switch (spec.kind) {
    case HeaderButtonKind::Enable: {
        auto check = std::make_unique<Control::CheckButtonControl>(buttonArea_, x, 0, w, 0);
        check->checked = !effect->disabled;
        check->setCheckHandler([object, effect](Control::ButtonControl& b) {
            BlockCommands::setEnableEffect(object, effect,
                                           static_cast<Control::CheckButtonControl&>(b).checked);
        });
        made = std::move(check);
        break;
    }
    // Like Enable this runs directly in the click: setLockEffect asks for no rebuild, so the
    // pressed button can stay.
    case HeaderButtonKind::Lock:
        made = bitmapCheck(BitmapSlot::Locked, BitmapSlot::Unlocked, effect->locked,
                           [object, effect](bool on) { BlockCommands::setLockEffect(object, effect, on); });
        break;
    case HeaderButtonKind::Clipping:
        made =
            bitmapCheck(BitmapSlot::ClippingOn, BitmapSlot::ClippingOff, object->clipping, [object](bool on) {
                afterClick([object, on] { BlockCommands::setEnableClippingObject(object, on); });
            });
        break;
    case HeaderButtonKind::Camera:
        made = bitmapCheck(BitmapSlot::CameraOn, BitmapSlot::CameraOff, object->camera, [object](bool on) {
            afterClick([object, on] { BlockCommands::setEnableCameraObject(object, on); });
        });
        break;
    case HeaderButtonKind::Switch: {
        auto button = std::make_unique<Control::BitmapButtonControl>(buttonArea_, x, 0, w, 0);
        button->bitmap = &set.bitmap(BitmapSlot::CirclingArrows);
        // The menu kind is copied out because spec refers into a local list of createButtons,
        // which is gone by the time of a click.
        button->clickCallback = [object, effect, menu = spec.menu](Control::ButtonControl&) {
            Window::PopupMenu popup;
            // Looked up at each click, so a filler set after this button was made still takes
            // effect.
            if (const SwitchMenuFiller& filler = switchMenuFiller())
                filler(popup, menu, object, effect);
            popup.show();
        };
        made = std::move(button);
        break;
    }
    }
    made->toolTipText = spec.toolTip;
    return made;
}

void EffectSettingHeader::createButtons(bool firstBlock) {
    title_.text = headerTitle(*block_.effect(), block_.secondEffect().get());
    const std::vector<HeaderButton> specs =
        headerButtons(*block_.effect(), block_.secondEffect().get(), firstBlock);
    buttons_.clear();
    int32_t k = 0;
    for (const HeaderButton& spec : specs) {
        // Counting starts at 1 because x is measured back from the right edge. If buttonSize_ were
        // 24, three buttons would sit at -24, -48 and -72, each 18 wide, which leaves a gap of 6.
        // After the loop k is the button count, and the title ends at -72, where the last button
        // begins.
        ++k;
        buttons_.emplace_back(spec.kind, makeButton(spec, -k * buttonSize_, buttonSize_ - 6));
    }
    title_.setLayout(buttonSize_, 0, -(k * buttonSize_), 0);
}

// Camera and clipping are left out, as their commands have the blocks rebuilt. The casts rely on
// makeButton creating both of these kinds as check buttons, and the null tests cover an audio
// effect, which has no lock.
void EffectSettingHeader::refreshChecks() {
    if (auto* enable = static_cast<Control::CheckButtonControl*>(button(HeaderButtonKind::Enable)))
        enable->checked = !block_.effect()->disabled;
    if (auto* lock = static_cast<Control::CheckButtonControl*>(button(HeaderButtonKind::Lock)))
        lock->checked = block_.effect()->locked;
}

// Selection outranks hover, so a selected bar keeps its colour under the mouse.
Window::BrushSlot EffectSettingHeader::backgroundSlot() const {
    if (block_.selected())
        return Window::BrushSlot::GroupingSelect;
    return hovered ? Window::BrushSlot::GroupingHover : Window::BrushSlot::Grouping;
}

// Makes the block the press target before handing the press on, then converts the position from
// the header's corner to the block's. With the header at y 102 and the block at y 100, a press at
// y 3 in the header is y 5 in the block.
void EffectSettingHeader::onLButtonDown(int32_t x, int32_t y) {
    Window::WindowMouseService& router = mouseService();
    router.pressTarget = &block_;
    block_.onLButtonDown(x + fullRect().x - block_.fullRect().x, y + fullRect().y - block_.fullRect().y);
}

void EffectSettingHeader::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1 || full.width < 1 || full.height < 1)
        return;
    {
        // The outer draw limits painting to the visible part, while the inner one spans the whole
        // bar, so the fill is laid out for the full size even when the bar is partly scrolled
        // away. Both end with this scope, before the children paint.
        auto clip =
            beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
        auto whole = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
        const Media::Brush& fill = resources().brush(backgroundSlot());
        if (block_.selected())
            fillRect(2, 2, full.width - 2, full.height - 2, fill);
        else
            fillRectangle(fill);
    }
    const Media::Brush& buttonFill = resources().brush(backgroundSlot());
    // The buttons need the bar's colour behind them, and it changes with hover and selection, so
    // the brush is handed over again at each paint, before the buttons draw.
    for (const auto& [kind, button] : buttons_) {
        if (auto* check = dynamic_cast<Control::CheckButtonControl*>(button.get()))
            check->idleBrush = &buttonFill;
        else if (auto* bitmap = dynamic_cast<Control::BitmapButtonControl*>(button.get()))
            bitmap->backgroundBrush = &buttonFill;
    }
    fold_.procPaint();
    title_.procPaint();
    for (const auto& [kind, button] : buttons_)
        button->procPaint();
}

} // namespace Component
