/*
 * Drives a playback control bar with simulated mouse messages and a hand-advanced clock, then
 * checks the scene, the child controls and the notifications that result. Clicks change the
 * scene's cursor, playing state or selection, and the bar's counter, track and button icons are
 * expected to follow. Rendered frames arrive when a test ticks, so the timing of playback is exact
 * and repeatable. The selection and zoom arithmetic is also checked directly as free functions.
 * The last tests place a preview view above the bar and zoom or pan it by dragging.
 */
#include "panes/PlayerBar.h"

#include "PlaybackDoubles.h"
#include "TimelinePaneFixture.h"
#include "controls/ButtonControl.h"
#include "controls/ButtonIcons.h"
#include "controls/TrackBar.h"
#include "core/Text.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "panes/PreviewView.h"
#include "platform/ui/Menu.h"
#include "render/MoviePlayer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace TestSupport;
using Component::FrameSelection;
using Component::PlayerNavigateControl;
using namespace PaneTest;

// The bar 400 x 30 at the bottom of a 400 x 120 pane, on a movie player with a clock, workers and a
// voice that the test drives. The scene has frames 0 to 30 at 30 fps.
class PlayerBarTest : public TimelinePaneTest {
protected:
    // The order matters: the settings file is written before the service that reads it is made,
    // the host exists before the bar is built on its controls, and the refresh comes last, once
    // the scene, player and listener are in place.
    void SetUp() override {
        TimelinePaneTest::SetUp();
        folder.writeFile("install/style.conf", std::string("[Font]\nControl=12\nPreviewTime=12\n[Color]\n") +
                                                   kRangeColours + kTimelineColours +
                                                   "OutsideDisplay=0000ff\n[Layout]\n" + kTimelineLayout);
        // Reset first, so that the old service is gone before the new one is constructed; a plain
        // assignment would construct the new one while the old one still lives.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
        scene().lastFrame = 30;
        host = std::make_unique<TestPane>();
        host->updateRect(false);
        player = std::make_unique<Render::MoviePlayer>(
            *edit, Render::MoviePlayer::Sources{clock, video, audio, sound});
        bar = std::make_unique<PlayerNavigateControl>(host->controls, 30, *edit, formats);
        bar->procMove();
        // Registered under this, the key TearDown uses to remove it; the lambda writes to a
        // member, so it must not outlive the fixture.
        events->selectionRangeListeners.add(this, [this](int start, int end) {
            ranges.push_back({start, end});
        });
        bar->refresh();
    }
    // Takes things down in the reverse order of SetUp: the bar goes before the player and before
    // the host whose controls it was built on, and the base fixture goes last.
    void TearDown() override {
        events->removeListeners(this);
        bar.reset();
        player.reset();
        host.reset();
        TimelinePaneTest::TearDown();
    }

    // Presses and releases at the centre of the button's current rectangle, so a click depends on
    // the layout being right as well as on the button's handler.
    void click(PlayerNavigateControl::Button which) {
        const Window::Rect& at = bar->button(which).rect();
        send(MessageKind::LButtonDown, at.x + at.width / 2, at.y + at.height / 2);
        send(MessageKind::LButtonUp, at.x + at.width / 2, at.y + at.height / 2);
    }
    // One tick of the UI loop after the render threads delivered what was asked.
    void tick(double seconds = 0.012) {
        // The clock moves first, then finished work is delivered, then the timers run. Work that
        // the timers ask for is therefore delivered on the next tick at the earliest, which is why
        // playback needs more than one tick to show its first frame.
        clock.advance(seconds);
        video.deliverAll();
        audio.deliverAll();
        timers.fireAll();
    }
    bool enabled(PlayerNavigateControl::Button which) const { return bar->button(which).enabled; }

    // The clock, workers and voice are declared before the player that is built on them, so they
    // are destroyed after it.
    ManualClock clock;
    HeldVideo video;
    HeldAudio audio;
    HoldingSound sound;
    std::unique_ptr<TestPane> host;
    std::unique_ptr<Render::MoviePlayer> player;
    std::unique_ptr<PlayerNavigateControl> bar;
    std::vector<FrameSelection> ranges;
};

TEST_F(PlayerBarTest, ChildrenFollowTheBarHeight) {
    // Strip from 6 to 394; the bar ends 224 before its right edge, then 6 pixels and the button row of
    // 186 pixels, 6 pixels and the 46 of the two slider buttons.
    const Window::Rect counter = bar->counter().rect();
    // The pane is 120 high and the bar 30, so the bar's top is at 90.
    EXPECT_EQ(counter.x, 6);
    EXPECT_EQ(counter.y, 90);
    EXPECT_EQ(counter.height, 30);
    const Window::Rect track = bar->positionBar().rect();
    // The counter's width is not fixed here, so the track's left edge is checked relative to it;
    // the right edge is fixed at 394 - 224 = 170.
    EXPECT_EQ(track.x, counter.x + counter.width + 8);
    EXPECT_EQ(track.x + track.width, 394 - 224);
    for (size_t i = 0; i < PlayerNavigateControl::ButtonCount; ++i) {
        const Window::Rect button = bar->button(PlayerNavigateControl::Button(i)).rect();
        // The first button starts at 176, 6 pixels after the track ends, and the pitch of 24 is an
        // 18 pixel button plus a 6 pixel gap.
        EXPECT_EQ(button.x, 394 - 218 + int32_t(i) * 24) << i;
        // Centred in the bar: 90 + (30 - 18) / 2 = 96.
        EXPECT_EQ(button.y, 96) << i;
        EXPECT_EQ(button.width, 18) << i;
        EXPECT_EQ(button.height, 18) << i;
    }
    // The last of the row starts at 176 + 7 x 24 = 344 and ends at 362, leaving 6 pixels before
    // the volume button at 368.
    EXPECT_EQ(bar->button(PlayerNavigateControl::SelectionEnd).rect().x + 18, 394 - 32);
}

TEST_F(PlayerBarTest, PlayPauseAndStopDriveThePlayerAndTheButton) {
    Control::IconButtonControl& play = bar->button(PlayerNavigateControl::Play);
    edit->setCurrentFrame(3);
    // Frame 3 at 30 fps is 0.10 seconds; the last two digits are hundredths of a second.
    EXPECT_EQ(bar->counter().text(), u"00:00:00.10");

    click(PlayerNavigateControl::Play);
    ASSERT_TRUE(scene().playing);
    EXPECT_EQ(play.shape, &Control::IconPause);
    EXPECT_EQ(play.toolTipText, u"プレビュー一時停止");
    // Each tick is one frame long, so playback is not late and should reach 9 without passing over
    // it.
    while (scene().playFrame < 9)
        tick(1.0 / 30);
    EXPECT_EQ(bar->counter().text(), u"00:00:00.30");
    EXPECT_EQ(bar->positionBar().value, 9);
    // While playing the timeline's visible range is not marked.
    EXPECT_EQ(bar->positionBar().rangeA().start, bar->positionBar().rangeA().end);

    click(PlayerNavigateControl::Play); // pause: the cursor stays on the frame shown last
    EXPECT_FALSE(scene().playing);
    EXPECT_EQ(scene().cursorFrame, 9);
    EXPECT_EQ(play.shape, &Control::IconTriangleRight);
    EXPECT_EQ(play.toolTipText, u"プレビュー再生");
    EXPECT_EQ(bar->positionBar().value, 9);

    // This playback begins at 9, where the pause left the cursor, so the stop below must return to
    // 9 and not to the 3 of the first playback.
    click(PlayerNavigateControl::Play);
    while (scene().playFrame < 14)
        tick(1.0 / 30);
    click(PlayerNavigateControl::Stop); // stop: back to where this playback began
    EXPECT_FALSE(scene().playing);
    EXPECT_EQ(scene().cursorFrame, 9);
    EXPECT_EQ(bar->counter().text(), u"00:00:00.30");
    EXPECT_EQ(play.shape, &Control::IconTriangleRight);

    click(PlayerNavigateControl::Stop); // nothing plays: nothing changes
    EXPECT_EQ(scene().cursorFrame, 9);
}

TEST_F(PlayerBarTest, LateFramesAreSkippedAndTheEndStopsOnTheLastFrame) {
    std::vector<int> shown;
    events->videoRenderedListeners.add(this,
                                       [&](Render::RenderTaskType, int frame) { shown.push_back(frame); });
    edit->setCurrentFrame(20);
    click(PlayerNavigateControl::Play);
    tick(0.2);  // the frames are asked for
    tick(0.14); // and delivered; the first is due
    ASSERT_EQ(shown, std::vector<int>{20});
    // 0.1 seconds is three frames at 30 fps, so 23 is the newest due frame; 21 and 22 are never
    // reported as shown.
    tick(0.1); // three frames fell due at once: those whose successor is due are passed over
    EXPECT_EQ(shown, (std::vector<int>{20, 23}));
    EXPECT_EQ(scene().playFrame, 23);
    EXPECT_EQ(bar->positionBar().value, 23);
    // 23 / 30 is 0.7666 seconds, so the counter cuts off the rest instead of rounding up to 77.
    EXPECT_EQ(bar->counter().text(), u"00:00:00.76");
    // A default tick of 0.012 seconds is shorter than a frame's 0.033, so no more frames are
    // skipped. The seven left need about 0.23 seconds, some 20 ticks; the limit of 100 ends the
    // loop if playback never does.
    for (int i = 0; i < 100 && scene().playing; ++i)
        tick();
    ASSERT_FALSE(scene().playing);
    EXPECT_EQ(shown, (std::vector<int>{20, 23, 24, 25, 26, 27, 28, 29, 30}));
    EXPECT_EQ(scene().cursorFrame, 30);
    EXPECT_EQ(bar->button(PlayerNavigateControl::Play).shape, &Control::IconTriangleRight);
    EXPECT_FALSE(enabled(PlayerNavigateControl::NextFrame));
    EXPECT_TRUE(enabled(PlayerNavigateControl::PreviousFrame));
    EXPECT_EQ(bar->counter().text(), u"00:00:01.00");
}

TEST_F(PlayerBarTest, ButtonStatesFollowTheCursorAndTheFocusObject) {
    struct Case {
        int32_t cursor;
        bool focus;
        bool previousFrame, nextFrame, previousSection, nextSection;
    };
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 10, 20);
    // Set again after the object is made, so that frame 30 is the end for the cases below whatever
    // the insertion did to it.
    scene().lastFrame = 30;
    // The frame buttons depend on the scene's ends, 0 and 30. The section buttons need a focus
    // object, here frames 10 to 20: previous is on when the cursor is past 10, next when it is
    // before 20. At 25, outside the object, previous still works.
    for (const Case& c :
         {Case{0, false, false, true, false, false}, Case{30, false, true, false, false, false},
          Case{10, true, true, true, false, true}, Case{15, true, true, true, true, true},
          Case{20, true, true, true, true, false}, Case{25, true, true, true, true, false}}) {
        SCOPED_TRACE(c.cursor);
        // The focus is assigned straight to the field, so the button states are refreshed
        // explicitly below.
        scene().focusObject = c.focus ? object : nullptr;
        edit->setCurrentFrame(c.cursor);
        bar->updateButtonStates();
        EXPECT_EQ(enabled(PlayerNavigateControl::PreviousFrame), c.previousFrame);
        EXPECT_EQ(enabled(PlayerNavigateControl::NextFrame), c.nextFrame);
        EXPECT_EQ(enabled(PlayerNavigateControl::PreviousSection), c.previousSection);
        EXPECT_EQ(enabled(PlayerNavigateControl::NextSection), c.nextSection);
    }
}

TEST_F(PlayerBarTest, FrameButtonsStepTheCursorAndThePositionBarSetsIt) {
    edit->setCurrentFrame(5);
    click(PlayerNavigateControl::NextFrame);
    EXPECT_EQ(scene().cursorFrame, 6);
    click(PlayerNavigateControl::PreviousFrame);
    click(PlayerNavigateControl::PreviousFrame);
    EXPECT_EQ(scene().cursorFrame, 4);
    EXPECT_EQ(bar->positionBar().value, 4);
    // The link runs both ways: the steps above moved the track through the cursor, and here the
    // track moves the cursor.
    bar->positionBar().setValue(17);
    EXPECT_EQ(scene().cursorFrame, 17);
    EXPECT_EQ(bar->positionBar().value, 17);
}

TEST_F(PlayerBarTest, SelectionStartAndEndRules) {
    struct Case {
        FrameSelection before;
        int32_t cursor;
        bool start; // set start, else set end
        FrameSelection after;
    };
    // Frame count 30.
    for (const Case& c : {
             // The set end takes the cursor as it is and the other end gives way. Start 25 against
             // 0..20 passes the old end, so the end becomes the count, 30; end 12 against 15..20
             // lies before the old start, so the start becomes 0. A negative cursor turns the
             // other end into -1.
             Case{{-1, -1}, 12, true, {12, 30}},
             Case{{0, 50}, 80, true, {30, 80}}, // beyond the count: swapped
             Case{{0, 20}, 5, true, {5, 20}},
             Case{{0, 20}, 25, true, {25, 30}},
             Case{{3, 20}, -4, true, {-4, -1}},
             Case{{-1, -1}, 12, false, {0, 12}},
             Case{{5, 20}, 12, false, {5, 12}},
             Case{{15, 20}, 12, false, {0, 12}},
             Case{{12, 20}, 12, false, {12, 12}},
             Case{{3, 20}, -2, false, {-1, -2}},
         }) {
        SCOPED_TRACE(testing::Message() << c.before.start << ".." << c.before.end << " at " << c.cursor);
        const FrameSelection got = c.start ? Component::selectionWithStart(c.before, c.cursor, 30)
                                           : Component::selectionWithEnd(c.before, c.cursor);
        EXPECT_EQ(got.start, c.after.start);
        EXPECT_EQ(got.end, c.after.end);
    }
}

TEST_F(PlayerBarTest, SelectionButtonsStoreNotifyAndMarkTheBar) {
    edit->setCurrentFrame(12);
    // With no selection yet, setting the end at 12 starts the range at 0; setting the start at 4
    // later keeps that end.
    click(PlayerNavigateControl::SelectionEnd);
    EXPECT_EQ(scene().selectionFirst, 0);
    EXPECT_EQ(scene().selectionLast, 12);
    edit->setCurrentFrame(4);
    click(PlayerNavigateControl::SelectionStart);
    EXPECT_EQ(scene().selectionFirst, 4);
    EXPECT_EQ(scene().selectionLast, 12);
    click(PlayerNavigateControl::SelectionStart); // unchanged: no notification
    EXPECT_EQ(ranges, (std::vector<FrameSelection>{{0, 12}, {4, 12}}));
    // The selection is the track's second range; the first one carries the timeline's visible
    // range.
    EXPECT_EQ(bar->positionBar().rangeB().start, 4);
    EXPECT_EQ(bar->positionBar().rangeB().end, 12);

    // Cleared twice on purpose: the second call changes nothing and must not notify, so three
    // ranges are recorded in all.
    bar->clearSelection();
    bar->clearSelection();
    EXPECT_EQ(scene().selectionFirst, -1);
    EXPECT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges.back(), (FrameSelection{-1, -1}));
}

TEST_F(PlayerBarTest, TimelineRangeIsMarkedWhileStopped) {
    // The second number is a length, not an end: 5 and 10 mark 5 to 15.
    events->viewRangeListeners.notify(5, 10);
    EXPECT_EQ(bar->positionBar().rangeA().start, 5);
    EXPECT_EQ(bar->positionBar().rangeA().end, 15);
}

TEST_F(PlayerBarTest, TheVolumeAndZoomButtonsStandAtTheStripsEnd) {
    // The group starts 26 pixels before the strip's right edge and is inset 10 from the bar's edges.
    const Window::Rect volume = bar->volumeButton().rect();
    const Window::Rect zoom = bar->zoomButton().rect();
    // The strip ends at 394, so the group starts at 368. An inset of 10 in a bar 30 high leaves a
    // side of 10, and zoom follows at 368 + 10 + 6 = 384, ending on the strip's edge.
    EXPECT_EQ(volume, (Window::Rect{368, 100, 10, 10}));
    EXPECT_EQ(zoom, (Window::Rect{384, 100, 10, 10}));
    EXPECT_EQ(bar->volumeButton().toolTipText, u"プレビュー再生の音量を変更");
    EXPECT_EQ(bar->zoomButton().toolTipText, u"プレビュー表示の拡大率を変更");
}

TEST_F(PlayerBarTest, DraggingTheVolumeButtonUpRaisesItOnePercentPerTwoPixels) {
    struct Case {
        int32_t start, dy, volume;
    };
    const Window::Rect at = bar->volumeButton().rect();
    const int32_t x = at.x + at.width / 2, y = at.y + at.height / 2;
    // Half steps are dropped toward zero: 21 pixels down is 10 percent, and 1 pixel up is nothing.
    // Results are held to 0 to 100, so 70 raised by 40 gives 100 and 5 lowered by 20 gives 0.
    for (const Case c :
         {Case{70, -40, 90}, Case{70, -80, 100}, Case{70, 21, 60}, Case{5, 40, 0}, Case{70, -1, 70}}) {
        player->setVolume(c.start);
        send(MessageKind::LButtonDown, x, y);
        // The value text is checked between press and move, so it must still show the volume the
        // drag starts from.
        EXPECT_EQ(bar->volumeButton().getValueText(), System::toWideString(std::to_string(c.start) + "%"));
        send(MessageKind::MouseMove, x, y + c.dy);
        send(MessageKind::LButtonUp, x, y + c.dy);
        EXPECT_EQ(player->volume(), c.volume) << c.start << " by " << c.dy;
    }
}

TEST_F(PlayerBarTest, TheVolumeMenuListsTenStepsAndChecksTheCurrentOne) {
    player->setVolume(30);
    std::vector<std::u16string> items;
    std::vector<bool> checked;
    // The runner stands in for the user: it records the items and their check marks, then returns
    // the id of the item at index 8. The items step by 10 percent from 0, so that choice sets the
    // volume to 80.
    Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) {
        for (int i = 0; i < menu.itemCount(); ++i) {
            items.push_back(menu.textAt(i));
            checked.push_back(menu.isItemChecked(menu.idAt(i)));
        }
        return menu.idAt(8);
    });
    bar->volumeButton().onContextMenu(0, 0);
    // Removed at once, because the runner refers to this test's local vectors and would outlast
    // them.
    Platform::Ui::Menu::setRunner({});
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items.front(), u"0%");
    EXPECT_EQ(items.back(), u"100%");
    EXPECT_EQ(std::count(checked.begin(), checked.end(), true), 1);
    EXPECT_TRUE(checked[3]);
    EXPECT_EQ(player->volume(), 80);
}

TEST(DraggedZoom, OnePercentPerTwoPixelsCompoundedAndHeld) {
    struct Case {
        int32_t start, fit, dy, zoom;
    };
    // The zoom is held to 10 to 4000, and a start of 0 means the fit zoom is used instead. A whole
    // step changes the result by at least one unless a limit stops it. The last case is 200 steps
    // down from 20, far below 10, so it is held there.
    for (const Case c : {
             Case{200, 0, 2, 198},    // 200 / 1.01 = 198.02
             Case{200, 0, -1, 200},   // half a step is none
             Case{100, 0, -200, 270}, // 100 x 1.01^100
             Case{0, 50, 2, 49},      // from the fit zoom; 49.5 rounds back to 50, so one down
             Case{50, 0, -2, 51},
             Case{4000, 0, -2, 4000},
             Case{10, 0, 2, 10},
             Case{20, 0, 400, 10},
         }) {
        EXPECT_EQ(Component::draggedZoom(c.start, c.fit, c.dy), c.zoom) << c.start << " by " << c.dy;
    }
}

// The zoom button on a preview view above the bar: 400 x 90, showing a 1600 x 900 frame.
class ZoomButtonTest : public PlayerBarTest {
protected:
    void SetUp() override {
        PlayerBarTest::SetUp();
        // The -30 leaves the bar's height free at the bottom. The view works on the fixture's zoom
        // variable, so the tests can read there what a drag has set.
        view = std::make_unique<Component::PreviewControl>(host->controls, 0, 0, 0, -30, zoom);
        bar->zoomButton().view = view.get();
        Component::FrameHandOver handOver;
        handOver.image = Media::ImageBuffer::make(28, 1600, 900);
        view->updateFrame(handOver);
        const Window::Rect at = bar->zoomButton().rect();
        x = at.x + at.width / 2;
        y = at.y + at.height / 2;
    }
    void TearDown() override {
        // The view was built on the host's controls, so it goes before the base TearDown destroys
        // the host.
        view.reset();
        PlayerBarTest::TearDown();
    }

    // 0 stands for fitting the window, which the button shows as WindowSize; other values are
    // percentages.
    int32_t zoom = 0;
    std::unique_ptr<Component::PreviewControl> view;
    int32_t x = 0, y = 0;
};

TEST_F(ZoomButtonTest, ALeftDragZoomsFromTheFitZoomAndShowsTheZoom) {
    EXPECT_EQ(bar->zoomButton().zoomText(), u"WindowSize");
    // Read before the drag, because a zoom of 0 makes it the starting point: 20 pixels up is ten
    // steps of 1.01 from here.
    const int32_t fit = view->getFitZoom();
    send(MessageKind::LButtonDown, x, y);
    send(MessageKind::MouseMove, x, y - 20);
    EXPECT_EQ(zoom, Component::draggedZoom(0, fit, -20));
    EXPECT_GT(zoom, fit);
    send(MessageKind::LButtonUp, x, y - 20);
    EXPECT_EQ(bar->zoomButton().zoomText(), System::toWideString(std::to_string(zoom) + "%"));
}

TEST_F(ZoomButtonTest, ARightDragPansTheViewAgainstThePointer) {
    // At 100 percent the 1600 x 900 frame is far larger than the view, so there is room to pan
    // both ways without reaching a scroll limit.
    view->setZoom(100);
    view->getFrameRect();
    view->scrollTo(400, 200);
    // The positions are read back rather than assumed to be 400 and 200, so the checks rest only
    // on the change the drag makes.
    const int32_t startX = view->horizontalBar().start(), startY = view->verticalBar().start();
    send(MessageKind::RButtonDown, x, y);
    send(MessageKind::MouseMove, x - 30, y + 10);
    send(MessageKind::RButtonUp, x - 30, y + 10);
    EXPECT_EQ(zoom, 100) << "a pan keeps the zoom";
    // The picture follows the pointer: 30 pixels left moves the scroll start 30 forward, and 10
    // down moves it 10 back.
    EXPECT_EQ(view->horizontalBar().start(), startX + 30);
    EXPECT_EQ(view->verticalBar().start(), startY - 10);
}

} // namespace
