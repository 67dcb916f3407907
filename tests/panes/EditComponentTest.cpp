/*
 * Drives the timeline edit pane in a small window and checks that scene state, child controls and
 * change notifications agree after calls, mouse messages, menu commands and service events. A test
 * prepares styles and settings first, makes the pane with makePane, acts on it, then reads the
 * result back from the scene, the pane and its bars and gauge. Most expected numbers come from one
 * geometry: an object area of 330 x 90 pixels, where zoom 10000 puts one frame on one pixel, so
 * 331 frames and 5 layers count as visible. Menus never open for real, since a test either runs
 * the command on the menu object or installs a runner that answers in its place.
 */
#include "TimelinePaneFixture.h"
#include "controls/ScrollBar.h"
#include "controls/WindowMenu.h"
#include "controls/ZoomGauge.h"
#include "core/Provider.h"
#include "panes/LayerHeaderControl.h"
#include "panes/TimeGaugeControl.h"
#include "platform/ui/Menu.h"
#include "render/RenderWorkerBase.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace TestSupport;
using Component::EditComponent;

// Key of the shift key in devices.held.
constexpr uint32_t kShift = 0x10;
// Serves both as a scroll target beyond the range and as the highest frame number an int32_t can
// hold.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Each layout breaks one rule: a missing gauge height, a missing header width, a zero, a negative
// number, and text where a number belongs. All five must fail with the same message.
TEST_F(TimelinePaneTest, LayoutSizesAboveZeroAreRequired) {
    const std::string good = kTimelineLayout;
    for (const char* layout :
         {"LayerHeaderWidth=60\nLayerHeight=20\n", "TimeGaugeHeight=20\nLayerHeight=20\n",
          "TimeGaugeHeight=20\nLayerHeaderWidth=60\nLayerHeight=0\n",
          "TimeGaugeHeight=-4\nLayerHeaderWidth=60\nLayerHeight=20\n",
          "TimeGaugeHeight=20\nLayerHeaderWidth=abc\nLayerHeight=20\n"}) {
        writeStyle(layout);
        // The exception is caught by hand because its text matters too. ADD_FAILURE is reached
        // only when makePane returns despite the bad layout.
        try {
            makePane();
            ADD_FAILURE() << layout;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("ini file parameter invalid format(int) or undefined."),
                      std::string::npos)
                << layout << error.what();
        }
    }
    // With the full layout back, the same fixture must make a pane, so the failed attempts may
    // leave nothing behind that blocks a later one.
    writeStyle(good);
    EditComponent& made = makePane();
    EXPECT_EQ(made.sizes.timeGaugeHeight, 20);
    EXPECT_EQ(made.sizes.layerHeaderWidth, 60);
    EXPECT_EQ(made.sizes.layerHeight, 20);
}

// With the scroll row below, it takes the bottom 10 of 120 pixels, from y 110. With the row above,
// it moves to y 0 and the gauge, headers and object area shift down by 10 at unchanged size. The
// vertical bar spans the full height, so it stays put.
TEST_F(TimelinePaneTest, ChildrenFollowTheScrollRowSide) {
    struct Place {
        const char* what;
        // The table is built before the pane exists, so it holds functions that fetch a control
        // later instead of pointers to controls.
        Window::WindowControl* (*control)(EditComponent&);
        Window::Rect below, above;
    };
    const Place places[] = {
        {"time gauge",
         [](EditComponent& p) -> Window::WindowControl* { return &p.timeGauge(); },
         {60, 0, 330, 20},
         {60, 10, 330, 20}},
        {"layer headers",
         [](EditComponent& p) -> Window::WindowControl* { return &p.layerHeaders(); },
         {0, 20, 60, 90},
         {0, 30, 60, 90}},
        {"object area",
         [](EditComponent& p) -> Window::WindowControl* { return &p.objectArea(); },
         {60, 20, 330, 90},
         {60, 30, 330, 90}},
        {"zoom gauge",
         [](EditComponent& p) -> Window::WindowControl* { return &p.zoomGauge(); },
         {0, 110, 60, 10},
         {0, 0, 60, 10}},
        {"horizontal bar",
         [](EditComponent& p) -> Window::WindowControl* { return &p.horizontalScrollBar(); },
         {60, 110, 330, 10},
         {60, 0, 330, 10}},
        {"vertical bar",
         [](EditComponent& p) -> Window::WindowControl* { return &p.verticalScrollBar(); },
         {390, 0, 10, 120},
         {390, 0, 10, 120}},
    };
    EditComponent& timeline = makePane();
    for (const Place& place : places)
        EXPECT_EQ(place.control(timeline)->fullRect(), place.below) << place.what;
    timeline.options.displayScrollBarUp = 1;
    // Setting the option alone is not relied on to move anything; procMove lays the children out
    // again for the new side.
    timeline.procMove();
    for (const Place& place : places)
        EXPECT_EQ(place.control(timeline)->fullRect(), place.above) << place.what;
}

// The range is the last used layer plus half a page, and at least one page: 20 + 5 / 2 = 22, while
// 0 + 2 gives way to 5. The top layer is then held between 0 and the maximum less 5, so 30 becomes
// 17 and -3 becomes 0. Without force the range does not shrink, which is why the fourth step still
// has 22 after the last used layer fell to 0. The steps share one pane and depend on their order.
TEST_F(TimelinePaneTest, VerticalRangeGrowsUntilForced) {
    EditComponent& timeline = makePane();
    struct Step {
        int32_t lastUsedLayer, top;
        bool force;
        int32_t maximum, shownTop;
    };
    // 5 layers are visible; the range reaches half a page past the last used layer.
    for (Step s : {Step{0, 3, false, 5, 0}, Step{20, 30, false, 22, 17}, Step{20, -3, false, 22, 0},
                   Step{0, 30, false, 22, 17}, Step{0, 30, true, 5, 0}}) {
        scene().lastUsedLayer = s.lastUsedLayer;
        timeline.updateVerticalScroll(s.top, s.force);
        EXPECT_EQ(timeline.visibleLayerCount, 5);
        EXPECT_EQ(timeline.layerMaximum, s.maximum) << s.lastUsedLayer << " " << s.top;
        EXPECT_EQ(scene().displayLayer, s.shownTop) << s.lastUsedLayer << " " << s.top;
        EXPECT_EQ(timeline.verticalScrollBar().maximum, s.maximum);
        EXPECT_EQ(timeline.verticalScrollBar().start(), s.shownTop);
        EXPECT_EQ(timeline.verticalScrollBar().end(), s.shownTop + 5);
        // Repeating the request must return false even when its top was out of range, because the
        // clamped result is what counts as a change.
        EXPECT_FALSE(timeline.updateVerticalScroll(s.top, false)) << "nothing changed";
    }
}

// The visible count is the area's width in frames plus one, and the range ends half a page past
// the last frame: 1000 + 331 / 2 = 1165, so the first frame stops at 1165 - 331 = 834. As with
// layers, only force lets the range shrink. The last step would overflow 32 bits, since kMax - 10
// + 82500 does not fit, so the sum must be limited before it is stored.
TEST_F(TimelinePaneTest, HorizontalRangeGrowsUntilForcedAndHoldsFarFrames) {
    EditComponent& timeline = makePane();
    std::vector<std::pair<int, int>> ranges;
    events->viewRangeListeners.add(this, [&](int first, int count) { ranges.emplace_back(first, count); });
    struct Step {
        int32_t lastFrame, zoom, first;
        bool force;
        int32_t visible, maximum, shownFirst;
    };
    for (Step s : {// An empty scene: the bar has no room to move.
                   Step{0, 10000, 50, true, 331, 331, 0}, Step{1000, 10000, 2000, false, 331, 1165, 834},
                   Step{0, 10000, 2000, false, 331, 1165, 834}, Step{0, 10000, 2000, true, 331, 331, 0},
                   // 330 pixels at the zoom 20 hold 165,000 frames.
                   Step{2000000000, 20, kMax, false, 165001, 2000082500, 2000082500 - 165001},
                   // Half a page past the frame limit stays at the 32-bit limit.
                   Step{kMax - 10, 20, kMax, true, 165001, kMax, kMax - 165001}}) {
        scene().lastFrame = s.lastFrame;
        timeline.applySceneZoom(Edit::FrameZoom{s.zoom, {}});
        // The zoom change may move the view range by itself. Clearing here leaves only what
        // updateHorizontalScroll reports.
        ranges.clear();
        timeline.updateHorizontalScroll(s.first, s.force);
        EXPECT_EQ(timeline.visibleFrameCount, s.visible) << s.lastFrame;
        EXPECT_EQ(timeline.frameMaximum, s.maximum) << s.lastFrame;
        EXPECT_EQ(scene().displayFrame, s.shownFirst) << s.lastFrame;
        EXPECT_EQ(scene().visibleFrameCount, s.visible);
        const Control::ScrollBarControl& bar = timeline.horizontalScrollBar();
        EXPECT_EQ(bar.maximum, s.maximum);
        EXPECT_EQ(bar.start(), s.shownFirst);
        // The line step is 100 frames at both zooms used here, so it does not scale with the zoom.
        EXPECT_EQ(bar.lineStep, 100);
        // A report is not demanded, because a call that finds the view range already right sends
        // none. If one came, its last values must match the scene.
        if (!ranges.empty()) {
            EXPECT_EQ(ranges.back(), std::make_pair(s.shownFirst, s.visible));
        }
        ranges.clear();
        EXPECT_FALSE(timeline.updateHorizontalScroll(s.first, false));
        EXPECT_TRUE(ranges.empty()) << "the view range did not change";
    }
}

// Going from zoom 10000 to 15000 with frame 1100 at 100 pixels, those pixels then hold about 66
// frames, so the view must start near 1034. The other cases do the same across far larger ratios
// in both directions. The scene is a million frames long so that the scroll limits do not
// interfere.
TEST_F(TimelinePaneTest, ZoomKeepsTheFrameUnderItsPixel) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 1000000;
    struct Case {
        int32_t first, from, to, frame;
    };
    for (Case c : {Case{1000, 10000, 15000, 1100}, Case{200000, 10000, 20, 200200},
                   Case{50000, 100000, 75, 50030}, Case{50000, 20, 100000, 100000}}) {
        timeline.applySceneZoom(Edit::FrameZoom{c.from, {}});
        timeline.updateHorizontalScroll(c.first, true);
        // Taken after the scroll and before the zoom, as xOf depends on both the first frame and
        // the zoom.
        const int64_t before = timeline.xOf(c.frame);
        timeline.setZoomAt(Edit::FrameZoom{c.to, {}}, c.frame);
        EXPECT_EQ(scene().zoom.value, c.to);
        EXPECT_EQ(timeline.zoomGauge().zoom.value, c.to);
        EXPECT_EQ(timeline.zoomGauge().level, Edit::FrameZoom::indexOf(c.to));
        // The view starts on a whole frame, so the pixel cannot be kept exactly. In the first case
        // 66 frames at 1.5 pixels give 99 instead of 100, just within the tolerance.
        EXPECT_NEAR(double(timeline.xOf(c.frame)), double(before), 1.0) << c.from << " " << c.to;
    }
}

// The gauge falls back to 10000 for its value but reports level -1, so code that uses the level as
// an index has to allow for a negative one.
TEST_F(TimelinePaneTest, ZoomGaugeReplacesAZoomOutsideTheTable) {
    EditComponent& timeline = makePane();
    timeline.applySceneZoom(Edit::FrameZoom{12345, {}});
    EXPECT_EQ(timeline.zoomGauge().zoom.value, 10000);
    EXPECT_EQ(timeline.zoomGauge().level, -1);
}

// A pixel left of the area makes its frame the new first one: 1000 - 20 = 980. One to the right
// scrolls just far enough: frame 1340 with the view from 1011 lies at pixel 329, the last of the
// 330. The frame itself is held inside the scene, so 1000 - 2000 becomes 0 and 99834 + 400 becomes
// 100000.
TEST_F(TimelinePaneTest, CursorAtAPixelTurnsThePageOutsideTheArea) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 100000;
    std::vector<int> cursorFrames;
    events->frameListeners.add(this, [&](int frame) { cursorFrames.push_back(frame); });
    struct Case {
        int32_t first, x, cursor, shownFirst;
    };
    // 331 frames visible; the first frame goes up to 100165 − 331.
    for (Case c : {Case{0, 10, 10, 0}, Case{1000, -20, 980, 980}, Case{1000, -2000, 0, 0},
                   Case{1000, 340, 1340, 1011}, Case{99834, 400, 100000, 99834}}) {
        // Cursor frame 5 differs from the result of each case, so every case really moves the
        // cursor and has one notification to send. The list is cleared afterwards because the
        // preparation may notify as well.
        timeline.scrollTo(0, c.first, 5);
        cursorFrames.clear();
        timeline.setCursorFrameAt(c.x);
        EXPECT_EQ(scene().cursorFrame, c.cursor) << c.first << " " << c.x;
        EXPECT_EQ(scene().displayFrame, c.shownFirst) << c.first << " " << c.x;
        EXPECT_EQ(cursorFrames, std::vector<int>{c.cursor}) << c.first << " " << c.x;
        EXPECT_EQ(timeline.paintedCursorFrame, c.cursor);
    }
    cursorFrames.clear();
    // Maps the cursor to its pixel and back, which must give the same frame and therefore no
    // notification.
    timeline.setCursorFrameAt(int32_t(timeline.xOf(scene().cursorFrame)));
    EXPECT_TRUE(cursorFrames.empty()) << "the cursor is there already";
}

// The cases form one sequence on shared state. A plain move to 40 only sets the anchor; shift to
// 70 selects 40 to 70, and shift to 10 turns the range over to 10 to 40 while the anchor stays at
// 40. Repeating that notifies nobody. With the mode off, or without shift, the existing range
// stays and just the anchor moves.
TEST_F(TimelinePaneTest, ShiftExtendsTheFrameSelectionFromTheAnchor) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 1000;
    std::vector<std::pair<int, int>> selections;
    events->selectionRangeListeners.add(this,
                                        [&](int start, int end) { selections.emplace_back(start, end); });
    struct Case {
        bool shift;
        int32_t mode, frame, first, last, anchor;
        size_t notified;
    };
    for (Case c : {Case{false, 1, 40, -1, -1, 40, 0}, Case{true, 1, 70, 40, 70, 40, 1},
                   Case{true, 1, 10, 10, 40, 40, 1}, Case{true, 1, 10, 10, 40, 40, 0},
                   Case{true, 0, 90, 10, 40, 90, 0}, Case{false, 1, 20, 10, 40, 20, 0}}) {
        // Keys held for the previous case would otherwise still count as pressed.
        devices.held.clear();
        if (c.shift)
            devices.held[kShift] = true;
        edit->options.moveFrameSelectRangeMode = c.mode;
        selections.clear();
        timeline.setFrameSelection(c.frame);
        EXPECT_EQ(scene().selectionFirst, c.first) << c.frame;
        EXPECT_EQ(scene().selectionLast, c.last) << c.frame;
        EXPECT_EQ(scene().selectionAnchor, c.anchor) << c.frame;
        EXPECT_EQ(selections.size(), c.notified) << c.frame;
    }
}

// A frame out of view is put half a page from the left: 5000 - 331 / 2 = 4835, and for frame 100
// the negative result becomes 0. Frame 331 still counts as in view from frame 0, so the check
// allows first frame plus visible count itself.
TEST_F(TimelinePaneTest, CursorOutOfViewIsCentred) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 100000;
    struct Case {
        int32_t first, frame, shownFirst;
    };
    for (Case c : {Case{0, 200, 0}, Case{0, 331, 0}, Case{0, 5000, 5000 - 165}, Case{9000, 100, 0}}) {
        timeline.scrollTo(0, c.first, 0);
        // The frame is set on the edit service and not on the pane, so this also covers the pane
        // following the service.
        edit->setCurrentFrame(c.frame);
        EXPECT_EQ(scene().displayFrame, c.shownFirst) << c.frame;
        EXPECT_EQ(timeline.paintedCursorFrame, c.frame);
    }
}

// The cursor stands at 800 when the scene shrinks to 300 frames. The update notice must pull it
// back to the last frame, even though the notice carries no object.
TEST_F(TimelinePaneTest, EditsKeepTheCursorInsideTheScene) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 1000;
    timeline.scrollTo(0, 0, 800);
    scene().lastFrame = 300;
    events->objectUpdatedListeners.notify(nullptr);
    EXPECT_EQ(scene().cursorFrame, 300);
    EXPECT_EQ(timeline.paintedCursorFrame, 300);
}

// Unlike a cursor move, playback does not centre: a frame outside the view becomes the first one
// of the new page, as 332 does from page 0 and 100 does when playback is behind page 5000. Frame
// 331 does not turn the page yet.
TEST_F(TimelinePaneTest, PlaybackTurnsPagesAtTheRightEdge) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 100000;
    struct Case {
        int32_t first, frame, shownFirst;
    };
    for (Case c : {Case{0, 300, 0}, Case{0, 331, 0}, Case{0, 332, 332}, Case{5000, 100, 100}}) {
        timeline.scrollTo(0, c.first, 0);
        events->videoRenderedListeners.notify(Render::RenderTaskType::Playback, c.frame);
        EXPECT_EQ(scene().displayFrame, c.shownFirst) << c.frame;
        // Frame 50000 lies far outside each page used here, so the view would surely move if edit
        // renders were followed too.
        events->videoRenderedListeners.notify(Render::RenderTaskType::Edit, 50000);
        EXPECT_EQ(scene().displayFrame, c.shownFirst) << "only playback frames turn pages";
    }
}

// The values are written straight into the scene, and the scene notification is what brings the
// pane in line with them. Zoom 2000 puts five frames on a pixel, hence 330 * 5 + 1 visible frames.
// The selection anchor is taken from the scene's cursor.
TEST_F(TimelinePaneTest, SceneSwitchAppliesTheScenesView) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 100000;
    scene().zoom.set(2000);
    scene().displayFrame = 3000;
    scene().cursorFrame = 3100;
    scene().name = u"場面";
    events->sceneListeners.notify(0);
    EXPECT_EQ(timeline.zoomGauge().zoom.value, 2000);
    EXPECT_EQ(timeline.visibleFrameCount, 330 * 5 + 1);
    EXPECT_EQ(timeline.horizontalScrollBar().start(), 3000);
    EXPECT_EQ(timeline.sceneButton().label, u"場面");
    EXPECT_EQ(scene().selectionAnchor, 3100);
}

// Each step starts from the view the previous one left. Zooming in keeps 66 whole frames before
// the cursor, which is 1100 - 66 = 1034 and 99 pixels. Zooming back turns those 99 pixels into 99
// frames, so the view ends at 1001 and not at the 1000 it came from.
TEST_F(TimelinePaneTest, BarsAndGaugeAskThePaneToScrollAndZoom) {
    EditComponent& timeline = makePane();
    scene().lastFrame = 100000;
    scene().lastUsedLayer = 40;
    timeline.scrollTo(10, 1000, 1100);
    struct Step {
        const char* what;
        int32_t x, y, wheel;
        int32_t top, first, zoom;
    };
    // The horizontal bar moves 100 frames a notch, the vertical one a layer; the zoom gauge steps the
    // zoom about the cursor frame, which stays near 100 pixels from the area's left edge.
    for (Step s : {Step{"horizontal bar", 200, 115, -120, 10, 1100, 10000},
                   Step{"horizontal bar", 200, 115, 120, 10, 1000, 10000},
                   Step{"vertical bar", 395, 60, -120, 11, 1000, 10000},
                   Step{"zoom gauge", 30, 115, 120, 11, 1100 - 100 * 10000 / 15000, 15000},
                   Step{"zoom gauge", 30, 115, -120, 11, 1001, 10000}}) {
        devices.now += 1000; // past the time in which the wheel stays with its last target
        send(MessageKind::MouseWheel, s.x, s.y, s.wheel);
        EXPECT_EQ(scene().displayLayer, s.top) << s.what;
        EXPECT_EQ(scene().displayFrame, s.first) << s.what;
        EXPECT_EQ(scene().zoom.value, s.zoom) << s.what;
        EXPECT_EQ(scene().cursorFrame, 1100) << s.what;
    }
}

// ---- options ----

// Answers menus with a chosen command and keeps what the menu held when it ran.
class MenuAnswer {
public:
    MenuAnswer() {
        Platform::Ui::Menu::setRunner([this](Platform::Ui::Menu& menu, int, int) {
            enabled = menu.isItemEnabled(Window::RootMenu::FirstCommandId);
            texts.clear();
            for (int i = 0; i < menu.itemCount(); ++i)
                texts.push_back(menu.textAt(i));
            return answer;
        });
    }
    ~MenuAnswer() { Platform::Ui::Menu::setRunner({}); }

    uint32_t answer = 0;
    bool enabled = false;
    std::vector<std::u16string> texts;
};

// Each command is run twice, so a switch is seen in both states and ends at its initial value for
// the items that follow. Some switches live in the edit service's options and others in the pane's
// own, and the pointers in the table read whichever one the command must change.
TEST_F(TimelinePaneTest, OptionsMenuFlipsEachSwitchAndMarksIt) {
    EditComponent& timeline = makePane();
    Edit::EditOptions& keys = edit->options;
    Component::EditDisplayOptions& own = timeline.options;
    struct Item {
        // Added to FirstCommandId to get the command. Offset 2 is left out because it opens the
        // tempo dialog and is no switch.
        uint32_t offset;
        const char16_t* text;
        int32_t* value;
        int32_t initial;
    };
    const Item items[] = {
        {0, u"グリッド(BPM)の表示", &own.tempoGrid, 0},
        {1, u"音声波形の表示", &own.displayWaveform, 1},
        {3, u"選択オブジェクトの追従", &keys.moveFrameFollowFocusObject, 0},
        {4, u"シングルクリックでオブジェクトをフォーカス(レイヤー)", &keys.singleClickFocusLayerObject, 1},
        {5, u"クリック時にオブジェクトのグループを選択(レイヤー)", &keys.clickLayerObjectSelectGroup, 1},
        {6, u"オブジェクトのスナップ(レイヤー)", &keys.layerObjectMoveSnap, 1},
        {7, u"マウスホイールで縦スクロール(レイヤー)", &own.layerWheelMode, 0},
        {8, u"中間点追加・分割を現在のフレームで行う", &keys.addSectionSplitByCursorFrame, 0},
        {9, u"動画ファイルのドラッグ＆ドロップ時に音声を分離", &own.separateVideoAudio, 0},
        {10, u"空のシーンへのドラッグ＆ドロップ時にシーン設定を合わせる", &keys.adjustSceneByDropFile, 0},
        {11, u"音声波形を絶対値で表示", &own.displayAbsoluteWaveform, 0},
        {12, u"音声波形表示時はオブジェクト名を非表示", &own.hideObjectNameWaveform, 0},
        {13, u"オブジェクト名を常に先頭から表示", &own.displayObjectNameFromHead, 0},
        {14, u"オブジェクトの区間変更時に時間を表示", &own.showMoveObjectTime, 1},
        {15, u"対象レイヤー範囲を表示", &own.displayLayerRange, 1},
        {16, u"スクロールバーを上側に表示", &own.displayScrollBarUp, 0},
    };
    for (const Item& item : items) {
        const uint32_t id = Window::RootMenu::FirstCommandId + item.offset;
        for (int32_t flip = 0; flip < 2; ++flip) {
            const int32_t expected = flip == 0 ? item.initial : 1 - item.initial;
            // A new menu is filled for each run, since the check marks are set from the values at
            // the time of filling.
            Window::PopupMenu menu;
            timeline.appendOptionsMenu(menu);
            EXPECT_EQ(menu.menu().itemText(id), std::u16string(item.text));
            EXPECT_EQ(*item.value, expected);
            EXPECT_EQ(menu.menu().isItemChecked(id), expected > 0) << item.offset;
            menu.runCommand(id);
            EXPECT_EQ(*item.value, 1 - expected) << item.offset;
        }
    }
    Window::PopupMenu menu;
    timeline.appendOptionsMenu(menu);
    // textAt counts positions while itemText takes a command id, so this entry at position 3 is
    // not the command with offset 3.
    EXPECT_EQ(menu.menu().textAt(3), u"オプション");
    EXPECT_EQ(menu.menu().itemText(Window::RootMenu::FirstCommandId + 2), u"グリッド(BPM)の設定");
    EXPECT_FALSE(menu.menu().isItemChecked(Window::RootMenu::FirstCommandId + 2));
}

// The grid starts off and the waveform on, so the first run logs enable=1 for one and enable=0 for
// the other.
TEST_F(TimelinePaneTest, DisplaySwitchesWriteTheirInfoLines) {
    EditComponent& timeline = makePane();
    LogCapture log;
    struct Item {
        uint32_t offset;
        std::vector<std::string> lines;
    };
    for (const Item& item : {Item{0,
                                  {"Edit::EditCommand::setTempoGrid: set tempo grid enable=1",
                                   "Edit::EditCommand::setTempoGrid: set tempo grid enable=0"}},
                             Item{1,
                                  {"Edit::EditCommand::setWaveform: set waveform enable=0",
                                   "Edit::EditCommand::setWaveform: set waveform enable=1"}}}) {
        // Drops the lines of the previous item, because the comparison covers all info lines
        // captured so far.
        log.clear();
        for (int i = 0; i < 2; ++i) {
            Window::PopupMenu menu;
            timeline.appendOptionsMenu(menu);
            menu.runCommand(Window::RootMenu::FirstCommandId + item.offset);
        }
        EXPECT_EQ(log.of(System::Log::Type::Info), item.lines);
    }
}

// The service has a member of its own beside the option of the same name. The menu command has to
// update both, and flipping just the option would fail here.
TEST_F(TimelinePaneTest, FollowingTheFocusReachesTheEditService) {
    EditComponent& timeline = makePane();
    Window::PopupMenu menu;
    timeline.appendOptionsMenu(menu);
    menu.runCommand(Window::RootMenu::FirstCommandId + 3);
    EXPECT_TRUE(edit->moveFrameFollowFocusObject);
}

TEST_F(TimelinePaneTest, OptionsLoadAndSaveInTheEditGroup) {
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
    // Written before makePane, because the pane reads its options while it is being made.
    document->getValue("Edit", "LayerWheelMode") = System::IniFile::VALUE("1", nullptr, 0);
    document->getValue("Edit", "displayScrollBarUp") = System::IniFile::VALUE("1", nullptr, 0);
    EditComponent& timeline = makePane();
    EXPECT_EQ(timeline.options.layerWheelMode, 1);
    EXPECT_EQ(timeline.options.displayScrollBarUp, 1);
    // The loaded option must already count in the first layout, as no procMove is called here.
    EXPECT_EQ(timeline.timeGauge().fullRect().y, 10) << "the scroll row starts above";
    timeline.options.tempoGrid = 1;
    // Destroying the pane is what saves the options. The timeline reference is dead from here on,
    // so only the document is read.
    pane.reset();
    EXPECT_EQ(document->getValue("Edit", "TempoGrid").toInt(), 1);
}

// The tempo dialog as the dialog framework will give it: answers with fixed values.
class TempoDialogDouble : public Component::TempoGridDialog {
public:
    // Keeps the values the pane passed in, then overwrites them only when confirming. On a cancel
    // the caller gets its own values back untouched.
    bool editTempoGrid(Component::TempoGridValues& values) override {
        shown = values;
        if (confirm)
            values = answer;
        return confirm;
    }

    bool confirm = true;
    // These fractions are exact in binary, so the test can compare the floats for equality.
    Component::TempoGridValues answer{150.5f, 3, -1.25f};
    Component::TempoGridValues shown{};
    // Offers this object as the tempo dialog while it lives, so the pane finds it without being
    // handed it. As the last member it is set up after the values it answers with and goes before
    // them.
    System::Provider<Component::TempoGridDialog> provider{*this};
};

// The cancelled round comes first and must change nothing, so both rounds expect the dialog to
// open with 120 and 4. In the other order the second round would open with the confirmed values.
TEST_F(TimelinePaneTest, TempoDialogWritesTheSceneAndTheProjectDefaults) {
    EditComponent& timeline = makePane();
    int updates = 0;
    events->objectUpdatedListeners.add(this, [&](const std::shared_ptr<Edit::Object>&) { ++updates; });
    TempoDialogDouble dialog;
    for (bool confirm : {false, true}) {
        dialog.confirm = confirm;
        Window::PopupMenu menu;
        timeline.appendOptionsMenu(menu);
        menu.runCommand(Window::RootMenu::FirstCommandId + 2);
        EXPECT_EQ(dialog.shown.beatsPerMinute, 120.0f);
        EXPECT_EQ(dialog.shown.beatsPerBar, 4);
        const Component::TempoGridValues now =
            confirm ? dialog.answer : Component::TempoGridValues{120.0f, 4, 0.0f};
        EXPECT_EQ(scene().tempoBeatPerMinute, now.beatsPerMinute) << confirm;
        EXPECT_EQ(scene().tempoBeatTime, now.beatsPerBar) << confirm;
        EXPECT_EQ(scene().tempoOffsetTime, now.offsetSeconds) << confirm;
        // The count runs over both rounds: none after the cancel and a single notice for the
        // confirm, although three values changed.
        EXPECT_EQ(updates, confirm ? 1 : 0);
    }
    EXPECT_EQ(settings->tempoBeatPerMinute, 150.5f);
    EXPECT_EQ(settings->tempoBeatTime, 3);
    EXPECT_EQ(settings->tempoOffsetTime, -1.25f);
}

// The fixture's own pane is not in the instance slot, so recreating it must throw. Once moved into
// the slot it can be replaced, but only later from the message loop, because the caller may be a
// handler of the very pane that is to be destroyed.
TEST_F(TimelinePaneTest, RecreatingReplacesTheOneInstance) {
    makePane();
    try {
        pane->recreateClient();
        ADD_FAILURE() << "no instance was made";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("singleton instance not created."), std::string::npos);
    }
    std::unique_ptr<EditComponent>& slot = EditComponent::instance();
    slot = std::move(pane);
    slot->paintedCursorFrame = 12345; // a mark the new pane does not carry
    slot->recreateClient();
    EXPECT_EQ(slot->paintedCursorFrame, 12345) << "not inside the handler that asked";
    // Posted after the recreation, so the loop replaces the pane first and then ends.
    ui.loop().post([this] { ui.loop().quit(); });
    ui.loop().run();
    ASSERT_TRUE(slot);
    // A new pane has painted no cursor yet, which -1 stands for. This tells it from the marked
    // one.
    EXPECT_EQ(slot->paintedCursorFrame, -1);
    EXPECT_FALSE(slot->hidden());
    // The slot belongs to EditComponent and would outlive the fixture, so the pane is destroyed
    // here while the window and services it uses still exist.
    slot.reset();
}

} // namespace

namespace {

// Answers every menu with the item at a position and keeps the texts, marks and states it showed.
class SceneMenuAnswer {
public:
    // A negative position answers 0, which runs no command. The lists are not cleared between
    // menus, so one object should serve one menu.
    explicit SceneMenuAnswer(int position) {
        Platform::Ui::Menu::setRunner([this, position](Platform::Ui::Menu& menu, int, int) {
            for (int i = 0; i < menu.itemCount(); ++i) {
                const uint32_t id = menu.idAt(i);
                texts.push_back(menu.textAt(i));
                checked.push_back(menu.isItemChecked(id));
                enabled.push_back(menu.isItemEnabled(id));
            }
            return position < 0 ? 0u : menu.idAt(position);
        });
    }
    // The runner holds a pointer to this object and must be removed before the object is gone.
    ~SceneMenuAnswer() { Platform::Ui::Menu::setRunner({}); }

    std::vector<std::u16string> texts;
    std::vector<bool> checked, enabled;
};

// The menu lists the root scene, then Intro and Outro, so position 2 picks the scene with id 5.
// The marks are recorded while the menu shows, before the switch, which is why the first entry is
// still the checked one.
TEST_F(TimelinePaneTest, SceneButtonSwitchesScenes) {
    edit->project.findOrCreateScene(4)->setName(u"Intro");
    edit->project.findOrCreateScene(5)->setName(u"Outro");
    EditComponent& timeline = makePane();
    const Window::Rect button = timeline.sceneButton().visibleRect();
    {
        SceneMenuAnswer answer(2);
        send(MessageKind::LButtonDown, button.x + 5, button.y + 5);
        send(MessageKind::LButtonUp, button.x + 5, button.y + 5);
        ASSERT_EQ(answer.texts.size(), 3u);
        EXPECT_EQ(answer.texts[1], u"Intro");
        EXPECT_EQ(answer.checked, (std::vector<bool>{true, false, false}));
    }
    EXPECT_EQ(scene().id, 5);
    EXPECT_EQ(timeline.sceneButton().label, u"Outro");
    // The tip text is filled in on hover, so it has to be asked for before it is compared.
    timeline.sceneButton().onMouseHover();
    EXPECT_EQ(timeline.sceneButton().toolTipText, scene().getInformationText());
}

// The right button opens a menu of commands in place of the scene list. The answer -1 chooses
// nothing, so the scene stays as it was.
TEST_F(TimelinePaneTest, SceneButtonRightMenuHoldsTheSceneCommands) {
    EditComponent& timeline = makePane();
    const Window::Rect button = timeline.sceneButton().visibleRect();
    SceneMenuAnswer answer(-1);
    send(MessageKind::RButtonDown, button.x + 5, button.y + 5);
    send(MessageKind::RButtonUp, button.x + 5, button.y + 5);
    EXPECT_EQ(answer.texts,
              (std::vector<std::u16string>{u"シーンを新規作成", u"シーンを複製", u"シーンの設定",
                                           u"シーン名を変更", u"シーンを削除"}));
    EXPECT_EQ(answer.enabled, (std::vector<bool>{true, true, true, true, false})) << "the root scene stays";
}

} // namespace
