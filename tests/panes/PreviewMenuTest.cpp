/*
 * Tests the preview pane's context menu, from the order of its rows to the effect of choosing
 * them. A probe replaces the function that runs a menu: it records the rows and answers with the
 * chosen item's id, so a simulated right click goes through to the action with no window shown.
 * Fake services take the view switches, clipboard requests and window items, and a replaced dialog
 * runner fills in and closes dialogs. The pane runs over the timeline's effects with undo, so
 * edits can be reverted. The final test leaves the menu and checks how a copied frame passes from
 * a render thread to the UI thread.
 */
#include "panes/PreviewMenu.h"

#include "../timeline/TimelineFixture.h"
#include "PreviewFixture.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "controls/WindowMenu.h"
#include "core/Clipboard.h"
#include "core/Log.h"
#include "core/TranslateService.h"
#include "panes/AnchorControl.h"
#include "panes/LevelMeter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiLoop.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Edit::ClipboardFrames;
using Edit::ViewSwitches;

// What a shown menu held, its submenus' items included, and the answer the test gives.
class MenuProbe {
public:
    // The state an item had when the menu opened, before the chosen action ran.
    struct Item {
        uint32_t id;
        bool enabled;
        bool checked;
    };

    // Takes over the running of menus until the probe is destroyed. The runner points at this
    // object, so the probe must outlive the openMenu call it answers.
    explicit MenuProbe(std::u16string choice = {}) : choice_(std::move(choice)) {
        Platform::Ui::Menu::setRunner([this](Platform::Ui::Menu& menu, int, int) -> uint32_t {
            top.clear();
            items.clear();
            for (int i = 0; i < menu.itemCount(); ++i)
                top.push_back(menu.textAt(i));
            // Walks command ids and not positions, because ids reach the items of submenus as
            // well. The walk covers 200 ids from the first command; an id without an item gives no
            // text and is skipped. If two items share a text, the lower id is kept.
            for (uint32_t id = Window::RootMenu::FirstCommandId; id < Window::RootMenu::FirstCommandId + 200;
                 ++id)
                if (const std::optional<std::u16string> text = menu.itemText(id))
                    items.emplace(*text, Item{id, menu.isItemEnabled(id), menu.isItemChecked(id)});
            const auto found = items.find(choice_);
            // 0 chooses nothing: a text that no item carries closes the menu without an action.
            return found == items.end() ? 0 : found->second.id;
        });
    }
    // Clears the runner and does not restore an earlier one, so two probes must not overlap. The
    // tests scope each probe to the menu it answers.
    ~MenuProbe() { Platform::Ui::Menu::setRunner({}); }

    // Throws for a missing text, so a row that has vanished fails the test and is not read as
    // disabled.
    const Item& item(const std::u16string& text) const { return items.at(text); }

    // The rows of the menu itself in order, separators included as empty texts.
    std::vector<std::u16string> top;
    std::map<std::u16string, Item> items;

private:
    std::u16string choice_;
};

// View switches kept in a map. Two start off and two on, so the flip is tested in both directions.
class FakeSwitches : public ViewSwitches {
public:
    bool viewSwitch(Switch which) const override { return values.at(which); }
    void setViewSwitch(Switch which, bool value) override { values[which] = value; }

    std::map<Switch, bool> values{{Switch::GridXY, false},
                                  {Switch::CameraGrid, true},
                                  {Switch::CameraFreeView, false},
                                  {Switch::VisibleClippingObject, true}};

private:
    // The menu finds the switches by service lookup, so an object of this class has to exist
    // before the menu opens.
    System::Provider<ViewSwitches> provider_{*this};
};

// Notes each request as "frame format", such as "42 88", and drops the callback, so no picture is
// delivered.
class RecordingFrames : public ClipboardFrames {
public:
    void requestClipboardFrame(int32_t frame, uint32_t format, Done) override {
        requests.push_back(std::to_string(frame) + " " + std::to_string(format));
    }
    std::vector<std::string> requests;

private:
    System::Provider<ClipboardFrames> provider_{*this};
};

// The log output is a free function with no object to write into, so the lines live in a static.
// They outlast a test, and the fixture clears them when it is set up.
std::vector<std::string>& infoLines() {
    static std::vector<std::string> lines;
    return lines;
}

void keepInfo(const System::Log::Type& type, const char* place, const char* message) {
    // Log types are told apart by address: the type has to be the Info object itself.
    if (&type == &System::Log::Type::Info)
        infoLines().push_back(std::string(place) + " " + message);
}

// The preview pane over the timeline's effects, with undo.
class PreviewMenuTest : public PaneTest::PreviewFixture {
protected:
    PreviewMenuTest() {
        // The scene came before the undo service, which follows it from its next switch on.
        undo.history = &scene().undoHistory;
        // Made here and not earlier, since the effect registry and the undo service are members
        // and exist once this body runs. Clearing the lines afterwards drops anything logged so
        // far.
        makePane();
        infoLines().clear();
        System::Log::setOutput(&keepInfo);
    }
    // The log output and the dialog runner are shared by the whole process, and the test's dialog
    // runner can point into this fixture, so both are put back before the members go.
    ~PreviewMenuTest() override {
        System::Log::setOutput(nullptr);
        if (runnerReplaced)
            Dialog::setDialogRunner(std::move(previousRunner));
    }

    Edit::ObjectHandle make(int32_t layer, int32_t start, int32_t end) {
        Edit::ObjectHandle object =
            Edit::LayerObjectManager::createObject(scene(), u"画像ファイル", layer, start, end);
        scene().updateLayerObjects();
        return object;
    }
    void openMenu() { preview->onContextMenu(5, 5); }
    // Reads a key of the Player group from the settings document through a group of its own, so it
    // sees what was stored and not the pane's copy. Pass a default that differs from the expected
    // value; otherwise a missing key would pass the check.
    int32_t playerKey(const char* key, int32_t defaultValue) {
        System::Config group("Player");
        int32_t value = defaultValue;
        System::Config::Int parameter(group, key, &value, defaultValue);
        group.load(*Setting::getSettingDocument());
        return value;
    }
    // Puts the runner in place; the one before the test comes back at its end, never one of the test's,
    // which would outlive the fixture it points into.
    void runDialogs(Dialog::DialogRunner runner) {
        Dialog::DialogRunner replaced = Dialog::setDialogRunner(std::move(runner));
        if (!runnerReplaced) {
            previousRunner = std::move(replaced);
            runnerReplaced = true;
        }
    }
    // Answers the next dialog with the values, decided or not, and keeps its title and labels.
    void answerDialog(bool decided, std::vector<double> values) {
        // Values go to the items by position: {50.0, 2000.0} fills items 0 and 1, and items past
        // the list stay as they are. An integer item gets the value cut toward zero. The answer
        // and the values are captured by copy because the dialog opens after this function has
        // returned.
        runDialogs([this, decided, values](Dialog::DialogTemplate& dialog) {
            dialogTitle = dialog.title;
            dialogLabels.clear();
            for (size_t i = 0; i < dialog.items.size() && i < values.size(); ++i) {
                dialogLabels.push_back(dialog.items[i]->label);
                if (auto* number = dynamic_cast<Dialog::DialogItemNumber*>(dialog.items[i].get()))
                    number->value = values[i];
                else if (auto* integer = dynamic_cast<Dialog::DialogItemInteger*>(dialog.items[i].get()))
                    integer->value = int32_t(values[i]);
            }
            return decided;
        });
    }

    Effect::EffectService registry{TestSupport::registerTimelineEffects(TestSupport::makeTimelineEffect)};
    Undo::UndoService undo;
    Dialog::DialogRunner previousRunner;
    bool runnerReplaced = false;
    std::u16string dialogTitle;
    std::vector<std::u16string> dialogLabels;
};

TEST_F(PreviewMenuTest, PasteStandsAloneWithoutASelection) {
    MenuProbe menu;
    openMenu();
    ASSERT_FALSE(menu.top.empty());
    EXPECT_EQ(menu.top.front(), u"貼り付け");
    EXPECT_FALSE(menu.item(u"貼り付け").enabled);
    // The row is absent and not merely disabled: rows that need an object are left out while none
    // is selected.
    EXPECT_EQ(menu.items.count(u"中間点を削除"), 0u);
    for (const char16_t* text : {u"クリップボードにイメージをコピー", u"拡大表示", u"オプション"})
        EXPECT_NE(std::find(menu.top.begin(), menu.top.end(), text), menu.top.end());
}

// The rows in order, with and without a selection: the object rows, the image copies, the view
// switches, the zoom and the options submenus.
TEST_F(PreviewMenuTest, TheMenuRowsStandInOrder) {
    // The part both menus share. An empty text is a separator; the list begins with one, so it can
    // follow either the lone paste row or the object rows.
    const std::vector<std::u16string> rest = {u"",
                                              u"クリップボードにイメージをコピー",
                                              u"クリップボードにイメージをコピー(背景透過)",
                                              u"",
                                              u"グリッド(XY軸)の表示",
                                              u"グリッド(カメラ制御)の表示",
                                              u"編集視点(カメラ制御)表示",
                                              u"クリッピングオブジェクトの視覚化",
                                              u"音量レベルメーターの表示",
                                              u"",
                                              u"拡大表示",
                                              u"",
                                              u"オプション"};
    std::vector<std::u16string> alone = {u"貼り付け"};
    alone.insert(alone.end(), rest.begin(), rest.end());
    std::vector<std::u16string> selected = {u"切り取り", u"コピー",     u"貼り付け",     u"削除",
                                            u"複製",     u"",           u"中間点を追加", u"中間点を削除",
                                            u"",         u"グループ化", u"グループ解除"};
    selected.insert(selected.end(), rest.begin(), rest.end());
    {
        MenuProbe menu;
        openMenu();
        EXPECT_EQ(menu.top, alone);
    }
    edit->selectObject(make(0, 10, 99), false);
    {
        MenuProbe menu;
        openMenu();
        EXPECT_EQ(menu.top, selected);
        EXPECT_TRUE(menu.item(u"コピー").enabled);
        EXPECT_FALSE(menu.item(u"グループ化").enabled) << "one object makes no group";
    }
    // A copied object makes the lone paste row live.
    {
        // Copying needs the object selected, so the selection is cleared after this menu has
        // closed.
        MenuProbe menu(u"コピー");
        openMenu();
    }
    scene().clearSelection();
    MenuProbe menu;
    openMenu();
    EXPECT_TRUE(menu.item(u"貼り付け").enabled);
}

// The rows show in the interface language, the submenus' too; the actions stay theirs.
TEST_F(PreviewMenuTest, TheRowsPassThroughTheInterfaceTranslation) {
    folder.writeFile("install/data/Language/en.zel2", "[Menu]\n"
                                                      "貼り付け=Paste\n"
                                                      "拡大表示=Zoom\n"
                                                      "オプション=Options\n"
                                                      "オブジェクトのスナップ(プレビュー)=Snap objects\n");
    Translate::TranslateService translate;
    translate.setLanguage(u"en");
    translate.loadLanguage();
    ASSERT_TRUE(Translate::isEnabled());
    // Read before the menu opens, because choosing the row below flips it.
    const int32_t snap = edit->options.anchorObjectMoveSnap;
    {
        // Choosing by the translated text shows that the action belongs to the item and does not
        // depend on its wording.
        MenuProbe menu(u"Snap objects");
        openMenu();
        ASSERT_FALSE(menu.top.empty());
        EXPECT_EQ(menu.top.front(), u"Paste");
        EXPECT_NE(std::find(menu.top.begin(), menu.top.end(), u"Zoom"), menu.top.end());
        EXPECT_NE(std::find(menu.top.begin(), menu.top.end(), u"Options"), menu.top.end());
        EXPECT_EQ(menu.items.count(u"オブジェクトのスナップ(プレビュー)"), 0u);
    }
    EXPECT_EQ(edit->options.anchorObjectMoveSnap, snap ? 0 : 1);
    translate.setLanguage(u"");
    translate.loadLanguage();
}

// A window service whose pane items are a placement submenu, as the docking service gives; its close item
// notes the pane it was built for.
class WindowItemsService : public TestSupport::PictureClientService {
public:
    // Takes over the window, root, resources and layout rectangle of the fixture's service, so a
    // pane made under this one is laid out the same way.
    explicit WindowItemsService(const PictureClientService& base)
        : PictureClientService(*base.window, *base.root, *base.resources, base.laidOut) {}
    // Adds one submenu with one item. The item holds the client by reference, so the client must
    // live until the choice has been acted on.
    void appendWindowItems(Window::WindowClient& client, Window::PopupMenu& menu) override {
        Window::BaseMenu place(menu, u"ウィンドウ配置");
        place.insertItem(u"ウィンドウを閉じる", [this, &client] { closed = &client; });
    }
    Window::WindowClient* closed = nullptr;
};

// The preview pane made again under that service, which it keeps from its making on.
class PreviewWindowItemsTest : public PreviewMenuTest {
protected:
    // The base class has already made a pane under the plain service. By now windowItems exists,
    // so the pane made here picks up that service instead.
    PreviewWindowItemsTest() {
        preview.reset();
        makePane();
    }
    // The pane keeps the service, and windowItems is destroyed right after this body, before the
    // base destructors run. Leaving the pane to them would let it outlive its service.
    ~PreviewWindowItemsTest() override { preview.reset(); }

    WindowItemsService windowItems{service};
};

// The pane's window items close the menu, right after the options, with or without a selection.
TEST_F(PreviewWindowItemsTest, TheWindowItemsEndTheMenuAndActOnThePreview) {
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        if (selected)
            edit->selectObject(make(0, 10, 99), false);
        // Reset in each round, so that the second one cannot pass on the pane noted by the first.
        windowItems.closed = nullptr;
        MenuProbe menu(u"ウィンドウを閉じる");
        openMenu();
        ASSERT_GE(menu.top.size(), 2u);
        EXPECT_EQ(menu.top[menu.top.size() - 2], u"オプション");
        EXPECT_EQ(menu.top.back(), u"ウィンドウ配置");
        // The submenu must appear once, whichever set of rows comes before it.
        EXPECT_EQ(std::count(menu.top.begin(), menu.top.end(), u"ウィンドウ配置"), 1);
        EXPECT_EQ(windowItems.closed, preview.get());
    }
}

// "中間点を追加" is live where some edit target can take a point at the cursor frame.
TEST_F(PreviewMenuTest, AddingASectionPointIsOfferedInsideAnEditTarget) {
    const Edit::ObjectHandle object = make(0, 10, 99);
    edit->selectObject(object, false);
    // 10 and 99 are the object's ends, 11 and 50 lie between them, and 100 and 5 lie outside.
    for (const int32_t cursor : {10, 11, 50, 99, 100, 5}) {
        SCOPED_TRACE(cursor);
        scene().cursorFrame = cursor;
        MenuProbe menu;
        openMenu();
        EXPECT_EQ(menu.item(u"中間点を追加").enabled, object->canCreateSection(cursor));
        // Neither end of the object is a place for a new point.
        EXPECT_EQ(menu.item(u"中間点を追加").enabled, cursor > 10 && cursor < 99);
    }
    scene().cursorFrame = 50;
    {
        MenuProbe menu(u"中間点を追加");
        openMenu();
    }
    // Section points count from the object's start: cursor frame 50 minus start frame 10 gives 40.
    EXPECT_EQ(object->sections, std::vector<int32_t>{40});
    undo.undo();
    EXPECT_TRUE(object->sections.empty());
}

TEST_F(PreviewMenuTest, DeletingASectionPointIsOfferedOnlyWhereItWouldChangeSomething) {
    const Edit::ObjectHandle object = make(0, 10, 99);
    object->sections = {30}; // frame 40
    // The point was written straight into the list, without an edit command, so the effects' item
    // values are resized to go with it.
    Edit::EffectManager::resizeItemValues(*object);
    edit->selectObject(object, false);
    struct Case {
        int32_t cursor;
        bool canDelete;
    };
    // The start frame is no boundary that a deletion could remove.
    for (const Case c : {Case{40, true}, Case{10, false}, Case{41, false}, Case{99, false}}) {
        SCOPED_TRACE(c.cursor);
        scene().cursorFrame = c.cursor;
        MenuProbe menu;
        openMenu();
        EXPECT_EQ(menu.item(u"中間点を削除").enabled, c.canDelete);
    }
    scene().cursorFrame = 40;
    // The deletion must add exactly one undo step, so that a single undo brings the point back.
    const size_t steps = scene().undoHistory.steps.size();
    {
        MenuProbe menu(u"中間点を削除");
        openMenu();
    }
    EXPECT_TRUE(object->sections.empty());
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    undo.undo();
    EXPECT_EQ(object->sections, std::vector<int32_t>{30});
}

TEST_F(PreviewMenuTest, ARightClickSelectsTheObjectOfAnObjectOrSectionAnchor) {
    const Edit::ObjectHandle object = make(0, 0, 99);
    const auto effect = object->effects.front();
    // Makes an anchor of the same object and effect with one point at the given x, at middle
    // height.
    const auto anchor = [&](int32_t id, float x) {
        auto item = std::make_shared<Anchor::AnchorItem>();
        item->object = object;
        item->effect = effect;
        item->id = id;
        item->kind = Anchor::kKindPointSmall;
        item->points = {{x, 0.0f}};
        return item;
    };
    struct Case {
        const char* what;
        bool withObjectAnchor;
        int32_t id;
        bool control;
        bool selects;
    };
    // A section anchor selects the object when the object's own anchor is in the list too, but not
    // when it stands alone. An id in the button range selects nothing, and neither does a click
    // with ctrl held.
    const Case cases[] = {
        {"object anchor", false, Anchor::kObjectAnchorId, false, true},
        {"section anchor beside its object anchor", true, 2, false, true},
        {"section anchor alone", false, 2, false, false},
        {"button", true, 200000001, false, false},
        {"ctrl held", true, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene().clearSelection();
        Anchor::AnchorControl control;
        // The anchor under test lies at -0.5, a quarter of the way across the 200 pixels, which is
        // where the click at x 50 lands. The object anchor, when present, lies at 0.5 and is not
        // under the click.
        std::vector<std::shared_ptr<Anchor::AnchorItem>> items{anchor(c.id, -0.5f)};
        if (c.withObjectAnchor)
            items.push_back(anchor(Anchor::kObjectAnchorId, 0.5f));
        control.anchors().swapItems(items);
        control.updateLayout(200, {0, 0, 200, 100});
        Component::selectAnchorObjectForMenu(control, 50, 50, c.control);
        EXPECT_EQ(object->selected, c.selects);
    }
}

TEST_F(PreviewMenuTest, ImageCopiesAskForTheCursorFrameWithoutAndWithAlpha) {
    RecordingFrames frames;
    scene().cursorFrame = 42;
    for (const char16_t* text :
         {u"クリップボードにイメージをコピー", u"クリップボードにイメージをコピー(背景透過)"}) {
        MenuProbe menu(text);
        openMenu();
    }
    // Both rows take the scene's cursor frame, 42; the plain copy asks for format 88 and the
    // transparent one for 87.
    EXPECT_EQ(frames.requests, (std::vector<std::string>{"42 88", "42 87"}));
}

TEST_F(PreviewMenuTest, ViewSwitchesFlipTheValueTheMenuWasBuiltWith) {
    FakeSwitches switches;
    struct Case {
        const char16_t* text;
        ViewSwitches::Switch which;
    };
    const Case cases[] = {{u"グリッド(XY軸)の表示", ViewSwitches::Switch::GridXY},
                          {u"グリッド(カメラ制御)の表示", ViewSwitches::Switch::CameraGrid},
                          {u"編集視点(カメラ制御)表示", ViewSwitches::Switch::CameraFreeView},
                          {u"クリッピングオブジェクトの視覚化", ViewSwitches::Switch::VisibleClippingObject}};
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.text));
        // Read before the menu opens, because the choice is carried out inside openMenu: the
        // recorded check shows the old value and the map already holds the new one.
        const bool before = switches.values[c.which];
        MenuProbe menu(c.text);
        openMenu();
        EXPECT_EQ(menu.item(c.text).checked, before);
        EXPECT_EQ(switches.values[c.which], !before);
    }
}

TEST_F(PreviewMenuTest, EditOptionsToggleAndShowTheirChecks) {
    Edit::EditOptions& options = edit->options;
    struct Case {
        const char16_t* text;
        // The options are integers used as flags: any value but 0 shows a check, and toggling
        // writes 0 or 1.
        int32_t* value;
    };
    const Case cases[] = {
        {u"シングルクリックでオブジェクトをフォーカス(プレビュー)", &options.singleClickFocusAnchorObject},
        {u"クリック時にオブジェクトのグループを選択(プレビュー)", &options.clickAnchorObjectSelectGroup},
        {u"オブジェクトのスナップ(プレビュー)", &options.anchorObjectMoveSnap},
        {u"マウスホバー時に対象以外のアンカーを非表示", &options.mouseHoverHideOtherAnchor},
        {u"オブジェクトの移動軌跡に点を表示", &options.displayObjectMovePoint},
        {u"区間のアンカー表示をオブジェクトの中心位置にする", &options.displayObjectCenterAnchor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.text));
        // Two rounds take each option through both states, whatever it starts with.
        for (int round = 0; round < 2; ++round) {
            const int32_t before = *c.value;
            MenuProbe menu(c.text);
            openMenu();
            EXPECT_EQ(menu.item(c.text).checked, before != 0);
            EXPECT_EQ(*c.value, before ? 0 : 1);
        }
    }
}

TEST_F(PreviewMenuTest, MeterOnlyWhilePlayingTwiceShowsTheCursorFrameLevelsAgain) {
    scene().cursorFrame = 7;
    // Starts from an empty list, so that the requests counted below come from the menu choices.
    renderer.audioRequests.clear();
    {
        MenuProbe menu(u"再生中のみ音量レベルメーターを反映");
        openMenu();
        EXPECT_FALSE(menu.item(u"再生中のみ音量レベルメーターを反映").checked);
    }
    EXPECT_EQ(playerKey("LevelMeterOnlyPlayback", 0), 1);
    // Switching the option on requests no audio.
    EXPECT_TRUE(renderer.audioRequests.empty());
    {
        MenuProbe menu(u"再生中のみ音量レベルメーターを反映");
        openMenu();
        EXPECT_TRUE(menu.item(u"再生中のみ音量レベルメーターを反映").checked);
    }
    EXPECT_EQ(playerKey("LevelMeterOnlyPlayback", 1), 0);
    // Switching it off asks for the cursor frame's audio at once, so the meter shows levels
    // without waiting for another frame change.
    ASSERT_EQ(renderer.audioRequests.size(), 1u);
    EXPECT_EQ(renderer.audioRequests.front().frame, 7);
}

TEST_F(PreviewMenuTest, HidingTheLevelMeterIsLoggedAndGivesTheViewItsColumn) {
    ASSERT_TRUE(preview->levelMeter().shown());
    MenuProbe menu(u"音量レベルメーターの表示");
    openMenu();
    EXPECT_EQ(playerKey("VisibleLevelMeter", 1), 0);
    EXPECT_FALSE(preview->levelMeter().shown());
    // The whole list is compared, so the choice must log this one Info line and no other.
    EXPECT_EQ(infoLines(), std::vector<std::string>{
                               "Edit::EditCommand::setVisibleLevelMeter set visible level meter enable=0"});
}

TEST_F(PreviewMenuTest, TheCameraGridDialogWritesSceneAndDefaultsInOneScopeOnlyOnOk) {
    scene().gridStep = 100.0f;
    scene().gridRange = 5000.0f;
    int notified = 0;
    // Counts update notices through a reference to a local, so the listener is removed before the
    // test ends.
    events.objectUpdatedListeners.add(this, [&](const auto&) { ++notified; });
    // The dialog is filled with new values and then cancelled, which must leave the scene
    // unchanged and send no notice.
    answerDialog(false, {50.0, 2000.0});
    EXPECT_FALSE(Component::editCameraGrid());
    EXPECT_EQ(scene().gridStep, 100.0f);
    EXPECT_EQ(notified, 0);
    answerDialog(true, {50.0, 2000.0});
    {
        MenuProbe menu(u"グリッド(カメラ制御)の設定");
        openMenu();
    }
    EXPECT_EQ(dialogTitle, u"グリッド(カメラ制御)の設定");
    EXPECT_EQ(dialogLabels, (std::vector<std::u16string>{u"表示間隔", u"表示範囲"}));
    EXPECT_EQ(scene().gridStep, 50.0f);
    EXPECT_EQ(scene().gridRange, 2000.0f);
    // The values also become the stored defaults, beside those of the open scene.
    EXPECT_EQ(settings->gridStep, 50.0f);
    EXPECT_EQ(settings->gridRange, 2000.0f);
    // Two values changed but one notice went out, so both are written within a single update.
    EXPECT_EQ(notified, 1);
    events.removeListeners(this);
}

TEST_F(PreviewMenuTest, TheLevelMeterDialogStoresBothThresholds) {
    answerDialog(true, {-6, -30});
    MenuProbe menu(u"音量レベルメーターの設定");
    openMenu();
    EXPECT_EQ(dialogTitle, u"音量レベルメーターの設定");
    EXPECT_EQ(dialogLabels, (std::vector<std::u16string>{u"音量レベル(赤)のしきい値 [dB]",
                                                         u"音量レベル(黄)のしきい値 [dB]"}));
    // The first item is the red threshold and the second the yellow one; swapped items would show
    // here.
    EXPECT_EQ(playerKey("LevelMeterThresholdRed", 0), -6);
    EXPECT_EQ(playerKey("LevelMeterThresholdYellow", 0), -30);
}

// Both dialogs open on the current values within their ranges; Cancel keeps them.
TEST_F(PreviewMenuTest, TheDialogsShowTheCurrentValuesAndCancelKeepsThem) {
    scene().gridStep = 100.0f;
    scene().gridRange = 5000.0f;
    Component::storePlayerSetting("LevelMeterThresholdRed", -4);
    Component::storePlayerSetting("LevelMeterThresholdYellow", -25);
    // A number or integer item with its limits, all as doubles, so that both dialogs can be
    // compared in the same form.
    struct Shown {
        double value, min, max;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    runDialogs([&shown](Dialog::DialogTemplate& dialog) {
        // The runner serves both dialogs, so the list is emptied to hold the items of the latest
        // one.
        shown.clear();
        for (const auto& item : dialog.items) {
            if (auto* number = dynamic_cast<Dialog::DialogItemNumber*>(item.get()))
                shown.push_back({number->value, number->min, number->max});
            else if (auto* integer = dynamic_cast<Dialog::DialogItemInteger*>(item.get())) {
                shown.push_back({double(integer->value), double(integer->min), double(integer->max)});
                // Changes the value before cancelling: had the dialog stored it, the thresholds
                // below would read -1 and not -4 and -25.
                integer->value = -1;
            }
        }
        return false;
    });
    // Called directly and not through the menu, to check that cancelling is reported as false.
    EXPECT_FALSE(Component::editCameraGrid());
    EXPECT_EQ(shown, (std::vector<Shown>{{100.0, 1.0, 10000.0}, {5000.0, 10.0, 100000.0}}));
    EXPECT_EQ(scene().gridStep, 100.0f);
    EXPECT_EQ(scene().gridRange, 5000.0f);
    EXPECT_FALSE(Component::editLevelMeter(*preview));
    EXPECT_EQ(shown, (std::vector<Shown>{{-4.0, -60.0, 0.0}, {-25.0, -60.0, 0.0}}));
    EXPECT_EQ(playerKey("LevelMeterThresholdRed", 0), -4);
    EXPECT_EQ(playerKey("LevelMeterThresholdYellow", 0), -25);
}

// The render thread hands the copied frame to the UI thread while the UI thread waits for the render
// threads, as stopping playback does: the hand-over must not wait for it.
class FrameCopyDuringPlaybackTest : public TestSupport::TimelineFixture {
protected:
    void SetUp() override {
        TestSupport::ensureUiApplication();
        TimelineFixture::SetUp();
    }
};

// Plays both ends of the copy: the service asked for the frame and the clipboard that receives the
// finished bitmap. A dibSize of 0 means that nothing has arrived yet.
class PictureClipboard : public System::DesktopClipboard, public ClipboardFrames {
public:
    bool isAvailable() const override { return true; }
    std::optional<std::u16string> text() const override { return std::nullopt; }
    void setText(std::u16string_view) override {}
    void setDib(std::span<const std::byte> dib) override { dibSize = dib.size(); }
    // Keeps the callback without calling it, so the test decides on which thread and when the
    // picture is handed over.
    void requestClipboardFrame(int32_t, uint32_t, Done done) override { pending = std::move(done); }

    size_t dibSize = 0;
    Done pending;

private:
    System::Provider<System::DesktopClipboard> desktop_{*this};
    System::Provider<ClipboardFrames> frames_{*this};
};

// The smallest picture the copy can carry: one pixel of 4 bytes.
class OnePixel : public System::ClipboardImage {
public:
    std::uint32_t width() const override { return 1; }
    std::uint32_t height() const override { return 1; }
    std::uint32_t format() const override { return ClipboardFrames::kWithAlpha; }
    // Writes 4 bytes, so the destination must have room for them; the size check at the end of the
    // test counts the same 4 after the header.
    void convertToDIB(const System::BitmapInfoHeader&, std::byte* destination) const override {
        std::fill(destination, destination + 4, std::byte{9});
    }
};

TEST_F(FrameCopyDuringPlaybackTest, TheRenderThreadDoesNotWaitForABlockedUiThread) {
    PictureClipboard clipboard;
    scene().playing = true;
    edit->copyFrameToClipboard(ClipboardFrames::kWithAlpha);
    ASSERT_TRUE(clipboard.pending);
    {
        // Marks the UI thread as waiting until the scope ends, the state it is in while it joins
        // render threads.
        Platform::Ui::UiLoop::BlockingWait waiting;
        std::thread worker([&] { clipboard.pending(std::make_shared<OnePixel>()); });
        // Were the callback to wait for the UI thread, this join would not return: the worker
        // would wait for this thread and this thread for the worker.
        worker.join();
    }
    // The callback has returned, but the clipboard is still untouched: the copy is queued for the
    // UI thread.
    EXPECT_EQ(clipboard.dibSize, 0u);
    // The quit is queued behind the copy, so the loop handles the copy first and then ends.
    ui.loop().post([this] { ui.loop().quit(); });
    ui.loop().run();
    EXPECT_EQ(clipboard.dibSize, sizeof(System::BitmapInfoHeader) + 4);
}

} // namespace
