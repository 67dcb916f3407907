/*
 * Drives a preview pane from both ends: events, wheel steps and direct calls go in, and the frame
 * requests recorded by the renderer come out. A test answers a request by its index through
 * renderer.render(), then calls ui.pump() so that the waiting command puts the newest frame and
 * its anchors on the view. Until the pump runs, the view keeps its old content, so the order
 * request, render, pump matters. Further tests check grid line geometry, the pane's layout and its
 * settings, and a right-drag routed to an anchor's effect.
 */
#include "panes/PreviewPane.h"

#include "PointEffect.h"
#include "PreviewFixture.h"
#include "controls/TrackBar.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "panes/LevelMeter.h"
#include "panes/PlayerBar.h"
#include "panes/PreviewAnchorPainter.h"
#include "render/RenderWorkerBase.h"
#include "support/ThrownText.h"

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Component::AnchorItems;
using Component::PreviewGrid;
using namespace PaneTest;

// Builds the pane before each test body, so tests start with an empty request list and can address
// their first request as index 0.
class PreviewPaneTest : public PreviewFixture {
protected:
    PreviewPaneTest() {
        makePane();
        // Written straight into the scene, because setCurrentFrame() would make the pane request a
        // frame and shift the indexes passed to renderer.render(). The event cases expect this 40
        // whenever an event carries no frame of its own.
        scene().cursorFrame = 40;
    }

    const Media::Bitmap* shown() { return preview->view().bitmap(); }
    // The red channel of the frame bitmap's first pixel: the tests tell frames apart by it.
    int shownRed() {
        // The red byte comes back as a fraction, so it is scaled by 255 and rounded: 200 is read
        // as 200/255 and returns as 200. With no bitmap the result is -1, which no real frame can
        // give.
        const Media::Bitmap* bitmap = shown();
        return bitmap ? int(std::lround(bitmap->surface.pixel(0, 0).r * 255)) : -1;
    }
    // Puts red into bits 16 to 23 of the colour, so only values from 0 to 255 keep frames
    // distinguishable.
    static std::shared_ptr<Media::ImageBuffer> frameOf(int red) { return solid(8, 6, uint32_t(red) << 16); }
};

// One event and the exact list of frames the pane must request in answer. An empty list means the
// event must not cause any request.
struct EventCase {
    const char* name;
    std::function<void(Event::EventService&, Edit::EditService&)> fire;
    std::vector<int32_t> frames;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name for the
// parameter instead of its raw bytes.
void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewRequests : public PreviewPaneTest, public testing::WithParamInterface<EventCase> {};

TEST_P(PreviewRequests, AskForTheFrameThatChangedOrTheCursorFrame) {
    GetParam().fire(events, *edit);
    EXPECT_EQ(renderer.frames(), GetParam().frames);
}

// Only the cursor move yields its own number, 7. The scene and section notifications carry 3 and
// 2, yet 40 is expected, which shows that these arguments are not taken for frame numbers.
const EventCase kEvents[] = {
    {"CursorMoved", [](auto&, Edit::EditService& edit) { edit.setCurrentFrame(7); }, {7}},
    {"ObjectUpdated", [](Event::EventService& e, auto&) { e.objectUpdatedListeners.notify(nullptr); }, {40}},
    {"SceneSwitched", [](Event::EventService& e, auto&) { e.sceneListeners.notify(3); }, {40}},
    {"FocusObject", [](Event::EventService& e, auto&) { e.focusObjectListeners.notify(nullptr); }, {40}},
    {"SectionChanged", [](Event::EventService& e, auto&) { e.sectionListeners.notify(2); }, {40}},
    {"SelectionOnlyRepaints", [](Event::EventService& e, auto&) { e.selectionListeners.notify(); }, {}},
    {"ViewRangeIsNotThePicture",
     [](Event::EventService& e, auto&) { e.viewRangeListeners.notify(0, 9); },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Events, PreviewRequests, testing::ValuesIn(kEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewPaneTest, TheWheelStepsTheCursorOneFrame) {
    struct Case {
        int32_t delta, frame;
    };
    // The cases run in sequence on one cursor: 40 goes to 39, back to 40, on to 41, then back to
    // 40. Only the sign of the delta counts: -240 still moves one frame, and a delta of 1 is
    // already a full step.
    for (const Case c : {Case{120, 39}, Case{-120, 40}, Case{-240, 41}, Case{1, 40}}) {
        // Drops the previous case's request so the comparison below sees just the one made by this
        // wheel step.
        renderer.requests.clear();
        wheel(100, 40, c.delta);
        EXPECT_EQ(scene().cursorFrame, c.frame) << c.delta;
        EXPECT_EQ(renderer.frames(), std::vector<int32_t>{c.frame}) << c.delta;
    }
}

TEST_F(PreviewPaneTest, AHiddenPaneRequestsNothingAndShowingItRequestsTheCursorOnce) {
    preview->setShow(false);
    ASSERT_TRUE(preview->hidden());
    edit->setCurrentFrame(12);
    events.objectUpdatedListeners.notify(nullptr);
    EXPECT_TRUE(renderer.requests.empty());
    // Two changes happened while hidden, but showing the pane catches up with a single request for
    // the current cursor, 12.
    preview->setShow(true);
    EXPECT_EQ(renderer.frames(), std::vector<int32_t>{12});
}

TEST_F(PreviewPaneTest, AHiddenPaneIgnoresAFrameRenderedMeanwhile) {
    // Requested while still visible, so a delivery is outstanding when the pane gets hidden and
    // the late frame has somewhere to arrive.
    preview->requestFrame(40);
    preview->setShow(false);
    renderer.render(0, frameOf(9));
    ui.pump();
    EXPECT_EQ(shown(), nullptr);
    // The command was taken: the next frame posts again once shown.
    preview->setShow(true);
    // Index 1 is the request that setShow(true) made by itself. If the hidden delivery had left
    // its command marked as waiting, this frame would post nothing and the pump would return 0.
    renderer.render(1, frameOf(10));
    EXPECT_EQ(ui.pump(), 1u);
    EXPECT_EQ(shownRed(), 10);
}

TEST_F(PreviewPaneTest, WhilePlayingTheEditListenersRequestNothing) {
    scene().playing = true;
    edit->setCurrentFrame(50);
    events.sceneListeners.notify(0);
    // Showing the pane normally requests the cursor frame, so this call checks that playback
    // suppresses that path as well as the listeners.
    preview->setShow(true);
    EXPECT_TRUE(renderer.requests.empty());
}

TEST_F(PreviewPaneTest, TheRenderedFrameIsShownOnceTheUiRuns) {
    preview->requestFrame(40);
    renderer.render(0, frameOf(200));
    EXPECT_EQ(shown(), nullptr) << "the render thread never touches the view";
    EXPECT_EQ(ui.pump(), 1u);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->surface.width(), 8u);
    EXPECT_EQ(shownRed(), 200);
}

TEST_F(PreviewPaneTest, ANewerFrameWinsAndOnlyOneCommandWaits) {
    preview->requestFrame(1);
    preview->requestFrame(2);
    preview->requestFrame(3);
    // Two frames arrive before the pump. The second replaces the first in the waiting slot and
    // reuses the command already posted, so one command shows frame 2 and frame 1 never appears.
    renderer.render(0, frameOf(1));
    renderer.render(1, frameOf(2));
    EXPECT_EQ(ui.pump(), 1u) << "a scrub posts one command for a burst of frames";
    EXPECT_EQ(shownRed(), 2);
    renderer.render(2, frameOf(3));
    EXPECT_EQ(ui.pump(), 1u);
    EXPECT_EQ(shownRed(), 3);
}

TEST_F(PreviewPaneTest, AnchorsMoveToTheSurfaceAndUntakenOnesGoBackToTheWorker) {
    RecordingAnchorPainter painter;
    const auto mark = [](int32_t id) {
        auto item = std::make_shared<Anchor::AnchorItem>();
        item->id = id;
        item->kind = Anchor::kKindPointSmall;
        return item;
    };
    preview->requestFrame(1);
    preview->requestFrame(2);
    Anchor::AnchorList first, second;
    AnchorItems one{mark(1)}, two{mark(2), mark(3)};
    first.swapItems(one);
    second.swapItems(two);
    renderer.render(0, frameOf(1), first);
    EXPECT_TRUE(first.items().empty()) << "the pane took the frame's anchors";
    // Delivery swaps lists with the pane. The first list went in against an empty slot and came
    // back empty; this one finds item 1 still waiting and carries it back, leaving items 2 and 3
    // for the surface.
    renderer.render(1, frameOf(2), second);
    ASSERT_EQ(second.items().size(), 1u) << "the anchors nobody took are the worker's to drop";
    EXPECT_EQ(second.items()[0]->id, 1);

    ui.pump();
    const AnchorItems& onSurface = preview->view().surface().anchors;
    ASSERT_EQ(onSurface.size(), 2u);
    EXPECT_EQ(onSurface[0]->id, 2);
    ASSERT_FALSE(painter.layouts.empty());
    ASSERT_FALSE(painter.paintedCounts.empty());
    EXPECT_EQ(painter.paintedCounts.back(), 2u);
    const Window::Rect& surface = preview->view().surface().visibleRect();
    // The surface is what remains of the 200 x 100 pane after the 10 wide meter column and the 20
    // high player bar.
    EXPECT_EQ(surface, (Window::Rect{0, 0, 190, 80}));
}

TEST_F(PreviewPaneTest, TheGridJoinsTheAnchorsWhenShown) {
    renderer.grid = true;
    scene().gridWidth = 200;
    scene().gridHeight = 4;
    scene().gridX = {};
    scene().gridY = {};
    preview->requestFrame(1);
    // The scene changes after the request: the frame keeps the grid it was asked with.
    scene().gridWidth = 8;
    // The size sets the line count: 960 / 200 gives 4 lines each side of the centre, so 9 vertical
    // ones, and a height of 4 is too small to draw any. Using the later width of 8 would give 241
    // instead.
    renderer.render(0, solid(1920, 1080, 0));
    ui.pump();
    EXPECT_EQ(preview->view().surface().anchors.size(), 9u);
}

TEST_F(PreviewPaneTest, PlaybackShowsThePresentedFrameWithoutAnchors) {
    preview->requestFrame(1);
    Anchor::AnchorList list;
    AnchorItems items{std::make_shared<Anchor::AnchorItem>()};
    list.swapItems(items);
    renderer.render(0, frameOf(1), list);
    ui.pump();
    ASSERT_EQ(preview->view().surface().anchors.size(), 1u);

    // Playback frames bypass the request and pump path: the notification alone makes the pane
    // fetch the presented frame, so no ui.pump() follows below.
    playback.presented = frameOf(77);
    events.videoRenderedListeners.notify(Render::RenderTaskType::Playback, 5);
    EXPECT_EQ(shownRed(), 1) << "not playing: a playback frame is ignored";
    scene().playing = true;
    events.videoRenderedListeners.notify(Render::RenderTaskType::Playback, 5);
    EXPECT_EQ(shownRed(), 77);
    EXPECT_TRUE(preview->view().surface().anchors.empty());
    events.videoRenderedListeners.notify(Render::RenderTaskType::Export, 5);
    EXPECT_EQ(shownRed(), 77);
}

TEST_F(PreviewPaneTest, FramesFromTheRenderThreadWhileTheUiShowsThem) {
    constexpr int kFrames = 200;
    // All requests are made before the thread starts, so the worker only reads the request vector
    // and it cannot be reallocated under it. The count must stay at or below 256, since frames are
    // told apart by one red byte.
    for (int i = 0; i < kFrames; ++i)
        preview->requestFrame(i);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kFrames; ++i) {
            Anchor::AnchorList list;
            AnchorItems items{std::make_shared<Anchor::AnchorItem>()};
            list.swapItems(items);
            renderer.requests[size_t(i)].delivery(i, frameOf(i), list);
        }
        done = true;
    });
    while (!done)
        ui.pump();
    worker.join();
    // The loop may see done before pumping the last command, so one more pump after the join is
    // needed to show frame 199.
    ui.pump();
    EXPECT_EQ(shownRed(), kFrames - 1);
    EXPECT_EQ(preview->view().surface().anchors.size(), 1u);
}

TEST(GridAnchors, FollowTheGridSizesAndCustomLines) {
    struct Case {
        const char* name;
        PreviewGrid grid;
        size_t vertical, horizontal;
    };
    // Regular lines number 1 + 2 * (half size / spacing), rounded down: a spacing of 1000 exceeds
    // 540 and leaves just the centre line. Custom offsets are kept up to the full frame size in
    // either direction, so 1920 counts while 1921 and -1921 do not.
    const Case cases[] = {
        {"Hidden", {false, 200, 200, {16}, {16}}, 0, 0},
        {"EveryTwoHundredPixels", {true, 200, 200, {}, {}}, 9, 5}, // 960 / 200 = 4 each side; 540 / 200 = 2
        {"BelowEightDrawsNone", {true, 7, 7, {}, {}}, 0, 0},
        {"EightIsEnough", {true, 8, 1000, {}, {}}, 1 + 2 * 120, 1},
        {"CustomInsideOnly", {true, 0, 0, {16, -16, 1920, 1921, -1921}, {0, -540, 1081}}, 3, 2},
    };
    for (const Case& c : cases) {
        const AnchorItems lines = Component::makeGridAnchors(c.grid, 1920, 1080);
        size_t vertical = 0, horizontal = 0;
        for (const auto& line : lines) {
            EXPECT_EQ(line->kind, Anchor::kKindGridLine) << c.name;
            EXPECT_EQ(line->flags, uint32_t(Anchor::kFlagSnapMoving)) << c.name;
            EXPECT_EQ(line->object, nullptr) << c.name;
            ASSERT_EQ(line->points.size(), 2u) << c.name;
            // A line whose two end points share the same x is vertical; the others are counted as
            // horizontal.
            const bool isVertical = line->points[0][0] == line->points[1][0];
            (isVertical ? vertical : horizontal) += 1;
        }
        EXPECT_EQ(vertical, c.vertical) << c.name;
        EXPECT_EQ(horizontal, c.horizontal) << c.name;
    }
}

TEST(GridAnchors, CustomLinesCountFromTheirEdges) {
    PreviewGrid grid{true, 0, 0, {16, -16}, {16, -16}};
    const AnchorItems lines = Component::makeGridAnchors(grid, 1920, 1080);
    ASSERT_EQ(lines.size(), 4u);
    // Points run from -1 to 1 across the frame, so one pixel is 1/960 of the width range and 1/540
    // of the height range. Positive offsets count from the left or top, negative ones from the
    // right or bottom.
    const float x = 16.0f / 960.0f, y = 16.0f / 540.0f;
    const std::vector<std::array<float, 4>> expected = {
        {-1 + x, 1, -1 + x, -1}, // 16 px from the left
        {1 - x, 1, 1 - x, -1},   // 16 px from the right
        {1, 1 - y, -1, 1 - y},   // 16 px from the top, y up
        {1, -1 + y, -1, -1 + y}, // 16 px from the bottom
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& p = lines[i]->points;
        EXPECT_NEAR(p[0][0], expected[i][0], 1e-5) << i;
        EXPECT_NEAR(p[0][1], expected[i][1], 1e-5) << i;
        EXPECT_NEAR(p[1][0], expected[i][2], 1e-5) << i;
        EXPECT_NEAR(p[1][1], expected[i][3], 1e-5) << i;
    }
}

TEST(GridAnchors, RegularLinesAreMirroredAboutTheCentre) {
    const AnchorItems lines = Component::makeGridAnchors({true, 480, 0, {}, {}}, 1920, 1080);
    std::vector<float> xs;
    for (const auto& line : lines)
        xs.push_back(line->points[0][0]);
    // Vertical lines come centre first, then in pairs moving outwards: 480 / 960 = 0.5, then 1.0
    // at the edge. These values are exact in binary, so plain equality works. The height spacing
    // of 0 adds no horizontal lines to the list.
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 0.5f, -0.5f, 1.0f, -1.0f}));
}

struct LayoutCase {
    const char* name;
    const char* layout;
};

class PreviewLayoutValues : public PreviewFixture, public testing::WithParamInterface<LayoutCase> {
protected:
    // GetParam() is static and GoogleTest sets the parameter before constructing the fixture, so
    // it can be used in a base initializer. The pane is not built here, because the test has to
    // catch what its construction throws.
    PreviewLayoutValues() : PreviewFixture(GetParam().layout) {}
};

TEST_P(PreviewLayoutValues, MissingOrBadFailsTheConstruction) {
    // A missing key and a value that is not a number must end in the same message, so one
    // substring check covers each layout.
    const std::string thrown = TestSupport::thrownText([&] { makePane(); });
    EXPECT_NE(thrown.find("ini file parameter invalid format(int) or undefined."), std::string::npos)
        << thrown;
}

const LayoutCase kLayouts[] = {
    {"NoPlayerHeight", "LevelMeterWidth=10\n"},
    {"NoMeterWidth", "PlayerControlHeight=20\n"},
    {"WordForHeight", "PlayerControlHeight=tall\nLevelMeterWidth=10\n"},
    {"EmptyWidth", "PlayerControlHeight=20\nLevelMeterWidth=\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PreviewLayoutValues, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewPaneTest, TheViewLeavesTheMeterColumnOnlyWhileTheMeterIsShown) {
    struct Case {
        const char* visible;
        Window::Rect view;
        Window::Rect meter; // its visible part: none while it lies off the pane
    };
    const Window::Rect meterColumn{190, 0, 10, 80};
    for (const Case& c : {Case{"1", {0, 0, 190, 80}, meterColumn}, Case{"0", {0, 0, 200, 80}, {}},
                          Case{"", {0, 0, 190, 80}, meterColumn}}) {
        Setting::getSettingDocument()->getValue("Player", "VisibleLevelMeter").text = c.visible;
        // The setting is changed behind the pane's back; procMove() lays the children out again
        // and picks it up. Hiding the meter widens the view from 190 to 200, while the player bar
        // keeps its full width.
        preview->procMove();
        EXPECT_EQ(preview->view().fullRect(), c.view) << "VisibleLevelMeter=" << c.visible;
        const Window::Rect& meter = preview->levelMeter().visibleRect();
        // A clipped rectangle with no width may still hold a position, so it is reduced to an
        // empty one before comparing.
        EXPECT_EQ(meter.width > 0 ? meter : Window::Rect{}, c.meter) << "VisibleLevelMeter=" << c.visible;
        EXPECT_EQ(preview->levelMeter().shown(), c.meter.width > 0) << "VisibleLevelMeter=" << c.visible;
        EXPECT_EQ(preview->playerBar().fullRect(), (Window::Rect{0, 80, 200, 20}));
    }
}

TEST_F(PreviewPaneTest, ThePlayerBarInThePaneFollowsTheCursor) {
    edit->setCurrentFrame(7);
    EXPECT_EQ(preview->playerBar().positionBar().value, 7);
    EXPECT_EQ(renderer.frames(), std::vector<int32_t>{7});
}

TEST_F(PreviewPaneTest, TheSurfacePainterLaysOutAndSharesTheFramesAnchors) {
    Component::SurfaceAnchorPainter painter;
    preview->requestFrame(1);
    Anchor::AnchorList list;
    auto point = std::make_shared<Anchor::AnchorItem>();
    point->kind = Anchor::kKindPointSmall;
    point->points = {{0.0f, 0.0f}};
    AnchorItems items{point};
    list.swapItems(items);
    renderer.render(0, frameOf(1), list);
    ui.pump();
    Anchor::AnchorControl& control = painter.anchorControl();
    ASSERT_EQ(control.anchors().items().size(), 1u);
    EXPECT_EQ(control.anchors().items()[0], point) << "shared, not copied";
    // An 8 x 6 frame fitted into 190 x 80: 106.67 wide, centred.
    const Anchor::FrameRect& frame = control.frameRect();
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.bottom, 80);
    // Scale is 80 / 6 = 13.33, so the frame is 106.67 wide with about 41.67 left over on each
    // side. Checking the sum of both edges tests the centring without depending on how each edge
    // is rounded.
    EXPECT_EQ(frame.left + frame.right, 190);
    ASSERT_FALSE(point->screenPoints.empty());
    // The anchor at 0, 0 is the middle of the frame and so lands in the middle of the 190 x 80
    // surface, with one pixel allowed for rounding.
    EXPECT_NEAR(point->screenPoints[0][0], 95.0f, 1.0f);
    EXPECT_NEAR(point->screenPoints[0][1], 40.0f, 1.0f);
}

TEST_F(PreviewPaneTest, RecreatingWithoutAnOwnerFails) {
    // With no rebuild callback set, recreateClient() falls through to a singleton that this test
    // never creates, and the call throws. Once the callback is set, it runs instead, exactly once.
    const std::string thrown = TestSupport::thrownText([&] { preview->recreateClient(); });
    EXPECT_NE(thrown.find("singleton instance not created."), std::string::npos) << thrown;
    int rebuilt = 0;
    preview->rebuild = [&] { ++rebuilt; };
    preview->recreateClient();
    EXPECT_EQ(rebuilt, 1);
}

// Keeps the offsets of the right-drag steps it receives.
class FrameViewEffect : public TestSupport::PointEffect {
public:
    bool anchorEvent(Anchor::AnchorEventRecord& record) override {
        // Copies the values out, since the record is passed by reference and the test looks at the
        // steps only after the drag has ended.
        steps.push_back({record.kind, record.offset[0], record.offset[1]});
        return true;
    }
    std::vector<std::array<int32_t, 3>> steps; // type, x, y
};

TEST_F(PreviewPaneTest, ARoutedRightDragOnTheSurfaceStepsTheFrameAnchor) {
    Component::SurfaceAnchorPainter painter;
    preview->requestFrame(1);
    auto effect = std::make_shared<FrameViewEffect>();
    auto frame = std::make_shared<Anchor::AnchorItem>();
    frame->kind = Anchor::kKindFrame;
    frame->flags = Anchor::kFlagRawOffset;
    frame->effect = effect;
    Anchor::AnchorList list;
    AnchorItems items{frame};
    list.swapItems(items);
    renderer.render(0, frameOf(1), list);
    ui.pump();
    // The press must be accepted, and its point, 60, 40, is the origin from which the final offset
    // is checked.
    ASSERT_TRUE(send(Platform::Ui::MessageKind::RButtonDown, 60, 40));
    send(Platform::Ui::MessageKind::MouseMove, 64, 47);
    send(Platform::Ui::MessageKind::MouseMove, 70, 45);
    send(Platform::Ui::MessageKind::RButtonUp, 70, 45);
    // The router may hold the first small move back; the last step reaches the release point.
    ASSERT_FALSE(effect->steps.empty());
    // The offset is the total since the press: 70 - 60 = 10 and 45 - 40 = 5. Measured from the
    // previous move it would have been 6 and -2.
    EXPECT_EQ(effect->steps.back(), (std::array<int32_t, 3>{4, 10, 5}));
    // The button release must also end the drag, or later mouse moves would still be treated as
    // part of it.
    EXPECT_EQ(painter.anchorControl().dragState(), Anchor::AnchorControl::DragState::Idle);
}

} // namespace
