#include "panes/BlockHeader.h"

#include "core/Log.h"
#include "effect/EffectBase.h"
#include "effect/FrameworkHost.h"
#include "panes/EffectItemControl.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <cassert>

namespace Component {

namespace {

constexpr const char16_t* kObjectSwitchTip = u"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
// The third type byte of the time control object and the scene changes.
constexpr uint8_t kSwitchableControlUsage = 5;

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

Undo::UndoService& beginRecord(Edit::UpdateSection& scope) {
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "the block commands record undo steps");
    undo->beginRecord(scope);
    return *undo;
}

void requestValueRefresh(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object) {
    scope.refreshSetting = scope.refreshTimeSetting = scope.refreshColorSetting = scope.notifyObject = true;
    scope.object = object;
}

void requestRebuild(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object) {
    scope.rebuildSetting = scope.refreshTimeSetting = scope.refreshColorSetting = true;
    scope.refreshTextSetting = scope.notifyObject = true;
    scope.object = object;
}

} // namespace

std::vector<HeaderButton> headerButtons(const Effect::EffectBase& effect, const Effect::EffectBase* output,
                                        bool firstBlock) {
    const bool filter = effect.kind() == Effect::kKindFilter;
    const bool input = isInputBlock(effect, output);
    std::vector<HeaderButton> buttons;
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
    const bool visualOutput =
        input && (output->media() == Effect::kMediaVideo || output->media() == Effect::kMediaBoth);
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

SwitchMenuFiller& switchMenuFiller() {
    static SwitchMenuFiller filler;
    return filler;
}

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
    beginRecord(scope).add<Edit::ObjectUndoFlag>(object);
    object->camera = enable;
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
    if (enable)
        object->camera = false;
    scope.end();
}

} // namespace Component
