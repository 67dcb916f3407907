/*
 * Drives anchor dragging on the preview surface from mouse message to effect and checks which
 * anchor is hovered once a press is over. The tests render a frame carrying anchors, let the UI
 * take it over, then send moves, presses and releases in surface pixels. What they read back is
 * the control's drag state, its hovered anchor and the event kinds gathered by the one effect that
 * the anchors share. A frame has to be shown before the first mouse message, since the anchors
 * arrive with it.
 */
#include "PointEffect.h"
#include "PreviewFixture.h"
#include "panes/AnchorControl.h"
#include "panes/PreviewAnchorPainter.h"
#include "panes/PreviewView.h"
#include "timeline/Object.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace PaneTest;
using Anchor::AnchorControl;
using Platform::Ui::MessageKind;

// Takes every event and changes nothing, so the anchors stay where the frame put them.
class StillEffect : public TestSupport::PointEffect {
public:
    // Logs the kinds in order of arrival; tests compare the whole list, so one extra or missing
    // event fails them.
    bool anchorEvent(Anchor::AnchorEventRecord& record) override {
        kinds.push_back(record.kind);
        return false;
    }
    std::vector<int32_t> kinds;
};

// Anchors reach the preview's video surface as rendered frames and the mouse goes in through the router.
// An 8 x 6 frame fitted into the 190 x 80 surface lies at (42, 0)-(148, 80).
class AnchorSurfaceTest : public PreviewFixture {
protected:
    // The body runs after the members below are built, so the effect and the painter exist before
    // the pane is made.
    AnchorSurfaceTest() { makePane(); }

    // An anchor of the effect, a circle of radius 10 around the surface pixel (x, y).
    std::shared_ptr<Anchor::AnchorItem> point(int32_t id, float x, float y) {
        auto item = std::make_shared<Anchor::AnchorItem>();
        item->kind = Anchor::kKindPointSmall;
        item->id = id;
        item->effect = effect;
        // Undoes the frame's placement: its centre is (95, 40), its half size 53 x 40, and y
        // points up. The pixel (70, 40) becomes (-25/53, 0).
        item->points = {{(x - 95.0f) / 53.0f, -(y - 40.0f) / 40.0f}};
        return item;
    }
    // Added where a right press has to start a drag; the last test leaves it out and expects the
    // drag state to stay Idle.
    std::shared_ptr<Anchor::AnchorItem> frameAnchor() {
        auto item = std::make_shared<Anchor::AnchorItem>();
        item->kind = Anchor::kKindFrame;
        item->flags = Anchor::kFlagRawOffset;
        item->effect = effect;
        return item;
    }
    // Renders a frame with these anchors and lets the UI show it.
    void showFrame(Component::AnchorItems items) {
        // The request has to come first: the render below answers the newest one, and with none
        // the index size() - 1 would wrap around.
        preview->requestFrame(1);
        Anchor::AnchorList list;
        list.swapItems(items);
        renderer.render(renderer.requests.size() - 1, solid(8, 6, 0x202020), list);
        ui.pump();
        const Anchor::FrameRect& frame = control().frameRect();
        // Guards the constants in point(): with another placement the anchors would lie at other
        // pixels than the tests aim at.
        const std::array<int32_t, 4> placed{frame.left, frame.top, frame.right, frame.bottom};
        EXPECT_EQ(placed, (std::array<int32_t, 4>{42, 0, 148, 80}));
    }
    AnchorControl& control() { return painter.anchorControl(); }
    int32_t hoveredId() {
        const Anchor::AnchorItem* hovered = control().hoveredAnchor();
        return hovered ? hovered->id : -1;
    }
    void key(uint32_t code) {
        Platform::Ui::Message message;
        message.kind = MessageKind::KeyDown;
        message.key = code;
        router.handleMessage(&window, message);
    }

    std::shared_ptr<StillEffect> effect = std::make_shared<StillEffect>();
    Component::SurfaceAnchorPainter painter;
};

TEST_F(AnchorSurfaceTest, WhenThePressEndsTheAnchorUnderThePointerIsHovered) {
    struct Case {
        const char* what;
        MessageKind down, up;
        std::array<int32_t, 2> end;
        int32_t hovered; // -1: none
    };
    // The anchors' circles end 10 pixels from (70, 40) and (120, 40). The point (95, 70) is about
    // 39 away from both, and x = 195 lies beyond the 190 wide surface.
    const Case cases[] = {
        {"left drag onto another anchor", MessageKind::LButtonDown, MessageKind::LButtonUp, {120, 40}, 2},
        {"right drag onto another anchor", MessageKind::RButtonDown, MessageKind::RButtonUp, {120, 40}, 2},
        {"left drag onto no anchor", MessageKind::LButtonDown, MessageKind::LButtonUp, {95, 70}, -1},
        {"left drag off the surface", MessageKind::LButtonDown, MessageKind::LButtonUp, {195, 50}, -1},
    };
    showFrame({point(1, 70, 40), point(2, 120, 40), frameAnchor()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devices.now += 5000; // no double click
        move(70, 40);
        ASSERT_EQ(hoveredId(), 1);
        send(c.down, 70, 40);
        ASSERT_NE(control().dragState(), AnchorControl::DragState::Idle);
        move(c.end[0], c.end[1]);
        send(c.up, c.end[0], c.end[1]);
        EXPECT_EQ(control().dragState(), AnchorControl::DragState::Idle);
        EXPECT_EQ(hoveredId(), c.hovered);
    }
    // In case order: a left drag adds 2 and 1, the right drag a single 4.
    EXPECT_EQ(effect->kinds, (std::vector<int32_t>{2, 1, 4, 2, 1, 2, 1}));
}

TEST_F(AnchorSurfaceTest, ADragCancelledByAShortcutHoversWhatLiesUnderThePointer) {
    // What the shortcut service does to a press when a shortcut runs.
    int shortcuts = 0;
    // The press flag and the dragging flag are dropped before onDragCancel, so the control is told
    // of the cancel when the router no longer counts a drag.
    router.dispatchShortcut = [&](Platform::Ui::HostWindow*, uint32_t, bool) {
        ++shortcuts;
        if (Window::WindowMouse* target = router.pressTarget) {
            target->pressed = false;
            if (router.dragging) {
                router.dragging = false;
                target->onDragCancel();
            }
        }
        return true;
    };
    showFrame({point(1, 70, 40), point(2, 120, 40)});
    move(70, 40);
    press(70, 40);
    move(120, 40);
    ASSERT_EQ(control().dragState(), AnchorControl::DragState::Left);
    key('Z');
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(control().dragState(), AnchorControl::DragState::Idle);
    EXPECT_EQ(hoveredId(), 2);
    // The late release of the cancelled press must neither start anything nor move the hover.
    release(120, 40);
    EXPECT_EQ(hoveredId(), 2);
}

TEST_F(AnchorSurfaceTest, ARightPressWithoutAFrameAnchorStillEndsAsAClick) {
    showFrame({point(1, 70, 40)});
    // The local pointer keeps the object alive, so its flag can still be read after the selection
    // lets go of it.
    auto object = std::make_shared<Edit::Object>(0, 0, 10);
    edit->selectObject(object, false);
    // About 28 pixels from the anchor, so the press hits nothing.
    send(MessageKind::RButtonDown, 90, 60);
    EXPECT_EQ(control().dragState(), AnchorControl::DragState::Idle);
    move(70, 40);
    send(MessageKind::RButtonUp, 70, 40);
    EXPECT_TRUE(scene().selection.empty()) << "the click cleared the selection";
    EXPECT_FALSE(object->selected);
    EXPECT_EQ(hoveredId(), 1);
    EXPECT_TRUE(effect->kinds.empty());
}

} // namespace
