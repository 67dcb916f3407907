/*
 * Keeps one shown colour, both as RGBA and as hue, saturation and value, and writes it into a
 * colour item of an effect. The setters change only the shown colour; applyColor then stores it as
 * bytes in the target item and in the matching items of other effects, inside an edit update. Undo
 * state has to be captured before that write, either by applyColor itself or by a gesture or swap
 * that is already recording. The target comes from a focus change, the title menu or a colour row,
 * and while there is none the controls still work on the shown colour alone.
 */
#include "panes/ColorSettingComponent.h"

#include "controls/InputDialogs.h"
#include "controls/MessageBox.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "media/Color.h"
#include "media/TextFormat.h"
#include "panes/RowParts.h"
#include "panes/SlotPane.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Component {

namespace {

constexpr char16_t kTitle[] = u"色設定";
constexpr int32_t kCursorHeight = 20;

Edit::EditService& requireEditService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the colour pane needs the edit service");
    return *edit;
}

// Drops alpha. setColor and swapColors compare colours in this form, so two float colours that
// give the same bytes count as equal.
std::array<uint8_t, 3> toBytes(const ColorRgba& color) {
    const Media::RGB8 rgb = Media::RGB8::fromFloat(color[0], color[1], color[2]);
    return {rgb.r, rgb.g, rgb.b};
}

ColorRgba itemColor(const Effect::EffectItemColor& item) {
    return {float(item.red) / 255.0f, float(item.green) / 255.0f, float(item.blue) / 255.0f, 1.0f};
}

// Callers use static_cast to EffectItemColor once this returns true, so the dynamic_cast has to
// stay part of the test beside the type code.
bool isColorItem(Effect::EffectItem* item) {
    const uint8_t code = item->typeCode();
    return (code == Effect::kItemColor || code == Effect::kItemOptionalColor) &&
           dynamic_cast<Effect::EffectItemColor*>(item) != nullptr;
}

// Lives as long as the program, so that colour undo items always reach the pane that is shown.
ColorPaneColors& paneColors() {
    static ColorPaneColors colors;
    return colors;
}

ColorPaneDialogs paneDialogs() {
    ColorPaneDialogs dialogs;
    // The reference carries the starting value in and the answer out; on cancel it is left as it
    // was.
    dialogs.askBaseAngle = [](int32_t& angle) {
        Dialog::InputIntegerDialog dialog(u"カラーサークルの基準角度", u"基準角度", angle, 0, 360);
        if (!dialog.create(0))
            return false;
        angle = dialog.item->value;
        return true;
    };
    dialogs.askPaletteName = [](std::u16string& name) {
        Dialog::InputNameDialog dialog(u"パレットを作成 - 色設定", u"パレット名", name);
        if (!dialog.create(0))
            return false;
        name = dialog.item->value;
        return true;
    };
    dialogs.askPresetName = [](std::u16string& name, std::u16string& label,
                               const std::vector<std::u16string>& labels) {
        Dialog::InputNameLabelDialog dialog(u"プリセット名を設定 - 色設定");
        return dialog.show(u"プリセット名", name, label, labels);
    };
    dialogs.confirm = [](const std::u16string& question) { return Dialog::showConfirmMessage(question); };
    return dialogs;
}

} // namespace

std::u16string makeColorTargetLabel(const ColorItemTarget& target, bool several) {
    // An output effect is labelled with the name of the object's first effect, so the label tells
    // which object is meant. An object without effects falls back to the output's own name.
    const Effect::EffectBase* named = target.effect.get();
    if (named->kind() == Effect::kKindOutput && !target.object->effects.empty())
        named = target.object->effects.front().get();
    std::u16string label = Effect::translateEffectName(named->name()) + u" [" +
                           Effect::translateEffectName(target.item->name().c_str()) + u"]";
    if (several)
        label += u" (" + Translate::translateText(u"複数") + u")";
    return label;
}

std::vector<ColorItemTarget> collectColorTargets(const std::shared_ptr<Edit::Object>& object) {
    std::vector<ColorItemTarget> targets;
    if (!object)
        return targets;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        for (Effect::EffectItem* item : effect->items()) {
            if (isColorItem(item))
                targets.push_back({object, effect, static_cast<Effect::EffectItemColor*>(item)});
        }
    }
    return targets;
}

// Black has luma 0 and gives 0.66; white has luma 1 and gives 0.34. Near the middle the clamp
// takes over: 0.49 would become 1.15 and is held to 0.8, while 0.5 would become -0.16 and is held
// to 0.2.
float contrastGrey(const ColorRgba& color) {
    const float luma = 0.299f * color[0] + 0.587f * color[1] + 0.114f * color[2];
    return std::clamp(luma < 0.5f ? luma + 0.66f : luma - 0.66f, 0.2f, 0.8f);
}

EffectColorSettingComponent::EffectColorSettingComponent(Resource::TextFormatList& formats)
    : WindowClientRenderTarget(kTitle, "Window.setting.color", {0.8f, 0.7f, 1.0f, 1.0f, 1, false}, 2),
      dialogs(paneDialogs()), formats_(&formats), document_(Setting::getSettingDocument()),
      colors_(&paneColors()), marginWidth_(RowMetrics::read().marginWidth),
      itemHeight_(Setting::SettingItemHeight), host_(*this, 200, &clientRect(), &clientRect()) {
    binding_.emplace(group_, *document_);
    // Clamped before the circle control is made. The reset after it is needed because the colours
    // are process-wide: a rebuilt pane would otherwise show the former pane's colours while its
    // hue, saturation and value start at 0.
    clampAngle();
    *colors_ = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    title_ =
        std::make_unique<WindowTitleControl>(host_, itemHeight_, kTitle, Window::BitmapSlot::ColourCircles);
    title_->onClick = [this](WindowTitleControl&) { showTargetMenu(); };
    Control::BitmapButtonControl& switcher =
        title_->addBitmapButton(&title_->resources().bitmap(Window::BitmapSlot::CirclingArrows));
    switcher.toolTipText = u"パレットを切替";
    // palette_ is still null at this point. The callback captures this and reads palette_ only on
    // a click, after the constructor has made it.
    switcher.clickCallback = [this](Control::ButtonControl&) { palette_->selectPalette(); };
    Control::BitmapButtonControl& pick =
        title_->addBitmapButton(&title_->resources().bitmap(Window::BitmapSlot::Eyedropper));
    pick.toolTipText = u"画面上から色を取得";
    pick.clickCallback = [this](Control::ButtonControl&) { startScreenPick(); };
    separator_ = std::make_unique<Control::RectControl>(host_, 0, 0, 0, 0);
    separator_->onPaint = [](Control::RectControl& strip) {
        strip.fillRectangle(strip.resources().brush(Window::BrushSlot::Background));
    };
    preview_ = std::make_unique<EffectColorPreviewControl>(host_, *this);
    rgb_ = std::make_unique<EffectColorInputRGBControl>(host_, *this, itemHeight_);
    circle_ = std::make_unique<EffectColorCircleControl>(host_, *this);
    hsv_ = std::make_unique<EffectColorInputHSVControl>(host_, *this, itemHeight_);
    palette_ = std::make_unique<EffectColorPaletteControl>(host_, *this);
    // Comes last because the focus handler uses the title, the inputs and the other controls.
    registerListeners();
}

EffectColorSettingComponent::~EffectColorSettingComponent() {
    // The listeners hold a raw this, and the mouse service may hold a raw pointer to the title bar
    // during a screen pick. Both have to be gone before the members are destroyed.
    eventService().removeListeners(listenerOwner());
    if (title_ && mouseService().colorPickTarget == title_.get())
        mouseService().colorPickTarget = nullptr;
}

std::unique_ptr<EffectColorSettingComponent>& EffectColorSettingComponent::instance() {
    static std::unique_ptr<EffectColorSettingComponent> pane;
    return pane;
}

// Limits rather than wraps: -30 becomes 0 and 400 becomes 360. Needed after each outside source of
// the angle, which here are the bound settings and the dialog.
void EffectColorSettingComponent::clampAngle() {
    // An angle outside a turn would put the ring's sixths out of their table.
    circleAngle = std::clamp(circleAngle, 0, 360);
}

void EffectColorSettingComponent::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    events.focusObjectListeners.add(
        owner, [this](const std::shared_ptr<Edit::Object>& focus) { onFocusObject(focus); });
    // The listener ignores its argument and asks the edit service for the current scene's focus,
    // so a scene change retargets the pane like a focus change.
    events.sceneListeners.add(
        owner, [this](int) { onFocusObject(requireEditService().currentScene()->focusObject); });
}

// ---- colour ----

void EffectColorSettingComponent::setColor(const ColorRgba& color) {
    // Equal bytes leave everything untouched. After setHsv and applyColor the item holds only
    // rounded bytes; reading them back through updateColorFromItem would otherwise replace the
    // exact hue, saturation and value, and the sliders would drift during a drag.
    if (toBytes(color) == toBytes(colors_->current))
        return;
    colors_->current = color;
    const Media::HSV hsv = Media::Color::rgbToHsv(color[0], color[1], color[2]);
    value_ = hsv.v;
    // Black has no defined saturation or hue, and a grey has no defined hue. Keeping the old ones
    // lets a red taken down to black return as red when only the value is raised again.
    if (hsv.v > 0.0f)
        saturation_ = hsv.s;
    if (hsv.v > 0.0f && hsv.s > 0.0f)
        hue_ = hsv.h;
}

void EffectColorSettingComponent::setHsv(float hue, float saturation, float value) {
    // The arguments are stored as given instead of being derived back from the RGB result, which
    // would lose the hue of a grey or black. No range check is made here.
    hue_ = hue;
    saturation_ = saturation;
    value_ = value;
    const Media::Color rgb = Media::Color::hsvToRgb({hue, saturation, value});
    colors_->current = {rgb.r, rgb.g, rgb.b, 1.0f};
}

// Only adds items to the undo service. The caller must already have started recording and must
// call this before the items are written, since the captured state is what undo goes back to.
void EffectColorSettingComponent::captureUndo() {
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo || !hasTarget())
        return;
    undo->add<Effect::EffectUndoUpdate>(target_.effect);
    for (const std::shared_ptr<Effect::EffectBase>& other : otherEffects_)
        undo->add<Effect::EffectUndoUpdate>(other);
}

void EffectColorSettingComponent::beginGesture() {
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo || !hasTarget())
        return;
    // With recording set, applyColor skips its own undo record, so the many writes of a drag share
    // the state captured here. Clearing pending keeps leftovers out of this step.
    undo->recording = true;
    undo->pending.clear();
    captureUndo();
}

void EffectColorSettingComponent::endGesture() {
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo || !hasTarget())
        return;
    undo->commit();
}

void EffectColorSettingComponent::swapColors() {
    if (toBytes(colors_->previous) == toBytes(colors_->current))
        return;
    // Without a target the swap still happens but is not recorded. With one, the colour pair and
    // the effects are both captured before anything changes, so undo restores the pane and the
    // items together.
    Undo::UndoService* undo = hasTarget() ? Undo::UndoService::instance() : nullptr;
    if (undo) {
        undo->recording = true;
        undo->pending.clear();
        undo->addColor(colors_);
        captureUndo();
    }
    const ColorRgba old = colors_->previous;
    colors_->previous = colors_->current;
    // Goes through setColor rather than a plain exchange so that hue, saturation and value follow.
    // Its early return cannot apply, as the bytes were found to differ above.
    setColor(old);
    applyColor();
    if (undo)
        undo->commit();
}

void EffectColorSettingComponent::applyColor() {
    // With no item to write, the controls are refreshed directly; otherwise the refresh is left to
    // the flags of the update section.
    if (!hasTarget()) {
        rgb_->updateValue();
        hsv_->updateValue();
        repaintControls();
        return;
    }
    Edit::UpdateSection scope = requireEditService().beginUpdate();
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
    scope.object = target_.object;
    Undo::UndoService* undo = Undo::UndoService::instance();
    // Opens an undo step only when nobody else is recording. Inside a gesture or swap the old
    // state was captured at the start, and this write joins that step.
    if (undo && !undo->recording) {
        undo->beginRecord(scope);
        captureUndo();
    }
    const std::array<uint8_t, 3> bytes = toBytes(colors_->current);
    const auto write = [&bytes](Effect::EffectItemColor& item) {
        item.red = bytes[0];
        item.green = bytes[1];
        item.blue = bytes[2];
        // An optional colour counts as set once a colour is written to it.
        item.unset = false;
    };
    write(*target_.item);
    const Effect::ItemList& items = target_.effect->items();
    // The other effects are matched by position, then by type code and name. If the target is item
    // 2, an effect with only two items is skipped, and so is one whose item 2 has another name.
    const size_t index = size_t(std::find(items.begin(), items.end(), target_.item) - items.begin());
    for (const std::shared_ptr<Effect::EffectBase>& other : otherEffects_) {
        const Effect::ItemList& theirs = other->items();
        if (index >= theirs.size())
            continue;
        Effect::EffectItem* match = theirs[index];
        if (match->typeCode() != target_.item->typeCode() || match->name() != target_.item->name())
            continue;
        if (auto* color = dynamic_cast<Effect::EffectItemColor*>(match))
            write(*color);
    }
    scope.end();
}

void EffectColorSettingComponent::updateColorFromItem() {
    // Without a target the shown colour stays, and only the controls are brought up to date with
    // it.
    if (hasTarget())
        setColor(itemColor(*target_.item));
    rgb_->updateValue();
    hsv_->updateValue();
    repaintControls();
}

void EffectColorSettingComponent::refreshColorSetting() {
    updateColorFromItem();
}

// ---- target ----

void EffectColorSettingComponent::setTarget(const std::shared_ptr<Edit::Object>& object,
                                            Effect::EffectItemColor* item, bool fromSettingPane) {
    if (!object || !item)
        return;
    // The item is looked up by pointer comparison alone, so one that the object does not hold is
    // never dereferenced and leaves the former target in place. The search also finds the effect
    // that undo needs.
    std::shared_ptr<Effect::EffectBase> holder;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        const Effect::ItemList& items = effect->items();
        if (std::find(items.begin(), items.end(), item) != items.end()) {
            holder = effect;
            break;
        }
    }
    if (!holder)
        return;
    // Cleared for each new target, so edits reach other objects only when this call came from the
    // setting pane.
    otherEffects_.clear();
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    if (fromSettingPane && scene) {
        for (auto& [other, effect] : scene->collectTargetEffectsOfType(*object, *holder))
            otherEffects_.push_back(effect);
    }
    target_ = {object, holder, item};
    // Both colours start as the item's own, so a later swap brings back the colour the item had
    // when it was targeted.
    colors_->previous = itemColor(*item);
    setColor(colors_->previous);
    updateTitle();
    rgb_->updateValue();
    hsv_->updateValue();
    repaintControls();
    owner().updateClientRect(*this, true);
    setShow(true);
}

void EffectColorSettingComponent::editColor(const std::shared_ptr<Edit::Object>& object,
                                            const std::shared_ptr<Effect::EffectBase>&,
                                            Effect::EffectItemColor& item) {
    // The effect argument is not used; setTarget finds the holder itself.
    setTarget(object, &item, true);
}

void EffectColorSettingComponent::releaseTarget() {
    if (!hasTarget())
        return;
    // Lets go of the shared object and effects. The shown colour is kept, and the pane goes on as
    // a free picker.
    target_ = {};
    otherEffects_.clear();
    updateTitle();
}

void EffectColorSettingComponent::onFocusObject(const std::shared_ptr<Edit::Object>& object) {
    // A hidden pane drops its target as well, so it never follows the focus unseen; setTarget
    // would show it.
    if (hidden() || !object || object->effects.empty()) {
        releaseTarget();
        return;
    }
    // Looks only at the first effect and takes its first colour item. Colour items of later
    // effects are reached through the title menu.
    for (Effect::EffectItem* item : object->effects.front()->items()) {
        if (isColorItem(item)) {
            setTarget(object, static_cast<Effect::EffectItemColor*>(item), false);
            return;
        }
    }
    releaseTarget();
}

void EffectColorSettingComponent::updateTitle() {
    if (!hasTarget()) {
        title_->title = kTitle;
        title_->updateTitle();
    } else {
        title_->title = makeColorTargetLabel(target_, !otherEffects_.empty());
        title_->updateTitle();
        title_->label.textBrush = Window::BrushSlot::Text;
    }
    title_->procPaint();
}

void EffectColorSettingComponent::showTip(const char16_t* text) {
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, text,
                                   Window::ToolTips::kWindowHideMs);
}

void EffectColorSettingComponent::showTargetMenu() {
    const std::shared_ptr<Edit::Object> focus = requireEditService().currentScene()->focusObject;
    if (!focus) {
        showTip(u"設定対象のオブジェクトをフォーカスすると表示されます");
        return;
    }
    const std::vector<ColorItemTarget> targets = collectColorTargets(focus);
    if (targets.empty()) {
        showTip(u"色の設定対象項目がありません");
        return;
    }
    Window::PopupMenu menu;
    for (const ColorItemTarget& target : targets) {
        // The callback holds its own copy of the target, whose shared pointers keep the object and
        // effect alive until the entry is chosen. Choosing one limits the edit to this object.
        const Window::MenuItem entry = menu.insertItem(makeColorTargetLabel(target, false), [this, target] {
            setTarget(target.object, target.item, false);
        });
        entry.menu->setItemChecked(entry.id, target.item == target_.item);
    }
    menu.show();
}

void EffectColorSettingComponent::startScreenPick() {
    title_->onPick = [this](const Window::Rgb* picked) {
        title_->onPick = nullptr;
        updateTitle();
        // Null means that no colour was picked: the title is back to normal and the colour stays.
        if (!picked)
            return;
        setColor(
            {float(picked->red) / 255.0f, float(picked->green) / 255.0f, float(picked->blue) / 255.0f, 1.0f});
        applyColor();
    };
    // The prompt replaces the target's name until the pick ends, when updateTitle puts it back.
    title_->title = u"マウスクリックで色を取得";
    title_->updateTitle();
    title_->label.textBrush = Window::BrushSlot::Text;
    title_->procPaint();
    mouseService().startColorPick(*title_);
}

void EffectColorSettingComponent::askBaseAngle() {
    // A copy is edited, so cancelling leaves the setting alone. The circle's picture depends on
    // the angle and has to be reset before the repaint.
    int32_t angle = circleAngle;
    if (!dialogs.askBaseAngle(angle))
        return;
    circleAngle = angle;
    clampAngle();
    circle_->resetPicture();
    circle_->procPaint();
}

// ---- drawing and layout ----

void EffectColorSettingComponent::repaintControls() {
    if (hidden())
        return;
    // One draw scope covers the four controls that show the current colour; the palette is not
    // redrawn here.
    auto scope = beginClientDraw();
    preview_->procPaint();
    circle_->procPaint();
    rgb_->procPaint();
    hsv_->procPaint();
}

void EffectColorSettingComponent::procPaint() {
    if (hidden())
        return;
    auto scope = beginClientDraw();
    fillRectangle(title_->resources().brush(Window::BrushSlot::Grouping));
    paintControls(host_);
}

void EffectColorSettingComponent::procMove() {
    const int32_t w = clientRect().width, height = clientRect().height;
    const int32_t m = marginWidth_, h = itemHeight_;
    // The height of three input rows. With h = 20 and m = 8 it is 3 * 22 + 2 = 68.
    const int32_t side = 3 * (h + 2) + 2;
    title_->setLayout(0, 0, 0, h);
    separator_->setLayout(0, h, 0, m);
    preview_->setLayout(m, h + 2 * m, side, side);
    // Half of what remains beside the preview and three margins. At w = 400 this is (400 - 24 -
    // 68) / 2 = 154, so RGB spans 76 to 230 and HSV, placed from the right edge, 238 to 392. The
    // lower bound of 1 keeps a narrow pane's width positive.
    const int32_t avail = std::max((w - 3 * m - side) / 2, 1);
    Control::SliderInputControl& first = rgb_->slider(0);
    const int32_t needed =
        first.fullRect().height +
        Resource::TextLayout::getSize((*formats_)[Resource::TextFormatList::EditControl], u"-999.0") + h;
    if (avail >= needed) {
        rgb_->setLayout(m + side, h + 2 * m, avail, side);
        hsv_->setLayout(-(m + avail), h + 2 * m, avail, side);
    } else {
        // Too narrow for both sets of sliders, so RGB takes the whole row and HSV gets no place in
        // it.
        rgb_->setLayout(m + side, h + 2 * m, -m, side);
        hsv_->setLayout(-1, -1, -1, -1);
    }
    const int32_t y2 = h + 2 * m + m / 2 + m + side;
    // Circle and palette are equal squares side by side, limited by height or width. With the
    // numbers above y2 is 116; a height of 300 gives min(180, 192) = 180, and a very small pane
    // still gets 1.
    const int32_t square = std::max(std::min(height - m / 2 - y2, (w - 2 * m) / 2), 1);
    circle_->setLayout(m / 2, y2, square, square);
    palette_->setLayout(m / 2 + m + square, y2, square, square);
    layoutControls(host_);
}

void EffectColorSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    Window::BaseMenu options(menu, u"オプション");
    options.insertItem(u"カラーサークルの基準角度", [this] { askBaseAngle(); });
    // Called last so that the pane's own options stand before the common entries.
    WindowClient::appendWindowMenu(menu);
}

void EffectColorSettingComponent::recreateClient() {
    remakeInSlot<EffectColorSettingComponent>(
        "System::Singleton<class Component::EffectColorSettingComponent>::recreateInstance");
}

} // namespace Component
