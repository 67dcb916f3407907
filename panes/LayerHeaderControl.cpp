/*
 * Draws the timeline's layer headers and turns mouse input on them into layer edits. Pointer moves
 * set `hovered_`, which presses, drags and the context menu then take as their layer, so it has to
 * be right before any of them runs. Menu commands and plain clicks each open an update scope,
 * record the old state for undo, change the scene and end the scope. A header drag differs: its
 * undo recording stays open over many short scopes until `onCaptureLost` commits it. Painting
 * reads the scene and the pane's scroll state afresh each time.
 */
#include "panes/LayerHeaderControl.h"

#include "controls/InputDialogs.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "media/TextFormat.h"
#include "panes/EditComponent.h"
#include "panes/EditLayerObjectControl.h"
#include "platform/ui/Menu.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace Component {

using Window::BrushSlot;
namespace Key = Platform::Ui::Key;

namespace {

constexpr int32_t kNameLeft = 4;
constexpr int32_t kFrameWidth = 2;

// The row under y, rows above the control counting downward from the top layer too.
int32_t rowAt(int32_t y, int32_t height) {
    // Rounds toward minus infinity, where plain integer division would put rows just above the
    // control into row 0. With height 20, y = 45 gives 2, y = -1 gives -((1 + 19) / 20) = -1, y =
    // -20 still gives -1 and y = -21 gives -2. The height must be above 0.
    return y >= 0 ? y / height : -((-y + height - 1) / height);
}

// The first layer past `after` that has no objects nor settings of its own; the one after `after` when
// every layer to the last holds some.
int32_t firstPlainLayerAfter(const Edit::Scene& scene, int32_t after) {
    for (int32_t i = after + 1; i <= Edit::LayerObjectManager::kMaxLayer; ++i) {
        const Edit::LayerSlot& slot = scene.getLayer(i);
        // Dereferenced unchecked, so this relies on `getLayer` supplying a record for every index
        // up to `kMaxLayer`.
        const Edit::Layer& record = *slot.layer;
        if (slot.objects.empty() && !record.hide && !record.lock && record.name.empty())
            return i;
    }
    return after + 1;
}

Undo::UndoService& requireUndo() {
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "layer changes record undo steps");
    return *undo;
}

} // namespace

// A name of the layer's own is returned untranslated; only the default word goes through the
// translator, and index 0 becomes "Layer1" without one. The index is widened before 1 is added, so
// the largest `int32_t` doesn't overflow.
std::u16string layerDisplayName(const Edit::Layer& layer, int32_t index) {
    if (!layer.name.empty())
        return layer.name;
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    const bool on = translator && Translate::isEnabled();
    const std::u16string word = on ? translator->translate(Translate::Map::Name, u"Layer") : u"Layer";
    return word + System::toWideString(std::to_string(int64_t(index) + 1));
}

EditLayerHeaderControl::EditLayerHeaderControl(EditComponent& pane, Window::ControlHost& host, int32_t x,
                                               int32_t y, int32_t w, int32_t h,
                                               Resource::TextFormat& nameFormat)
    : WindowControlRenderTarget(host, x, y, w, h), pane_(pane), nameFormat_(nameFormat) {
    receivesWheel = true;
    receivesRButton = true;
    receivesContextMenu = true;
    // Layer changes repaint the whole column, including the notification `onCaptureLost` sends
    // after a header drag.
    eventService().layerListeners.add(listenerOwner(), [this] { procPaint(); });
}

EditLayerHeaderControl::~EditLayerHeaderControl() = default;

Edit::Scene& EditLayerHeaderControl::scene() const {
    // Asked of the pane on each call and not stored, so the control follows whichever scene the
    // pane currently gives.
    return pane_.scene();
}

// ---- hover ----

void EditLayerHeaderControl::repaintRow(int32_t layer) {
    // Negative means no header, which lets callers pass `hovered_` without checking it.
    if (layer < 0)
        return;
    // The callback takes over the whole repaint, the header row included, so the row is not
    // painted a second time here.
    if (rowCallback) {
        rowCallback(layer);
        return;
    }
    paintRow(layer);
}

void EditLayerHeaderControl::setHovered(int32_t layer) {
    if (layer == hovered_)
        return;
    const int32_t old = hovered_;
    // `paintRow` picks the highlight by comparing with `hovered_`, so the old row must be painted
    // while it no longer matches. Going from 3 to 4 paints row 3 with -1 set, then row 4 with 4
    // set.
    hovered_ = -1;
    repaintRow(old);
    hovered_ = layer;
    repaintRow(layer);
}

void EditLayerHeaderControl::onMouseMove(int32_t, int32_t y) {
    // Row numbers count from the top shown layer: with `displayLayer` 5, height 20 and y = 45 the
    // hovered layer is 5 + 2 = 7.
    setHovered(scene().displayLayer + rowAt(y, pane_.sizes.layerHeight));
    trackMouseEvent();
}

void EditLayerHeaderControl::onMouseLeave() {
    setHovered(-1);
}

// ---- presses and drags ----

void EditLayerHeaderControl::onLButtonDown(int32_t, int32_t) {
    // The press takes the layer from the last hover and not from its own coordinates. During a
    // drag `hovered_` stands for the layer being moved.
    if (hovered_ < 0)
        return;
    // From the control's corner, so that a drag step gives the pointer in the control.
    mouseService().startDrag(0, 0, Platform::Ui::CursorId::ScrollNS);
    repaintRow(hovered_);
}

void EditLayerHeaderControl::onMouseDrag(int32_t, int32_t dy) {
    dragTo(dy);
}

int32_t EditLayerHeaderControl::lastReachableLayer() const {
    // Rows past the scroll range are never shown, and no layer lies past the last one.
    return std::clamp(std::max(pane_.layerMaximum, scene().layerCount()) - 1, 0,
                      Edit::LayerObjectManager::kMaxLayer);
}

// Moves the layer as soon as the pointer reaches another row, so one drag can run through here
// many times. Each step has a scope of its own that only lays out objects; the listeners are told
// once, at the end of the drag.
void EditLayerHeaderControl::dragTo(int32_t y) {
    if (hovered_ < 0)
        return;
    const int32_t target =
        std::clamp(scene().displayLayer + rowAt(y, pane_.sizes.layerHeight), 0, lastReachableLayer());
    // Movement inside the same row ends here, before an undo step is opened, so a small wobble
    // leaves nothing to commit.
    if (target == hovered_)
        return;
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.layoutObjects = true;
    Edit::Scene& s = *scope.scene;
    // Only a layer with a slot of its own has a record to move, and the target must lie inside the table.
    const std::shared_ptr<Edit::Layer> record = s.reserveLayer(hovered_).layer;
    s.reserveLayer(target);
    if (!moved_) {
        // Recorded across the steps' scopes; the capture's end commits the whole drag as one step.
        moved_ = true;
        Undo::UndoService& undo = requireUndo();
        undo.recording = true;
        undo.pending.clear();
        // Added once, ahead of the first move, while the layer is still at its starting place.
        // Later steps add nothing, so undo goes back to the start and not to the previous row.
        undo.add<Edit::LayerUndoMove>(record);
    }
    // Follows the layer only if the move succeeded; the next step then starts from where the layer
    // really is.
    if (s.moveLayer(hovered_, target))
        hovered_ = target;
    scope.end();
    // The whole column is painted, as the rows between the old and new place have shifted too.
    procPaint();
    pane_.refreshView(-1);
}

void EditLayerHeaderControl::onLButtonUp(int32_t, int32_t) {
    // Tests whether the pointer moved, not whether a layer did: a drag that returns to its row
    // must not count as a click and hide the layer.
    if (hovered_ < 0 || mouseService().moved)
        return;
    if (!mouseService().isKeyHeld(Key::Control)) {
        toggleHide(hovered_);
        return;
    }
    selectLayerObjects(hovered_);
}

void EditLayerHeaderControl::selectLayerObjects(int32_t layer) {
    Edit::EditService& edit = pane_.editService();
    Edit::Scene& s = scene();
    for (const Edit::ObjectHandle& object : s.getLayer(layer).objects)
        edit.selectObject(object, false);
    // Looks at the entire selection, so an empty layer still notifies if objects elsewhere are
    // selected.
    if (s.selection.empty())
        return;
    // The Ctrl release that ends this click must not clear the selection again.
    Window::WindowMouseService& router = mouseService();
    // Takes the key hold only when nobody has it, leaving an earlier holder in place.
    if (router.pressTarget && !router.keyHoldTarget) {
        router.keyHoldTarget = router.pressTarget;
        router.keyHoldKey = Key::Control;
    }
    eventService().selectionListeners.notify();
}

void EditLayerHeaderControl::onKeyRelease() {
    pane_.editService().clickObject(static_cast<const Window::WindowMouse*>(this));
}

void EditLayerHeaderControl::onCaptureLost() {
    if (moved_) {
        // Cleared before the commit and the notifications, so a listener that leads back here
        // can't commit the drag twice.
        moved_ = false;
        requireUndo().commit();
        eventService().objectUpdatedListeners.notify({});
        eventService().layerListeners.notify();
    }
    // Also runs after a press that moved nothing, where no undo step was opened.
    repaintRow(hovered_);
}

void EditLayerHeaderControl::onRButtonDown(int32_t x, int32_t y) {
    Window::WindowMouseService& router = mouseService();
    if (router.pressTarget != this)
        return;
    // A right drag on the headers pans the timeline as one on the object area does.
    EditLayerObjectControl& area = pane_.objectArea();
    // The object area becomes the press target and gets the press in its own coordinates. For a
    // header at x = 0 and an area at x = 100, a press at 30 arrives as -70, so the area has to
    // accept points outside itself.
    router.pressTarget = &area;
    area.onRButtonDown(x + rect().x - area.rect().x, y + rect().y - area.rect().y);
}

void EditLayerHeaderControl::onMouseWheel(int32_t, int32_t, int32_t delta) {
    const Edit::Scene& s = scene();
    // One layer per event, whatever the size of `delta`. With 30 layers and 12 visible the top
    // stops at 18; the inner `max` keeps the upper bound from falling below 0, which `std::clamp`
    // does not allow.
    const int32_t top = std::clamp(s.displayLayer + (delta > 0 ? -1 : 1), 0,
                                   std::max(0, pane_.layerMaximum - pane_.visibleLayerCount));
    pane_.scrollTo(top, s.displayFrame, s.cursorFrame);
}

// ---- menu and commands ----

void EditLayerHeaderControl::onContextMenu(int32_t, int32_t) {
    if (hovered_ < 0)
        return;
    Window::PopupMenu menu;
    appendLayerMenu(menu, hovered_);
    menu.show();
}

void EditLayerHeaderControl::appendLayerMenu(Window::BaseMenu& menu, int32_t layer) {
    const Edit::Layer& record = *scene().getLayer(layer).layer;
    // The callbacks hold the layer number by value, so a change of hover while the menu is open
    // doesn't redirect the command. `record` is read only while the menu is being built.
    const Window::MenuItem lock = menu.insertItem(u"レイヤーをロック", [this, layer] { toggleLock(layer); });
    lock.menu->setItemChecked(lock.id, record.lock);
    const Window::MenuItem show = menu.insertItem(u"レイヤーの表示", [this, layer] { toggleHide(layer); });
    show.menu->setItemChecked(show.id, !record.hide);
    menu.insertItem(u"レイヤー名を変更", [this, layer] { rename(layer); });
    menu.insertItem(u"他のレイヤーを表示/非表示", [this, layer] { toggleOthers(layer); });
    menu.insertSeparator();
    const Window::MenuItem insert = menu.insertItem(u"レイヤーを挿入", [this, layer] { insertLayer(layer); });
    insert.menu->setItemEnabled(insert.id, canInsert());
    menu.insertItem(u"レイヤーを削除", [this, layer] { deleteLayer(layer); });
    menu.insertSeparator();
    pane_.appendOptionsMenu(menu);
}

// The member pointer selects which flag is flipped, letting hide and lock share one path.
void EditLayerHeaderControl::flipLayer(int32_t layer, bool Edit::Layer::*flag) {
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.refreshTimeSetting = scope.notifyObject = scope.notifyLayer = true;
    Undo::UndoService& undo = Edit::CommandSupport::beginRecord(scope);
    // `reserveLayer` gives the layer a slot of its own if it had none, so the change has a record
    // to stay in.
    const std::shared_ptr<Edit::Layer> record = scope.scene->reserveLayer(layer).layer;
    // Must come before the write: the undo entry is made from the record while it still holds the
    // old value.
    undo.add<Edit::LayerUndoUpdate>(record);
    (*record).*flag = !((*record).*flag);
    scope.end();
}

void EditLayerHeaderControl::toggleHide(int32_t layer) {
    flipLayer(layer, &Edit::Layer::hide);
}

void EditLayerHeaderControl::toggleLock(int32_t layer) {
    flipLayer(layer, &Edit::Layer::lock);
}

void EditLayerHeaderControl::toggleOthers(int32_t layer) {
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.refreshTimeSetting = scope.notifyObject = scope.notifyLayer = true;
    Undo::UndoService& undo = Edit::CommandSupport::beginRecord(scope);
    Edit::Scene& s = *scope.scene;
    const auto& slots = s.layerSlots();
    // Only layers with a slot are looked at, and `layer` itself counts: if it is the single hidden
    // one, the command shows everything.
    const bool anyHidden =
        std::any_of(slots.begin(), slots.end(), [](const auto& entry) { return entry.second->layer->hide; });
    if (anyHidden) {
        for (const auto& [index, slot] : slots) {
            undo.add<Edit::LayerUndoUpdate>(slot->layer);
            slot->layer->hide = false;
        }
        scope.end();
        return;
    }
    // Every layer the view can reach, whether or not it has a slot yet.
    const int32_t last = std::max(lastReachableLayer(), layer);
    for (int32_t i = 0; i <= last; ++i) {
        const std::shared_ptr<Edit::Layer> record = s.reserveLayer(i).layer;
        undo.add<Edit::LayerUndoUpdate>(record);
        // Sets the flag on `layer` too. With `layer` 2 and `last` 5, layers 0, 1, 3, 4 and 5 are
        // hidden and 2 is shown; running the command again finds hidden layers and shows them all.
        record->hide = i != layer;
    }
    scope.end();
}

void EditLayerHeaderControl::rename(int32_t layer) {
    // Asked before the update scope opens, so cancelling leaves no undo step and no scope is held
    // while the dialog waits.
    Dialog::InputStringDialog dialog(u"レイヤー名を変更", scene().getLayer(layer).layer->name, false);
    if (!dialog.create(0))
        return;
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.refreshTimeSetting = scope.notifyObject = scope.notifyLayer = true;
    Undo::UndoService& undo = Edit::CommandSupport::beginRecord(scope);
    const std::shared_ptr<Edit::Layer> record = scope.scene->reserveLayer(layer).layer;
    undo.add<Edit::LayerUndoUpdate>(record);
    record->setName(dialog.item->value);
    scope.end();
}

bool EditLayerHeaderControl::canInsert() const {
    return scene().lastUsedLayer < Edit::LayerObjectManager::kMaxLayer;
}

void EditLayerHeaderControl::insertLayer(int32_t layer) {
    // Checked again although the menu disables the item, since the method is public.
    if (!canInsert())
        return;
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.layoutObjects = scope.refreshTimeSetting = scope.notifyObject = scope.notifyLayer = true;
    Undo::UndoService& undo = Edit::CommandSupport::beginRecord(scope);
    Edit::Scene& s = *scope.scene;
    const int32_t spare = firstPlainLayerAfter(s, s.lastUsedLayer);
    // With last used layer 4 and a plain layer 5, `spare` is 5 and an ordinary insertion does. If
    // 5 is locked and 6 is plain, `spare` is 6 and the branch below moves it up. When no plain
    // layer is left the helper also returns 5, which leads here.
    if (spare == s.lastUsedLayer + 1) {
        undo.addCreate(s.insertLayer(layer));
        scope.end();
        return;
    }
    // The empty layers after the used ones hold settings of their own (hidden, locked, named): they are
    // pushed down with the rest, the first plain layer past them coming up, rather than lose them.
    undo.add<Edit::LayerUndoMove>(s.reserveLayer(spare).layer);
    s.moveLayer(spare, layer);
    scope.end();
}

void EditLayerHeaderControl::deleteLayer(int32_t layer) {
    // The layers below move up under a still pointer, so the highlight is dropped until the next
    // mouse move sets it again.
    setHovered(-1);
    Edit::UpdateSection scope = pane_.editService().beginUpdate();
    scope.layoutObjects = scope.refreshTimeSetting = scope.notifyObject = scope.notifyLayer = true;
    Undo::UndoService& undo = Edit::CommandSupport::beginRecord(scope);
    Edit::Scene& s = *scope.scene;
    // A copy, because deleting the objects changes the layer's own collection while the loop below
    // runs.
    const Edit::LayerSlot::Objects objects = s.getLayer(layer).objects;
    // Objects that leave the scene leave the selection too.
    if (std::any_of(objects.begin(), objects.end(), [](const auto& object) { return object->selected; })) {
        // Clears the whole selection, even when just one object of this layer was selected.
        s.clearSelection();
        eventService().selectionListeners.notify();
    }
    // The objects are recorded and removed first, then the layer is recorded while it still has
    // its index, and only then does it go.
    for (const Edit::ObjectHandle& object : objects)
        Edit::CommandSupport::deleteRecorded(undo, s, object);
    undo.add<Edit::LayerUndoCreateDelete>(s.reserveLayer(layer).layer);
    s.deleteLayer(layer);
    scope.end();
}

// ---- painting ----

void EditLayerHeaderControl::procPaint() {
    const Window::Rect& visible = visibleRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    const int32_t top = scene().displayLayer;
    for (int32_t i = 0; i < pane_.visibleLayerCount; ++i)
        paintRow(top + i);
}

void EditLayerHeaderControl::paintRow(int32_t layer) {
    const int32_t top = scene().displayLayer;
    // With `top` 5 and 10 visible rows, only layers 5 to 14 are painted. Callers such as
    // `setHovered` may pass layers that have scrolled out of view.
    if (layer < 0 || layer < top || layer >= top + pane_.visibleLayerCount)
        return;
    const Window::Rect& visible = visibleRect();
    const Window::Rect& full = fullRect();
    if (visible.width < 1 || visible.height < 1)
        return;
    const int32_t lh = pane_.sizes.layerHeight, width = full.width;
    const int32_t rowTop = full.y + (layer - top) * lh;
    // Set here as well as in `procPaint`, since `repaintRow` can call this method on its own. The
    // outer clip keeps a partly covered row inside the visible area, and the inner one puts the
    // origin at the row's corner for the drawing below.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto row = beginDraw(full.x, rowTop, full.x + width, rowTop + lh, true);
    const Edit::Layer& record = *scene().getLayer(layer).layer;
    // Hover wins over hidden for the background; a hidden layer under the pointer is still
    // recognisable by its dimmed text.
    const BrushSlot background = layer == hovered_ ? BrushSlot::LayerHover
                                 : record.hide     ? BrushSlot::LayerDisable
                                                   : BrushSlot::LayerHeader;
    fillRect(0, 0, width, lh, resources().brush(background));
    auto layout = Resource::TextLayout::create(nameFormat_, layerDisplayName(record, layer));
    drawTextLayout(*layout, float(kNameLeft), float(pane_.headerTextOffset),
                   resources().brush(record.hide ? BrushSlot::TextDisable : BrushSlot::Text));
    if (record.lock) {
        // A square of half the row height, centred vertically and 1 from the right edge: for `lh`
        // 20, `h` is 10 and the icon spans 5 to 15.
        const int32_t h = lh / 2;
        drawBitmap(resources().bitmap(Window::BitmapSlot::Locked), width - h - 1, h - h / 2, width - 1,
                   h / 2 + h, 1.0f);
    }
    // The lower edge lies one past the row: for `lh` 20 it is at 21, while the row's clip ends at
    // 20. The line between two rows thus comes from the top edge of the lower one.
    drawRectangle(0, 0, width, lh + 1, resources().brush(BrushSlot::Border), kFrameWidth, nullptr);
}

} // namespace Component
