/*
 * Drives WindowMouseService with a table of message sequences and compares what the targets
 * report. The fixture lays out overlapping probes in one fake window, and all of them write to a
 * shared log along with the shortcut handler. Each RoutingCase lists steps, the exact log they
 * must produce, whether the window still holds the capture, and an optional look at the final
 * state. The parameterised test turns a step into a message, or runs its action instead, and
 * checks after each message that the router is not left busy. Time, pointer and held keys come
 * from FakeDevices, so the timing cases never wait.
 */
#include "RouterDoubles.h"
#include "controls/WindowMouseService.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace TestSupport;
using Platform::Ui::DropRecord;
using Platform::Ui::ModAlt;
using Window::WindowMouseService;

// The scene every case runs in (client coordinates of one window):
//   P  pane {0,0,400,300} depth 100, takes the right button and the context menu
//   A  {10,10,100,100}   takes left and right presses (a drag with the hand cursor), the wheel and files
//   B  {60,10,100,100}   overlaps A at the same depth, takes the wheel, never the press
//   L  {200,10,50,50}    drags with the hidden, locked cursor
//   F  {200,100,80,30}   a text field: takes the focus on a press and keeps the input method
//   D  {300,200,50,50}   disabled, above the pane
//   W  {10,150,100,100}  a second wheel list below A
class MouseRouting : public testing::Test {
public:
    // The callbacks hold this and act on the fixture's own router, so a probe's press handler can
    // start a drag or take the focus in the middle of routing.
    MouseRouting() {
        P.receivesRButton = P.receivesContextMenu = true;
        A.receivesRButton = A.receivesWheel = A.acceptsFiles = true;
        A.onPress = [this](Probe&, int32_t x, int32_t y) { router.startDrag(x, y, Window::Cursor::Hand); };
        B.receivesWheel = true;
        L.onPress = [this](Probe&, int32_t x, int32_t y) { router.startDrag(x, y, Window::Cursor::Hidden); };
        F.onPress = [this](Probe& field, int32_t, int32_t) { router.takeFocus(field); };
        F.keepsIme = true;
        // A disabled target still covers what lies under it: a press at 310,210 is inside both D
        // and P and leaves no log entry, not even from P.
        D.enabled = false;
        W.receivesWheel = true;
        // Returns the fixture's settings as they are at the time of the call, so a step can change
        // them in the middle of a case.
        router.settings = [this] { return settings; };
        // Logs each key offered as a shortcut but claims only 'F'. A key that is logged here was
        // therefore not used up by a target before.
        router.dispatchShortcut = [this](Platform::Ui::HostWindow*, uint32_t key, bool) {
            log.push_back("shortcut " + std::to_string(key));
            return key == 'F';
        };
    }

    // The order of these members matters: the router is built on devices, the window on the
    // router, and the probes on the window and the log, so each one must be declared after what it
    // uses.
    FakeDevices devices;
    WindowMouseService router{devices};
    FakeWindow window{router};
    Window::InputSettings settings;
    std::vector<std::string> log;
    // The two records differ in their paths: files has three, text has none and stands for a drag
    // that carries something other than files.
    DropRecord files{{u"/a.png", u"/b.wav", u"/c.txt"}, {}, false};
    DropRecord text{{}, {}, false};
    // The larger depth wins: 70,50 lies in P at 100 and in A at 101, and A gets the move. A target
    // that does not take a message is passed over: a right press at 100,50 finds B hovered but
    // goes to A, logged as "A.rDown 90,40".
    Probe P{"P", {0, 0, 400, 300}, 100, &window, log};
    Probe A{"A", {10, 10, 100, 100}, 101, &window, log};
    Probe B{"B", {60, 10, 100, 100}, 101, &window, log};
    Probe L{"L", {200, 10, 50, 50}, 101, &window, log};
    Probe F{"F", {200, 100, 80, 30}, 101, &window, log};
    Probe D{"D", {300, 200, 50, 50}, 102, &window, log};
    Probe W{"W", {10, 150, 100, 100}, 101, &window, log};
};

// One routed message, or an action of the test between messages.
struct Step {
    MessageKind kind = MessageKind::MouseMove;
    Point point;
    uint8_t modifiers = 0;
    uint32_t key = 0;
    int32_t wheel = 0;
    std::u16string text;
    // A pointer to member, because the table is built before any fixture exists; the test applies
    // it to its own fixture when the step runs.
    DropRecord MouseRouting::*drop = nullptr;
    uint64_t advanceMs = 0;                 // the clock moves on before the message
    std::optional<Point> pointer;           // the screen pointer at the message
    std::function<void(MouseRouting&)> act; // instead of a message
};

// The point is in client coordinates of the window, while the log shows positions relative to the
// target: 70,50 on A, whose corner is 10,10, is logged as 60,40.
Step at(MessageKind kind, int32_t x, int32_t y, uint8_t modifiers = 0) {
    Step step;
    step.kind = kind;
    step.point = {x, y};
    step.modifiers = modifiers;
    return step;
}
Step move(int32_t x, int32_t y) {
    return at(MessageKind::MouseMove, x, y);
}
Step lDown(int32_t x, int32_t y, uint8_t modifiers = 0) {
    return at(MessageKind::LButtonDown, x, y, modifiers);
}
Step lUp(int32_t x, int32_t y) {
    return at(MessageKind::LButtonUp, x, y);
}
Step rDown(int32_t x, int32_t y) {
    return at(MessageKind::RButtonDown, x, y);
}
Step wheel(int32_t x, int32_t y, int32_t delta) {
    Step step = at(MessageKind::MouseWheel, x, y);
    step.wheel = delta;
    return step;
}
Step key(MessageKind kind, uint32_t code) {
    Step step;
    step.kind = kind;
    step.key = code;
    return step;
}
Step bare(MessageKind kind) {
    Step step;
    step.kind = kind;
    return step;
}
Step drop(MessageKind kind, int32_t x, int32_t y, DropRecord MouseRouting::*record) {
    Step step = at(kind, x, y);
    step.drop = record;
    return step;
}
Step ime(std::u16string text) {
    Step step = bare(MessageKind::ImeComposition);
    step.text = std::move(text);
    return step;
}
// The waits add up. In the short move case 499 ms and then 1 ms make 500 since the press, so the
// move to 74 logs nothing and the one to 75 is reported as "A.drag 5,0", measured from the press
// at 70.
Step after(uint64_t ms, Step step) {
    step.advanceMs = ms;
    return step;
}
// Sets the screen pointer apart from the message's own point, which the locked drag needs because
// it follows the pointer.
Step pointerAt(int32_t x, int32_t y, Step step) {
    step.pointer = Point{x, y};
    return step;
}
// The action takes the fixture as an argument, since the table holds no fixture that it could
// refer to.
Step act(std::function<void(MouseRouting&)> action) {
    Step step;
    step.act = std::move(action);
    return step;
}

// Declared ahead of the type, which the struct keyword in the parameter introduces. GoogleTest
// finds this overload by argument lookup and prints a case by its name instead of dumping its
// bytes.
void PrintTo(const struct RoutingCase& routing, std::ostream* out);

// A ready message for handlers that call the router themselves, outside the step loop.
Message lDownMessage(int32_t x, int32_t y) {
    Message message;
    message.kind = MessageKind::LButtonDown;
    message.point = {x, y};
    return message;
}

// Whether the window would eat a click at the point that activates it.
bool eatsActivatingClick(MouseRouting& t, int32_t x, int32_t y) {
    Message message;
    message.kind = MessageKind::MouseActivate;
    message.point = {x, y};
    const bool eaten = t.router.handleMessage(&t.window, message);
    // The step loop does not see this message, so the check for a busy router is repeated here.
    EXPECT_FALSE(t.router.busy());
    return eaten;
}

// An aggregate filled by position: a case that needs `check` has to spell out `captured` first,
// even when it is false.
struct RoutingCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;
    bool captured = false; // the window still holds the capture at the end
    std::function<void(MouseRouting&)> check = {};
};

// Where A and B overlap at equal depth, the nearer centre decides. A's centre is 60,60 and B's is
// 110,60, so 70,50 belongs to A and 100,50 to B. Drags count from the press: after a press at 70,
// the move to 72 is too short to log, and the one to 80 gives "A.drag 10,0". In the wheel case the
// list that scrolled keeps the wheel for 500 ms, counted from that scroll: the turns at 100 and
// 500 ms over W log nothing, and the one at 501 reaches W.
const RoutingCase kCases[] = {
    {"PressDragsOnlyPastTheThresholdAndTheReleaseEndsIt",
     {lDown(70, 50), move(72, 50), move(80, 50), lUp(80, 50)},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.drag 10,0", "A.lUp 70,40", "A.lost"}},
    {"ShortMoveDragsOnceTheDoubleClickTimeHasPassed",
     {lDown(70, 50), move(73, 50), after(499, move(74, 50)), after(1, move(75, 50))},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.drag 5,0"},
     true},
    {"SecondClickAtTheSamePointIsADoubleClick",
     {lDown(70, 50), lUp(70, 50), after(100, lDown(70, 50))},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.lUp 60,40", "A.lost", "A.lDown 60,40"},
     true,
     [](MouseRouting& t) { EXPECT_TRUE(t.router.doubleClick); }},
    {"SecondClickOnePixelAwayIsNoDoubleClick",
     {lDown(70, 50), lUp(70, 50), after(100, lDown(71, 50))},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.lUp 60,40", "A.lost", "A.move 61,40", "A.lDown 61,40"},
     true,
     [](MouseRouting& t) { EXPECT_FALSE(t.router.doubleClick); }},
    {"LockedDragCountsOnlyHorizontalMovementAndKeepsThePointer",
     {pointerAt(700, 300, lDown(210, 20)), pointerAt(710, 300, move(220, 20)),
      pointerAt(720, 305, move(230, 25)), pointerAt(700, 300, move(210, 20))},
     {"L.enter", "L.move 10,10", "L.lDown 10,10", "L.drag 10,0", "L.drag 20,0"},
     true,
     [](MouseRouting& t) {
         // The pointer's x runs 700, 710, 720 and the drags report 10 and 20. The third step also
         // moves y to 305, which does not show. The last move comes with the pointer at 700,300
         // again and must add no drag of its own.
         EXPECT_EQ(t.devices.pointer, (Point{700, 300}));
         EXPECT_EQ(t.devices.pointerResets, 1);
         EXPECT_EQ(t.devices.cursor, Window::Cursor::Hidden);
     }},
    {"AtEqualDepthTheNearerCentreTakesThePressAndAnUntakenPressEndsCleanly",
     {lDown(100, 50), lUp(100, 50), move(70, 50)},
     {"B.enter", "B.move 40,40", "B.lDown 40,40", "B.leave", "A.enter", "A.move 60,40"}},
    {"DisabledTargetTakesNothingAndHidesThePaneBeneath",
     {move(310, 210), lDown(310, 210), lUp(310, 210), move(380, 280)},
     {"P.enter", "P.move 380,280"}},
    {"AltLeftPressActsAsRightPressWhenSet",
     {act([](MouseRouting& t) { t.settings.altLeftClickToRightClick = true; }), lDown(70, 50, ModAlt),
      lUp(70, 50)},
     {"A.enter", "A.move 60,40", "A.rDown 60,40", "A.lUp 60,40", "A.lost"}},
    {"AltLeftPressStaysLeftWithoutTheSetting",
     {lDown(70, 50, ModAlt), lUp(70, 50)},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.lUp 60,40", "A.lost"}},
    {"RightPressFindsOnlyTargetsOfTheRightButton",
     {rDown(100, 50), at(MessageKind::RButtonUp, 100, 50)},
     {"B.enter", "B.move 40,40", "A.rDown 90,40", "A.rUp 90,40", "A.lost"}},
    {"WheelStaysWithTheListItScrolledForTheDoubleClickTime",
     {wheel(50, 50, 120), after(100, wheel(50, 160, -120)), after(400, wheel(50, 160, -120)),
      after(1, wheel(50, 160, -120))},
     {"A.wheel 40,40,120", "W.wheel 40,10,-120"}},
    {"CaptureLossEndsTheDragAndMovesHoverAgain",
     {lDown(70, 50), move(80, 50), bare(MessageKind::CaptureChanged), move(75, 50)},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.drag 10,0", "A.lost", "A.move 65,40"},
     true,
     [](MouseRouting& t) {
         // Once the capture is reported lost, the next move is logged as "A.move 65,40" rather
         // than as a drag. The case still expects `captured`, because the message only tells the
         // router and the fake window's flag stays set.
         EXPECT_EQ(t.router.pressTarget, nullptr);
         EXPECT_FALSE(t.router.dragging);
         EXPECT_EQ(t.devices.cursor, Window::Cursor::Arrow);
     }},
    {"MessageRoutedFromInsideAHandlerReachesNobody",
     {act([](MouseRouting& t) {
          // Replaces A's usual handler for this case, so the press starts no drag. The press
          // routed from inside it lies on L and must leave no "L.lDown", while the later plain
          // move does reach L.
          t.A.onPress = [&t](Probe&, int32_t, int32_t) {
              t.router.handleMessage(&t.window, lDownMessage(210, 20));
          };
      }),
      lDown(70, 50), move(220, 20)},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.leave", "L.enter", "L.move 20,10"},
     true},
    {"FocusedFieldKeepsItsUnhandledKeysFromTheShortcuts",
     {lDown(210, 110), lUp(210, 110), key(MessageKind::KeyDown, 0x20), lDown(380, 280),
      key(MessageKind::KeyDown, 0x20)},
     {"F.enter", "F.move 10,10", "F.lDown 10,10", "F.key 32", "F.leave", "P.enter", "P.move 380,280",
      "F.killFocus", "P.lDown 380,280", "shortcut 32"},
     true,
     [](MouseRouting& t) { EXPECT_FALSE(t.F.focused); }},
    {"CompositionReachesTheFocusedFieldUnitByUnitAndLeavesWithTheFocus",
     {lDown(210, 110), lUp(210, 110), bare(MessageKind::ImeStartComposition), ime(u"abc"),
      bare(MessageKind::KillFocus), bare(MessageKind::ImeStartComposition), ime(u"d")},
     {"F.enter", "F.move 10,10", "F.lDown 10,10", "F.char 97", "F.char 98", "F.char 99", "F.killFocus"},
     false,
     [](MouseRouting& t) {
         // "abc" arrives as the characters 97, 98 and 99. After the focus is gone, a new
         // composition with "d" must log nothing, and the window must have given up the input
         // method.
         EXPECT_FALSE(t.window.ime);
         EXPECT_FALSE(t.router.ime.associated);
     }},
    {"ArrowKeyDuringADragGoesToThePressedTargetFirst",
     {lDown(70, 50), key(MessageKind::KeyDown, 0x25)},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.dragKey 37", "shortcut 37"},
     true,
     [](MouseRouting& t) { EXPECT_TRUE(t.router.moved); }},
    {"KeyHoldEndsOnTheReleaseOfItsOwnKey",
     {act([](MouseRouting& t) {
          // The hold is planted directly in the router. Releasing 0x10 leaves it alone, releasing
          // 0x11 ends it, and the second release of 0x11 finds nothing to end, hence a single
          // "A.keyRelease".
          t.router.keyHoldTarget = &t.A;
          t.router.keyHoldKey = 0x11;
      }),
      key(MessageKind::KeyUp, 0x10), key(MessageKind::KeyUp, 0x11), key(MessageKind::KeyUp, 0x11)},
     {"A.keyRelease"}},
    {"FocusBoundKeyHoldEndsWhenTheFocusMoves",
     {lDown(210, 110), lUp(210, 110), act([](MouseRouting& t) {
          // This hold waits for no key release. The wheel over A takes the focus from F, and F
          // hears both killFocus and keyRelease before A gets the wheel.
          t.router.keyHoldTarget = &t.F;
          t.router.keyHoldKey = Window::kFocusBoundHold;
      }),
      wheel(50, 50, 120)},
     {"F.enter", "F.move 10,10", "F.lDown 10,10", "F.killFocus", "F.keyRelease", "A.wheel 40,40,120"}},
    {"KeyHoldWhoseKeyIsUpEndsAtActivation",
     {act([](MouseRouting& t) {
          // At the first activation the key is still down and the hold goes on. Clearing `held`
          // stands for a release the window was never told of, and the second activation then ends
          // the hold.
          t.router.keyHoldTarget = &t.A;
          t.router.keyHoldKey = 0x11;
          t.devices.held[0x11] = true;
      }),
      bare(MessageKind::Activate), act([](MouseRouting& t) { t.devices.held.clear(); }),
      bare(MessageKind::Activate)},
     {"A.keyRelease"}},
    {"SystemKeyRunsAShortcutAndItsCharacterIsSwallowed",
     {key(MessageKind::SysKeyDown, 'F'), bare(MessageKind::SysChar)},
     {"shortcut 70"},
     false,
     [](MouseRouting& t) {
         // The step loop ignores what handleMessage returns, so a second SysChar is sent here to
         // see that the router claims it.
         Message sysChar;
         sysChar.kind = MessageKind::SysChar;
         EXPECT_TRUE(t.router.handleMessage(&t.window, sysChar));
     }},
    {"HoverAndLeaveReachTheHoveredTarget",
     {move(70, 50), bare(MessageKind::MouseHover), bare(MessageKind::MouseLeave),
      bare(MessageKind::MouseHover)},
     {"A.enter", "A.move 60,40", "A.hover", "A.leave"},
     false,
     [](MouseRouting& t) { EXPECT_FALSE(t.window.tracking); }},
    {"ContextMenuGoesToTargetsThatTakeIt", {at(MessageKind::ContextMenu, 70, 50)}, {"P.menu 70,50"}},
    {"FilesOverARefusingTargetAreRefusedAndLeavingTellsTheLastTarget",
     {drop(MessageKind::DragOver, 380, 280, &MouseRouting::files),
      drop(MessageKind::DragOver, 20, 20, &MouseRouting::files), bare(MessageKind::DragLeave)},
     {"A.dragOver 10,10", "A.dragLeave"},
     false,
     [](MouseRouting& t) {
         // The test clears this flag before each drop message, so true can only come from the
         // second DragOver, the one on A; P, under the first, takes no files.
         EXPECT_TRUE(t.files.accepted);
         EXPECT_TRUE(t.window.foreground);
     }},
    {"DragWithoutFilesReachesNobody",
     {drop(MessageKind::DragOver, 20, 20, &MouseRouting::text),
      drop(MessageKind::Drop, 20, 20, &MouseRouting::text)},
     {},
     false,
     [](MouseRouting& t) { EXPECT_FALSE(t.text.accepted); }},
    {"DropReachesTheTargetUnderTheFiles",
     {drop(MessageKind::DragOver, 20, 20, &MouseRouting::files),
      drop(MessageKind::Drop, 25, 25, &MouseRouting::files), bare(MessageKind::DragLeave)},
     {"A.dragOver 10,10", "A.drop 15,15", "A.dragLeave"}},
    {"ColourPickReadsTheScreenOnAClickElsewhere",
     {act([](MouseRouting& t) { t.router.startColorPick(t.A); }), move(300, 20), lDown(300, 20)},
     {"A.pick 10,20,30"},
     false,
     [](MouseRouting& t) { EXPECT_EQ(t.devices.cursor, Window::Cursor::Arrow); }},
    {"AnActivatingClickOnTheLastPressTargetIsEaten",
     {lDown(70, 50), lUp(70, 50)},
     {"A.enter", "A.move 60,40", "A.lDown 60,40", "A.lUp 60,40", "A.lost"},
     false,
     [](MouseRouting& t) {
         // A was pressed last. A click anywhere on A is eaten, not just at the pressed point; one
         // on P or outside every target is let through.
         EXPECT_TRUE(eatsActivatingClick(t, 20, 20));
         EXPECT_FALSE(eatsActivatingClick(t, 380, 280));
         EXPECT_FALSE(eatsActivatingClick(t, 500, 500));
     }},
    {"BeforeAnyPressOnlyAnActivatingClickOnNoTargetIsEaten",
     {},
     {},
     false,
     [](MouseRouting& t) {
         // With no press so far there is no last press target, and a click on no target counts as
         // matching that. Together with the case before, the rule is one comparison of the two,
         // with none equal to none.
         EXPECT_TRUE(eatsActivatingClick(t, 500, 500));
         EXPECT_FALSE(eatsActivatingClick(t, 20, 20));
     }},
    {"ColourPickClickOnThePickerCancels",
     {act([](MouseRouting& t) { t.router.startColorPick(t.A); }), move(20, 20), lDown(20, 20)},
     {"A.pick"}},
    {"ColourPickIsCancelledByARightPress",
     {act([](MouseRouting& t) { t.router.startColorPick(t.A); }), rDown(380, 280)},
     {"A.pick", "P.enter", "P.move 380,280", "P.rDown 380,280"},
     true},
};

void PrintTo(const RoutingCase& routing, std::ostream* out) {
    *out << routing.name;
}

// GoogleTest builds a new fixture for each case, so handlers and settings changed by one case are
// gone in the next.
class MouseRoutingCases : public MouseRouting, public testing::WithParamInterface<RoutingCase> {};

TEST_P(MouseRoutingCases, RoutesAndLeavesNoTargetBusy) {
    const RoutingCase& routing = GetParam();
    for (size_t i = 0; i < routing.steps.size(); ++i) {
        const Step& step = routing.steps[i];
        // An action replaces the message entirely: the clock, the pointer and the other fields of
        // such a step are not looked at.
        if (step.act) {
            step.act(*this);
            continue;
        }
        // Moves the clock before the message is handled, so the router sees the wait as already
        // over.
        devices.now += step.advanceMs;
        if (step.pointer)
            devices.pointer = *step.pointer;
        Message message;
        message.kind = step.kind;
        message.point = step.point;
        message.modifiers = step.modifiers;
        message.key = step.key;
        message.wheelDelta = step.wheel;
        message.text = step.text;
        if (step.drop) {
            // The message points into the fixture, so the router's verdict stays in the record for
            // `check` to read after the last step.
            message.drop = &(this->*step.drop);
            message.drop->point = step.point;
            // The record is reused from step to step; without this, an acceptance from an earlier
            // message would pass for the answer to this one.
            message.drop->accepted = false;
        }
        router.handleMessage(&window, message);
        // Asked after each message, not just at the end, so a failure names the step that left the
        // router busy.
        EXPECT_FALSE(router.busy()) << "after step " << i;
    }
    // Compared before `check` runs, because some checks route further messages and could add to
    // the log.
    EXPECT_EQ(log, routing.log);
    EXPECT_EQ(window.captured, routing.captured);
    if (routing.check)
        routing.check(*this);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Table, MouseRoutingCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

} // namespace
