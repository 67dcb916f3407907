/*
 * Lists the objects under the cursor frame of the current scene, one row per object in layer
 * order, each with an icon, a name, a lock and a visibility button. Frame, scene and object events
 * lead to rebuild, which collects the objects that pass the options and either hands them to the
 * existing rows or makes new rows when the count differs. Focus and selection events only repaint,
 * because a row works out its colour while painting. Rows pass presses on to the edit service and
 * share the pane's cache of shaped names and its context menu. The built-in effect names behind
 * the icons are refreshed before the rows use them.
 */
#include "panes/ObjectListPane.h"

#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "panes/LayerHeaderControl.h"
#include "panes/SlotPane.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>

namespace Component {

namespace {

namespace Command = Edit::EditCommand;
namespace Key = Platform::Ui::Key;
using Window::BitmapSlot;
using Window::BrushSlot;

constexpr char16_t kTitle[] = u"オブジェクトリスト";
constexpr int32_t kCursorHeight = 32; // tips stand below the pointer's picture

Edit::EditService& requireEditService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the object list needs the edit service");
    return *edit;
}

const Effect::EffectBase* firstEffect(const Edit::Object& object) {
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

// Returns the registry's own pointer for the name, not the text passed in, because isNamed
// compares addresses. An effect the registry does not know makes findEffect throw, which becomes
// null here.
const char16_t* registeredName(const Effect::EffectService& registry, std::u16string_view name) {
    try {
        return registry.findEffect(name).prototype()->name();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Null names never match: an unregistered built-in has no rows of its own.
bool isNamed(const Effect::EffectBase& effect, const char16_t* name) {
    return name && effect.name() == name;
}

// The first object of the slot whose end is not before the frame. Cursor steps are mostly short: the one
// found on the layer the last time, or the next, is tried before the search.
Edit::LayerSlot::Objects::const_iterator lowerBoundFrom(const Edit::LayerSlot& slot, int32_t frame,
                                                        uint32_t& hint) {
    const Edit::LayerSlot::Objects& objects = slot.objects;
    const size_t count = objects.size();
    // An index is the answer when its object ends at or after the frame and the one before it ends
    // earlier; count stands for no such object. Both sides are tested, so an outdated hint can
    // cost time but cannot give a wrong result, as long as the objects are in order of their ends.
    const auto isLowerBound = [&](size_t i) {
        return (i == count || objects[i]->end >= frame) && (i == 0 || objects[i - 1]->end < frame);
    };
    // With ends 10, 20, 30, hint 0 and frame 15, index 0 fails (10 < 15) and index 1 fits, so the
    // hint becomes 1. A hint past the end, such as 5 with two objects, skips the loop and goes to
    // the search.
    for (size_t i = hint; i <= std::min(size_t(hint) + 1, count); ++i) {
        if (isLowerBound(i)) {
            hint = uint32_t(i);
            return objects.begin() + std::ptrdiff_t(i);
        }
    }
    const auto found = slot.lowerBoundObject(frame);
    hint = uint32_t(found - objects.begin());
    return found;
}

void addItem(Window::BaseMenu& menu, const std::u16string& text, bool enabled, std::function<void()> action) {
    const Window::MenuItem item = menu.insertItem(text, std::move(action));
    item.menu->setItemEnabled(item.id, enabled);
}

void addCheck(Window::BaseMenu& menu, const std::u16string& text, int32_t& value,
              const std::function<void()>& changed) {
    // The action keeps a reference to the value, so the option has to outlive the menu; the
    // callback is copied.
    const Window::MenuItem item = menu.insertItem(text, [&value, changed] {
        value = value == 0 ? 1 : 0;
        changed();
    });
    item.menu->setItemChecked(item.id, value > 0);
}

} // namespace

// An object is listed when both the option for its kind and the option for its medium are on.
// Kinds other than input, control and filter are not listed at all.
bool listedByOptions(const ObjectListOptions& options, const Effect::EffectBase& first) {
    int32_t kindOption = 0;
    switch (first.kind()) {
    case Effect::kKindInput:
        kindOption = options.media;
        break;
    case Effect::kKindControl:
        kindOption = options.control;
        break;
    case Effect::kKindFilter:
        kindOption = options.filter;
        break;
    default:
        return false;
    }
    // Effects with both picture and sound count as video: with video off and audio on, such an
    // object stays hidden.
    const bool video = first.media() == Effect::kMediaVideo || first.media() == Effect::kMediaBoth;
    return kindOption != 0 && (video ? options.video : options.audio) != 0;
}

BuiltinEffectNames BuiltinEffectNames::fromRegistry() {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    // Without a registry every name is null, so no row matches a built-in effect and the icons go
    // by kind and medium alone.
    if (!registry)
        return {};
    BuiltinEffectNames names;
    names.movie = registeredName(*registry, u"動画ファイル");
    names.scene = registeredName(*registry, u"シーン");
    names.text = registeredName(*registry, u"テキスト");
    names.camera = registeredName(*registry, u"カメラ制御");
    names.group = registeredName(*registry, u"グループ制御");
    names.groupAudio = registeredName(*registry, u"グループ制御(音声)");
    return names;
}

// The order of the tests decides the icon: a clipping text object gets ClippingOn, not LetterT,
// and a movie is known by its name before its medium is looked at. An input with both picture and
// sound that matches no name gets Picture.
BitmapSlot objectRowIcon(const Edit::Object& object, const BuiltinEffectNames& names) {
    const Effect::EffectBase* first = firstEffect(object);
    if (!first)
        return BitmapSlot::Gear;
    switch (first->kind()) {
    case Effect::kKindInput:
        if (object.clipping)
            return BitmapSlot::ClippingOn;
        if (isNamed(*first, names.movie) || isNamed(*first, names.scene))
            return BitmapSlot::FilmStrip;
        if (isNamed(*first, names.text))
            return BitmapSlot::LetterT;
        return first->media() == Effect::kMediaAudio ? BitmapSlot::Loudspeaker : BitmapSlot::Picture;
    case Effect::kKindControl:
        if (isNamed(*first, names.camera))
            return BitmapSlot::CameraOn;
        if (isNamed(*first, names.group) || isNamed(*first, names.groupAudio))
            return BitmapSlot::LinkOn;
        return BitmapSlot::Gear;
    case Effect::kKindFilter:
        // Only a pure video filter gets the sparkles; one for both media falls to the gear,
        // although listedByOptions counts it as video.
        return first->media() == Effect::kMediaVideo ? BitmapSlot::Sparkles : BitmapSlot::Gear;
    default:
        return BitmapSlot::Gear;
    }
}

// ---- row ----

ObjectButtonControl::ObjectButtonControl(ObjectListComponent& pane, Control::ListItemControl& list,
                                         Edit::ObjectHandle object)
    : ButtonControl(list.rowHost, 0, 0, 0, Setting::ListItemHeight + 2), ListItemBase(list, *this),
      pane_(pane), host_(*list.rowHost.owner, depth(), &visibleRect(), &fullRect()) {
    const int32_t h = Setting::ListItemHeight;
    receivesContextMenu = true;
    strip_ = std::make_unique<Control::LayoutControl>(host_, 6 - 2 * h, 3, 0, h - 6);
    lock_ = std::make_unique<Control::CheckBitmapButtonControl>(*strip_, 0, 0, h - 6, h - 6);
    lock_->checkedBitmap = &resources().bitmap(BitmapSlot::Locked);
    lock_->uncheckedBitmap = &resources().bitmap(BitmapSlot::Unlocked);
    lock_->toolTipText = u"プレビュー編集の操作をロック";
    // Asked again at drawing time, so the lock's background follows the row's chosen and hovered
    // colours.
    lock_->idleBrushProvider = [this]() -> const Media::Brush& { return resources().brush(bodyBrush()); };
    // The handlers read object_ when clicked instead of capturing an object, because setObject may
    // give this row another one later.
    lock_->setCheckHandler(
        [this](Control::ButtonControl&) { Command::toggleLockObject(object_, lock_->checked); });
    visible_ = std::make_unique<Control::CheckButtonControl>(*strip_, h - 3, 0, h - 6, 0);
    visible_->setCheckHandler(
        [this](Control::ButtonControl&) { Command::toggleEnableObject(object_, visible_->checked); });
    clickCallback = [this](Control::ButtonControl&) { press(); };
    // Comes last because it sets the tip, layout and checks of the two buttons made above.
    setObject(object);
}

ObjectButtonControl::~ObjectButtonControl() {
    // The buttons leave the row's host before it goes.
    visible_.reset();
    lock_.reset();
    // The strip goes after both buttons, since they were made inside it.
    strip_.reset();
}

// Points the row at an object, which may be the one it already shows. Icon, tip and lock layout
// are chosen again only for a different object or when rechoose asks for it; the two checks are
// copied on every call.
void ObjectButtonControl::setObject(const Edit::ObjectHandle& object, bool rechoose) {
    assert(object && !object->effects.empty() && "listed objects have a first effect");
    const Effect::EffectBase& first = *object->effects.front();
    if (object != object_ || rechoose) {
        object_ = object;
        icon_ = objectRowIcon(*object, pane_.builtinNames());
        visible_->toolTipText =
            first.kind() == Effect::kKindFilter ? u"フィルタ効果の有効・無効" : u"オブジェクトの表示・非表示";
        // An audio-only object has no picture to lock: its button shrinks to nothing at the far corner.
        const int32_t side = Setting::ListItemHeight - 6;
        if (first.media() == Effect::kMediaAudio)
            lock_->setLayout(-1, -1, -1, -1);
        else
            lock_->setLayout(0, 0, side, side);
        lock_->updateRect();
    }
    // Lock and enable states can change while the object stays the same, so they are outside the
    // condition. The visibility button shows the opposite of the disabled flag.
    lock_->checked = first.locked;
    visible_->checked = !first.disabled;
}

BrushSlot ObjectButtonControl::bodyBrush() const {
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    // The focus object counts as chosen only while nothing is selected. Once there is a selection,
    // a focus object outside it is drawn like any other row.
    const bool chosen = scene->selection.empty() ? scene->focusObject == object_ : object_->selected;
    if (chosen)
        return BrushSlot::ButtonBodySelect;
    return hovered ? BrushSlot::ButtonBodyHover : BrushSlot::ButtonBody;
}

std::u16string ObjectButtonControl::shownName() const {
    // The name is made by drawName, so this is empty until the row has first been painted.
    return name_ ? name_->shown : std::u16string();
}

// A plain press moves the focus to the object; with Control held the focus stays where it is. In
// both cases the object is then handed to the selection.
void ObjectButtonControl::press() {
    Edit::EditService& edit = requireEditService();
    // The cast fixes which base address is passed: the release, the capture loss and the context
    // menu use the same one, so the edit service sees one source for them all.
    const void* self = static_cast<const Window::WindowMouse*>(this);
    if (mouseService().isKeyHeld(Key::Control)) {
        const Edit::SceneHandle& scene = edit.currentScene();
        // With A focused, nothing selected and Control held, pressing B hands over A first and
        // then B, so the focused object is not left out.
        if (scene->selection.empty() && scene->focusObject)
            edit.addSelectObject(self, scene->focusObject, false);
    } else {
        edit.setFocusObject(object_);
    }
    edit.addSelectObject(self, object_, false);
}

void ObjectButtonControl::onKeyRelease() {
    // Completes the press begun in press(), under the same source address.
    requireEditService().clickObject(static_cast<const Window::WindowMouse*>(this));
}

void ObjectButtonControl::onCaptureLost() {
    // A lost capture may bring no release, so the press is completed here too.
    onKeyRelease();
}

void ObjectButtonControl::onContextMenu(int32_t, int32_t) {
    Edit::EditService& edit = requireEditService();
    // With Control held and something selected, the selection is left as it is and the menu acts
    // on it. Otherwise the object under the pointer is handed over first.
    if (!mouseService().isKeyHeld(Key::Control) || edit.currentScene()->selection.empty())
        edit.addSelectObject(static_cast<const Window::WindowMouse*>(this), object_, false);
    pane_.showContextMenu();
}

void ObjectButtonControl::onMouseHover() {
    const Effect::EffectBase* first = firstEffect(*object_);
    if (!first)
        return;
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    const Edit::Layer* layer = scene->getLayer(object_->layer).layer.get();
    // A slot may have no layer of its own; a temporary default layer then supplies the display
    // name for that index.
    const std::u16string name = layer ? layerDisplayName(*layer, object_->layer)
                                      : layerDisplayName(Edit::Layer(object_->layer), object_->layer);
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight,
                                   name + u" : " + first->getDisplayName(), -1);
}

void ObjectButtonControl::drawName(int32_t width, int32_t height) {
    const Effect::EffectBase* first = firstEffect(*object_);
    if (!first)
        return;
    // The icon takes a square of one row height on the left, and the buttons take 2 * height - 6
    // on the right. With width 200 and height 20 the name starts at 20 and may be 146 wide, ending
    // at 166, where the buttons begin.
    const int32_t maxWidth = width - 3 * height + 6;
    std::u16string name = first->getDisplayName();
    // The shaped name is kept between paints and fetched again only when the text or the available
    // width has changed.
    if (!name_ || name != layoutName_ || maxWidth != layoutWidth_) {
        name_ = pane_.rowName(name, maxWidth);
        layoutName_ = std::move(name);
        layoutWidth_ = maxWidth;
    }
    drawShapedText(name_->shaped, float(height), float((height - name_->height) / 2),
                   brush(enabled ? BrushSlot::Text : BrushSlot::TextDisable));
}

void ObjectButtonControl::procPaint() {
    if (!paintable())
        return;
    const int32_t h = Setting::ListItemHeight, w = fullRect().width;
    auto scope = clipToVisible();
    // Everything below is drawn relative to the row's own corner.
    originAtCorner();
    fillRect(0, 0, w, h, brush(bodyBrush()));
    drawBitmap(resources().bitmap(icon_), 3, 3, h - 3, h - 3, 1.0f);
    drawName(w, h);
    // The row control is 2 higher than ListItemHeight; that remainder is painted as the dividing
    // line.
    fillRect(0, h, w, fullRect().height, brush(BrushSlot::Grouping));
    // The buttons are painted last, or the body fill would cover them.
    Window::WindowClient::paintControls(host_);
}

void ObjectButtonControl::procMove() {
    Window::WindowClient::layoutControls(host_);
}

// ---- pane ----

ObjectListComponent::ObjectListComponent()
    : WindowClientRenderTarget(kTitle, "Window.object.list", {0.8f, 0.0f, 1.0f, 0.3f, 1, true}, 1),
      document_(Setting::getSettingDocument()),
      nameFormat_([](std::shared_ptr<Media::WriteTextFormat>& made) {
          Resource::TextFormat::createFromSetting("Control", made);
      }),
      host_(*this, 200, &clientRect(), &clientRect()) {
    binding_.emplace(group_, *document_);
    receivesContextMenu = true;
    title_ = std::make_unique<Control::TitleHeaderControl>(host_, kTitle);
    list_ = std::make_unique<Control::ListItemControl>(host_, 0, title_->height(), 0, 0);
    // Listeners come last, since their callbacks use list_.
    registerListeners();
}

ObjectListComponent::~ObjectListComponent() {
    // Listeners go first, so that no event can reach rebuild while the pane is being taken apart.
    // The rows follow before the list, because they were made inside its row host.
    eventService().removeListeners(listenerOwner());
    while (!rows_.empty())
        rows_.pop_back();
    list_.reset();
    title_.reset();
}

std::unique_ptr<ObjectListComponent>& ObjectListComponent::instance() {
    // Holds null until a pane is put into it; recreateClient replaces the pane through a slot as
    // well.
    static std::unique_ptr<ObjectListComponent> pane;
    return pane;
}

void ObjectListComponent::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    // These three events can change which objects lie under the cursor or what their rows show, so
    // the rows are gone through again.
    events.frameListeners.add(owner, [this](int) { rebuild(); });
    events.sceneListeners.add(owner, [this](int) { rebuild(); });
    events.objectUpdatedListeners.add(owner, [this](const Edit::ObjectHandle&) { rebuild(); });
    // Focus and selection affect only the colours from bodyBrush, so a repaint is enough.
    events.focusObjectListeners.add(owner, [this](const Edit::ObjectHandle&) { list_->procPaint(); });
    events.selectionListeners.add(owner, [this] { list_->procPaint(); });
}

// Fills objects_ with at most one object per layer, the one whose frames contain the cursor,
// provided the options list it. The list is left empty without a scene.
void ObjectListComponent::collectObjects() {
    objects_.clear();
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    if (!scene || scene->lastUsedLayer < 0)
        return;
    const int32_t frame = scene->cursorFrame;
    // Hints only grow and are not reset on a change of scene; lowerBoundFrom checks each before
    // using it.
    if (layerHints_.size() <= size_t(scene->lastUsedLayer))
        layerHints_.resize(size_t(scene->lastUsedLayer) + 1, 0);
    // Layers without a slot hold no object: only the slots need a look.
    for (const auto& [index, slot] : scene->layerSlots()) {
        // Stopping here relies on the slots coming in ascending layer order. It also keeps the
        // index inside layerHints_.
        if (index > scene->lastUsedLayer)
            break;
        if (index < 0)
            continue;
        const auto found = lowerBoundFrom(*slot, frame, layerHints_[size_t(index)]);
        // The object found ends at or after the cursor but may begin later. With objects at 0-10
        // and 20-30 and the cursor at 15, the second is found and passed over because 20 > 15.
        if (found == slot->objects.end() || (*found)->start > frame)
            continue;
        const Effect::EffectBase* first = firstEffect(**found);
        if (first && listedByOptions(options, *first))
            objects_.push_back(*found);
    }
}

std::shared_ptr<const ObjectRowName> ObjectListComponent::rowName(const std::u16string& name,
                                                                  int32_t maxWidth) {
    // Bounded: names of texts and files may change without end.
    constexpr size_t kMaxNames = 4096;
    // The width is part of the key because the same name is trimmed differently in rows of
    // different width.
    auto key = std::make_pair(maxWidth, name);
    if (const auto found = rowNames_.find(key); found != rowNames_.end())
        return found->second;
    if (rowNames_.size() >= kMaxNames)
        rowNames_.clear();
    const std::shared_ptr<Media::WriteTextLayout> layout = Resource::TextLayout::create(nameFormat_, name);
    const int32_t height = int32_t(std::ceil(Resource::TextLayout::getMetrics(*layout).height));
    Resource::TextLayout::setTrimming(*layout, maxWidth, nameFormat_.getTrimmingSign());
    // Read after trimming, so the shaped text is what fits the width, including the sign that
    // marks the cut.
    std::u16string shown = Resource::TextLayout::shownText(*layout);
    Canvas::ShapedText shaped(layout->font, shown);
    auto made =
        std::make_shared<const ObjectRowName>(ObjectRowName{std::move(shown), height, std::move(shaped)});
    rowNames_.emplace(std::move(key), made);
    return made;
}

// Returns true only when the names themselves changed. The registry is asked again when its
// address differs or the names were marked stale; if it gives the same pointers, the rows can keep
// their icons.
bool ObjectListComponent::refreshBuiltinNames() {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    if (!namesStale_ && registry == namesRegistry_)
        return false;
    namesStale_ = false;
    namesRegistry_ = registry;
    const BuiltinEffectNames names = BuiltinEffectNames::fromRegistry();
    if (names == names_)
        return false;
    names_ = names;
    return true;
}

void ObjectListComponent::makeRows() {
    // The list holds plain pointers into rows_, so it is emptied before the rows are destroyed.
    list_->rows.clear();
    // Every row leaves the list's controls at once, so that none searches them as it goes.
    list_->rowHost.controls.clear();
    // Last made first: the router finds each at the end of its targets.
    while (!rows_.empty())
        rows_.pop_back();
    rows_.reserve(objects_.size());
    for (const Edit::ObjectHandle& object : objects_) {
        rows_.push_back(std::make_unique<ObjectButtonControl>(*this, *list_, object));
        list_->rows.push_back(rows_.back().get());
    }
}

// Brings the rows in line with the scene, the cursor and the options. Names are refreshed first,
// because both new and reused rows take their icons from them.
void ObjectListComponent::rebuild() {
    // Icons go by the registry's name objects: rows kept across a change of registry choose theirs again.
    const bool rechoose = refreshBuiltinNames();
    collectObjects();
    // Only the count matters: when the cursor moves from three objects to three others, the same
    // three rows are given the new objects. New rows need no rechoose, as their constructor picks
    // the icon.
    if (objects_.size() != rows_.size()) {
        makeRows();
    } else {
        for (size_t i = 0; i < rows_.size(); ++i)
            rows_[i]->setObject(objects_[i], rechoose);
    }
    // Every row keeps order key 0, so the rows stay in layer order.
    list_->updateLayout();
    list_->procMove();
    list_->procPaint();
}

void ObjectListComponent::procPaint() {
    if (hidden())
        return;
    auto scope = beginClientDraw();
    paintControls(host_);
}

void ObjectListComponent::procMove() {
    layoutControls(host_);
}

void ObjectListComponent::setShow(bool show) {
    WindowClient::setShow(show);
    // Has the names read again even if the registry's address is unchanged since the last look.
    namesStale_ = true;
    rebuild();
}

void ObjectListComponent::onContextMenu(int32_t, int32_t) {
    showContextMenu();
}

// Builds the menu from the selection at the time it opens. With nothing selected it offers only
// pasting, greyed when the clipboard is empty, before the window entries.
void ObjectListComponent::fillMenu(Window::PopupMenu& menu) {
    Edit::EditService& edit = requireEditService();
    const Edit::Scene& scene = *edit.currentScene();
    if (scene.selection.empty()) {
        addItem(menu, u"貼り付け", !edit.clipboard.objects.empty(), [] { Command::pasteObject(); });
    } else {
        Edit::MenuItems clipboard;
        Command::insertClipboardMenu(edit, clipboard);
        for (Edit::MenuItem& item : clipboard)
            addItem(menu, item.text, item.enabled, std::move(item.action));
        menu.insertSeparator();
        // Offered only when at least two objects are selected and a control object is among them.
        if (scene.selectionHasControl && scene.selection.size() > 1) {
            menu.insertItem(u"対象レイヤー範囲を調整", [] { Command::adjustTargetLayerRange(); });
            menu.insertSeparator();
        }
        Edit::MenuItems group;
        Command::insertGroupMenu(edit, group);
        for (Edit::MenuItem& item : group)
            addItem(menu, item.text, item.enabled, std::move(item.action));
    }
    menu.insertSeparator();
    appendWindowMenu(menu);
}

void ObjectListComponent::showContextMenu() {
    // A new menu is built for each opening, so its enabled and checked states are current.
    Window::PopupMenu menu;
    fillMenu(menu);
    menu.show();
}

void ObjectListComponent::appendOptionsMenu(Window::BaseMenu& menu) {
    Window::BaseMenu sub(menu, u"オプション");
    // Each switch rebuilds the list at once, so objects appear or vanish without waiting for an
    // edit event.
    const auto changed = [this] { rebuild(); };
    addCheck(sub, u"メディアオブジェクトを表示する", options.media, changed);
    addCheck(sub, u"フィルタオブジェクトを表示する", options.filter, changed);
    addCheck(sub, u"制御オブジェクトを表示する", options.control, changed);
    sub.insertSeparator();
    addCheck(sub, u"映像(画像)系のオブジェクトを表示する", options.video, changed);
    addCheck(sub, u"音声系のオブジェクトを表示する", options.audio, changed);
}

void ObjectListComponent::appendWindowMenu(Window::PopupMenu& menu) {
    appendOptionsMenu(menu);
    WindowClient::appendWindowMenu(menu);
}

void ObjectListComponent::recreateClient() {
    remakeInSlot<ObjectListComponent>(
        "System::Singleton<class Component::ObjectListComponent>::recreateInstance");
}

} // namespace Component
