/*
 * Implements the setting rows on which the user picks from a list, a menu, an image file or the
 * project's scenes. A button opens the popup or dialog, and the choice ends in a method that ends
 * a running live edit, opens an update section, writes the item, refreshes the shown text and ends
 * the section. List and menu entries are written through setItemValue, which can reach other
 * objects too, while files and scenes are recorded with recordOwnChange and written to the row's
 * own item. The list rows share one popup list box and tell by its owner whether it is theirs.
 */
#include "panes/ChoiceRows.h"

#include "controls/FileDialog.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectBase.h"
#include "effect/FrameworkHost.h"
#include "panes/RegistryMenus.h"
#include "platform/ui/DesktopValues.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <cassert>

namespace Component {

namespace {

constexpr int32_t kCursorHeight = 32;
constexpr int32_t kHintMs = 3000;

Edit::EditService& editService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "rows edit through the edit service");
    return *edit;
}

// Copies the list for display: the names pass through effectText, so only the value identifies an
// entry afterwards.
std::vector<ChoiceEntry> entriesOf(const Effect::EffectItemSelect::SharedList& list) {
    std::vector<ChoiceEntry> entries;
    for (const auto& [value, name] : list.entries())
        entries.push_back({value, effectText(name)});
    return entries;
}

// A value the list has, else its first entry.
int32_t validChoice(const Effect::EffectItemSelect::SharedList& list, int32_t value) {
    // With a list that starts with 3 and also has 5 and 8, a value of 5 stays 5, while 6 becomes
    // 3.
    return list.contains(value) ? value : list.firstValue();
}

// Marks a menu item as the current choice.
void markCurrent(const Window::MenuItem& item) {
    Window::BaseMenu::setRadioItem(item);
    item.menu->setItemChecked(item.id, true);
}

// A scene without a name of its own shows the default name for its id.
std::u16string sceneDisplayName(int32_t id) {
    const std::u16string name = editService().getSceneName(id);
    return name.empty() ? Edit::Scene::getDefaultName(id) : name;
}

} // namespace

// The first entry with the value wins. A value the list lacks is no error for the row: it logs a
// warning under `place` and shows the number itself, so a missing 7 appears as "7".
std::u16string choiceName(const std::vector<ChoiceEntry>& entries, int32_t value, const char* place) {
    for (const ChoiceEntry& entry : entries) {
        if (entry.value == value)
            return entry.name;
    }
    System::Log::warn(place, "choice %d is not in the list", value);
    return System::toWideString(std::to_string(value));
}

// Lists the scenes a row may offer, leaving out scene 0 and the scene being edited. With scenes 0
// to 3 and scene 2 open, the result is 1 and 3. Without a current scene `editing` is 0, which the
// filter rejects anyway, so no further scene is dropped.
std::vector<std::pair<int32_t, std::u16string>> usableScenes() {
    const Edit::EditService& edit = editService();
    const int32_t editing = edit.currentScene() ? edit.currentScene()->id : 0;
    std::vector<std::pair<int32_t, std::u16string>> scenes;
    const auto keep = [editing](const Edit::Scene& scene) { return scene.id != 0 && scene.id != editing; };
    for (const Edit::SceneHandle& scene : edit.project.selectScenes(keep))
        scenes.emplace_back(scene->id, scene->displayName());
    return scenes;
}

// ---- shared list ----

Window::ListBox* ChoiceListRow::lentListBox = nullptr;

// A box set in lentListBox takes the place of the shared one. Either way all list rows use the
// same box, so a row must check the owner before it treats the box as its own.
Window::ListBox& ChoiceListRow::listBox() {
    return lentListBox ? *lentListBox : Window::ListBox::shared();
}

// The label starts empty because the entries and the value come from the derived classes. Their
// constructors finish with procMove and updateValue, and a new list row has to do the same.
ChoiceListRow::ChoiceListRow(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                             Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                             Resource::TextFormatList& formats)
    : PartsRow(parent, std::move(effect), item, std::move(object)),
      listButton(parts, contentX(metrics.headerWidth + metrics.marginWidth), 0, contentWidth(0),
                 kContentHeight, u"", formats) {
    listButton.labelStyle = Control::LabelStyle::LeftWithDropMark;
    listButton.clickCallback = [this](Control::ButtonControl&) { openList(); };
    // The wheel moves the selection only while this row's own list is open, so turning it over a
    // closed row does not change the value.
    listButton.wheelPredicate = [this](Control::TextButtonWheelControl&) { return listOpen(); };
    // Towards the user is the next entry.
    listButton.wheelCallback = [](Control::TextButtonWheelControl&, int32_t delta) {
        listBox().moveSelection(delta < 0 ? 1 : -1);
    };
}

// The entries in the box hold callbacks with this row's address, so the list must not stay open
// after the row is gone. A list that another row opened is left alone.
ChoiceListRow::~ChoiceListRow() {
    if (listOpen())
        listBox().hide();
}

// The owner is this row's address as a number. openList passes the same cast from the same class;
// a cast made in a derived class could give a different address and fail this comparison.
bool ChoiceListRow::listOpen() const {
    const Window::ListBox& box = listBox();
    return box.shown() && box.owner() == reinterpret_cast<uintptr_t>(this);
}

void ChoiceListRow::openList() {
    Window::ListBox& box = listBox();
    // The box is shared between rows, so it is initialized before this row's entries go in.
    box.initialize();
    const int32_t current = currentValue();
    for (const ChoiceEntry& entry : entries()) {
        // Copied for the callback, since the entries are a temporary that ends with the loop, long
        // before the user picks one. When the current value is not in the list, no entry is
        // marked.
        const int32_t value = entry.value;
        box.addEntry(
            entry.name, [this, value] { selectIndex(value); }, value == current);
    }
    const Window::Rect& button = listButton.fullRect();
    Platform::Ui::Point corner{button.x, button.y};
    // The button's rectangle is in window coordinates, but the list is placed on the screen.
    // Without a window the corner is used unconverted.
    if (listButton.window())
        corner = listButton.window()->clientToScreen(corner);
    const std::optional<Platform::Ui::DesktopValues> desktop = Platform::Ui::queryDesktopValues();
    // The height of 1080 stands in when the desktop cannot be queried, so the list can still be
    // shown.
    const int32_t screenHeight = desktop ? desktop->screenHeight : 1080;
    box.show(corner, button.width, button.height, reinterpret_cast<uintptr_t>(this),
             {screenHeight, screenHeight});
}

// ---- select and font ----

Effect::EffectItemSelect& SelectListRow::item() const {
    // Fetches the item anew on each call instead of keeping a pointer. The const_cast is there to
    // call getItem from const methods, and the unchecked cast rests on the type asserts in the
    // constructors of the derived rows.
    return static_cast<Effect::EffectItemSelect&>(*const_cast<SelectListRow*>(this)->getItem());
}

std::vector<ChoiceEntry> SelectListRow::entries() const {
    return entriesOf(item().choices());
}

int32_t SelectListRow::currentValue() const {
    return item().value;
}

void SelectListRow::updateValue() {
    // Font rows come through here as well, so their warnings carry this same tag.
    listButton.label = choiceName(entries(), item().value, "Component::EffectItemSelectControl::updateValue");
    procPaint();
}

// Takes an entry's value, not its position in the list. The live edit has to end before the new
// section begins, and the label is refreshed before the section ends.
void SelectListRow::selectIndex(int32_t value) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    setItemValue<Effect::EffectItemSelect>(scope, [value](Effect::EffectItemSelect& target) {
        // Checked against the target's own list, not this row's. If the target's list lacks the
        // value, that item gets its own first entry instead.
        target.value = validChoice(target.choices(), value);
    });
    updateValue();
    scope.end();
}

EffectItemSelectControl::EffectItemSelectControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> effect,
                                                 Effect::EffectItem& item,
                                                 std::shared_ptr<Edit::Object> object,
                                                 Resource::TextFormatList& formats)
    : SelectListRow(parent, std::move(effect), item, std::move(object), formats),
      label(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
            Control::TextControl::Centred) {
    assert(dynamic_cast<Effect::EffectItemSelect*>(&item) && "a select row shows a select item");
    label.backgroundBrush = Window::BrushSlot::ButtonBody;
    procMove();
    updateValue();
}

// Offers two ways to the same selectIndex: the list button opens the plain list, the name button
// the font menu.
EffectItemFontSelectControl::EffectItemFontSelectControl(Window::WindowControl& parent,
                                                         std::shared_ptr<Effect::EffectBase> effect,
                                                         Effect::EffectItem& item,
                                                         std::shared_ptr<Edit::Object> object,
                                                         Resource::TextFormatList& formats)
    : SelectListRow(parent, std::move(effect), item, std::move(object), formats),
      nameButton(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
                 formats) {
    assert(dynamic_cast<Effect::EffectItemFontSelect*>(&item) && "a font row shows a font item");
    nameButton.clickCallback = [this](Control::ButtonControl&) { openFontMenu(); };
    procMove();
    updateValue();
}

void EffectItemFontSelectControl::openFontMenu() {
    const FontMenuFiller& filler = fontMenuFiller();
    // The menu's content is supplied from elsewhere; until a filler is set, the name button does
    // nothing.
    if (!filler)
        return;
    const Effect::EffectItemSelect::SharedList& fonts = item().choices();
    // nameOf is asked only for a value the list has, as the item may hold one that is not in it.
    const std::u16string current = fonts.contains(item().value) ? fonts.nameOf(item().value) : u"";
    Window::PopupMenu menu;
    // The menu deals in font names and the item in list values, so the picked name is translated
    // back through the item's list at the moment of the choice.
    filler(menu, current, [this](const std::u16string& name) {
        // A font installed after the list was read has no value to select.
        if (const int32_t* value = item().choices().findValue(name))
            selectIndex(*value);
    });
    menu.show();
}

// ---- select button ----

EffectItemSelectButtonControl::EffectItemSelectButtonControl(Window::WindowControl& parent,
                                                             std::shared_ptr<Effect::EffectBase> effect,
                                                             Effect::EffectItem& item,
                                                             std::shared_ptr<Edit::Object> object,
                                                             Resource::TextFormatList& formats)
    : PartsRow(parent, std::move(effect), item, std::move(object)),
      button(parts, contentX(0), 0, contentWidth(0), kContentHeight, u"", formats) {
    assert(dynamic_cast<Effect::EffectItemSelect*>(&item) && "a select button row shows a select item");
    button.clickCallback = [this](Control::ButtonControl&) { openMenu(); };
    procMove();
    updateValue();
}

Effect::EffectItemSelect& EffectItemSelectButtonControl::item() const {
    return static_cast<Effect::EffectItemSelect&>(
        *const_cast<EffectItemSelectButtonControl*>(this)->getItem());
}

void EffectItemSelectButtonControl::updateValue() {
    button.label = choiceName(entriesOf(item().choices()), item().value,
                              "Component::EffectItemSelectButtonControl::updateValue");
    procPaint();
}

// Uses a popup menu of its own instead of the shared list box, so this row needs no owner check
// and no clean-up in a destructor.
void EffectItemSelectButtonControl::openMenu() {
    Window::PopupMenu menu;
    for (const ChoiceEntry& entry : entriesOf(item().choices())) {
        const int32_t value = entry.value;
        const Window::MenuItem added = menu.insertItem(entry.name, [this, value] { choose(value); });
        if (value == item().value)
            markCurrent(added);
    }
    menu.show();
}

// Follows the same steps as SelectListRow::selectIndex, which this row cannot inherit because it
// derives from PartsRow directly. A change to the order there belongs here too.
void EffectItemSelectButtonControl::choose(int32_t value) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    setItemValue<Effect::EffectItemSelect>(scope, [value](Effect::EffectItemSelect& target) {
        target.value = validChoice(target.choices(), value);
    });
    updateValue();
    scope.end();
}

// ---- combo file ----

EffectItemComboFileControl::EffectItemComboFileControl(Window::WindowControl& parent,
                                                       std::shared_ptr<Effect::EffectBase> effect,
                                                       Effect::EffectItem& item,
                                                       std::shared_ptr<Edit::Object> object,
                                                       Resource::TextFormatList& formats)
    : ChoiceListRow(parent, std::move(effect), item, std::move(object), formats),
      nameButton(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
                 formats) {
    assert(dynamic_cast<Effect::EffectItemComboFile*>(&item) && "a combo file row shows a combo file item");
    nameButton.toolTipText = u"ファイルから選択";
    nameButton.clickCallback = [this](Control::ButtonControl&) { openFileDialog(); };
    procMove();
    updateValue();
}

Effect::EffectItemComboFile& EffectItemComboFileControl::item() const {
    return static_cast<Effect::EffectItemComboFile&>(
        *const_cast<EffectItemComboFileControl*>(this)->getItem());
}

std::vector<ChoiceEntry> EffectItemComboFileControl::entries() const {
    return entriesOf(item().choices());
}

int32_t EffectItemComboFileControl::currentValue() const {
    return item().value;
}

// A negative value means that the item holds a file instead of a list entry. With value -1 the
// label comes from the path; with value 2 it is the name of entry 2, whatever the path holds.
std::u16string EffectItemComboFileControl::displayText() const {
    const Effect::EffectItemComboFile& combo = item();
    if (combo.value < 0)
        return fileNameOf(combo.path);
    return choiceName(entries(), combo.value, "Component::EffectItemComboFileControl::updateValue");
}

void EffectItemComboFileControl::updateValue() {
    listButton.label = displayText();
    procPaint();
}

void EffectItemComboFileControl::selectIndex(int32_t value) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    setItemValue<Effect::EffectItemComboFile>(scope, [value](Effect::EffectItemComboFile& target) {
        // Choosing an entry also drops the path, so a target does not keep a file beside its list
        // value.
        target.value = validChoice(target.choices(), value);
        target.path.clear();
    });
    updateValue();
    scope.end();
}

// The change is recorded before the item is written and announced after it, so both calls must
// stay on their side of setFilePath. An empty path leaves the item as it is. The path is a view,
// so the caller's string has to last for the whole call.
void EffectItemComboFileControl::updateFile(std::u16string_view path) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    recordOwnChange(scope);
    if (!path.empty()) {
        item().setFilePath(path);
        tellItemChanged(scope);
    }
    updateValue();
    scope.end();
}

void EffectItemComboFileControl::openFileDialog() {
    // The item's current path goes into the dialog and the chosen one comes back in the same
    // string. It is a copy, so a cancelled dialog leaves the item untouched and opens no update
    // section.
    std::u16string path = item().path;
    if (!Dialog::showOpenFileDialog(path, Effect::mediaFileFilter(Effect::MediaKind::Image)))
        return;
    updateFile(path);
}

// ---- mask ----

EffectItemMaskSelectControl::EffectItemMaskSelectControl(Window::WindowControl& parent,
                                                         std::shared_ptr<Effect::EffectBase> effect,
                                                         Effect::EffectItem& item,
                                                         std::shared_ptr<Edit::Object> object,
                                                         Resource::TextFormatList& formats)
    : ChoiceListRow(parent, std::move(effect), item, std::move(object), formats),
      nameButton(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
                 formats) {
    assert(dynamic_cast<Effect::EffectItemMaskSelect*>(&item) && "a mask row shows a mask item");
    nameButton.toolTipText = u"ファイル・シーンから選択";
    nameButton.clickCallback = [this](Control::ButtonControl&) { openSourceMenu(); };
    // The fit check is of use only with a scene, so its row shows only then. Here the flag is set
    // directly, without asking for a rebuild. `this->` is needed because the parameter `item`
    // hides the method of that name.
    if (Effect::EffectItemCheck* linked = this->item().fitCheck)
        linked->visible = this->item().scene >= 0;
    procMove();
    updateValue();
}

Effect::EffectItemMaskSelect& EffectItemMaskSelectControl::item() const {
    return static_cast<Effect::EffectItemMaskSelect&>(
        *const_cast<EffectItemMaskSelectControl*>(this)->getItem());
}

// The figures come from one list common to all mask items, not from a list held by the item, so
// selectIndex validates against that same list.
std::vector<ChoiceEntry> EffectItemMaskSelectControl::entries() const {
    return entriesOf(*Effect::EffectItemFigureSelect::getFigureList());
}

int32_t EffectItemMaskSelectControl::currentValue() const {
    return item().figure;
}

// The scene takes precedence over the figure, and the file is shown when both are negative. Figure
// -1 with scene -1 shows the file, figure 2 with scene -1 shows the name of figure 2, and scene 3
// shows that scene's name whatever the figure is.
std::u16string EffectItemMaskSelectControl::displayText() const {
    const Effect::EffectItemMaskSelect& mask = item();
    if (mask.figure < 0 && mask.scene < 0)
        return fileNameOf(mask.path);
    if (mask.scene < 0)
        return choiceName(entries(), mask.figure, "Component::EffectItemMaskSelectControl::updateValue");
    return sceneDisplayName(mask.scene);
}

void EffectItemMaskSelectControl::updateValue() {
    listButton.label = displayText();
    procPaint();
}

// Must run after the item has its new source and before the section ends, since it reads the scene
// and sets flags on the scope.
void EffectItemMaskSelectControl::updateLinkedItem(Edit::UpdateSection& scope) {
    Effect::EffectItemCheck* linked = item().fitCheck;
    if (!linked)
        return;
    const bool visible = item().scene >= 0;
    // Only a real change asks for the costly rebuild. Going from a figure to scene 3 makes the
    // check appear and rebuilds; going on from scene 3 to scene 5 leaves it visible and returns
    // here.
    if (linked->visible == visible)
        return;
    linked->visible = visible;
    scope.rebuildSetting = true;
    scope.refreshTimeSetting = true;
    scope.refreshColorSetting = true;
    scope.refreshTextSetting = true;
}

void EffectItemMaskSelectControl::selectIndex(int32_t value) {
    const std::shared_ptr<const Effect::EffectItemSelect::SharedList> figures =
        Effect::EffectItemFigureSelect::getFigureList();
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    // Kept to recognise this row's item among the targets. If the callback hid its check as well,
    // updateLinkedItem would find the flag already right and skip the rebuild, leaving the row of
    // the hidden check in the pane.
    const Effect::EffectItemMaskSelect* own = &item();
    setItemValue<Effect::EffectItemMaskSelect>(scope,
                                               [value, &figures, own](Effect::EffectItemMaskSelect& target) {
                                                   target.figure = validChoice(*figures, value);
                                                   target.path.clear();
                                                   // Scene and path are both reset, so that
                                                   // displayText, which looks at the scene first, shows
                                                   // the figure.
                                                   target.scene = -1;
                                                   // The other objects show no rows: their linked items just
                                                   // follow. This row's decides the rebuild.
                                                   if (&target != own && target.fitCheck)
                                                       target.fitCheck->visible = false;
                                               });
    updateLinkedItem(scope);
    updateValue();
    scope.end();
}

void EffectItemMaskSelectControl::updateFile(std::u16string_view path) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    recordOwnChange(scope);
    if (!path.empty())
        item().setFilePath(path);
    // Comes after setFilePath so that the check follows the scene number the item holds by then.
    updateLinkedItem(scope);
    updateValue();
    scope.end();
}

// An id of 0 or more makes the fit check visible. Coming from a file or a figure this leads to a
// rebuild through updateLinkedItem, while changing from one scene to another does not.
void EffectItemMaskSelectControl::chooseScene(int32_t id) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    recordOwnChange(scope);
    item().setScene(id);
    updateLinkedItem(scope);
    updateValue();
    scope.end();
}

void EffectItemMaskSelectControl::openSourceMenu() {
    Window::PopupMenu menu;
    menu.insertItem(u"ファイルから選択", [this] {
        // Read when the entry is chosen, as a copy for the dialog to overwrite; a cancelled dialog
        // changes nothing.
        std::u16string path = item().path;
        if (Dialog::showOpenFileDialog(path, Effect::mediaFileFilter(Effect::MediaKind::Image)))
            updateFile(path);
    });
    const std::vector<std::pair<int32_t, std::u16string>> scenes = usableScenes();
    if (!scenes.empty())
        menu.insertSeparator();
    for (const auto& [id, name] : scenes) {
        // Copied into a plain variable because a structured binding cannot be captured by a lambda
        // before C++20.
        const int32_t chosen = id;
        const Window::MenuItem added = menu.insertItem(name, [this, chosen] { chooseScene(chosen); });
        if (id == item().scene)
            markCurrent(added);
    }
    menu.show();
}

// ---- scene ----

EffectItemSceneControl::EffectItemSceneControl(Window::WindowControl& parent,
                                               std::shared_ptr<Effect::EffectBase> effect,
                                               Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                                               Resource::TextFormatList& formats)
    : PartsRow(parent, std::move(effect), item, std::move(object)),
      nameButton(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
                 formats),
      sceneName(parts, contentX(metrics.headerWidth + metrics.marginWidth), 0, contentWidth(0),
                kContentHeight, u"", Control::TextControl::Left) {
    assert(dynamic_cast<Effect::EffectItemScene*>(&item) && "a scene row shows a scene item");
    // The scene's name beside this button is a plain text control without a callback, so this is
    // the way to the menu.
    nameButton.clickCallback = [this](Control::ButtonControl&) { openSceneMenu(); };
    procMove();
    updateValue();
}

Effect::EffectItemScene& EffectItemSceneControl::item() const {
    return static_cast<Effect::EffectItemScene&>(*const_cast<EffectItemSceneControl*>(this)->getItem());
}

// Id 0 stands for no scene. usableScenes leaves it out, so the menu offers no way back to it.
std::u16string EffectItemSceneControl::displayText() const {
    const int32_t id = item().value;
    return id == 0 ? effectText(u"未選択") : sceneDisplayName(id);
}

void EffectItemSceneControl::updateValue() {
    sceneName.text = displayText();
    procPaint();
}

void EffectItemSceneControl::openSceneMenu() {
    const std::vector<std::pair<int32_t, std::u16string>> scenes = usableScenes();
    // This is the case when the project has nothing beyond scene 0 and the scene being edited. A
    // hint at the cursor for three seconds takes the place of an empty menu.
    if (scenes.empty()) {
        Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight,
                                       u"シーンを追加すると表示されます", kHintMs);
        return;
    }
    Window::PopupMenu menu;
    for (const auto& [id, name] : scenes) {
        const int32_t chosen = id;
        const Window::MenuItem added = menu.insertItem(name, [this, chosen] { chooseScene(chosen); });
        if (id == item().value)
            markCurrent(added);
    }
    menu.show();
}

// The id comes from usableScenes and is not checked again here. Recording comes before the write
// and the announcement after it; the name is refreshed while the section is still open.
void EffectItemSceneControl::chooseScene(int32_t id) {
    endActiveLiveEdit();
    Edit::UpdateSection scope = editService().beginUpdate();
    recordOwnChange(scope);
    item().value = id;
    tellItemChanged(scope);
    updateValue();
    scope.end();
}

// ---- maker ----

std::shared_ptr<EffectItemBaseControl>
makeChoiceRow(Component::EffectItemControlKind kind, Window::WindowControl& parent,
              std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItem& item,
              std::shared_ptr<Edit::Object> object, Resource::TextFormatList& formats) {
    using Kind = Component::EffectItemControlKind;
    // The kind has to match the item's real type, as the constructors only assert it and later
    // cast without a check. The effect and object handles are moved into the row, so they are not
    // to be used after the switch.
    switch (kind) {
    case Kind::Select:
        return std::make_shared<EffectItemSelectControl>(parent, std::move(effect), item, std::move(object),
                                                         formats);
    case Kind::SelectButton:
        return std::make_shared<EffectItemSelectButtonControl>(parent, std::move(effect), item,
                                                               std::move(object), formats);
    case Kind::FontSelect:
        return std::make_shared<EffectItemFontSelectControl>(parent, std::move(effect), item,
                                                             std::move(object), formats);
    case Kind::ComboFile:
        return std::make_shared<EffectItemComboFileControl>(parent, std::move(effect), item,
                                                            std::move(object), formats);
    case Kind::MaskSelect:
        return std::make_shared<EffectItemMaskSelectControl>(parent, std::move(effect), item,
                                                             std::move(object), formats);
    case Kind::Scene:
        return std::make_shared<EffectItemSceneControl>(parent, std::move(effect), item, std::move(object),
                                                        formats);
    default:
        // Null tells the caller that the kind has no choice row, so the result needs a test before
        // use.
        return nullptr;
    }
}

} // namespace Component
