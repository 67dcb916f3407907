/*
 * Fills the edit menu: each entry pairs a text and a default key with an action and, where needed,
 * a test that tells whether it is enabled. Actions either call the edit commands directly or run
 * the EditSteps functions, which change the frame range, the focus or the visibility of objects.
 * Actions and tests look up the scene, cursor and targets when they run, not when the menu is
 * built, so they follow later changes. Whatever goes through sceneOf needs a current scene.
 */
#include "shell/EditMenu.h"

#include "controls/Shortcut.h"
#include "core/EventService.h"
#include "render/CacheService.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <vector>

namespace Menu {

namespace {

using Window::KeyCode::Ctrl;
using Window::KeyCode::Shift;

// Virtual-key codes of the default keys.
constexpr uint32_t KeyTab = 0x09, KeyPageUp = 0x21, KeyPageDown = 0x22, KeyEnd = 0x23, KeyHome = 0x24,
                   KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27, KeyDown = 0x28, KeyDelete = 0x2E,
                   KeyF5 = 0x74, KeyComma = 0xBC, KeyPeriod = 0xBE, KeyOpenBracket = 0xDB,
                   KeyCloseBracket = 0xDD;

Edit::Scene& sceneOf(Edit::EditService& edit) {
    assert(edit.currentScene());
    return *edit.currentScene();
}

std::vector<Edit::ObjectHandle> targetsOf(Edit::EditService& edit) {
    return Edit::EditCommand::editTargets(sceneOf(edit));
}

// An unset end is stored as -1, so a range counts only when both ends are set. The order of the
// ends is not checked here.
bool rangeValid(const Edit::Scene& scene) {
    return scene.selectionFirst >= 0 && scene.selectionLast >= 0;
}

// Tells whether a cut right before `frame` leaves frames on both sides. The end is inclusive: for
// an object on 10 to 20 the answer is true from 11 to 20, while a cut at 10 would leave nothing on
// the left.
bool crosses(const Edit::Object& object, int64_t frame) {
    return object.start < frame && frame <= object.end;
}

// What trimming keeps differs from the targets only where one crosses an end of the range.
bool trimChanges(Edit::EditService& edit) {
    const Edit::Scene& scene = sceneOf(edit);
    if (!rangeValid(scene))
        return false;
    const int64_t a = scene.selectionFirst;
    // The cut after the range lies one frame past its inclusive end, computed in 64 bits so that
    // the largest frame number does not overflow. For the range 10 to 19 the cuts are at 10 and
    // 20: an object on 5 to 15 crosses the first, one on exactly 10 to 19 crosses neither.
    const int64_t b = int64_t{scene.selectionLast} + 1;
    const auto targets = targetsOf(edit);
    return std::any_of(targets.begin(), targets.end(), [a, b](const Edit::ObjectHandle& object) {
        return crosses(*object, a) || crosses(*object, b);
    });
}

// Some target has empty frames right before it on its layer.
bool leftGapExists(Edit::EditService& edit) {
    const Edit::Scene& scene = sceneOf(edit);
    const auto targets = targetsOf(edit);
    return std::any_of(targets.begin(), targets.end(), [&scene](const Edit::ObjectHandle& target) {
        const Edit::LayerSlot& slot = scene.getLayer(target->layer);
        const auto found = slot.lowerBoundObject(target->start);
        if (found == slot.objects.end())
            return false;
        // The gap begins right after the previous object, or at frame 0 for the first object of
        // the layer. With a previous end of 19 and a start of 30, from is 20 and there is a gap;
        // with a previous end of 29, from equals the start and there is none.
        const int64_t from = found == slot.objects.begin() ? 0 : int64_t{(*(found - 1))->end} + 1;
        return from < (*found)->start;
    });
}

bool anyTargetGrouped(Edit::EditService& edit) {
    const auto targets = targetsOf(edit);
    return std::any_of(targets.begin(), targets.end(),
                       [](const Edit::ObjectHandle& object) { return object->getGroup() != nullptr; });
}

// Stores a new range and tells its listeners; an unchanged range stays quiet.
void storeRange(Edit::Scene& scene, int32_t first, int32_t last) {
    if (scene.selectionFirst == first && scene.selectionLast == last)
        return;
    // Both ends are stored before the listeners run, so a listener that reads the scene sees the
    // complete new range.
    scene.selectionFirst = first;
    scene.selectionLast = last;
    if (auto* events = Event::EventService::instance())
        events->selectionRangeListeners.notify(first, last);
}

void focusAndMove(Edit::EditService& edit, const Edit::ObjectHandle& object) {
    edit.setFocusObject(object);
    edit.setCurrentFrame(object->start);
}

// The focused object when it lies on a layer; next and previous mean nothing for any other.
const Edit::ObjectHandle* layeredFocus(Edit::Scene& scene) {
    // The result points into the scene itself, so after a focus change it refers to the new focus.
    const Edit::ObjectHandle& focus = scene.focusObject;
    if (!focus || focus->layer < 0)
        return nullptr;
    return &focus;
}

} // namespace

namespace EditSteps {

void setRangeStart(Edit::EditService& edit) {
    Edit::Scene& scene = sceneOf(edit);
    int32_t first = scene.cursorFrame;
    // Keeps the old end unless it lies before the cursor, in which case the range runs to the last
    // frame. With the cursor at 50, a last frame of 100 and an old range of 10 to 30, the result
    // is 50 to 100.
    int32_t last = scene.selectionLast >= 0 && scene.selectionLast >= scene.cursorFrame ? scene.selectionLast
                                                                                        : scene.lastFrame;
    // The cursor can stand beyond the last frame: cursor 120 with last frame 100 gives 100 to 120.
    if (first > last)
        std::swap(first, last);
    storeRange(scene, first, last);
}

void setRangeEnd(Edit::EditService& edit) {
    Edit::Scene& scene = sceneOf(edit);
    const int32_t last = scene.cursorFrame;
    // Keeps the old start unless it lies after the cursor; otherwise the range starts at 0. A
    // start of 80 with the cursor at 50 gives 0 to 50.
    const int32_t first =
        scene.selectionFirst >= 0 && scene.selectionFirst <= last ? scene.selectionFirst : 0;
    storeRange(scene, first, last);
}

void clearRange(Edit::EditService& edit) {
    storeRange(sceneOf(edit), -1, -1);
}

void focusObjectAtCursor(Edit::EditService& edit) {
    Edit::Scene& scene = sceneOf(edit);
    const int32_t layers = scene.layerCount();
    if (layers < 1)
        return;
    const int32_t cursor = scene.cursorFrame;
    const Edit::ObjectHandle& focus = scene.focusObject;
    const bool focusUnderCursor =
        focus && focus->layer >= 0 && focus->start <= cursor && cursor <= focus->end;
    // Repeated calls step through the objects stacked at the cursor. With four layers and the
    // focus under the cursor on layer 2, the search visits 3, 0, 1 and 2, so the focused layer
    // comes last and a lone object keeps the focus. A focus elsewhere starts the search at layer
    // 0.
    const int32_t first = focusUnderCursor ? focus->layer + 1 : 0;
    for (int32_t i = 0; i < layers; ++i) {
        const Edit::LayerSlot& slot = scene.getLayer((first + i) % layers);
        const auto found = slot.lowerBoundObject(cursor);
        // An object that begins after the cursor means the cursor stands in a gap on this layer,
        // so the search goes on to the next one.
        if (found == slot.objects.end() || (*found)->start > cursor)
            continue;
        edit.setFocusObject(*found);
        return;
    }
}

void focusNextObject(Edit::EditService& edit) {
    Edit::Scene& scene = sceneOf(edit);
    const Edit::ObjectHandle* focus = layeredFocus(scene);
    // An end at the largest frame number has no following frame, and adding 1 below would
    // overflow.
    if (!focus || (*focus)->end == std::numeric_limits<int32_t>::max())
        return;
    const Edit::LayerSlot& slot = scene.getLayer((*focus)->layer);
    // Only the focused object's own layer is searched. From a focus on 10 to 19 the search starts
    // at 20; if it finds an object on 40 to 59, the cursor moves to 40.
    const auto next = slot.lowerBoundObject((*focus)->end + 1);
    if (next == slot.objects.end())
        return;
    // Copies the handle so that the two steps in focusAndMove do not depend on the iterator into
    // the layer's list.
    const Edit::ObjectHandle object = *next;
    focusAndMove(edit, object);
}

void focusPreviousObject(Edit::EditService& edit) {
    Edit::Scene& scene = sceneOf(edit);
    const Edit::ObjectHandle* focus = layeredFocus(scene);
    // Guards the subtraction below against the smallest frame number.
    if (!focus || (*focus)->start == std::numeric_limits<int32_t>::min())
        return;
    const Edit::LayerSlot& slot = scene.getLayer((*focus)->layer);
    // The search frame lies just before the focused object, so the entry ahead of the result is
    // its predecessor on the layer. A result at the beginning means there is none.
    const auto after = slot.upperBoundObject((*focus)->start - 1);
    if (after == slot.objects.begin())
        return;
    const Edit::ObjectHandle object = *(after - 1);
    focusAndMove(edit, object);
}

void toggleShown(Edit::EditService& edit) {
    const auto targets = targetsOf(edit);
    // An object without effects has no state to read, so if the first target has none, nothing
    // changes for the others either.
    if (targets.empty() || targets.front()->effects.empty())
        return;
    // The first target's input effect decides: all end up as its opposite.
    const bool shown = !targets.front()->effects.front()->disabled;
    // If the first target is shown and the second hidden, both end up hidden.
    Edit::EditCommand::setEnableObject(targets, !shown);
}

} // namespace EditSteps

// The entry goes into parent, which may be a submenu, but its state test and shortcut are
// registered with the top menu. An entry without a test gets no state handler, and entries without
// a default key pass 0.
Window::MenuItem EditMenu::add(Window::BaseMenu& parent, const char16_t* text, uint32_t key,
                               std::function<void()> action, std::function<bool()> enabled) {
    const Window::MenuItem item = parent.insertItem(text, std::move(action));
    if (enabled)
        menu.addStateHandler(item, std::move(enabled));
    menu.setShortcut(item, key);
    return item;
}

void EditMenu::build() {
    // The calls set the order of the entries. addObjectCommands ends with its own separator, so
    // none is needed after it.
    addMoves();
    menu.insertSeparator();
    addObjectCommands();
    addRangeAndFocus();
}

void EditMenu::addMoves() {
    // The handlers capture this local reference by reference, which binds them to the service and
    // not to the variable. They stay usable after the function returns, for as long as the service
    // exists.
    Edit::EditService& e = edit;
    Window::BaseMenu moves(menu, u"移動");
    auto cursor = [&e] { return sceneOf(e).cursorFrame; };
    add(moves, u"次のフレームに移動", KeyRight, [&e, cursor] { e.setCurrentFrame(cursor() + 1); });
    add(moves, u"前のフレームに移動", KeyLeft, [&e, cursor] { e.setCurrentFrame(cursor() - 1); });
    add(moves, u"次のセクションに移動", KeyDown, [] { Edit::EditCommand::moveNextSection(); });
    add(moves, u"前のセクションに移動", KeyUp, [] { Edit::EditCommand::movePrevSection(); });
    add(moves, u"先頭のフレームに移動", KeyHome, [&e] { e.setCurrentFrame(0); });
    add(moves, u"最後のフレームに移動", KeyEnd, [&e] { e.setCurrentFrame(sceneOf(e).lastFrame); });
    add(moves, u"選択開始フレームに移動", 0, [&e] {
        const Edit::Scene& scene = sceneOf(e);
        // Without a complete range the two range moves go to frame 0 and to the last frame, as if
        // the whole scene were selected.
        e.setCurrentFrame(rangeValid(scene) ? scene.selectionFirst : 0);
    });
    add(moves, u"選択終了フレームに移動", 0, [&e] {
        const Edit::Scene& scene = sceneOf(e);
        e.setCurrentFrame(rangeValid(scene) ? scene.selectionLast : scene.lastFrame);
    });
    moves.insertSeparator();
    struct Custom {
        const char16_t* forward;
        const char16_t* back;
        uint32_t forwardKey;
        uint32_t backKey;
        // Names the option to read rather than its text, so an option edited later takes effect on
        // the next move.
        std::u16string Edit::EditOptions::*setting;
    };
    const Custom customs[] = {
        {u"カスタムフレーム次移動A", u"カスタムフレーム前移動A", KeyPageDown, KeyPageUp,
         &Edit::EditOptions::customMoveFrameA},
        {u"カスタムフレーム次移動B", u"カスタムフレーム前移動B", 0, 0, &Edit::EditOptions::customMoveFrameB},
        {u"カスタムフレーム次移動C", u"カスタムフレーム前移動C", 0, 0, &Edit::EditOptions::customMoveFrameC},
        {u"カスタムフレーム次移動D", u"カスタムフレーム前移動D", 0, 0, &Edit::EditOptions::customMoveFrameD},
    };
    for (const Custom& custom : customs) {
        // The handlers keep a copy of the member pointer because the table goes away when this
        // function returns.
        const auto setting = custom.setting;
        add(moves, custom.forward, custom.forwardKey,
            [&e, setting] { e.moveFrameByTimeText(e.options.*setting, 1); });
        add(moves, custom.back, custom.backKey,
            [&e, setting] { e.moveFrameByTimeText(e.options.*setting, -1); });
    }
    moves.insertSeparator();
    add(moves, u"指定時間に移動", 0, [] { Edit::EditCommand::moveFrameToTime(); });
}

void EditMenu::addObjectCommands() {
    using namespace Edit::EditCommand;
    Edit::EditService& e = edit;
    auto targets = [&e] { return !targetsOf(e).empty(); };
    auto cursor = [&e] { return sceneOf(e).cursorFrame; };
    add(
        menu, u"オブジェクトを切り取り", Ctrl | 'X', [] { cutObject(false); }, [] { return canCutObject(); });
    add(
        menu, u"オブジェクトをコピー", Ctrl | 'C', [] { copyObject(); }, targets);
    // Pasting depends on what the clipboard holds, not on there being targets.
    add(
        menu, u"オブジェクトを貼り付け", Ctrl | 'V', [] { pasteObject(); },
        [&e] { return !e.clipboard.objects.empty(); });
    add(
        menu, u"オブジェクトを削除", KeyDelete, [] { deleteObject(); }, targets);
    add(
        menu, u"オブジェクトを複製", Ctrl | 'D', [] { duplicateObject(); }, targets);
    add(
        menu, u"オブジェクトを分割", 'S', [cursor] { splitObject(cursor()); },
        [&e, cursor] {
            // The split is offered only if some target would leave frames on both sides of the
            // cursor, so it stays disabled with the cursor on the first frame of the only target.
            const int32_t frame = cursor();
            return sceneOf(e).anyEditTarget(
                [frame](const Edit::ObjectHandle& o) { return crosses(*o, frame); });
        });
    menu.insertSeparator();
    add(
        menu, u"オブジェクトを左側に詰める", 0, [] { removeObjectLeftGap(); },
        [&e] { return leftGapExists(e); });
    // Uses the same command and the same test as the plain cut; only the flag differs.
    add(
        menu, u"オブジェクトを切り取りして詰める", Ctrl | Shift | 'X', [] { cutObject(true); },
        [] { return canCutObject(); });
    add(
        menu, u"オブジェクトを切り出し", Ctrl | 'T', [] { trimObject(); }, [&e] { return trimChanges(e); });
    add(
        menu, u"オブジェクトの長さを変更", 0, [] { changeObjectLength(); }, targets);
    menu.insertSeparator();
    add(menu, u"クリップボードにイメージをコピー", 0,
        [&e] { e.copyFrameToClipboard(Edit::ClipboardFrames::kWithoutAlpha); });
    add(menu, u"クリップボードにイメージをコピー(背景透過)", 0,
        [&e] { e.copyFrameToClipboard(Edit::ClipboardFrames::kWithAlpha); });
    menu.insertSeparator();
    add(
        menu, u"オブジェクトの中間点を追加", 'P', [cursor] { createSection(cursor()); },
        [cursor] { return canCreateSection(cursor()); });
    add(
        menu, u"オブジェクトの中間点を削除", 0, [cursor] { deleteSection(cursor()); },
        [cursor] { return canDeleteSection(cursor()); });
    menu.insertSeparator();
    // Grouping counts the selection itself rather than the edit targets and needs at least two
    // objects, while ungrouping needs just one grouped target.
    add(
        menu, u"オブジェクトのグループ化", Ctrl | 'G', [] { setGroup(); },
        [&e] { return sceneOf(e).selection.size() >= 2; });
    add(
        menu, u"オブジェクトのグループ解除", Ctrl | Shift | 'G', [] { clearGroup(); },
        [&e] { return anyTargetGrouped(e); });
    menu.insertSeparator();
    add(
        menu, u"オブジェクトの表示・非表示", 0, [&e] { EditSteps::toggleShown(e); }, targets);
    menu.insertSeparator();
}

void EditMenu::addRangeAndFocus() {
    Edit::EditService& e = edit;
    {
        Window::BaseMenu range(menu, u"フレーム範囲選択");
        add(range, u"現在のフレームを選択開始フレームにする", KeyOpenBracket,
            [&e] { EditSteps::setRangeStart(e); });
        add(range, u"現在のフレームを選択終了フレームにする", KeyCloseBracket,
            [&e] { EditSteps::setRangeEnd(e); });
        add(
            range, u"フレーム範囲選択を解除", 0, [&e] { EditSteps::clearRange(e); },
            [&e] {
                const Edit::Scene& scene = sceneOf(e);
                // Looser than rangeValid: one set end is enough, so a half-set range can be
                // cleared as well.
                return scene.selectionFirst != -1 || scene.selectionLast != -1;
            });
    }
    menu.insertSeparator();
    add(menu, u"現在のフレームのオブジェクトを選択", KeyTab, [&e] { EditSteps::focusObjectAtCursor(e); });
    add(menu, u"次のオブジェクトを選択", KeyPeriod, [&e] { EditSteps::focusNextObject(e); });
    add(menu, u"前のオブジェクトを選択", KeyComma, [&e] { EditSteps::focusPreviousObject(e); });
    menu.insertSeparator();
    add(
        menu, u"元に戻す", Window::KeyCode::Undo,
        [] {
            // The undo service is looked up on each use. While there is none, the action does
            // nothing and the test below keeps the entry disabled; redo works the same way.
            if (auto* undo = Undo::UndoService::instance())
                undo->undo();
        },
        [] {
            const auto* undo = Undo::UndoService::instance();
            return undo && undo->canUndo();
        });
    add(
        menu, u"やり直し", Window::KeyCode::Redo,
        [] {
            if (auto* undo = Undo::UndoService::instance())
                undo->redo();
        },
        [] {
            const auto* undo = Undo::UndoService::instance();
            return undo && undo->canRedo();
        });
    menu.insertSeparator();
    add(menu, u"キャッシュを破棄", KeyF5, [] {
        if (auto* caches = Cache::CacheService::instance())
            caches->clearAllCaches();
    });
}

} // namespace Menu
