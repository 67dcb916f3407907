#include "panes/SectionGauge.h"

#include "SettingBlocksFixture.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Component::GaugeTrack;
using namespace TestSupport;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(SectionGaugeTrack, FramesMapToPixelsAndBackWithoutOverflow) {
    struct Case {
        GaugeTrack track;
        int32_t frame, pixel;
    };
    const Case cases[] = {
        {{0, 101, 201, 0}, 0, 0},
        {{0, 101, 201, 0}, 50, 100},
        {{0, 101, 201, 0}, 100, 200},
        {{0, 101, 201, 0}, 101, -1}, // past the end
        {{10, 101, 201, 0}, 9, -1},  // before the start
        {{5, 1, 201, 0}, 5, 0},      // one frame: everything at 0
        {{0, 50, 1, 0}, 30, 0},      // no width to spread over
        {{0, 50, 0, 0}, 30, 0},
        // The product of offset and width leaves 32 bits.
        {{0, kMax, 4001, 0}, kMax - 1, 4000},
        {{0, kMax, 4001, 0}, kMax / 2, 2000},
        {{-kMax, kMax, 1001, 0}, -1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.track.length << " frame " << c.frame);
        EXPECT_EQ(c.track.frameToPixel(c.frame), c.pixel);
    }
    struct Back {
        GaugeTrack track;
        int32_t x, frame, clamped;
    };
    const Back backs[] = {
        {{0, 101, 201, 10}, 10, 0, 0},
        {{0, 101, 201, 10}, 110, 50, 50},
        {{0, 101, 201, 10}, 111, 51, 51}, // half a frame rounds up
        {{0, 101, 201, 10}, 210, 100, 100},
        {{0, 101, 201, 10}, 400, 195, 100}, // beyond the track: held at the end
        {{20, 101, 201, 10}, 0, 16, 20},    // left of the track: truncated toward zero
        {{7, 1, 201, 10}, 150, 7, 7},       // one frame: every pixel is the start
        {{7, 40, 1, 10}, 150, 7, 7},
        {{0, kMax, 4001, 0}, 4000, kMax - 1, kMax - 1},
        {{0, kMax, 4001, 0}, 100000, kMax, kMax - 1},
    };
    for (const Back& c : backs) {
        SCOPED_TRACE(testing::Message() << "length " << c.track.length << " x " << c.x);
        EXPECT_EQ(c.track.pixelToFrame(c.x), c.frame);
        EXPECT_EQ(c.track.clampedFrame(c.x), c.clamped);
    }
}

TEST(SectionGaugeTrack, HitTestTakesTheNearerPointWithinEightPixels) {
    // 0..99 over 100 pixels from x 10: a frame a pixel; points at 0, 40 and 100 (after the end).
    const GaugeTrack track{0, 100, 100, 10};
    const std::vector<int32_t> offsets = {40};
    struct Case {
        int32_t x, point;
    };
    const Case cases[] = {
        {10, 0},  {17, 0},  {19, -1}, {45, 1}, {50, 1},
        {58, 1},  {59, -1}, {31, -1}, {42, 1}, {105, 2}, // the end point, after the last frame
        {90, -1}, {25, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Component::gaugeHitPoint(track, 99, offsets, c.x), c.point) << "x " << c.x;
    // Halfway between two points the start point wins.
    EXPECT_EQ(Component::gaugeHitPoint(track, 99, {4}, 12), 0);
    EXPECT_EQ(Component::gaugeHitPoint(track, 99, {4}, 13), 1);
    // A one-frame object maps every pixel to its start.
    EXPECT_EQ(Component::gaugeHitPoint({5, 1, 100, 10}, 5, {}, 80), 0);
}

TEST(SectionGaugeTrack, EvenSpacingDividesInSixtyFourBits) {
    struct Case {
        int64_t length;
        int32_t points;
        std::vector<int32_t> offsets;
    };
    const Case cases[] = {
        {100, 3, {25, 50, 75}},
        {10, 1, {5}},
        {7, 6, {1, 2, 3, 4, 5, 6}},
        {101, 0, {}},
        {int64_t(kMax) + 1, 3, {536870912, 1073741824, 1610612736}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Component::evenSectionOffsets(c.length, c.points), c.offsets) << c.length;
}

TEST(SectionGaugeTrack, ToolTipShowsSceneTimeAndTimeFromTheStart) {
    struct Case {
        int32_t frame, start, rate, scale;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, 0, 30, 1, u"00:00:00.00 ( 00:00.00 )"},
        {45, 15, 30, 1, u"00:00:01.50 ( 00:01.00 )"},
        {30 * 3723 + 3, 0, 30, 1, u"01:02:03.10 ( 62:03.10 )"},
        {10, 40, 30, 1, u"00:00:00.33 ( -00:01.00 )"},
        {-15, 0, 30, 1, u"-00:00:00.50 ( -00:00.50 )"},
        {2998, 0, 30000, 1001, u"00:01:40.03 ( 01:40.03 )"}, // hundredths truncated
        {kMax, 0, 1, 1, u"596523:14:07.00 ( 35791394:07.00 )"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Component::gaugePointToolTip(c.frame, c.start, c.rate, c.scale), std::u16string(c.text))
            << c.frame;
}

class SectionMenuTest : public SettingBlocksFixture {};

TEST_F(SectionMenuTest, ItemsAreGreyedByCursorPointAndSection) {
    // Points at 40 (section 0 from 0 to 40, section 1 to the end).
    struct Case {
        int32_t mode, cursor, hovered;
        bool create, remove, even, length;
        int32_t section; // the one the length item changes
    };
    const Case cases[] = {
        // Mode 2: the current point is the section's index and the selected section.
        {2, 10, -1, true, false, true, true, 0},
        {2, 30, -1, true, false, true, true, 0},
        {2, 70, -1, true, true, true, true, 1},
        {2, 40, -1, false, true, true, true, 1}, // on the point: no new one there
        // Modes 0 and 1: the current point is the nearer end; only a hovered section is selected.
        {0, 10, -1, true, false, true, false, -1},
        {0, 30, -1, true, true, true, false, -1},
        {1, 90, 0, true, false, true, true, 0}, // the end point is no point to delete
        {0, 0, 1, false, false, true, true, 1},
    };
    const Edit::ObjectHandle object = showObject({});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " cursor " << c.cursor);
        pane->options.sectionViewMode = c.mode;
        pane->setFrame(c.cursor);
        Window::PopupMenu menu;
        Component::appendSectionMenu(menu, *pane, c.cursor, c.hovered);
        EXPECT_EQ(entry(menu.menu(), u"カーソル位置に中間点を追加")->enabled, c.create);
        EXPECT_EQ(entry(menu.menu(), u"中間点を削除")->enabled, c.remove);
        EXPECT_EQ(entry(menu.menu(), u"中間点を均等配置")->enabled, c.even);
        EXPECT_EQ(entry(menu.menu(), u"選択区間の長さを変更")->enabled, c.length);
        const Component::SectionMenuState state = Component::sectionMenuState(
            *object, c.cursor, pane->currentPoint, pane->sectionCount, c.hovered, c.mode);
        EXPECT_EQ(state.selectedSection, c.section);
    }
    // Without sections nothing spaces; without an object only the pane's own items remain.
    object->sections.clear();
    pane->setFrame(10);
    Window::PopupMenu single;
    Component::appendSectionMenu(single, *pane, 10, -1);
    EXPECT_FALSE(entry(single.menu(), u"中間点を均等配置")->enabled);
    edit->setFocusObject(nullptr);
    Window::PopupMenu empty;
    Component::appendSectionMenu(empty, *pane, 10, -1);
    EXPECT_FALSE(entry(empty.menu(), u"中間点を均等配置"));
    EXPECT_TRUE(entry(empty.menu(), u"オプション"));
}

TEST_F(SectionMenuTest, EvenSpacingIsOneUndoStepAndOneRenderRequest) {
    const Edit::ObjectHandle object = make(u"画像ファイル", 0, 0, 99);
    object->sections = {10, 20, 90};
    Edit::EffectManager::resizeItemValues(*object);
    edit->setFocusObject(object);
    const int before = renderer->requests;
    const std::string line = expectOneStep(
        [&] {
            Window::PopupMenu menu;
            Component::appendSectionMenu(menu, *pane, 0, -1);
            menu.runCommand(entry(menu.menu(), u"中間点を均等配置")->id);
        },
        "space evenly");
    EXPECT_EQ(object->sections, (std::vector<int32_t>{25, 50, 75}));
    EXPECT_EQ(renderer->requests, before + 3); // the change, its undo and its redo
    EXPECT_EQ(pane->sectionCount, 4);
    EXPECT_EQ(line, "Edit::EditCommand::changeSectionSpaceEvenly change section space evenly");
}

// A header 60 high: the gauge is 152 wide with its track from x 15, 122 pixels wide (frame f of an
// object 0..99 at x 15 + f * 121 / 99), the bar from y 13 to 23 and the track below it.
class GaugeInputTest : public SettingBlocksFixture {
protected:
    GaugeInputTest() { headerHeight = 60; }
    void SetUp() override {
        SettingBlocksFixture::SetUp();
        scene().lastFrame = 1000;
        object = showObject({});
    }

    void press(int32_t x) {
        devices.now += 1000; // no double click
        send(MessageKind::LButtonDown, x, 30);
    }
    void release(int32_t x) { send(MessageKind::LButtonUp, x, 30); }

    Edit::ObjectHandle object;
};

TEST_F(GaugeInputTest, PressAndDragMoveTheCursorAndPointsCatchIt) {
    Control::SettingHeaderGaugeControl& gauge = pane->header().gauge();
    ASSERT_EQ(gauge.fullRect().width, 152);
    ASSERT_EQ(gauge.track().width, 122);
    struct Case {
        int32_t x, frame;
        const char* what;
    };
    const Case cases[] = {
        {100, 70, "a frame between points"},
        {65, 40, "near the section point"},
        {136, 99, "the end point gives the last frame"},
        {20, 0, "near the start"},
        {5, 0, "left of the track"},
    };
    for (const Case& c : cases) {
        press(c.x);
        release(c.x);
        EXPECT_EQ(scene().cursorFrame, c.frame) << c.what;
        EXPECT_EQ(gauge.cursor, c.frame) << c.what;
    }
    // A drag follows the pointer, held inside the object; it never moves the section point.
    press(100);
    send(MessageKind::MouseMove, 20, 30);
    EXPECT_EQ(scene().cursorFrame, 4);
    send(MessageKind::MouseMove, 300, 30);
    EXPECT_EQ(scene().cursorFrame, 99);
    send(MessageKind::MouseMove, 65, 30);
    EXPECT_EQ(scene().cursorFrame, 41);
    release(65);
    EXPECT_EQ(object->sections, (std::vector<int32_t>{40}));
}

TEST_F(GaugeInputTest, RestingOnAPointShowsItsTimes) {
    Window::ToolTips tips{[] { return std::make_unique<QuietTip>(); }};
    send(MessageKind::MouseMove, 63, 30); // the point at frame 40
    EXPECT_EQ(pane->header().gauge().hoveredPoint, 1);
    send(MessageKind::MouseHover, 63, 30);
    EXPECT_TRUE(tips.shown());
    EXPECT_EQ(tips.text(), u"00:00:01.33 ( 00:01.33 )");
    tips.hide();
    send(MessageKind::MouseMove, 100, 30); // between points
    EXPECT_EQ(pane->header().gauge().hoveredPoint, -1);
    send(MessageKind::MouseHover, 100, 30);
    EXPECT_FALSE(tips.shown());
}

TEST_F(GaugeInputTest, WheelStepsThroughTheObjectAndTheRightButtonOpensTheSectionMenu) {
    edit->setCurrentFrame(1);
    send(MessageKind::MouseWheel, 100, 30, 120);
    EXPECT_EQ(scene().cursorFrame, 0);
    send(MessageKind::MouseWheel, 100, 30, 120);
    EXPECT_EQ(scene().cursorFrame, 0);
    edit->setCurrentFrame(98);
    send(MessageKind::MouseWheel, 100, 30, -120);
    send(MessageKind::MouseWheel, 100, 30, -120);
    EXPECT_EQ(scene().cursorFrame, 99);

    MenuAnswer answer(u"中間点を均等配置");
    send(MessageKind::ContextMenu, 100, 30);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.texts.front(), u"カーソル位置に中間点を追加");
    EXPECT_EQ(object->sections, (std::vector<int32_t>{50}));
}

TEST_F(GaugeInputTest, PaintShowsTheSelectedSectionThePointAndTheCursor) {
    constexpr uint32_t kSelect = 0xc08020, kBorder = 0xc0c0c0, kCursor = 0x800000, kVideo = 0x2080c0,
                       kBar = 0x000000, kGrouping = 0x203040;
    edit->setCurrentFrame(70); // section 1, shown whole
    pane->procPaint();
    const struct {
        uint32_t x, y, colour;
        const char* what;
    } probes[] = {
        {100, 35, kCursor, "the cursor line"},  {120, 35, kSelect, "the selected section"},
        {40, 35, kVideo, "the first section"},  {63, 35, kBorder, "the section point's line"},
        {40, 16, kBar, "the bar of the marks"}, {5, 35, kGrouping, "left of the track"},
    };
    for (const auto& p : probes)
        expectColour(pixel(p.x, p.y), colour(p.colour), p.what);

    // A one-frame object has its cursor at the track's start.
    const Edit::ObjectHandle single = make(u"画像ファイル", 1, 200, 200);
    edit->setFocusObject(single);
    edit->setCurrentFrame(200);
    pane->procPaint();
    expectColour(pixel(15, 35), colour(kCursor), "the one frame's cursor");
}

} // namespace
