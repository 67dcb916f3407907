/*
 * Tests the display menu twice over. The first fixture puts the menu on a real dock with recording
 * commands, so a chosen item or a pressed key turns into lines that can be compared; the shown
 * menu is compared as text. Two plain tests cover the functions that parse the list of zooms and
 * step the zoom. The last fixture uses the real commands and checks where each display switch ends
 * up: in the edit model's switches, the pane views or the settings document. In the first fixture
 * build() has to run before a menu is opened or a key is pressed.
 */
#include "shell/DisplayMenu.h"

#include "../timeline/CommandFixture.h"
#include "InputDoubles.h"
#include "MenuRecorder.h"
#include "ShellFolders.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "media/Direct2DService.h"
#include "media/RenderTarget.h"
#include "platform/ui/Menu.h"
#include "shell/DockService.h"
#include "shell/FloatingMenu.h"
#include "shell/ShortcutService.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Window;

namespace {

constexpr uint32_t Space = 0x20, NumPlus = 0x6B, NumMinus = 0x6D, Oem5 = 0xDC, Oem7 = 0xDE;

// The least a dock client can be: it has a title, a section and a default layout, and paints
// nothing.
class Pane : public WindowClient {
public:
    Pane(std::u16string title, const char* section, const DefaultLayout& layout)
        : WindowClient(std::move(title), section, layout, 0) {}
    void procPaint() override {}
    void recreateClient() override {}
};

const char* switchName(Menu::DisplaySwitch which) {
    constexpr const char* Names[] = {"TempoGrid",        "GridXY",         "CameraGrid",
                                     "DisplayWaveform",  "CameraFreeView", "VisibleClippingObject",
                                     "VisibleLevelMeter"};
    // The value of the switch is the index, so the names must stand in the order of the enum, and
    // a new switch needs its name at the same place.
    return Names[static_cast<int>(which)];
}

// Writes down every call as a line; the panes are the dock's, toggled as the window service would.
class Commands : public Menu::DisplayCommands {
public:
    explicit Commands(DockService& dock) : dock(dock) {}

    std::vector<WindowClient*> panes() override { return dock.clients(); }
    // The line is written first and then the pane is really toggled, so that tests can look at the
    // dock afterwards.
    void togglePane(WindowClient& pane) override {
        calls.push_back("toggle " + System::toUtf8String(pane.title()));
        PaneMenu::toggleShown(dock, pane);
    }
    std::string previewZoomList() override { return zoomList; }
    int32_t previewZoom() override { return zoom; }
    int32_t previewFitZoom() override { return fitZoom; }
    void setPreviewZoom(int32_t value) override { calls.push_back("preview zoom " + std::to_string(value)); }
    void stepTimelineZoom(int32_t step) override { calls.push_back("timeline zoom " + std::to_string(step)); }
    // A switch missing from the map reads as off, because the lookup adds it as false.
    bool displaySwitch(Menu::DisplaySwitch which) override { return switches[which]; }
    // This writes the call down and leaves the map alone, as setPreviewZoom leaves the zoom. Rows
    // of a table therefore don't affect one another: the camera grid is still on after a call that
    // turns it off.
    void setDisplaySwitch(Menu::DisplaySwitch which, bool on) override {
        calls.push_back(std::string("set ") + switchName(which) + " " + std::to_string(on));
    }
    bool playing() override { return isPlaying; }
    void play(bool afterFill) override { calls.push_back("play " + std::to_string(afterFill)); }
    void stop(bool returnToStart) override { calls.push_back("stop " + std::to_string(returnToStart)); }

    DockService& dock;
    std::vector<std::string> calls;
    std::string zoomList = "0,50,100,200";
    int32_t zoom = 0;
    int32_t fitZoom = 100;
    std::map<Menu::DisplaySwitch, bool> switches{{Menu::DisplaySwitch::CameraGrid, true},
                                                 {Menu::DisplaySwitch::VisibleLevelMeter, true}};
    bool isPlaying = false;
};

// The display menu on a dock of three panes, one of them an explorer pane, with the shortcut service.
class DisplayMenuTest : public ::testing::Test {
protected:
    DisplayMenuTest() {
        // The layout gets the size of the picture and runs once, so the panes have their places
        // before a test starts.
        dock.layout.metrics = {1000, 700};
        dock.layout.layoutClients();
        shortcuts.findCommand = [this](uint32_t id) { return manager.findCommand(id); };
    }

    // Kept out of the constructor because a test may first drop the explorer pane or change the
    // zoom list, which the built menu depends on.
    void build() { builder.build(); }
    QMenu& displayMenu() { return manager.windowMenu(WindowMenuManager::Display).menu().native(); }
    std::string open() {
        // Goes through the manager's popup step first, as the checks have to follow the present
        // state of panes and switches before the menu is written down.
        manager.initMenuPopup();
        return ShellTest::recordMenu(displayMenu());
    }
    // Searches depth first and returns the first item with this label. A submenu's own title is
    // never a match, since the search goes into it and moves on; separators are skipped too.
    QAction* find(QMenu& menu, const QString& label) {
        for (QAction* action : menu.actions()) {
            if (action->menu()) {
                if (QAction* found = find(*action->menu(), label))
                    return found;
                continue;
            }
            if (!action->isSeparator() && action->text().section(u'\t', 0, 0) == label)
                return action;
        }
        return nullptr;
    }
    void choose(const std::u16string& label) {
        QAction* action = find(displayMenu(), QString::fromStdU16String(label));
        // The assertion leaves this helper alone, not the calling test, but it does so before the
        // missing action is used.
        ASSERT_NE(action, nullptr) << System::toUtf8String(label);
        manager.runCommand(action->data().toUInt());
    }
    // The pointer goes into the service's own list, so use it before anything else is registered.
    const Shortcut* shortcut(const std::u16string& name) const {
        for (const Shortcut& entry : shortcuts.entries) {
            if (entry.name == name)
                return &entry;
        }
        return nullptr;
    }
    // The calls of one choice or key, then forgotten.
    std::vector<std::string> take() {
        std::vector<std::string> calls;
        calls.swap(commands.calls);
        return calls;
    }

    ShellTest::UiFirst ui;
    ShellTest::DataFolders folders;
    Setting::SettingService settings;
    ShellTest::Devices devices;
    WindowMouseService router{devices};
    Media::Direct2DService direct2d;
    Media::WindowPicture picture{1000, 700};
    Media::RenderTarget target{picture};
    // Members are destroyed from the last to the first, so the panes below go before their dock
    // does.
    DockService dock{nullptr, target};
    Pane timeline{u"レイヤー編集", "Window.edit", {0, 0.7f, 1, 1, AreaBottom, true}};
    // Optional so that a test can take the pane away before the menu is built.
    std::optional<Pane> explorer{std::in_place, u"メディアエクスプローラー:1", "Window.explorer:1",
                                 DefaultLayout{0, 0, 0.2f, 0.7f, AreaLeft, true}};
    // The ampersand in the title tests escaping: Qt takes a single one in a menu text as a key
    // mark, so the item must read "&&". This pane is also the one that starts hidden.
    Pane log{u"ログ&表示", "Window.log", {0.2f, 0, 1, 0.7f, AreaCentre, false}};
    ShortcutService shortcuts;
    WindowMenuManager manager;
    Commands commands{dock};
    Menu::DisplayMenu builder{manager.windowMenu(WindowMenuManager::Display), commands};
};

TEST_F(DisplayMenuTest, TheMenuShowsEveryItemInOrderWithItsKeyAndCheck) {
    build();
    // The zoom list "0,50,100,200" shows up as WindowSize and three percentages, with 0 as the fit
    // to the window. The explorer pane stands in its submenu and not beside the other panes. Keys
    // are in brackets, and "(on)" marks a checked item.
    EXPECT_EQ(open(), R"(レイヤー編集 (on)
ログ&&表示
メディアエクスプローラー >
  メディアエクスプローラー:1 (on)
--
プレビュー編集の拡大表示 >
  WindowSize
  50%
  100%
  200%
  --
  ズームイン [+ (NumPad)]
  ズームアウト [- (NumPad)]
レイヤー編集の拡大表示 >
  ズームイン(レイヤー)
  ズームアウト(レイヤー)
--
グリッド(BPM)の表示
グリッド(XY軸)の表示
グリッド(カメラ制御)の表示 (on)
音声波形の表示
編集視点(カメラ制御)表示
クリッピングオブジェクトの視覚化
音量レベルメーターの表示 (on)
--
プレビュー再生 >
  プレビュー再生・停止
  プレビュー再生・一時停止 [Space]
  再生バッファの最大まで取得して再生
)");
}

TEST_F(DisplayMenuTest, WithoutExplorerPanesTheSubmenuStaysAndIsEmpty) {
    explorer.reset();
    commands.zoomList = "";
    build();
    const std::string shown = open();
    // With no zooms to list, the submenu starts at its separator, and the explorer title is
    // followed directly by the next group.
    EXPECT_NE(shown.find("メディアエクスプローラー >\n--\nプレビュー編集の拡大表示 >\n  --\n"),
              std::string::npos)
        << shown;
}

TEST_F(DisplayMenuTest, EveryItemIsAShortcutUnderTheMenuTitleWithItsDefaultKey) {
    build();
    struct Row {
        std::u16string name;
        uint32_t code;
    };
    // Shortcut names are the menu title, a colon and the item label, whatever submenu the item is
    // in. A code of 0 means no default key.
    const Row rows[] = {
        {u"表示:レイヤー編集", 0},
        {u"表示:メディアエクスプローラー:1", 0},
        {u"表示:WindowSize", 0},
        {u"表示:200%", 0},
        {u"表示:ズームイン", NumPlus},
        {u"表示:ズームアウト", NumMinus},
        {u"表示:ズームイン(レイヤー)", Oem7},
        {u"表示:ズームアウト(レイヤー)", Oem5},
        {u"表示:音量レベルメーターの表示", 0},
        {u"表示:プレビュー再生・一時停止", Space},
        {u"表示:再生バッファの最大まで取得して再生", 0},
    };
    for (const Row& row : rows) {
        const Shortcut* entry = shortcut(row.name);
        ASSERT_NE(entry, nullptr) << System::toUtf8String(row.name);
        EXPECT_EQ(entry->defaultCode, row.code) << System::toUtf8String(row.name);
    }
}

TEST_F(DisplayMenuTest, ItemsAndKeysReachTheirCommands) {
    struct Row {
        const char* what;
        std::u16string item; // empty: press the key
        uint32_t key;
        int32_t zoom;
        bool playing;
        std::vector<std::string> calls;
    };
    // Pairs of rows differ in the playing flag alone. The pause item stops where playback is (stop
    // 0), while the other two items go back to the start (stop 1). The filling item passes 1 to
    // play, the others pass 0.
    const Row rows[] = {
        {"fit entry", u"WindowSize", 0, 100, false, {"preview zoom 0"}},
        {"percent entry", u"50%", 0, 100, false, {"preview zoom 50"}},
        {"zoom in from fit", {}, NumPlus, 0, false, {"preview zoom 41"}},
        {"zoom in item", u"ズームイン", 0, 100, false, {"preview zoom 110"}},
        {"zoom out at the floor", {}, NumMinus, 10, false, {"preview zoom 10"}},
        {"zoom in at the top", {}, NumPlus, 3800, false, {"preview zoom 4000"}},
        {"timeline in", {}, Oem7, 0, false, {"timeline zoom 1"}},
        {"timeline out", u"ズームアウト(レイヤー)", 0, 0, false, {"timeline zoom -1"}},
        {"grid on", u"グリッド(XY軸)の表示", 0, 0, false, {"set GridXY 1"}},
        {"camera grid off", u"グリッド(カメラ制御)の表示", 0, 0, false, {"set CameraGrid 0"}},
        {"meter off", u"音量レベルメーターの表示", 0, 0, false, {"set VisibleLevelMeter 0"}},
        {"tempo grid on", u"グリッド(BPM)の表示", 0, 0, false, {"set TempoGrid 1"}},
        {"space plays", {}, Space, 0, false, {"play 0"}},
        {"space stops where reached", {}, Space, 0, true, {"stop 0"}},
        {"stop returns", u"プレビュー再生・停止", 0, 0, true, {"stop 1"}},
        {"play from the cursor", u"プレビュー再生・停止", 0, 0, false, {"play 0"}},
        {"fill then play", u"再生バッファの最大まで取得して再生", 0, 0, false, {"play 1"}},
        {"fill item stops and returns", u"再生バッファの最大まで取得して再生", 0, 0, true, {"stop 1"}},
    };
    // A zoom of 0 means fit, so a step from there begins at the fitted zoom: 37 * 1.1 = 40.7,
    // which rounds to 41.
    commands.fitZoom = 37;
    build();
    for (const Row& row : rows) {
        commands.zoom = row.zoom;
        commands.isPlaying = row.playing;
        // A key press has to report that it was handled as well as reach its command.
        if (row.item.empty())
            EXPECT_TRUE(shortcuts.dispatch(row.key, 0)) << row.what;
        else
            choose(row.item);
        EXPECT_EQ(take(), row.calls) << row.what;
    }
}

TEST_F(DisplayMenuTest, APaneItemHidesAndShowsItsPaneAndTheCheckFollows) {
    build();
    // The item is found by its escaped text, while the recorded toggle further down has the plain
    // title with one ampersand.
    choose(u"ログ&&表示");
    EXPECT_FALSE(log.hidden());
    // A width above zero shows that the dock was laid out again, not just that the hidden flag
    // changed.
    EXPECT_GT(log.clientRect().width, 0);
    EXPECT_NE(open().find("ログ&&表示 (on)\n"), std::string::npos);
    choose(u"レイヤー編集");
    EXPECT_TRUE(timeline.hidden());
    EXPECT_EQ(timeline.clientRect(), WindowClient::kHiddenRect);
    // The line break right after the title matters: a checked pane would have " (on)" in between,
    // and the zoom submenu's title goes on with other text.
    EXPECT_NE(open().find("レイヤー編集\n"), std::string::npos);
    choose(u"レイヤー編集");
    EXPECT_FALSE(timeline.hidden());
    // Showing the pane again returns it to a docked place.
    EXPECT_TRUE(dock.layout.isDocked(*dock.paneOf(timeline)));
    EXPECT_EQ(take(),
              (std::vector<std::string>{"toggle ログ&表示", "toggle レイヤー編集", "toggle レイヤー編集"}));
}

TEST(PreviewZoomEntries, TheListKeepsItsOrderAndSkipsWhatIsNoZoom) {
    struct Row {
        std::string text;
        std::vector<int32_t> zooms;
        int warnings;
    };
    // Empty parts and negative numbers are dropped silently, but text that is no whole number
    // costs one warning for each part, so "abc,100,12px" gives two. Spaces around a number and a
    // plus sign are accepted. Values other than 0 are held between 10 and 4000: "5,5000" becomes
    // 10 and 4000.
    const Row rows[] = {
        {"0,50,100,200", {0, 50, 100, 200}, 0},
        {",,", {}, 0},
        {"", {}, 0},
        {"-1,100", {100}, 0},
        {"abc,100,12px", {100}, 2},
        {" 75 ,+25", {75, 25}, 0},
        {"5,5000", {10, 4000}, 0},
    };
    // Static because the lambda below captures nothing and can still count in it; it is set to
    // zero again for each row.
    static int warnings = 0;
    System::Log::setOutput([](const System::Log::Type& type, const char*, const char*) {
        if (&type == &System::Log::Type::Warn)
            ++warnings;
    });
    for (const Row& row : rows) {
        warnings = 0;
        EXPECT_EQ(Menu::previewZoomEntries(row.text), row.zooms) << row.text;
        EXPECT_EQ(warnings, row.warnings) << row.text;
    }
    // Takes the counting lambda out again, so later tests don't log into it.
    System::Log::setOutput(nullptr);
}

TEST(PreviewZoomStep, SinglePrecisionRoundsHalfAwayAndHoldsTheRange) {
    struct Row {
        int32_t current, fit;
        bool in;
        int32_t expected;
    };
    // A step multiplies by 1.1 or 0.9, rounds and then applies the range. 15 * 1.1 = 16.5 goes up
    // to 17; 5 * 0.9 = 4.5 rounds to 5 and is lifted to 10; 3800 * 1.1 = 4180 is cut to 4000. A
    // current zoom of 0 starts from the fit, so 200 * 0.9 = 180.
    const Row rows[] = {
        {0, 37, true, 41}, {10, 0, false, 10}, {3800, 0, true, 4000}, {100, 0, false, 90},
        {5, 0, false, 10}, {15, 0, true, 17},  {0, 200, false, 180},  {4000, 0, true, 4000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Menu::steppedPreviewZoom(row.current, row.fit, row.in), row.expected)
            << row.current << " " << row.fit << " " << row.in;
}

// The real commands on the edit model: the render switches go through the edit commands, the timeline's
// through the pane views, the level meter into the settings document.
class ServiceDisplayTest : public TestSupport::CommandFixture {
protected:
    struct Views : Menu::PaneViews {
        // Presence in the map is what counts, so an entry holding false would still read as on.
        bool timelineSwitch(Menu::DisplaySwitch which) override { return on.count(which) != 0; }
        void setTimelineSwitch(Menu::DisplaySwitch which, bool value) override {
            calls.push_back(std::string("timeline ") + switchName(which) + " " + std::to_string(value));
        }
        void stepTimelineZoom(int32_t) override {}
        int32_t previewZoom() override { return 0; }
        int32_t previewFitZoom() override { return 100; }
        void setPreviewZoom(int32_t) override {}
        void relayoutPreview() override { calls.push_back("relayout"); }
        std::map<Menu::DisplaySwitch, bool> on;
        std::vector<std::string> calls;
        // Offers this object as the pane views for as long as it lives; the commands find it this
        // way, without being handed a pointer.
        System::Provider<Menu::PaneViews> provider{*this};
    };

    // Made before a test creates its Views, so the commands have to look the views up when they
    // are called, not when they are built.
    std::unique_ptr<Menu::DisplayCommands> commands = Menu::serviceDisplayCommands();
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
};

TEST_F(ServiceDisplayTest, EachSwitchIsLoggedAndStoredWhereItsOwnerKeepsIt) {
    using Menu::DisplaySwitch;
    Views views;
    struct Row {
        DisplaySwitch which;
        bool on;
        std::string line;
    };
    const Row rows[] = {
        {DisplaySwitch::GridXY, true, "Edit::EditCommand::setGridXY set xy grid enable=1"},
        {DisplaySwitch::CameraGrid, false, "Edit::EditCommand::setCameraGrid set camera grid enable=0"},
        {DisplaySwitch::TempoGrid, true, "Edit::EditCommand::setTempoGrid set tempo grid enable=1"},
        {DisplaySwitch::DisplayWaveform, false, "Edit::EditCommand::setWaveform set waveform enable=0"},
        {DisplaySwitch::VisibleLevelMeter, false,
         "Edit::EditCommand::setVisibleLevelMeter set visible level meter enable=0"},
    };
    for (const Row& row : rows) {
        // Emptied for each row, so the last line can't be left over from the switch before.
        infoLines().clear();
        commands->setDisplaySwitch(row.which, row.on);
        ASSERT_FALSE(infoLines().empty()) << switchName(row.which);
        EXPECT_EQ(infoLines().back(), row.line);
    }
    EXPECT_TRUE(user->switches[Edit::ViewSwitches::Switch::GridXY]);
    EXPECT_FALSE(user->switches[Edit::ViewSwitches::Switch::CameraGrid]);
    EXPECT_EQ(document->getValue("Player", "VisibleLevelMeter").text, "0");
    // Two of the five switches belong to the timeline and reach the views. The level meter asks
    // for a new preview layout instead, and the two grids kept by the edit model cause no call
    // here.
    EXPECT_EQ(views.calls,
              (std::vector<std::string>{"timeline TempoGrid 1", "timeline DisplayWaveform 0", "relayout"}));
}

TEST_F(ServiceDisplayTest, TheLevelMeterReadsOnUntilTheDocumentSaysOff) {
    // With nothing stored yet the meter counts as on. No Views exist in this test, so setting the
    // switch must also work without any pane to lay out again.
    EXPECT_TRUE(commands->displaySwitch(Menu::DisplaySwitch::VisibleLevelMeter));
    commands->setDisplaySwitch(Menu::DisplaySwitch::VisibleLevelMeter, false);
    EXPECT_FALSE(commands->displaySwitch(Menu::DisplaySwitch::VisibleLevelMeter));
    commands->setDisplaySwitch(Menu::DisplaySwitch::VisibleLevelMeter, true);
    EXPECT_EQ(document->getValue("Player", "VisibleLevelMeter").text, "1");
}

} // namespace
