/*
 * Runs the pane that edits one item's time curve, tying the title bar and its two menus to the
 * curve editor. The editor holds the target, and the pane asks it whenever it needs to know the
 * target. A target arrives from a focus or scene event, the target menu or showTarget(), and goes
 * through setTarget(), which also rewrites the title. When an update ends, refreshTimeSetting()
 * checks that the target still exists before it reloads the curve. Listeners call into the editor,
 * so they are registered after it is made and removed before it goes.
 */
#include "panes/TimeSettingComponent.h"

#include "controls/ButtonIcons.h"
#include "controls/InputDialogs.h"
#include "controls/MessageBox.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "effect/MovementBase.h"
#include "effect/MovementParams.h"
#include "panes/SlotPane.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>

namespace Component {

namespace {

constexpr char16_t kTitle[] = u"時間制御";
constexpr int32_t kCursorHeight = 20;

Edit::EditService& requireEditService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the time setting pane needs the edit service");
    return *edit;
}

// The pane's own dialogs.
PresetSaveDialogs paneDialogs() {
    return {[](std::u16string& name, std::u16string& label, const std::vector<std::u16string>& labels) {
                Dialog::InputNameLabelDialog dialog(u"プリセットを作成 - 時間制御");
                return dialog.show(u"プリセット名", name, label, labels);
            },
            [](const std::u16string& question) { return Dialog::showConfirmMessage(question); },
            [](const std::u16string& message) { Dialog::showError(u"%s", message.c_str()); }};
}

} // namespace

EffectTimeSettingComponent::EffectTimeSettingComponent()
    : WindowClientRenderTarget(u"時間制御編集", "Window.setting.time", {0.5f, 0.7f, 0.8f, 1.0f, 3, false}, 2),
      presetDialogs(paneDialogs()), document_(Setting::getSettingDocument()),
      rowHeight_(Setting::SettingItemHeight), host_(*this, 200, &clientRect(), &clientRect()) {
    // The option values are bound to the settings document before applyOptions() hands them to the
    // editor below.
    binding_.emplace(group_, *document_);
    title_ = std::make_unique<WindowTitleControl>(host_, rowHeight_, kTitle, Window::BitmapSlot::Clock);
    title_->onClick = [this](WindowTitleControl&) { showTargetMenu(); };
    Control::IconButtonControl& presets = title_->addIconButton(&Control::IconList);
    presets.toolTipText = u"制御点のプリセットを読込";
    presets.clickCallback = [this](Control::ButtonControl&) { showPresetMenu(); };
    editor_ = std::make_unique<EffectTimeSettingControl>(host_, 0, rowHeight_, 0, 0);
    // The editor's menu gets the pane's options and window items through this hook.
    editor_->appendPaneMenu = [this](Window::PopupMenu& menu) { appendWindowMenu(menu); };
    applyOptions();
    registerListeners();
}

EffectTimeSettingComponent::~EffectTimeSettingComponent() {
    // Listeners go first, as their callbacks use editor_ and title_; the two controls then go
    // while host_, which they were built on, still exists.
    eventService().removeListeners(listenerOwner());
    editor_.reset();
    title_.reset();
}

// Holds null until an owner puts a pane in; callers get the pointer itself by reference and can
// fill or reset it.
std::unique_ptr<EffectTimeSettingComponent>& EffectTimeSettingComponent::instance() {
    static std::unique_ptr<EffectTimeSettingComponent> pane;
    return pane;
}

void EffectTimeSettingComponent::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    events.focusObjectListeners.add(
        owner, [this](const std::shared_ptr<Edit::Object>& focus) { onFocusObject(focus); });
    events.frameListeners.add(owner, [this](int frame) { editor_->updateFrame(frame); });
    // The scene number is not used: the focus and cursor are read from the scene that is current
    // when the event arrives.
    events.sceneListeners.add(owner, [this](int) {
        const Edit::SceneHandle& scene = requireEditService().currentScene();
        onFocusObject(scene->focusObject);
        editor_->updateFrame(scene->cursorFrame);
    });
}

// Sets flags and paints nothing; a caller that wants the change seen at once paints the editor
// itself.
void EffectTimeSettingComponent::applyOptions() {
    editor_->showSectionPositions = displaySectionPosition > 0;
    editor_->showSectionTimes = displaySectionTime > 0;
}

void EffectTimeSettingComponent::setTarget(const EffectItemTarget& target) {
    editor_->setTarget(target.object, target.effect, target.item);
    updateTitle();
}

void EffectTimeSettingComponent::clearTarget() {
    if (editor_->clearTarget())
        updateTitle();
}

// Finds the owning effect by comparing pointers, without reading the item; an item that none of
// the object's effects has changes nothing, neither target nor visibility.
void EffectTimeSettingComponent::showTarget(const std::shared_ptr<Edit::Object>& object,
                                            Effect::EffectItemNumber* item) {
    if (!object)
        return;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        const Effect::ItemList& items = effect->items();
        if (std::find(items.begin(), items.end(), item) == items.end())
            continue;
        setTarget({object, effect, item});
        owner().updateClientRect(*this, true);
        setShow(true);
        return;
    }
}

void EffectTimeSettingComponent::updateTitle() {
    if (!editor_->hasTarget()) {
        title_->title = kTitle;
    } else {
        const EffectItemTarget target{editor_->targetObject(), editor_->targetEffect(),
                                      editor_->targetItem()};
        const Effect::MovementBase* movement = target.item->movement;
        title_->title = getTargetName(target) + u" " +
                        (movement ? Effect::translateEffectName(movement->name()) : std::u16string());
    }
    title_->updateTitle();
    title_->procPaint();
}

void EffectTimeSettingComponent::onFocusObject(const std::shared_ptr<Edit::Object>& object) {
    // While the pane is hidden the lookup is skipped and the result is empty, so a focus change
    // clears the target instead of leaving an old one.
    const std::optional<EffectItemTarget> found = hidden() ? std::nullopt : focusTimeControlTarget(object);
    if (!found) {
        clearTarget();
        return;
    }
    setTarget(*found);
}

void EffectTimeSettingComponent::showTip(const char16_t* text) {
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, text,
                                   Window::ToolTips::kWindowHideMs);
}

void EffectTimeSettingComponent::showTargetMenu() {
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    // A copy of the pointer, so the object lives on while the menu is built and shown even if the
    // scene's focus changes.
    const std::shared_ptr<Edit::Object> focus = scene->focusObject;
    if (!focus) {
        showTip(u"設定対象のオブジェクトをフォーカスすると表示されます");
        return;
    }
    const std::vector<EffectItemTarget> targets = collectTimeControlTargets(focus);
    if (targets.empty()) {
        showTip(u"時間制御の設定対象の項目がありません");
        return;
    }
    Window::PopupMenu menu;
    for (const EffectItemTarget& target : targets) {
        // The callback captures the target by value, and its shared pointers keep the object and
        // effect alive until the menu drops the entry.
        const Window::MenuItem item =
            menu.insertItem(getTargetName(target), [this, target] { setTarget(target); });
        item.menu->setItemChecked(item.id, target.item == editor_->targetItem());
    }
    menu.show();
}

void EffectTimeSettingComponent::showPresetMenu() {
    if (!editor_->hasTarget()) {
        showTip(u"時間制御の設定対象を選択すると表示されます");
        return;
    }
    Effect::EffectService* registry = Effect::EffectService::instance();
    assert(registry && "presets come from the effect service");
    // The curve is copied into the callback, so an entry still works if the preset list is
    // reloaded before it is chosen.
    const auto apply = [this](const Effect::MovementParamsDefine& preset) {
        return [this, values = preset.values] { editor_->setControlPoints(values); };
    };
    std::vector<Effect::MovementParamsDefine*> shown = registry->movementParams().getMenuList();
    std::erase_if(shown, [](const Effect::MovementParamsDefine* preset) { return preset->hide != 0; });
    Window::PopupMenu menu;
    // Labelled presets in a submenu per label, in the order the labels first come.
    std::vector<std::u16string> labels;
    // With labels B, none, A, B the submenus come as B, A and the unlabelled preset follows them
    // in the main menu. The search keeps a label from being listed twice.
    for (const Effect::MovementParamsDefine* preset : shown) {
        if (!preset->label.empty() && std::find(labels.begin(), labels.end(), preset->label) == labels.end())
            labels.push_back(preset->label);
    }
    for (const std::u16string& label : labels) {
        Window::BaseMenu sub(menu, label);
        for (const Effect::MovementParamsDefine* preset : shown) {
            if (preset->label == label)
                sub.insertItem(preset->name, apply(*preset));
        }
    }
    for (const Effect::MovementParamsDefine* preset : shown) {
        if (preset->label.empty())
            menu.insertItem(preset->name, apply(*preset));
    }
    menu.insertSeparator();
    menu.insertItem(u"現在の設定でプリセットを作成", [this] { saveTimeControlPreset(); });
    menu.show();
}

void EffectTimeSettingComponent::saveTimeControlPreset() {
    Effect::EffectService* registry = Effect::EffectService::instance();
    assert(registry && "presets come from the effect service");
    // The qualifier is needed: inside the class the bare name finds this method. The result is
    // ignored, as a cancelled save leaves nothing to undo here.
    Component::saveTimeControlPreset(editor_->collectControlPoints(), registry->movementParams(),
                                     presetDialogs);
}

// Checks from the outside in: the object is still in its layer, the effect still in the object,
// and the item still has time control. The order matters because the item is a bare pointer, read
// only after its effect is found.
bool EffectTimeSettingComponent::targetValid() const {
    const std::shared_ptr<Edit::Object>& object = editor_->targetObject();
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    if (!object || !scene)
        return false;
    const auto& layer = scene->getLayer(object->layer).objects;
    if (std::find(layer.begin(), layer.end(), object) == layer.end())
        return false;
    const auto& effects = object->effects;
    if (std::find(effects.begin(), effects.end(), editor_->targetEffect()) == effects.end())
        return false;
    return supportsTimeControl(*editor_->targetItem());
}

void EffectTimeSettingComponent::refreshTimeSetting(const std::shared_ptr<Edit::Object>& object) {
    if (!editor_->hasTarget())
        return;
    // Null stands for a change that names no object and refreshes in any case; a change of another
    // object is skipped.
    if (object && object != editor_->targetObject())
        return;
    if (!targetValid()) {
        clearTarget();
        return;
    }
    // A drag's own points stay: the stored form may be shorter (equal handles read back as 0.25).
    if (!editor_->dragging()) {
        editor_->loadControlPoints(editor_->targetItem()->timeCurve);
        editor_->procPaint();
    }
    // Done during a drag too, as the title also shows names that the update may have changed.
    updateTitle();
}

void EffectTimeSettingComponent::procPaint() {
    if (hidden())
        return;
    // Held to the end of the function, so the controls paint inside the open drawing scope.
    auto scope = beginClientDraw();
    paintControls(host_);
}

void EffectTimeSettingComponent::procMove() {
    layoutControls(host_);
}

void EffectTimeSettingComponent::appendOptionsMenu(Window::BaseMenu& menu) {
    // Takes the option by reference to a member, which the menu callback writes later; a local
    // variable would be gone by then. A value above 0 counts as on, so 1 turns to 0 and 0 to 1.
    const auto toggle = [this](Window::BaseMenu& into, const char16_t* text, int32_t& value) {
        const Window::MenuItem item = into.insertItem(text, [this, &value] {
            value = value > 0 ? 0 : 1;
            applyOptions();
            editor_->procPaint();
        });
        item.menu->setItemChecked(item.id, value > 0);
    };
    toggle(menu, u"中間点の位置を表示", displaySectionPosition);
    toggle(menu, u"中間点の時間を表示", displaySectionTime);
    menu.insertSeparator();
    Window::BaseMenu sub(menu, u"オプション");
    toggle(sub, u"時間制御の設定対象へ変更した時にウィンドウを表示", showWindowTargetMovement);
}

void EffectTimeSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    appendOptionsMenu(menu);
    WindowClient::appendWindowMenu(menu);
}

void EffectTimeSettingComponent::recreateClient() {
    remakeInSlot<EffectTimeSettingComponent>(
        "System::Singleton<class Component::EffectTimeSettingComponent>::recreateInstance");
}

} // namespace Component
