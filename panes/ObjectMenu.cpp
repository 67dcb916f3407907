/*
 * Builds the two context menus of the timeline's object area and carries out the bulk selections
 * that one of them offers. Both builders work from an ObjectMenuPlace, fixed when the menu was
 * opened, and from the state of the edit service, and they settle while building which items are
 * grey. Handlers that need a layer, frame or object copy it from the place, so a later click acts
 * on where the menu was opened and not on where the pointer is by then. The edits themselves are
 * left to Edit::EditCommand, while selectObjects goes through the layers and changes the selection
 * itself.
 */
#include "panes/ObjectMenu.h"

#include "controls/WindowMenu.h"
#include "panes/EditComponent.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"

namespace Component {
namespace {

using Edit::EditCommand::editTargets;
namespace Command = Edit::EditCommand;

constexpr int32_t kObjectTypes = 200;
constexpr int32_t kFilterObjects = 201;

// Inserts first and sets the state after, because the item can be addressed only by the menu and
// id that insertItem returns.
void addItem(Window::BaseMenu& menu, const std::u16string& text, bool enabled, std::function<void()> action) {
    const Window::MenuItem item = menu.insertItem(text, std::move(action));
    item.menu->setItemEnabled(item.id, enabled);
}

void fillObjectTypes(Window::BaseMenu& parent, const char16_t* title, const ObjectMenuPlace& place,
                     int32_t code) {
    // The submenu is made before the filler is looked at, so its title appears even when no filler
    // is set.
    Window::BaseMenu sub(parent, title);
    if (const ObjectMenuFiller& filler = objectMenuFiller())
        filler(sub, place.layer, place.frame, code);
}

void addPaste(Window::BaseMenu& menu, const ObjectMenuPlace& place, const Edit::EditService& edit) {
    addItem(menu, u"貼り付け", !edit.clipboard.objects.empty(),
            [layer = place.layer, frame = place.frame] { Command::pasteObject(layer, frame); });
}

// Present only when an object was under the pointer and its sound can go onto an object of its own.
void addSeparateAudio(Window::BaseMenu& menu, const ObjectMenuPlace& place) {
    if (!place.object || !Command::canSeparateAudio())
        return;
    menu.insertItem(u"音声を分離", [] { Command::separateAudioObject(); });
    menu.insertSeparator();
}

void addLayerRange(Window::BaseMenu& menu, const Edit::Scene& scene) {
    // Needs a control object in the selection and at least one more object beside it. The
    // separator goes in together with the item, so leaving out the item leaves no stray line.
    if (!scene.selectionHasControl || scene.selection.size() < 2)
        return;
    menu.insertItem(u"対象レイヤー範囲を調整", [] { Command::adjustTargetLayerRange(); });
    menu.insertSeparator();
}

void addSections(Window::BaseMenu& menu, const ObjectMenuPlace& place) {
    const Edit::ObjectHandle& object = place.object;
    // The command puts the point into the first section from there on that is long enough for one.
    addItem(menu, u"中間点を追加", object && object->hasSplittableSection(place.splitFrame),
            [object, frame = place.splitFrame] { Command::createSection(object, frame); });
    // Section points count from 1, and the place holds -1 when none is under the pointer. With two
    // points, 1 and 2 enable the item while -1 and 0 do not. The handler captures a copy of the
    // handle, not the reference into the place, which may be gone by the click.
    addItem(menu, u"中間点を削除",
            object && place.section >= 1 && place.section <= object->sectionPointCount(),
            [object, point = place.section] { Command::deleteSection(object, point); });
}

} // namespace

// The function-local static is built on the first call, so start-up code can assign the filler
// without depending on the initialisation order of other globals.
ObjectMenuFiller& objectMenuFiller() {
    static ObjectMenuFiller filler;
    return filler;
}

bool selectObjects(Edit::EditService& edit, ObjectSelection which) {
    // The scene is dereferenced without a test, so a current scene must exist before this is
    // called.
    Edit::Scene& scene = *edit.currentScene();
    const int32_t cursor = scene.cursorFrame;
    // Both cursor tests include the cursor frame itself. With the cursor at 100, a bar from 100 to
    // 150 counts as starting there and one from 60 to 100 as ending there, while a bar from 90 to
    // 110 matches neither.
    const auto wanted = [which, cursor](const Edit::Object& object) {
        switch (which) {
        case ObjectSelection::All:
            return true;
        case ObjectSelection::StartingFromCursor:
            return object.start >= cursor;
        case ObjectSelection::EndingByCursor:
            return object.end <= cursor;
        }
        return false;
    };
    for (int32_t layer = 0; layer <= scene.lastUsedLayer; ++layer) {
        const Edit::LayerSlot& slot = scene.getLayer(layer);
        // Locked layers are passed over for the two cursor-relative selections; All takes their
        // objects too.
        if (which != ObjectSelection::All && slot.layer->lock)
            continue;
        for (const Edit::ObjectHandle& object : slot.objects) {
            if (wanted(*object) && (which == ObjectSelection::All || !object->selected))
                edit.selectObject(object, false);
        }
    }
    // This is also true when nothing was added but an earlier selection is still there.
    return !scene.selection.empty();
}

void appendEmptySpaceMenu(Window::PopupMenu& menu, const ObjectMenuPlace& place, EditComponent& pane,
                          const std::function<void(ObjectSelection)>& select) {
    fillObjectTypes(menu, u"オブジェクトを追加", place, kObjectTypes);
    fillObjectTypes(menu, u"フィルタ効果を追加", place, kFilterObjects);
    menu.insertSeparator();
    addPaste(menu, place, pane.editService());
    menu.insertItem(u"空のフレームを挿入", [frame = place.frame] { Command::insertNullFrame(frame); });
    menu.insertSeparator();
    {
        Window::BaseMenu sub(menu, u"オブジェクト選択");
        // The handlers hold copies of `select`, since the reference passed in need not outlive
        // this call.
        sub.insertItem(u"全てのオブジェクトを選択", [select] { select(ObjectSelection::All); });
        sub.insertItem(u"現在のフレーム以降に開始するオブジェクトを選択",
                       [select] { select(ObjectSelection::StartingFromCursor); });
        sub.insertItem(u"現在のフレーム以前に終了するオブジェクトを選択",
                       [select] { select(ObjectSelection::EndingByCursor); });
        // The whole submenu is greyed unless Ctrl was down. It is looked up through `sub`, so this
        // has to happen before the block ends and `sub` is destroyed.
        menu.menu().setEnabledAt(menu.findSubMenu(sub), place.control);
    }
    menu.insertSeparator();
    pane.appendWindowMenu(menu);
}

void appendObjectMenu(Window::BaseMenu& menu, const ObjectMenuPlace& place, Edit::EditService& edit) {
    const Edit::Scene& scene = *edit.currentScene();
    // Worked out once and shared by the items that need nothing more than a target.
    const bool targets = !editTargets(scene).empty();
    addItem(menu, u"切り取り", targets, [] { Command::cutObject(false); });
    addItem(menu, u"コピー", targets, [] { Command::copyObject(); });
    addPaste(menu, place, edit);
    addItem(menu, u"削除", targets, [] { Command::deleteObject(); });
    addItem(menu, u"複製", targets, [] { Command::duplicateObject(); });
    const int32_t split = place.splitFrame;
    // One target that can be cut at the frame is enough. The split frame becomes the first frame
    // of the right part, so a bar from 10 to 19 allows 11 to 19: at 10 the left part would be
    // empty.
    addItem(menu, u"分割", scene.anyEditTarget([split](const Edit::ObjectHandle& o) {
        return o->start < split && split <= o->end;
    }),
            [split] { Command::splitObject(split); });
    menu.insertSeparator();
    addItem(menu, u"左側に詰める", targets, [] { Command::removeObjectLeftGap(); });
    // The same command as the plain cut above; the flag makes it close the gap as well.
    addItem(menu, u"切り取りして詰める", targets, [] { Command::cutObject(true); });
    addItem(menu, u"切り出し", targets, [] { Command::trimObject(); });
    addItem(menu, u"長さを変更", targets, [] { Command::changeObjectLength(); });
    menu.insertSeparator();
    addSeparateAudio(menu, place);
    addLayerRange(menu, scene);
    addSections(menu, place);
    menu.insertSeparator();
    // The group commands arrive as plain data and are inserted here through addItem. Their actions
    // can be moved out because the list is dropped afterwards.
    Edit::MenuItems group;
    Command::insertGroupMenu(edit, group);
    for (Edit::MenuItem& item : group)
        addItem(menu, item.text, item.enabled, std::move(item.action));
    menu.insertSeparator();
    addItem(menu, u"エイリアスを作成", targets, [] { Command::saveObjectAlias(); });
}

} // namespace Component
