/*
 * Keeps one row for each scene of the project and turns clicks, drags, menus and dropped files
 * into edits. Such an edit goes out through the edit service; when the scene listeners fire,
 * rebuild() makes the rows anew from the project's scene list and sorts them by display order. A
 * row drag runs from onMouseDrag() to swapRows(), which captures the old orders in a
 * SceneOrderUndo before the list moves anything. The pane owns the rows while the list holds plain
 * pointers to them, so the pointers have to be cleared before the rows go.
 */
#include "panes/SceneListPane.h"

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "panes/SlotPane.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/ProjectConvert.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <exception>

namespace Component {

namespace {

constexpr char16_t kTitle[] = u"シーンリスト";
constexpr int32_t kCursorHeight = 32;
// Pixels a dragged row must pass beyond the swap limit, which keeps a small tremble from swapping.
constexpr int32_t kSwapSlack = 4;
constexpr int32_t kAreaLeft = 0;
constexpr uint32_t kDetachable = 1;
constexpr int kDragCursor = 32652;

Edit::EditService& editService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the scene list comes after the edit service");
    return *edit;
}

// Lower-cased, so that "A.SBO" and "a.sbo" read alike.
std::u16string extensionOf(const std::u16string& path) {
    // Taking the name first keeps a dot in a folder from counting: "a.b/clip" gives an empty
    // extension, "a.b/Clip.v2.SBO" gives "sbo".
    const std::u16string name = System::FileName::getName(path);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return {};
    std::u16string extension = name.substr(dot + 1);
    for (char16_t& unit : extension) {
        // Folds ASCII letters and leaves other characters as they are, which is enough for the
        // comparisons made here.
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit - u'A' + u'a');
    }
    return extension;
}

// "sbo" is accepted without asking the effect registry because onDrop() imports it by another
// route. "txt" is refused before the registry is asked, so it stays refused even if an effect
// would take it. Other files need a registry that supports them.
bool acceptsFile(const std::u16string& path) {
    const std::u16string extension = extensionOf(path);
    if (extension == u"sbo")
        return true;
    if (extension == u"txt")
        return false;
    const Effect::EffectService* registry = Effect::EffectService::instance();
    return registry && registry->isSupportedFile(path);
}

void postError(const std::u16string& text) {
    if (auto* dialogs = System::findService<Edit::EditDialogs>())
        dialogs->postError(text);
}

// The display orders of two scenes before and after a swap.
class SceneOrderUndo final : public Undo::UndoItem {
public:
    SceneOrderUndo(Edit::SceneHandle first, Edit::SceneHandle second)
        : first_(std::move(first)), second_(std::move(second)) {}

    // The later orders are read here, after the swap. The result is false when both scenes ended
    // up with the orders they had.
    bool commit() override {
        captureAfter();
        return after_ != before_;
    }
    void captureBefore() override { before_ = capture(); }
    void captureAfter() override { after_ = capture(); }
    void undo(Edit::UpdateSection& scope) override { restore(before_, scope); }
    void redo(Edit::UpdateSection& scope) override { restore(after_, scope); }

private:
    std::array<int32_t, 2> capture() const { return {first_->displayOrder, second_->displayOrder}; }
    void restore(const std::array<int32_t, 2>& orders, Edit::UpdateSection& scope) {
        first_->displayOrder = orders[0];
        second_->displayOrder = orders[1];
        // The scene listeners rebuild the list in the order restored.
        scope.notifyScene = true;
        // Undoing a swap changes the order and not the scene shown, so the current scene is the
        // one named.
        scope.sceneId = editService().currentScene()->id;
    }

    Edit::SceneHandle first_;
    Edit::SceneHandle second_;
    std::array<int32_t, 2> before_{};
    std::array<int32_t, 2> after_{};
};

} // namespace

// ---- row ----

SceneButtonControl::SceneButtonControl(SceneListComponent& pane, Control::ListItemControl& list,
                                       Edit::SceneHandle scene)
    : ButtonControl(list.rowHost, 0, 0, 0, Setting::ListItemHeight + 2), ListItemBase(list, *this),
      scene(std::move(scene)), pane_(pane), format_(pane.rowFormat()) {
    receivesContextMenu = true;
}

// Shrinks the row to one pixel at the hidden place and takes it out of hit testing. The object
// itself stays alive until the pane frees it.
void SceneButtonControl::retire() {
    hitTestable = false;
    setLayout(Window::WindowClient::kHiddenRect.x, Window::WindowClient::kHiddenRect.y, 1, 1);
    updateRect();
}

void SceneButtonControl::onLButtonDown(int32_t, int32_t) {
    dragArmed = true;
    // Offsets count from the row's top, wherever the list clips it.
    pressTop_ = fullRect().y;
    // A row that cannot move passes Cursor::No, and onMouseDrag() ignores its drags as well.
    mouseService().startDrag(fullRect().x - rect().x, fullRect().y - rect().y,
                             movable() ? kDragCursor : Window::Cursor::No);
    procPaint();
}

void SceneButtonControl::onMouseDrag(int32_t, int32_t dy) {
    if (!dragArmed || !movable())
        return;
    const std::vector<Control::ListItemBase*>& rows = list->rows;
    const int index = list->indexOf(*this);
    const int count = int(rows.size());
    if (index < 0 || count < 2)
        return;
    // How far the drag would carry the row's top from where it is laid out now. With 30-pixel
    // rows, a row pressed at 100 and dragged by 35 gives 35. Once the layout has put it at 130,
    // the same drag gives 5, so the rows do not swap straight back.
    const int32_t d = pressTop_ + dy - fullRect().y;
    const int32_t height = fullRect().height;
    if (d < 0) {
        if (index == 0)
            return;
        // The cast holds because rebuild() fills the list with scene rows alone.
        auto& previous = static_cast<SceneButtonControl&>(*rows[size_t(index - 1)]);
        const int32_t other = previous.fullRect().height;
        // The limit upward is half the amount by which the neighbour is taller, or 0, less the
        // slack. Equal heights swap at -5; a 30-pixel row below a 50-pixel one swaps at -15.
        if (d < std::min((height - other) / 2, 0) - kSwapSlack)
            pane_.swapRows(*this, previous);
        return;
    }
    if (index == count - 1)
        return;
    auto& next = static_cast<SceneButtonControl&>(*rows[size_t(index + 1)]);
    const int32_t other = next.fullRect().height;
    // Downward, equal heights of 30 give min(30, 30) + 4, so the swap comes at 35. A taller
    // neighbour of 50 gives min(50, 40) + 4, the swap coming at 45.
    if (d > std::min(other, (height + other) / 2) + kSwapSlack)
        pane_.swapRows(*this, next);
}

void SceneButtonControl::onLButtonUp(int32_t, int32_t) {
    dragArmed = false;
    procPaint();
    // A release that ends a drag is not a click and must not switch the scene.
    if (mouseService().moved)
        return;
    // Comes last, since a rebuild set off by the switch retires this row.
    editService().updateScene(scene->id);
}

// Drops the pressed look without switching the scene, as no release will follow.
void SceneButtonControl::onCaptureLost() {
    dragArmed = false;
    procPaint();
}

void SceneButtonControl::onContextMenu(int32_t, int32_t) {
    Window::PopupMenu menu;
    pane_.buildRowMenu(menu, scene->id);
    // The pressed look stays on while the menu is open, to show which scene it acts on. The
    // callback given to show() takes it off.
    if (!menuOpen) {
        menuOpen = true;
        procPaint();
    }
    menu.show([this] {
        menuOpen = false;
        procPaint();
    });
}

void SceneButtonControl::onMouseHover() {
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, scene->getInformationText(),
                                   -1);
}

// The order of the tests is the precedence: the current scene keeps its selected look even while
// it is pressed, hovered or has its menu open.
Window::BrushSlot SceneButtonControl::bodyBrush() const {
    if (editService().currentScene() == scene)
        return Window::BrushSlot::ButtonBodySelect;
    if (menuOpen)
        return Window::BrushSlot::ButtonBodyPress;
    if (!enabled)
        return Window::BrushSlot::ButtonBodyDisable;
    if (dragArmed)
        return Window::BrushSlot::ButtonBodyPress;
    return hovered ? Window::BrushSlot::ButtonBodyHover : Window::BrushSlot::ButtonBody;
}

void SceneButtonControl::procPaint() {
    if (!paintable())
        return;
    auto scope = clipToVisible();
    originAtCorner();
    // The control is 2 pixels higher than the body painted here. The last fill covers that rest
    // and forms the gap to the next row.
    const int32_t w = fullRect().width, h = Setting::ListItemHeight;
    fillRect(0, 0, w, h, brush(bodyBrush()));
    drawBitmap(resources().bitmap(Window::BitmapSlot::FilmStrip), 3, 3, h - 3, h - 3, 1.0f);
    auto layout = Resource::TextLayout::create(format_, scene->displayName());
    const int32_t textHeight = int32_t(std::ceil(Resource::TextLayout::getMetrics(*layout).height));
    // The text starts at x = h, right of the square icon, so w - h is the room left before it has
    // to be trimmed.
    Resource::TextLayout::setTrimming(*layout, w - h, format_.getTrimmingSign());
    drawTextLayout(*layout, float(h), float((h - textHeight) / 2),
                   brush(enabled ? Window::BrushSlot::Text : Window::BrushSlot::TextDisable));
    fillRect(0, h, w, fullRect().height, brush(Window::BrushSlot::Grouping));
}

// ---- pane ----

SceneListComponent::SceneListComponent()
    : WindowClientRenderTarget(kTitle, "Window.scene.list", {0.0f, 0.7f, 0.2f, 1.0f, kAreaLeft, true},
                               kDetachable),
      rowFormat_([](std::shared_ptr<Media::WriteTextFormat>& made) {
          Resource::TextFormat::createFromSetting("Control", made);
      }),
      title_(controls, kTitle), list_(controls, 0, title_.height(), 0, 0) {
    receivesContextMenu = true;
    acceptsFiles = true;
    Event::EventService* events = Event::EventService::instance();
    assert(events && "the scene list comes after the event service");
    // Registered under this pane's address, by which the destructor removes it again.
    events->sceneListeners.add(this, [this](int) { rebuild(); });
}

SceneListComponent::~SceneListComponent() {
    // Comes first, so that no scene event can start a rebuild on a pane being torn down. The
    // service may already be gone at shutdown, hence the test.
    if (Event::EventService* events = Event::EventService::instance())
        events->removeListeners(this);
    // rows_ is declared after list_ and is therefore destroyed before it, which would leave the
    // list with dangling pointers.
    list_.rows.clear();
}

std::unique_ptr<SceneListComponent>& SceneListComponent::instance() {
    static std::unique_ptr<SceneListComponent> pane;
    return pane;
}

// Rows are replaced and not reused. One dropped here moves to retired_ and is freed by the
// following rebuild, so a handler running on it can still finish after one rebuild.
void SceneListComponent::rebuild() {
    // Cleared before any row is freed, because the list holds plain pointers.
    list_.rows.clear();
    retired_.clear();
    for (std::unique_ptr<SceneButtonControl>& row : rows_) {
        row->retire();
        retired_.push_back(std::move(row));
    }
    rows_.clear();
    for (const Edit::SceneHandle& scene : editService().project.getSceneList()) {
        rows_.push_back(std::make_unique<SceneButtonControl>(*this, list_, scene));
        list_.rows.push_back(rows_.back().get());
    }
    // Sorts the list's pointers and leaves rows_ in project order. Being stable, it keeps scenes
    // of equal display order in the project's order.
    std::stable_sort(list_.rows.begin(), list_.rows.end(),
                     [](const auto* a, const auto* b) { return a->orderKey() < b->orderKey(); });
    list_.updateLayout();
    list_.procMove();
    list_.procPaint();
}

void SceneListComponent::swapRows(SceneButtonControl& row, SceneButtonControl& neighbour) {
    // Also keeps the root scene first: a row dragged up against it finds a neighbour that cannot
    // move.
    if (!row.movable() || !neighbour.movable())
        return;
    Edit::UpdateSection scope = editService().beginUpdate();
    if (Undo::UndoService* undo = Undo::UndoService::instance()) {
        undo->beginRecord(scope);
        auto item = std::make_unique<SceneOrderUndo>(row.scene, neighbour.scene);
        // Must precede moveItem(), or the step would hold the new orders twice and commit() would
        // see no change.
        item->captureBefore();
        undo->pending.push_back(std::move(item));
    }
    list_.moveItem(row, neighbour);
    scope.end();
}

void SceneListComponent::buildRowMenu(Window::PopupMenu& menu, int32_t sceneId) {
    const Edit::MenuItems items = editService().sceneMenu(sceneId);
    const auto add = [&menu, &items](const char16_t* text, bool allowed) {
        // The item's text is the key to the service's action, so a text changed here must change
        // in sceneMenu() too.
        const auto found = std::find_if(items.begin(), items.end(),
                                        [text](const Edit::MenuItem& item) { return item.text == text; });
        assert(found != items.end() && "the edit service offers every scene item");
        const Window::MenuItem item = menu.insertItem(text, found->action);
        // The pane can narrow what the service allows but not widen it. For scene 0, delete and
        // duplicate stay disabled whatever the service says.
        item.menu->setItemEnabled(item.id, allowed && found->enabled);
    };
    add(u"シーンを新規作成", true);
    add(u"シーンを削除", sceneId != 0);
    add(u"シーンを複製", sceneId != 0);
    menu.insertSeparator();
    add(u"シーン名を変更", true);
    add(u"シーンの設定", true);
    menu.insertSeparator();
    appendWindowMenu(menu);
}

void SceneListComponent::onContextMenu(int32_t, int32_t) {
    Window::PopupMenu menu;
    menu.insertItem(u"シーンを新規作成", [] { editService().createNewScene(); });
    menu.insertSeparator();
    appendWindowMenu(menu);
    menu.show();
}

bool SceneListComponent::onDragOver(int32_t, int32_t, Window::DropRecord& drop) {
    // The same test as in onDrop(), so the hint appears for files the drop will try. The first
    // file alone counts.
    if (drop.files.empty() || !acceptsFile(drop.files.front()))
        return false;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, u"シーンを作成", 0);
    return true;
}

bool SceneListComponent::onDrop(int32_t, int32_t, Window::DropRecord& drop) {
    if (drop.files.empty() || !acceptsFile(drop.files.front()))
        return false;
    const std::u16string& path = drop.files.front();
    if (extensionOf(path) == u"sbo")
        return Edit::ProjectConvert::importSboScene(editService(), path);
    return createSceneFromFile(path);
}

bool SceneListComponent::createSceneFromFile(const std::u16string& path) {
    Edit::EditService& edit = editService();
    const int32_t previous = edit.currentScene()->id;
    // Asked before anything is created, so that the handler below can tell whether the failed
    // reader had got as far as making its scene.
    const int32_t made = edit.project.getNewSceneId();
    try {
        return Edit::EditCommand::createObjectFromFile(path);
    } catch (const std::exception& failure) {
        // Nothing is rolled back when the failure came before the scene existed.
        if (edit.project.findScene(made)) {
            Edit::UpdateSection scope = edit.beginUpdate();
            scope.notifyScene = true;
            scope.sceneId = previous;
            // The earlier scene becomes current again before the delete, so the scene deleted is
            // not the one shown.
            edit.switchScene(previous);
            edit.project.deleteScene(made);
            scope.end();
        }
        postError(System::toWideString(failure.what()));
        return false;
    }
}

void SceneListComponent::procPaint() {
    if (hidden())
        return;
    auto scope = beginClientDraw();
    paintControls(controls);
}

void SceneListComponent::procMove() {
    layoutControls(controls);
}

void SceneListComponent::setShow(bool show) {
    WindowClient::setShow(show);
    // Runs on hiding as well as on showing.
    rebuild();
}

void SceneListComponent::recreateClient() {
    remakeInSlot<SceneListComponent>(
        "System::Singleton<class Component::SceneListComponent>::recreateInstance");
}

} // namespace Component
