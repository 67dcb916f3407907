#include "panes/EffectBlock.h"

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "panes/ChoiceRows.h"
#include "panes/ColorFileRows.h"
#include "panes/EffectItemControl.h"
#include "panes/SettingComponent.h"
#include "panes/ValueRows.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EffectManager.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>

namespace Component {

namespace {

constexpr const char* kPlace = "Component::EffectSetting";
// Effect lists of the add and switch menus.
constexpr int32_t kFilterList = 0;
constexpr int32_t kInputList = 1;
constexpr int32_t kOutputList = 2;

Effect::EffectService& registry() {
    Effect::EffectService* service = Effect::EffectService::instance();
    assert(service && "the block commands find effects in the registry");
    return *service;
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

// The requests of a change to the object's effect list.
void requestRebuild(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object) {
    scope.rebuildSetting = scope.refreshTimeSetting = scope.refreshColorSetting = true;
    scope.refreshTextSetting = scope.notifyObject = true;
    scope.object = object;
}

// A new instance of the effect's definition holding its values and flags.
EffectHandle snapshot(const Effect::EffectBase& effect) {
    EffectHandle copy = Edit::EffectManager::newInstance(registry().findEffect(effect.name()));
    copy->setItemData(effect);
    copy->disabled = effect.disabled;
    copy->folded = effect.folded;
    return copy;
}

// The effects of the block and every later block.
std::vector<EffectHandle> effectsFrom(const BlockTarget& target) {
    const auto& effects = target.object->effects;
    const size_t first = size_t(target.blocks[target.index].first);
    return {effects.begin() + std::ptrdiff_t(first), effects.end()};
}

bool isFilter(const Effect::EffectBase& effect) {
    return effect.kind() == Effect::kKindFilter;
}

// The paste rule: the filter's media against the object's first effect's usage.
bool suitsObject(uint8_t filter, uint8_t object) {
    if (filter == object || filter == 0)
        return true;
    if (object == 1 || object == 2)
        return filter == 3;
    return object == 3 && filter != 4;
}

// The block's effect and the input block's output effect.
std::vector<EffectHandle> blockEffects(const BlockTarget& target) {
    std::vector<EffectHandle> effects = {target.effect()};
    if (EffectHandle second = target.secondEffect())
        effects.push_back(std::move(second));
    return effects;
}

} // namespace

const EffectHandle& BlockTarget::effect() const {
    assert(object && index < blocks.size() && "a block of the shown object");
    return object->effects.at(size_t(blocks[index].first));
}

EffectHandle BlockTarget::secondEffect() const {
    const BlockPlan& block = blocks.at(index);
    if (block.count < 2)
        return nullptr;
    return object->effects.at(size_t(block.first) + 1);
}

uint8_t objectFilterMedia(const Edit::Object& object) {
    if (object.effects.empty())
        return 0;
    const Effect::EffectBase& first = *object.effects.front();
    if (first.kind() == Effect::kKindInput && object.effects.size() >= 2 &&
        first.usage() == Effect::kMediaBoth)
        return object.effects[1]->media();
    return first.usage();
}

BlockMenuState blockMenuState(const BlockTarget& target, const EffectClipboard& clipboard) {
    BlockMenuState state;
    const bool first = target.blocks.empty() || target.firstBlock();
    state.remove = state.cut = !first;
    state.copy = !target.blocks.empty() && isFilter(*target.effect());
    state.paste = !clipboard.entries.empty();
    return state;
}

void BlockCommands::cutEffect(EffectClipboard& clipboard, const BlockTarget& target) {
    System::Log::info(kPlace, "cut effect");
    clipboard.entries.clear();
    if (!target.object || target.firstBlock())
        return;
    const EffectHandle effect = target.effect();
    clipboard.entries.push_back(snapshot(*effect));
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, target.object);
    beginRecord(scope).add<Edit::ObjectUndoEffect>(target.object);
    target.object->removeEffect(effect);
    scope.end();
}

void BlockCommands::cutAfterEffect(EffectClipboard& clipboard, const BlockTarget& target) {
    System::Log::info(kPlace, "cut after effect");
    clipboard.entries.clear();
    if (!target.object || target.firstBlock())
        return;
    clipboard.entries = effectsFrom(target);
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, target.object);
    beginRecord(scope).add<Edit::ObjectUndoEffect>(target.object);
    for (const EffectHandle& effect : clipboard.entries)
        target.object->removeEffect(effect);
    scope.end();
}

void BlockCommands::copyEffect(EffectClipboard& clipboard, const BlockTarget& target) {
    System::Log::info(kPlace, "copy effect");
    clipboard.entries.clear();
    if (!target.object || !isFilter(*target.effect()))
        return;
    clipboard.entries.push_back(snapshot(*target.effect()));
}

void BlockCommands::copyAfterEffect(EffectClipboard& clipboard, const BlockTarget& target) {
    System::Log::info(kPlace, "copy after effect");
    clipboard.entries.clear();
    if (!target.object || !isFilter(*target.effect()))
        return;
    clipboard.entries = effectsFrom(target);
}

void BlockCommands::pasteEffect(const EffectClipboard& clipboard, const BlockTarget& target) {
    System::Log::info(kPlace, "paste effect");
    if (!target.object || clipboard.entries.empty())
        return;
    Edit::Object& object = *target.object;
    const EffectHandle anchor = target.effect();
    const uint8_t media = object.effects.front()->usage();
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, target.object);
    beginRecord(scope).add<Edit::ObjectUndoEffect>(target.object);
    for (auto entry = clipboard.entries.rbegin(); entry != clipboard.entries.rend(); ++entry) {
        const Effect::EffectBase& source = **entry;
        if (!isFilter(source) || !suitsObject(source.media(), media))
            continue;
        const Edit::EffectManager::EffectHandle* added =
            Edit::EffectManager::setEffectByDefine(object, registry().findEffect(source.name()));
        if (!added || !*added)
            continue;
        Effect::EffectBase& pasted = **added;
        pasted.setItemData(source);
        Edit::EffectManager::resizeItemValues(pasted, object.sectionPointCount() + 1);
        Edit::EffectManager::moveEffectTo(object, pasted, anchor.get());
    }
    Edit::EffectManager::validateEffectList(object);
    scope.end();
}

void BlockCommands::removeEffect(const BlockTarget& target) {
    if (!target.object || target.firstBlock())
        return;
    const EffectHandle effect = target.effect();
    System::Log::info("Edit::EditCommand::removeEffect", u"remove effect [%s] layer=%d frame=%d",
                      effect->name(), target.object->layer, target.object->start);
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, target.object);
    beginRecord(scope).add<Edit::ObjectUndoEffect>(target.object);
    target.object->removeEffect(effect);
    scope.end();
}

void BlockCommands::setDefaultSetting(const BlockTarget& target) {
    if (!target.object)
        return;
    System::Log::info(kPlace, u"initialize effect [%s]", target.effect()->name());
    Edit::UpdateSection scope = beginCommand();
    requestRebuild(scope, target.object);
    scope.refreshSetting = true;
    Undo::UndoService& undo = beginRecord(scope);
    for (const EffectHandle& effect : blockEffects(target)) {
        undo.add<Effect::EffectUndoUpdate>(effect);
        effect->setItemData(registry().findEffect(effect->name()).loadDefault());
        Edit::EffectManager::resizeItemValues(*effect, target.object->sectionPointCount() + 1);
    }
    scope.end();
}

void BlockCommands::saveDefaultSetting(const BlockTarget& target) {
    if (!target.object)
        return;
    for (const EffectHandle& effect : blockEffects(target))
        registry().findEffect(effect->name()).saveDefault(*effect);
}

void BlockCommands::deleteDefaultSetting(const BlockTarget& target) {
    if (!target.object)
        return;
    for (const EffectHandle& effect : blockEffects(target))
        registry().findEffect(effect->name()).deleteDefault(*effect);
}

void BlockCommands::foldAll(Edit::Object& object) {
    const bool fold = std::any_of(object.effects.begin(), object.effects.end(),
                                  [](const EffectHandle& effect) { return !effect->folded; });
    for (const EffectHandle& effect : object.effects)
        effect->folded = fold;
}

EffectMenuFiller& effectMenuFiller() {
    static EffectMenuFiller filler;
    return filler;
}

void appendBlockMenu(Window::PopupMenu& menu, SettingComponent& pane, size_t index) {
    const std::shared_ptr<Edit::Object>& object = pane.object();
    if (!object || index >= pane.blocks().size())
        return;
    const BlockTarget target{object, pane.blocks(), index};
    const BlockMenuState state = blockMenuState(target, pane.effectClipboard);
    EffectClipboard& clipboard = pane.effectClipboard;
    const auto add = [&menu](const char16_t* text, bool enabled, std::function<void()> action) {
        const Window::MenuItem item = menu.insertItem(text, std::move(action));
        item.menu->setItemEnabled(item.id, enabled);
    };
    const auto fill = [&object](Window::BaseMenu& sub, int32_t list, uint8_t media, Effect::EffectBase* at) {
        if (const EffectMenuFiller& filler = effectMenuFiller())
            filler(sub, object, list, media, at);
    };
    {
        Window::BaseMenu sub(menu, u"フィルタ効果を追加");
        fill(sub, kFilterList, objectFilterMedia(*object), target.effect().get());
    }
    add(u"フィルタ効果を削除", state.remove, [target] { BlockCommands::removeEffect(target); });
    menu.insertSeparator();
    add(u"切り取り", state.cut, [&clipboard, target] { BlockCommands::cutEffect(clipboard, target); });
    add(u"コピー", state.copy, [&clipboard, target] { BlockCommands::copyEffect(clipboard, target); });
    add(u"貼り付け", state.paste, [&clipboard, target] { BlockCommands::pasteEffect(clipboard, target); });
    menu.insertSeparator();
    add(u"以降を切り取り", state.cut,
        [&clipboard, target] { BlockCommands::cutAfterEffect(clipboard, target); });
    add(u"以降をコピー", state.copy,
        [&clipboard, target] { BlockCommands::copyAfterEffect(clipboard, target); });
    if (target.secondEffect()) {
        menu.insertSeparator();
        const uint8_t media = target.effect()->media();
        Window::BaseMenu inputs(menu, u"オブジェクトの入力切替");
        fill(inputs, kInputList, media, nullptr);
        Window::BaseMenu outputs(menu, u"オブジェクトの出力切替");
        fill(outputs, kOutputList, media, nullptr);
    }
    menu.insertSeparator();
    add(u"設定を初期化", true, [target] { BlockCommands::setDefaultSetting(target); });
    {
        Window::BaseMenu saving(menu, u"設定を保存");
        saving.insertItem(u"現在の設定を初期値にする",
                          [target] { BlockCommands::saveDefaultSetting(target); });
        saving.insertItem(u"初期値を標準に戻す", [target] { BlockCommands::deleteDefaultSetting(target); });
    }
    menu.insertSeparator();
    add(u"エイリアスを作成", true, [target] {
        if (target.firstBlock())
            Edit::EditCommand::saveFocusObjectAlias(target.object);
        else
            Edit::EditCommand::saveEffectAlias(*target.effect());
    });
    menu.insertSeparator();
    add(u"全ての項目を折りたたみ/展開", true, [&pane, object] {
        BlockCommands::foldAll(*object);
        pane.refreshBlocks();
    });
    menu.insertSeparator();
    pane.appendWindowMenu(menu);
}

int32_t filterDragStep(int32_t dy, int32_t height, int32_t above, int32_t below, bool up, bool down) {
    if (dy < 0)
        return up && dy < std::min((height - above) / 2, 0) - 4 ? -1 : 0;
    return down && dy > std::min(below, (height + below) / 2) + 4 ? 1 : 0;
}

FilterDrag::FilterDrag(std::shared_ptr<Edit::Object> object, EffectHandle effect)
    : object_(std::move(object)), effect_(std::move(effect)) {
    assert(object_ && effect_ && "a drag moves an effect of an object");
}

FilterDrag::~FilterDrag() {
    if (!moved_)
        return;
    try {
        release();
    } catch (...) {
        // The scope's end has handed its failure on already; the drag goes either way.
        moved_ = false;
    }
}

bool FilterDrag::canDrag(const Edit::Object& object, const Effect::EffectBase& effect) {
    if (!isFilter(effect))
        return false;
    const auto& effects = object.effects;
    const auto at = std::find_if(effects.begin(), effects.end(),
                                 [&effect](const EffectHandle& entry) { return entry.get() == &effect; });
    if (at == effects.end())
        return false;
    const bool before = at != effects.begin() && isFilter(**(at - 1));
    const bool after = at + 1 != effects.end() && isFilter(**(at + 1));
    return before || after;
}

void FilterDrag::move(int32_t direction) {
    if (direction == 0)
        return;
    if (!moved_)
        EffectItemControl::endActiveLiveEdit();
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "a drag edits through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    if (!moved_) {
        // Recorded across the drag's scopes: only the release commits.
        moved_ = true;
        Undo::UndoService* undo = Undo::UndoService::instance();
        assert(undo && "a drag records its undo step");
        undo->recording = true;
        undo->pending.clear();
        undo->add<Edit::ObjectUndoEffect>(object_);
    }
    if (direction < 0)
        Edit::EffectManager::moveEffectUp(*object_, *effect_);
    else
        Edit::EffectManager::moveEffectDown(*object_, *effect_);
    scope.end();
}

void FilterDrag::release() {
    if (!moved_)
        return;
    moved_ = false;
    Edit::EditService* edit = Edit::EditService::instance();
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.commitUndo = true;
    scope.notifyObject = true;
    scope.end();
}

} // namespace Component

namespace Component {

namespace {

EffectBlock*& selection() {
    static EffectBlock* selected = nullptr;
    return selected;
}

std::shared_ptr<Control::EditFocusGroup::Members>& focusGroup() {
    static std::shared_ptr<Control::EditFocusGroup::Members> group;
    return group;
}

// Below the pointer by about a cursor's height.
constexpr int32_t kCursorHeight = 20;

} // namespace

namespace {

// The pane's own row of each kind.
std::map<EffectItemControlKind, RowMaker> standardRowMakers() {
    std::map<EffectItemControlKind, RowMaker> makers;
    for (int32_t k = 0; k <= int32_t(EffectItemControlKind::Button); ++k) {
        const auto kind = EffectItemControlKind(k);
        makers[kind] = [kind](EffectBlock& block, const EffectHandle& effect, Effect::EffectItem& item) {
            if (auto row = makeValueRow(kind, block, effect, item, block.object(), block.pane()))
                return row;
            if (auto row = makeChoiceRow(kind, block, effect, item, block.object()))
                return row;
            return makeColorFileRow(kind, block, effect, item, block.object());
        };
    }
    return makers;
}

} // namespace

std::map<EffectItemControlKind, RowMaker>& rowMakers() {
    static std::map<EffectItemControlKind, RowMaker> makers = standardRowMakers();
    return makers;
}

EffectBlock::EffectBlock(SettingComponent& pane, Window::ControlHost& host,
                         std::shared_ptr<Edit::Object> object, EffectHandle effect, EffectHandle second,
                         bool firstBlock)
    : WindowControlRenderTarget(host, 0, 0, 0, 0), pane_(pane), object_(std::move(object)),
      effect_(std::move(effect)), second_(std::move(second)),
      titleArea_(*this, 0, 0, 0, Setting::SettingItemHeight + 4), gapLine_(titleArea_, 0, 0, 0, 2),
      header_(*this, titleArea_) {
    assert(object_ && effect_ && "a block shows an effect of the shown object");
    receivesContextMenu = true;
    acceptsFiles = true;
    mouseService().unregisterMouse(titleArea_);
    mouseService().unregisterMouse(gapLine_);
    gapLine_.fillBrush = Window::BrushSlot::Background;
    effect_->updateItemState();
    header_.createButtons(firstBlock);
    createItemControls();
}

EffectBlock::~EffectBlock() {
    if (selection() == this)
        selection() = nullptr;
}

std::shared_ptr<EffectItemBaseControl> EffectBlock::makeItemControl(EffectItemControlKind kind,
                                                                    Effect::EffectItem& item) {
    assert(creating_ && "rows are made while the block makes them");
    const auto maker = rowMakers().find(kind);
    if (maker == rowMakers().end() || !maker->second)
        return nullptr;
    return maker->second(*this, creating_, item);
}

void EffectBlock::createItemControls() {
    rows_.clear();
    header_.setFolded(effect_->folded);
    if (effect_->folded)
        return;
    focusGroup().reset();
    for (const EffectHandle& owner : {second_, effect_}) {
        if (!owner)
            continue;
        creating_ = owner;
        for (Effect::EffectItem* item : owner->items()) {
            std::shared_ptr<EffectItemBaseControl> row = item->createControl(*this);
            if (!row)
                continue;
            row->joinFocusGroup(getEditFocusGroup());
            if (auto* file = dynamic_cast<EffectItemFileControl*>(row.get())) {
                file->inSelectedBlock = [effect = owner.get()] {
                    const EffectBlock* selected = selectedBlock();
                    return selected && selected->effect().get() == effect;
                };
            }
            rows_.push_back(std::move(row));
        }
    }
    creating_.reset();
    focusGroup().reset();
    effect_->refreshFileControl(*this);
}

std::shared_ptr<Control::EditFocusGroup::Members> EffectBlock::getEditFocusGroup() {
    std::shared_ptr<Control::EditFocusGroup::Members>& group = focusGroup();
    if (!group)
        group = std::make_shared<Control::EditFocusGroup::Members>();
    return group;
}

EffectItemBaseControl* EffectBlock::findItemControl(const Effect::EffectItem& item) const {
    for (const auto& row : rows_) {
        if (row->getItem() == &item)
            return row.get();
    }
    return nullptr;
}

EffectItemBaseControl* EffectBlock::findFileItemControl() const {
    for (const auto& row : rows_) {
        const Effect::EffectItem* item = row->getItem();
        if (item && (item->typeCode() == Effect::kItemFile || Effect::isFigureSelect(item->typeCode())))
            return row.get();
    }
    return nullptr;
}

size_t EffectBlock::index() const {
    const auto& blocks = pane_.effectSettings();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].get() == this)
            return i;
    }
    assert(false && "the pane holds its blocks");
    return 0;
}

EffectBlock* EffectBlock::selectedBlock() {
    return selection();
}

void EffectBlock::clearSelection() {
    EffectBlock* block = selection();
    if (!block)
        return;
    selection() = nullptr;
    block->selected_ = false;
    block->procPaint();
}

void EffectBlock::select() {
    clearSelection();
    selection() = this;
    selected_ = true;
    procPaint();
}

void EffectBlock::onLButtonDown(int32_t x, int32_t y) {
    pressY_ = fullRect().y + y;
    if (!FilterDrag::canDrag(*object_, *effect_)) {
        mouseService().startDrag(x, y, Window::Cursor::No);
        return;
    }
    mouseService().startDrag(x, y, Window::Cursor::ScrollNS);
    select();
    drag_ = std::make_unique<FilterDrag>(object_, effect_);
}

void EffectBlock::onMouseDrag(int32_t, int32_t dy) {
    if (!selected_ || !drag_)
        return;
    const auto& blocks = pane_.effectSettings();
    const size_t k = index();
    const int32_t pointer = pressY_ + dy - fullRect().y;
    const int32_t height = fullRect().height;
    const int32_t above = k > 0 ? blocks[k - 1]->fullRect().height : 0;
    const int32_t below = k + 1 < blocks.size() ? blocks[k + 1]->fullRect().height : 0;
    const bool up = k > 0 && isFilter(*blocks[k - 1]->effect()) && isFilter(*effect_);
    const bool down = k + 1 < blocks.size() && isFilter(*blocks[k + 1]->effect()) && isFilter(*effect_);
    const int32_t direction = filterDragStep(pointer, height, above, below, up, down);
    if (direction == 0)
        return;
    drag_->move(direction);
    pane_.swapBlocks(k, direction < 0 ? k - 1 : k + 1);
}

void EffectBlock::onCaptureLost() {
    std::unique_ptr<FilterDrag> drag = std::move(drag_);
    if (drag)
        drag->release();
    clearSelection();
}

void EffectBlock::onContextMenu(int32_t, int32_t) {
    if (!pane_.object())
        return;
    Window::PopupMenu menu;
    appendBlockMenu(menu, pane_, index());
    select();
    // The chosen command may rebuild the blocks: nothing of this block is touched after the show.
    menu.show([] { clearSelection(); });
}

EffectItemBaseControl* EffectBlock::acceptingRow(const Window::DropRecord& drop) const {
    EffectItemBaseControl* row = findFileItemControl();
    if (!row || drop.files.empty())
        return nullptr;
    Effect::EffectEventRecord record;
    record.object = object_;
    record.firstEffect = effect_;
    record.item = row->getItem();
    record.path = drop.files.front();
    return row->effect()->acceptFile(record) ? row : nullptr;
}

bool EffectBlock::onDragOver(int32_t, int32_t, Window::DropRecord& drop) {
    if (!acceptingRow(drop))
        return false;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, u"ファイルを設定", -1);
    return true;
}

bool EffectBlock::onDrop(int32_t, int32_t, Window::DropRecord& drop) {
    EffectItemBaseControl* row = acceptingRow(drop);
    if (!row)
        return false;
    const std::u16string path = drop.files.front();
    row->updateFile(path);
    return true;
}

void EffectBlock::procPaint() {
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1 || full.width < 1 || full.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto whole = beginDraw(full.x, full.y, full.x + full.width, full.y + full.height, true);
    Window::WindowResourceSet& set = resources();
    fillRectangle(set.brush(selected_ ? Window::BrushSlot::GroupingSelect : Window::BrushSlot::Grouping));
    gapLine_.procPaint();
    header_.procPaint();
    for (const auto& row : rows_)
        row->procPaint();
    if (selected_)
        drawRectangle(1, 1, full.width - 1, full.height - 1, set.brush(Window::BrushSlot::BorderFocus), 2,
                      nullptr);
}

} // namespace Component
