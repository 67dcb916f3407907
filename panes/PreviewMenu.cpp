/*
 * Fills the preview's context menu and runs the dialogs and settings behind it. Checks and greying
 * are worked out once, while the menu is built; the actions run later, on values captured then or
 * on live ones read at the click. Player settings go through the settings document: one helper
 * loads a key, the other saves it and reloads the section. Several actions hold the pane or the
 * edit service by reference, so both must outlive the menu.
 */
#include "panes/PreviewMenu.h"

#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/SettingDialogs.h"
#include "controls/WindowMenu.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "panes/AnchorControl.h"
#include "panes/PreviewPane.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"

#include <cassert>

namespace Component {

namespace {

using Switch = Edit::ViewSwitches::Switch;

Edit::EditService& editService() {
    auto* edit = Edit::EditService::instance();
    assert(edit && "the preview menu acts on the edited scene");
    return *edit;
}

// The value starts as the default, so a load that leaves it untouched returns the default.
int32_t playerSetting(const char* key, int32_t defaultValue) {
    System::Config group("Player");
    int32_t value = defaultValue;
    System::Config::Int parameter(group, key, &value, defaultValue);
    group.load(*Setting::getSettingDocument());
    return value;
}

void appendItems(Window::BaseMenu& menu, const Edit::MenuItems& items) {
    for (const Edit::MenuItem& item : items) {
        // An empty text stands for a separator; the item's action and enabled flag are then
        // ignored.
        if (item.text.empty()) {
            menu.insertSeparator();
            continue;
        }
        const Window::MenuItem added = menu.insertItem(item.text, item.action);
        added.menu->setItemEnabled(added.id, item.enabled);
    }
}

void appendObjectItems(Window::BaseMenu& menu, Edit::EditService& edit, int32_t frame) {
    // With nothing selected, paste is the only object item, greyed while the clipboard holds no
    // objects. The clipboard, section and group items need a selection.
    if (edit.currentScene()->selection.empty()) {
        const Window::MenuItem paste = menu.insertItem(u"貼り付け", [] { Edit::EditCommand::pasteObject(); });
        paste.menu->setItemEnabled(paste.id, !edit.clipboard.objects.empty());
        return;
    }
    Edit::MenuItems clipboard;
    Edit::EditCommand::insertClipboardMenu(edit, clipboard);
    appendItems(menu, clipboard);
    menu.insertSeparator();
    // The frame is captured by value: the action works on the same frame that the enabled test
    // below checks, even if the cursor moves while the menu is open.
    const Window::MenuItem create =
        menu.insertItem(u"中間点を追加", [frame] { Edit::EditCommand::createSection(frame); });
    create.menu->setItemEnabled(create.id, Edit::EditCommand::canCreateSection(frame));
    // Greyed unless deleting would change a target: a point at the start frame is no section boundary.
    const Window::MenuItem remove =
        menu.insertItem(u"中間点を削除", [frame] { Edit::EditCommand::deleteSection(frame); });
    remove.menu->setItemEnabled(remove.id, Edit::EditCommand::canDeleteSection(frame));
    menu.insertSeparator();
    Edit::MenuItems group;
    Edit::EditCommand::insertGroupMenu(edit, group);
    appendItems(menu, group);
}

// The click sets the opposite of the value shown by the check mark, not of the switch's state at
// click time. Without the switch service the item is unchecked and a click asks for on.
void appendSwitch(Window::BaseMenu& menu, const char16_t* text, Switch which, void (*set)(bool)) {
    const auto* switches = System::findService<Edit::ViewSwitches>();
    const bool value = switches && switches->viewSwitch(which);
    const Window::MenuItem item = menu.insertItem(text, [set, value] { set(!value); });
    item.menu->setItemChecked(item.id, value);
}

// Only shows the value; the callback has to do the flipping itself.
void appendToggle(Window::BaseMenu& menu, const char16_t* text, bool value, std::function<void()> toggle) {
    const Window::MenuItem item = menu.insertItem(text, std::move(toggle));
    item.menu->setItemChecked(item.id, value);
}

void appendOptions(Window::BaseMenu& parent, PreviewEditComponent& pane) {
    Window::BaseMenu menu(parent, u"オプション");
    menu.insertItem(u"グリッド(XY軸)の設定", [] { Dialog::GridDialog().show(); });
    menu.insertItem(u"グリッド(カメラ制御)の設定", [] { editCameraGrid(); });
    menu.insertItem(u"音量レベルメーターの設定", [&pane] { editLevelMeter(pane); });
    menu.insertSeparator();
    const bool onlyPlayback = playerSetting("LevelMeterOnlyPlayback", 0) != 0;
    appendToggle(menu, u"再生中のみ音量レベルメーターを反映", onlyPlayback, [&pane, onlyPlayback] {
        storePlayerSetting("LevelMeterOnlyPlayback", onlyPlayback ? 0 : 1);
        // onlyPlayback is the value from before the click. True means the option has just been
        // turned off, so the cursor frame is requested again; otherwise it has just been turned on
        // and the levels are reset.
        if (onlyPlayback)
            pane.requestFrame(editService().currentScene()->cursorFrame);
        else
            pane.resetLevels();
    });
    Edit::EditOptions& options = editService().options;
    // This helper runs only during building, so it may hold the local menu by reference. The
    // item's action lives longer and holds the option by reference, so pass only fields of the
    // edit service's options, never a local. It flips the live value: 0 becomes 1, any other value
    // becomes 0. The optional callback runs after the flip and sees the new value.
    const auto toggle = [&menu](const char16_t* text, int32_t& value, std::function<void()> then = {}) {
        appendToggle(menu, text, value != 0, [&value, then] {
            value = value ? 0 : 1;
            if (then)
                then();
        });
    };
    // For options that need the cursor frame requested again, not just a repaint of the surface.
    const auto rerender = [&pane] { pane.requestFrame(editService().currentScene()->cursorFrame); };
    toggle(u"シングルクリックでオブジェクトをフォーカス(プレビュー)", options.singleClickFocusAnchorObject);
    toggle(u"クリック時にオブジェクトのグループを選択(プレビュー)", options.clickAnchorObjectSelectGroup);
    toggle(u"オブジェクトのスナップ(プレビュー)", options.anchorObjectMoveSnap);
    // The anchor control keeps its own copy of this option, so the new value is copied over before
    // the surface repaints. Without a painter only the option changes.
    toggle(u"マウスホバー時に対象以外のアンカーを非表示", options.mouseHoverHideOtherAnchor, [&pane] {
        if (auto* painter = System::findService<AnchorPainter>())
            painter->anchorControl().hideOtherAnchorsOnHover =
                editService().options.mouseHoverHideOtherAnchor;
        pane.view().surface().procPaint();
    });
    toggle(u"オブジェクトの移動軌跡に点を表示", options.displayObjectMovePoint, rerender);
    toggle(u"区間のアンカー表示をオブジェクトの中心位置にする", options.displayObjectCenterAnchor, rerender);
}

} // namespace

// Saving has to come before the reload: the reload reads from the document, and in the other order
// the bindings of the section would pick up the old value.
void storePlayerSetting(const char* key, int32_t value) {
    System::Config group("Player");
    int32_t stored = value;
    System::Config::Int parameter(group, key, &stored, value);
    System::IniFile& document = *Setting::getSettingDocument();
    group.save(document);
    System::Config::Binding::reloadSection(document, "Player");
}

// Selects the object under a right click. Call it before buildPreviewMenu, whose object items
// depend on whether the selection is empty. With control held the selection stays as it is.
void selectAnchorObjectForMenu(Anchor::AnchorControl& anchors, int32_t x, int32_t y, bool control) {
    if (control)
        return;
    const Anchor::AnchorItem* hit = anchors.hitTest(x, y);
    // Ids above the object anchor's select nothing. Lower ids belong to other anchors and are
    // first traced to their object's anchor, which may not be found.
    if (!hit || hit->id > Anchor::kObjectAnchorId)
        return;
    if (hit->id != Anchor::kObjectAnchorId)
        hit = anchors.findObjectAnchor(*hit);
    if (!hit || !hit->object)
        return;
    Edit::EditService& edit = editService();
    edit.addSelectObject(anchors.owner, hit->object, edit.options.clickAnchorObjectSelectGroup != 0);
}

void buildPreviewMenu(Window::BaseMenu& menu, PreviewEditComponent& pane) {
    Edit::EditService& edit = editService();
    const int32_t frame = edit.currentScene()->cursorFrame;
    appendObjectItems(menu, edit, frame);
    menu.insertSeparator();
    menu.insertItem(u"クリップボードにイメージをコピー",
                    [&edit] { edit.copyFrameToClipboard(Edit::ClipboardFrames::kWithoutAlpha); });
    menu.insertItem(u"クリップボードにイメージをコピー(背景透過)",
                    [&edit] { edit.copyFrameToClipboard(Edit::ClipboardFrames::kWithAlpha); });
    menu.insertSeparator();
    appendSwitch(menu, u"グリッド(XY軸)の表示", Switch::GridXY, Edit::EditCommand::setGridXY);
    appendSwitch(menu, u"グリッド(カメラ制御)の表示", Switch::CameraGrid, Edit::EditCommand::setCameraGrid);
    appendSwitch(menu, u"編集視点(カメラ制御)表示", Switch::CameraFreeView,
                 Edit::EditCommand::setCameraFreeView);
    appendSwitch(menu, u"クリッピングオブジェクトの視覚化", Switch::VisibleClippingObject,
                 Edit::EditCommand::setVisibleClippingObjectView);
    // Counts as visible until the key says otherwise. The captured value serves the log line and
    // the stored number alike, so both name the new state.
    const bool meter = playerSetting("VisibleLevelMeter", 1) != 0;
    appendToggle(menu, u"音量レベルメーターの表示", meter, [&pane, meter] {
        System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d",
                          !meter);
        // Stored first, so the pane's move and paint handlers run with the new value already in
        // the document.
        storePlayerSetting("VisibleLevelMeter", meter ? 0 : 1);
        pane.procMove();
        pane.procPaint();
    });
    menu.insertSeparator();
    Window::BaseMenu zoom(menu, u"拡大表示");
    pane.view().buildZoomMenu(zoom);
    menu.insertSeparator();
    appendOptions(menu, pane);
}

bool editCameraGrid() {
    Edit::EditService& edit = editService();
    // Only supplies the dialog's starting values; the writes below go through the update scope's
    // scene.
    Edit::Scene& scene = *edit.currentScene();
    Dialog::DialogTemplate dialog(u"グリッド(カメラ制御)の設定");
    Dialog::DialogItemNumber* step = dialog.addNumber(u"表示間隔", scene.gridStep, 1.0, 10000.0);
    Dialog::DialogItemNumber* range = dialog.addNumber(u"表示範囲", scene.gridRange, 10.0, 100000.0);
    // Cancelling returns before the update begins, so neither the scene nor the settings are
    // touched.
    if (!dialog.create(0))
        return false;
    Edit::UpdateSection scope = edit.beginUpdate();
    // Both flags are set before end() closes the update.
    scope.refreshTimeSetting = scope.notifyObject = true;
    scope.scene->gridStep = float(step->value);
    scope.scene->gridRange = float(range->value);
    // The same two numbers also go to the setting service, if there is one, so scene and settings
    // agree after the dialog.
    if (auto* settings = Setting::SettingService::instance()) {
        settings->gridStep = float(step->value);
        settings->gridRange = float(range->value);
    }
    scope.end();
    return true;
}

bool editLevelMeter(PreviewEditComponent& pane) {
    Dialog::DialogTemplate dialog(u"音量レベルメーターの設定");
    Dialog::DialogItemInteger* red = dialog.addInteger(u"音量レベル(赤)のしきい値 [dB]",
                                                       playerSetting("LevelMeterThresholdRed", -3), -60, 0);
    Dialog::DialogItemInteger* yellow = dialog.addInteger(
        u"音量レベル(黄)のしきい値 [dB]", playerSetting("LevelMeterThresholdYellow", -20), -60, 0);
    // Nothing is stored until the dialog is confirmed; cancelling keeps both thresholds and skips
    // the repaint.
    if (!dialog.create(0))
        return false;
    storePlayerSetting("LevelMeterThresholdRed", red->value);
    storePlayerSetting("LevelMeterThresholdYellow", yellow->value);
    // Comes after both stores, so the pane is laid out and painted once, with the two new
    // thresholds in the document.
    pane.procMove();
    pane.procPaint();
    return true;
}

} // namespace Component
