/*
 * Keeps a scrolling stack of effect blocks in step with the focused object. Focus, cursor, edit
 * and scene events arrive through listeners; a new object goes through setFrame for its section
 * points, rebuildEffectSettings for the blocks, layoutEffectSettings for their places and
 * updateScroll for the visible part, then painting. That order matters, because each step reads
 * what the one before it left in the members. Calls that end an edit scope may merely mark state
 * as stale, by a zero sectionCount or an empty blocks_, and onObjectUpdated works it out again.
 * The section state is also published through the shared snapshot.
 */
#include "panes/SettingComponent.h"

#include "controls/RectControl.h"
#include "controls/ScrollBar.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "effect/EffectBase.h"
#include "panes/EffectItemControl.h"
#include "panes/MediaRows.h"
#include "panes/SettingSnapshot.h"
#include "panes/SliderSettingDialog.h"
#include "panes/SlotPane.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cassert>

namespace Component {

namespace {

// Runs in the constructor's initializer list, since headerHeight is const and createControls
// already needs it. A value of 0 or below throws with the setting's own error note, so no pane
// comes into being without a usable header.
int32_t readHeaderHeight() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    assert(settings && "the setting pane needs the settings service");
    const System::IniFile::VALUE& value = settings->layout.getValue("SettingHeaderHeight");
    const int32_t height = value.toInt();
    if (height > 0)
        return height;
    throw System::Error::withNoteFormat("System::IniFile::VALUE::toInt",
                                        "ini file parameter invalid format(int) or undefined.", u"%s",
                                        value.getErrorNote().c_str());
}

Edit::EditService& requireEditService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the setting pane needs the edit service");
    return *edit;
}

// The title area of a block.
int32_t blockTitleHeight() {
    return Setting::SettingItemHeight + 4;
}

} // namespace

SettingComponent::SettingComponent()
    : WindowClientRenderTarget(u"オブジェクト設定", "Window.setting", {0.8f, 0.3f, 1.0f, 0.7f, 1, true}, 1),
      headerHeight(readHeaderHeight()), edit_(&requireEditService()),
      mediaRows_(std::make_unique<MediaRowBindings>()) {
    receivesRButton = true;
    receivesWheel = true;
    createControls();
    registerListeners();
    SettingPaneSnapshot::shared().store(nullptr, 0);
}

SettingComponent::~SettingComponent() {
    SettingPaneSnapshot::shared().store(nullptr, 0);
}

// The slot is empty until it is assigned, so callers can meet a null pointer here.
std::unique_ptr<SettingComponent>& SettingComponent::instance() {
    static std::unique_ptr<SettingComponent> pane;
    return pane;
}

void SettingComponent::createControls() {
    const int32_t sb = Setting::ScrollBarSize;
    frame_ = std::make_unique<Control::LayoutControl>(controls, 0, headerHeight, -sb, 0);
    mouseService().unregisterMouse(*frame_);
    header_ = std::make_unique<SettingHeader>(*this, controls, 0, 0, -sb, headerHeight);
    // Below the content's end; laid out by updateScroll.
    emptyArea_ = std::make_unique<Control::RectControl>(controls, 0, 0, -sb, 0);
    emptyArea_->fillBrush = Window::BrushSlot::Background;
    mouseService().unregisterMouse(*emptyArea_);
    scrollBar_ = std::make_unique<Control::ScrollBarControl>(controls, -sb, 0, sb, 0);
    scrollBar_->lineStep = 2 * Setting::SettingItemRowHeight;
    scrollBar_->onChange = [this](Control::ScrollBarControl&, int32_t start) { scrollTo(start); };
    // The host is given the addresses of frame_'s rectangles, so frame_ has to be made first. It
    // is also declared before content_, which makes it outlive the host on destruction.
    content_ = std::make_unique<Window::ControlHost>(*this, controls.depth + 1, &frame_->visibleRect(),
                                                     &frame_->fullRect());
}

void SettingComponent::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    events.frameListeners.add(owner, [this](int frame) { updateFrame(frame); });
    events.focusObjectListeners.add(owner,
                                    [this](const std::shared_ptr<Edit::Object>& focus) { setObject(focus); });
    events.objectUpdatedListeners.add(
        owner, [this](const std::shared_ptr<Edit::Object>& updated) { onObjectUpdated(updated); });
    events.sceneListeners.add(owner, [this](int) { onSceneSwitched(); });
}

Edit::Scene& SettingComponent::scene() const {
    const Edit::SceneHandle& current = edit_->currentScene();
    assert(current && "the edit service always has a current scene");
    return *current;
}

int32_t SettingComponent::scrollPosition() const {
    return content_->originY;
}

// Showing the same object again returns at once without a repaint; changes inside the object come
// through onObjectUpdated instead. The old blocks are dropped before the new object is taken over,
// and null leaves an empty pane.
void SettingComponent::setObject(const std::shared_ptr<Edit::Object>& shown) {
    if (shown == object_)
        return;
    object_.reset();
    contentHeight_ = 0;
    blocks_.clear();
    effectSettings_.clear();
    updateScroll(0);
    if (shown) {
        object_ = shown;
        // The section points are worked out before the blocks are made, so new rows find
        // currentPoint already matching the cursor.
        setFrame(scene().cursorFrame);
        header_->gauge().cursor = scene().cursorFrame;
        rebuildEffectSettings();
        layoutEffectSettings();
        updateScroll(0);
    }
    SettingPaneSnapshot::shared().store(object_, currentPoint);
    procMove();
    header_->update();
    procPaint();
}

// The points are updated before the rows redraw, as the rows depend on them. Of the header, only
// the gauge is repainted, which keeps cursor movement cheap.
void SettingComponent::updateFrame(int32_t frame) {
    if (!object_)
        return;
    setFrame(frame);
    redrawItems();
    header_->gauge().cursor = frame;
    header_->gauge().procPaint();
}

void SettingComponent::redrawItems() {
    for (const std::unique_ptr<EffectBlock>& block : effectSettings_) {
        for (const auto& row : block->rows())
            row->updateFrame();
    }
}

void SettingComponent::setFrame(int32_t frame) {
    if (!object_)
        return;
    const Edit::Object& shown = *object_;
    const SectionPoints points =
        findSectionPoints(shown.start, shown.end, shown.sections, frame, options.sectionViewMode);
    sectionCount = points.sectionCount;
    currentPoint = points.current;
    nearestPoint = points.nearest;
    SettingPaneSnapshot::shared().store(object_, currentPoint);
}

// The plans index into the object's effects, because kinds is filled in the same order. A plan
// with first 2 and count 2 makes one block from effects 2 and 3; with count 1 the second handle is
// null.
void SettingComponent::rebuildEffectSettings() {
    effectSettings_.clear();
    blocks_.clear();
    if (!object_)
        return;
    std::vector<uint8_t> kinds;
    kinds.reserve(object_->effects.size());
    for (const std::shared_ptr<Effect::EffectBase>& effect : object_->effects)
        kinds.push_back(effect->kind());
    blocks_ = planBlocks(kinds);
    for (const BlockPlan& plan : blocks_) {
        const auto& effects = object_->effects;
        EffectHandle second = plan.count > 1 ? effects[size_t(plan.first) + 1] : nullptr;
        // effectSettings_.empty() is evaluated before the push, so the last argument is true for
        // the first block alone.
        effectSettings_.push_back(std::make_unique<EffectBlock>(*this, *content_, object_,
                                                                effects[size_t(plan.first)],
                                                                std::move(second), effectSettings_.empty()));
    }
}

// Stacks the blocks from top to bottom, a folded one taking just its title area.
void SettingComponent::layoutEffectSettings() {
    contentHeight_ = 0;
    for (const std::unique_ptr<EffectBlock>& block : effectSettings_) {
        int32_t rowY = blockTitleHeight();
        if (!block->effect()->folded) {
            for (const auto& row : block->rows()) {
                row->setLayout(0, rowY, 0, row->layout.height);
                // A row ending short of the full width does not advance rowY, so the next row
                // shares its line. With rows 20 high and end fractions 0.5, 1.0 and 1.0, the first
                // two sit at the title height and the third 20 below.
                if (row->endFraction >= 1.0)
                    rowY += row->layout.height;
            }
        }
        block->setLayout(0, contentHeight_, 0, rowY);
        contentHeight_ += rowY;
    }
}

void SettingComponent::relayoutBlocks() {
    layoutEffectSettings();
    procMove();
    procPaint();
}

// Stacking follows the order of effectSettings_, so swapping the entries and laying out again
// moves the blocks; blocks_ and the object's own effects are not touched here.
void SettingComponent::swapBlocks(size_t a, size_t b) {
    assert(a < effectSettings_.size() && b < effectSettings_.size() && "two blocks of the pane");
    std::swap(effectSettings_[a], effectSettings_[b]);
    relayoutBlocks();
}

void SettingComponent::updateScroll(int32_t position) {
    const int32_t paneHeight = clientRect().height;
    const int32_t margin = scrollMargin(Setting::SettingItemRowHeight, paneHeight);
    const int32_t top = std::clamp(
        position, 0, maximumScroll(contentHeight_, paneHeight, headerHeight, Setting::SettingItemRowHeight));
    scrollBar_->minimum = 0;
    scrollBar_->maximum = contentHeight_ + margin;
    scrollBar_->setPosition(scrollBar_->start(), scrollBar_->end());
    // The bar's range spans the height left under the header, not the whole pane.
    scrollBar_->setPosition(top, top + paneHeight - headerHeight);
    content_->originY = top;
    // Pane coordinate where the content stops. With a header of 40, no scrolling and 200 of
    // content it is 240, so the empty area starts there in a pane 600 high but is held to 150 in a
    // pane 150 high.
    const int32_t contentEnd = headerHeight - top + contentHeight_;
    emptyArea_->setLayout(0, std::min(contentEnd, paneHeight), -Setting::ScrollBarSize, 0);
    emptyArea_->updateRect();
    layoutControls(*content_);
}

// The header does not move with the content, so it is left out of this repaint.
void SettingComponent::scrollTo(int32_t position) {
    updateScroll(position);
    auto scope = beginClientDraw();
    emptyArea_->procPaint();
    scrollBar_->procPaint();
    paintControls(*content_);
}

// The content is painted after the pane's own controls, within one drawing scope.
void SettingComponent::procPaint() {
    auto scope = beginClientDraw();
    paintControls(controls);
    paintControls(*content_);
}

// The pane's controls are laid out first because the content host refers to frame_'s rectangles.
// Passing the bar's present start through updateScroll then clamps it again for the new pane size.
void SettingComponent::procMove() {
    layoutControls(controls);
    updateScroll(scrollBar_->start());
}

void SettingComponent::setShow(bool show) {
    WindowClient::setShow(show);
    setObject(scene().focusObject);
}

void SettingComponent::recreateClient() {
    remakeInSlot<SettingComponent>("System::Singleton<class Component::SettingComponent>::recreateInstance");
}

void SettingComponent::onRButtonDown(int32_t x, int32_t y) {
    dragScrollOrigin_ = scrollBar_->start();
    mouseService().startDrag(x, y, Window::Cursor::SizeAll);
}

// dy counts from the press, as the origin stays fixed during the drag. From a start of 120,
// dragging up by 30 gives dy -30 and scrolls to 150.
void SettingComponent::onMouseDrag(int32_t, int32_t dy) {
    scrollTo(dragScrollOrigin_ - dy);
}

void SettingComponent::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    // The bar expects coordinates relative to itself, so the wheel works wherever the pointer is
    // in the pane.
    const Window::Rect& bar = scrollBar_->fullRect();
    scrollBar_->onMouseWheel(x - bar.x, y - bar.y, delta);
}

// A null argument means that any object may have changed, so it is handled like an update of the
// shown one.
void SettingComponent::onObjectUpdated(const std::shared_ptr<Edit::Object>& updated) {
    if (!object_ || (updated && updated != object_))
        return;
    // setObject clears and repaints the pane itself, so nothing further is done for an object on
    // layer -1.
    if (object_->layer == -1) {
        setObject(nullptr);
        return;
    }
    // Empty after rebuildSetting, and also for an object whose effects yield no blocks.
    if (blocks_.empty()) {
        setFrame(scene().cursorFrame);
        rebuildEffectSettings();
        layoutEffectSettings();
        procMove();
    }
    if (sectionCount == 0)
        setFrame(scene().cursorFrame);
    header_->update();
    procPaint();
}

void SettingComponent::onSceneSwitched() {
    Edit::Scene& current = scene();
    setObject(current.focusObject);
    // Needed even when both scenes give the same focus object, since setObject then returns early
    // and the cursor may differ.
    updateFrame(current.cursorFrame);
}

void SettingComponent::resetSectionGauge() {
    sectionCount = 0;
}

void SettingComponent::rebuildSetting() {
    blocks_.clear();
    effectSettings_.clear();
}

void SettingComponent::refreshSetting() {
    if (!object_)
        return;
    for (const std::unique_ptr<EffectBlock>& block : effectSettings_) {
        block->header().refreshChecks();
        for (const auto& row : block->rows())
            row->updateValue();
    }
}

// Listeners are told only when the nearest point changes, so choosing a frame near the same point
// stays silent.
void SettingComponent::selectSectionAtFrame(int32_t frame) {
    if (!object_)
        return;
    const int32_t before = nearestPoint;
    setFrame(frame);
    if (nearestPoint != before)
        eventService().sectionListeners.notify(nearestPoint);
}

// setFrame comes first because the section view mode affects the current and nearest points.
// Without an object this just repaints an empty pane.
void SettingComponent::refreshOptions() {
    setFrame(scene().cursorFrame);
    rebuildEffectSettings();
    layoutEffectSettings();
    procMove();
    procPaint();
}

void SettingComponent::refreshBlocks() {
    rebuildEffectSettings();
    layoutEffectSettings();
    procMove();
    procPaint();
}

void SettingComponent::editSliderSetting() {
    SliderSettingDialog dialog(options);
    if (dialog.show())
        refreshOptions();
}

void SettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    appendOptionsMenu(menu);
    WindowClient::appendWindowMenu(menu);
}

void SettingComponent::appendOptionsMenu(Window::BaseMenu& menu) {
    Window::BaseMenu sub(menu, u"オプション");
    {
        Window::BaseMenu sections(sub, u"区間表示");
        const std::pair<const char16_t*, int32_t> modes[] = {
            {u"区間表示しない", kSectionHidden},
            {u"区間表示する", kSectionShown},
            {u"2点間のみ表示", kSectionBetweenPoints},
        };
        for (const auto& [text, mode] : modes) {
            const Window::MenuItem item = sections.insertItem(text, [this, mode = mode] {
                options.sectionViewMode = mode;
                options.store();
                refreshOptions();
                // Null reaches every listener as a general update, including this pane's
                // onObjectUpdated.
                eventService().objectUpdatedListeners.notify(nullptr);
            });
            Window::BaseMenu::setRadioItem(item);
            item.menu->setItemChecked(item.id, options.sectionViewMode == mode);
        }
    }
    sub.insertSeparator();
    sub.insertItem(u"スライダーの移動量の設定", [this] { editSliderSetting(); });
    sub.insertSeparator();
    struct Toggle {
        const char16_t* text;
        int32_t* value;
        bool checkedWhenSet; // else checked while the value is 0
    };
    const Toggle toggles[] = {
        {u"スライダーをクリックした位置に移動", &options.sliderDirectMove, true},
        {u"スライダーの増減ボタンを表示", &options.sliderButtonHidden, false},
        {u"スライダーの値の位置を表示", &options.sliderCursorHidden, false},
        {u"スライド時にマウスを移動しない", &options.slideMouseHidden, true},
        {u"再生位置をフレーム番号で表示", &options.displayPositionByFrame, true},
    };
    for (const Toggle& toggle : toggles) {
        // Captures the pointer to the option rather than the Toggle, which is gone once this
        // method returns.
        const Window::MenuItem item = sub.insertItem(toggle.text, [this, value = toggle.value] {
            *value = *value > 0 ? 0 : 1;
            options.store();
            refreshOptions();
        });
        // Two options store "hidden" while their text says "show", so they are checked at 0: with
        // sliderButtonHidden 0, false equals checkedWhenSet false and the item is checked.
        item.menu->setItemChecked(item.id, (*toggle.value > 0) == toggle.checkedWhenSet);
    }
}

} // namespace Component
