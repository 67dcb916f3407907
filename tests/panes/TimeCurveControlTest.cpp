/*
 * Drives the time curve editor through window messages, as mouse and menu would, and checks the
 * curve it writes into the targeted effect item. A test first calls target(), then sends messages,
 * often through drag() or choose(), and reads the outcome from the editor's points, the item's
 * stored numbers, the scene's cursor or its undo history. Whole saved projects are compared where
 * an edit has to be reversible.
 */
#include "panes/TimeCurveControl.h"

#include "PaneWindowFixture.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "panes/SettingComponent.h"
#include "platform/ui/Menu.h"
#include "support/UiApplication.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Component::ControlPoints;
using Component::CurvePart;
using Component::EffectTimeSettingControl;
using namespace TestSupport;

// The ids count up by place in the menu, so they have to match the order of the editor's entries.
constexpr uint32_t kAdd = Window::RootMenu::FirstCommandId;
constexpr uint32_t kDelete = kAdd + 1;
constexpr uint32_t kCopy = kAdd + 2;
constexpr uint32_t kPaste = kAdd + 3;

const char* const kCurveColours = "Grouping=101010\nBorder=202020\nBorderHalf=303030\nFrameCursor=ff0000\n"
                                  "Anchor=00ff00\nAnchorSelect=0000ff\nAnchorIn=ffff00\nAnchorOut=00ffff\n";

// An editor of 120 x 120 at (0, 100) of a setting pane: the graph is 100 x 100 from (10, 110), so a curve
// point (x, y) is at window pixel (10 + 100 x, 210 - 100 y).
class TimeCurveControlTest : public PaneWindowFixture {
protected:
    TimeCurveControlTest() : PaneWindowFixture(makeTimelineEffect, 300, 300) {}
    void SetUp() override {
        setUpWindow(std::string("[Font]\nControl=12\n[Color]\n") + kRangeColours + kCurveColours +
                        "[Layout]\nSettingHeaderHeight=30\n",
                    {0, 0, 300, 300});
        pane = std::make_unique<Component::SettingComponent>();
        pane->updateRect(false);
        editor = std::make_unique<EffectTimeSettingControl>(pane->controls, 0, 100, 120, 120);
        editor->procMove();
        // The object spans frames 0 to 100 and the graph is 100 pixels wide, so one pixel is one
        // frame.
        object = make(u"画像ファイル", 0, 0, 100);
        // The scene runs on well past the object, so a cursor that stops at 100 is held by the
        // object's end, not the scene's.
        scene().lastFrame = 1000;
    }
    // The editor was built on the pane's controls, so it goes first, and both go before the
    // fixture takes the window down.
    void TearDown() override {
        editor.reset();
        pane.reset();
        PaneWindowFixture::TearDown();
    }

    // Hovers (x, y), presses, moves through the points and releases at the last.
    void drag(int32_t x, int32_t y, const std::vector<std::pair<int32_t, int32_t>>& path) {
        send(MessageKind::MouseMove, x, y);
        send(MessageKind::LButtonDown, x, y);
        for (const auto& [px, py] : path)
            send(MessageKind::MouseMove, px, py);
        // The path needs at least one point, as back() on an empty vector is undefined.
        send(MessageKind::LButtonUp, path.back().first, path.back().second);
    }
    // Opens the context menu at (x, y) and chooses `id`.
    void choose(int32_t x, int32_t y, uint32_t id) {
        // The runner takes the place of the popup and answers at once with the id, so no user
        // input is needed.
        Platform::Ui::Menu::setRunner([id](Platform::Ui::Menu&, int, int) { return id; });
        send(MessageKind::MouseMove, x, y);
        send(MessageKind::ContextMenu, x, y);
    }

    Effect::EffectItemNumber& item() { return effectOf(*object, 0).x; }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void target() { ASSERT_TRUE(editor->setTarget(object, object->effects[0], &item())); }

    std::unique_ptr<Component::SettingComponent> pane;
    std::unique_ptr<EffectTimeSettingControl> editor;
    Edit::ObjectHandle object;
};

TEST_F(TimeCurveControlTest, TargetsLoadTheirCurveAndOnlyChangesCount) {
    item().timeCurve = {0.1, 0.2, 0.3, 0.4};
    target();
    EXPECT_FALSE(editor->setTarget(object, object->effects[0], &item()));
    // The four stored numbers are handle offsets; the end points (0, 0) and (1, 1) are implied.
    EXPECT_EQ(editor->points(), (ControlPoints{{0, 0, 0.1, 0.2}, {1, 1, 0.3, 0.4}}));
    EXPECT_TRUE(editor->clearTarget());
    EXPECT_FALSE(editor->clearTarget());
    EXPECT_TRUE(editor->points().empty());
    // Without a target nothing is written.
    editor->addControlPoint(0.5, 0.5);
    editor->setControlPoints({});
    EXPECT_EQ(item().timeCurve, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
}

TEST_F(TimeCurveControlTest, HoverFindsHandlesBeforeTheirPoint) {
    target();
    struct Case {
        int32_t x, y;
        CurvePart part;
        int32_t index;
    };
    // The handles start 0.25 away from their points in x and y: (0.25, 0.25) is pixel (35, 185)
    // and (0.75, 0.75) is (85, 135). A point is hit from 11 pixels away but not from 12.
    const Case cases[] = {
        {10, 210, CurvePart::EndPoint, 0}, {35, 185, CurvePart::OutHandle, 0},
        {85, 135, CurvePart::InHandle, 1}, {110, 110, CurvePart::EndPoint, 1},
        {60, 160, CurvePart::None, -1},    {22, 210, CurvePart::None, -1}, // 12 pixels away
        {21, 210, CurvePart::EndPoint, 0},
    };
    for (const Case& c : cases) {
        send(MessageKind::MouseMove, c.x, c.y);
        EXPECT_EQ(editor->hoverPart(), c.part) << c.x << "," << c.y;
        EXPECT_EQ(editor->hoverIndex(), c.index) << c.x << "," << c.y;
    }
}

TEST_F(TimeCurveControlTest, EachDragIsOneUndoStep) {
    target();
    const std::string before = savedProject("before.zsp");
    const size_t steps = scene().undoHistory.steps.size();
    // The first point's out handle, through several moves.
    drag(35, 185, {{45, 185}, {55, 180}, {75, 175}});
    // Pixel (75, 175) is curve point (0.65, 0.35), which is also the offset because the first
    // point is at (0, 0).
    EXPECT_EQ(item().timeCurve, (std::vector<double>{0.65, 0.35, 0.25, 0.25}));
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    const std::string once = savedProject("once.zsp");
    // The last point only moves down, however far sideways the pointer goes.
    drag(110, 110, {{80, 120}, {40, 130}});
    EXPECT_EQ(editor->points().back().x, 1.0);
    // The release at y 130 gives (210 - 130) / 100 = 0.8.
    EXPECT_DOUBLE_EQ(editor->points().back().y, 0.8);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 2);
    const std::string twice = savedProject("twice.zsp");

    undo->undo();
    EXPECT_EQ(savedProject("undone1.zsp"), once);
    undo->undo();
    EXPECT_EQ(savedProject("undone2.zsp"), before);
    undo->redo();
    EXPECT_EQ(savedProject("redone1.zsp"), once);
    undo->redo();
    EXPECT_EQ(savedProject("redone2.zsp"), twice);
}

TEST_F(TimeCurveControlTest, PressingTheEmptyGraphMovesTheCursorWithinTheObject) {
    target();
    const size_t steps = scene().undoHistory.steps.size();
    send(MessageKind::MouseMove, 60, 160);
    send(MessageKind::LButtonDown, 60, 160);
    EXPECT_EQ(scene().cursorFrame, 50);
    // Past either side of the graph the frame is held at the object's first or last one.
    send(MessageKind::MouseMove, 290, 160);
    EXPECT_EQ(scene().cursorFrame, 100);
    send(MessageKind::MouseMove, 2, 160);
    EXPECT_EQ(scene().cursorFrame, 0);
    send(MessageKind::LButtonUp, 2, 160);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    editor->updateFrame(25);
    EXPECT_FLOAT_EQ(editor->cursorPosition(), 0.25f);
    // Frame 101 is outside the object, and -1 marks that there is no position to show.
    editor->updateFrame(101);
    EXPECT_FLOAT_EQ(editor->cursorPosition(), -1.0f);
}

TEST_F(TimeCurveControlTest, MenuAddsDeletesCopiesAndPastesEachAsOneStep) {
    target();
    const std::string before = savedProject("before.zsp");
    const size_t steps = scene().undoHistory.steps.size();
    choose(60, 140, kAdd);
    ASSERT_EQ(editor->points().size(), 3u);
    // The click at (60, 140) gives x = (60 - 10) / 100 = 0.5 and y = (210 - 140) / 100 = 0.7.
    EXPECT_EQ(editor->points()[1], (Component::ControlAnchor{0.5, 0.7, 0.2, 0}));
    // Three points with four numbers each.
    EXPECT_EQ(item().timeCurve.size(), 12u);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 1);
    const std::string added = savedProject("added.zsp");

    // Delete needs a hovered inner point.
    choose(20, 20, kDelete);
    EXPECT_EQ(editor->points().size(), 3u);
    choose(60, 140, kCopy);
    choose(60, 140, kDelete);
    EXPECT_EQ(editor->points().size(), 2u);
    EXPECT_EQ(savedProject("deleted.zsp"), before);
    choose(60, 140, kPaste);
    EXPECT_EQ(savedProject("pasted.zsp"), added);
    // The steps are add, delete and paste; copying and the delete that hit no point leave none.
    EXPECT_EQ(scene().undoHistory.steps.size(), steps + 3);
    undo->undo();
    undo->undo();
    EXPECT_EQ(savedProject("undone.zsp"), added);
    // Undoing the paste and the delete does not empty the clipboard.
    EXPECT_EQ(editor->clipboard().size(), 12u);
}

TEST_F(TimeCurveControlTest, PastingBeforeCopyingWritesTheDiagonal) {
    item().timeCurve = {0.1, 0.2, 0.3, 0.4};
    target();
    choose(60, 140, kPaste);
    // With nothing copied, the paste clears the stored curve, and the points fall back to handles
    // of 0.25, which lie on the straight line.
    EXPECT_TRUE(item().timeCurve.empty());
    EXPECT_EQ(editor->points(), (ControlPoints{{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}}));
}

} // namespace
