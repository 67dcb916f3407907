/*
 * Tests the tooltip's showing, placing and hiding, and the hook that lets a handler see a Qt
 * widget's events first. ToolTips is driven through static calls and through messages sent to a
 * real mouse service, while the label and the timers are doubles that record what they were told.
 * The hide mode given with a tip decides what ends it: a pointer move or press for -1, a timer for
 * a positive number of milliseconds, and neither for 0. A tip shown from a hover also ends when
 * its target loses the pointer or is destroyed.
 */
#include "controls/ToolTips.h"

#include "RouterDoubles.h"
#include "controls/Subclass.h"
#include "core/Provider.h"
#include "core/Timer.h"
#include "support/ThrownText.h"
#include "support/UiApplication.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Window::ToolTips;

// The label as the tooltip places it.
class FakeLabel : public Platform::Ui::ToolTipWindow {
public:
    // ToolTips gets the label as a unique_ptr from the factory, so the label reports its own
    // address for the test to look at it later.
    explicit FakeLabel(FakeLabel*& self) { self = this; }
    void setText(const std::u16string& value) override {
        text = value;
        // Counts the calls, which lets a test tell a text set again from one left alone.
        ++textChanges;
    }
    // Seven pixels a unit, at most twenty units wide.
    int32_t width() const override { return std::min<int32_t>(int32_t(text.size()), 20) * 7; }
    void moveTo(Point screen) override { position = screen; }
    void setVisible(bool value) override { visible = value; }
    int32_t virtualScreenRight() const override { return 1920; }

    std::u16string text;
    int textChanges = 0;
    Point position;
    bool visible = false;
};

// The UI loop's timers; the test fires them.
class FakeTimers : public System::UiTimers {
public:
    // An id of 0 asks for a new timer and gets the next number; any other id arms or re-arms that
    // same timer. Only the interval is kept, because fire() calls the timer procedure itself.
    unsigned setTimer(unsigned id, int intervalMs, TimerProc) override {
        unsigned given = id != 0 ? id : ++last;
        running[given] = intervalMs;
        return given;
    }
    bool killTimer(unsigned id) override { return running.erase(id) != 0; }
    // An id that is no longer armed does nothing, as a killed timer would not tick.
    void fire(unsigned id) {
        if (running.count(id))
            System::Timer::timerProc(id);
    }

    unsigned last = 0;
    std::map<unsigned, int> running;

private:
    System::Provider<System::UiTimers> provider_{*this};
};

class ToolTipsTest : public testing::Test {
protected:
    Message moveTo(int32_t x, int32_t y) {
        Message move;
        move.kind = MessageKind::MouseMove;
        move.point = {x, y};
        return move;
    }

    FakeTimers timers;
    // Null until the factory makes the label. It is a plain view of an object that belongs to the
    // unique_ptr handed out.
    FakeLabel* label = nullptr;
    ToolTips tips{[this] { return std::make_unique<FakeLabel>(label); }};
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
};

TEST_F(ToolTipsTest, EachHideModeEndsTheTipItsOwnWay) {
    struct Case {
        int32_t mode;
        bool afterMove;  // still shown after the pointer moved
        bool afterPress; // still shown after a press
        int timer;       // armed interval, 0 for none
    };
    for (Case c : {Case{-1, false, false, 0}, Case{3000, true, true, 3000}, Case{0, true, true, 0}}) {
        SCOPED_TRACE(c.mode);
        ToolTips::show({10, 10}, u"hint", c.mode);
        EXPECT_EQ(timers.running.empty() ? 0 : timers.running.begin()->second, c.timer);
        // The mode is added to x so that each pass uses points no earlier pass has used, and each
        // message is a real change of position.
        router.handleMessage(&window, moveTo(c.mode + 5000, 1));
        EXPECT_EQ(tips.shown(), c.afterMove);
        // Shown again because the move has already ended the tip in mode -1, and the press has to
        // be tested on a visible one.
        ToolTips::show({10, 10}, u"hint", c.mode);
        Message press = moveTo(c.mode + 6000, 1);
        press.kind = MessageKind::LButtonDown;
        router.handleMessage(&window, press);
        EXPECT_EQ(tips.shown(), c.afterPress);
        EXPECT_EQ(label->visible, c.afterPress);
        ToolTips::hide();
        EXPECT_TRUE(timers.running.empty());
    }
}

TEST_F(ToolTipsTest, TimedTipHidesWhenItsTimeRunsOut) {
    ToolTips::show({10, 10}, u"hint", 3000);
    ASSERT_EQ(timers.running.size(), 1u);
    timers.fire(timers.running.begin()->first);
    EXPECT_FALSE(tips.shown());
    EXPECT_FALSE(label->visible);
    EXPECT_TRUE(timers.running.empty());
}

TEST_F(ToolTipsTest, NewTipIsNotHiddenByTheTimerOfTheTipBeforeIt) {
    ToolTips::show({10, 10}, u"timed", 3000);
    unsigned oldTimer = timers.running.begin()->first;
    ToolTips::show({10, 10}, u"until the pointer moves", -1);
    EXPECT_TRUE(timers.running.empty());
    timers.fire(oldTimer);
    // fire() ignores the killed timer, so the procedure is also called directly, like a tick that
    // was already on its way when the timer was killed. A tick with an old id must leave the new
    // tip alone.
    System::Timer::timerProc(oldTimer);
    EXPECT_TRUE(tips.shown());
    EXPECT_EQ(tips.hideMode(), -1);
}

// Ten units are 70 pixels wide, so a tip at x 1900 would run past 1920 and is moved left to 1850.
// Showing the same text again moves the label without setting its text a second time.
TEST_F(ToolTipsTest, TipStaysOnTheScreenAndKeepsAtMostItsLimit) {
    ToolTips::show({1900, 40}, u"0123456789", 0);
    EXPECT_EQ(label->position, (Point{1920 - 70, 40}));
    std::u16string longText(1500, u'x');
    ToolTips::show({0, 0}, longText, 0);
    EXPECT_EQ(label->text.size(), ToolTips::kMaxText);
    int changes = label->textChanges;
    ToolTips::show({5, 5}, longText, 0);
    EXPECT_EQ(label->textChanges, changes);
    EXPECT_EQ(label->position, (Point{5, 5}));
}

TEST_F(ToolTipsTest, PlacesBesideAControlAndBelowAWindow) {
    std::vector<std::string> log;
    Probe control("C", {100, 20, 50, 10}, 101, &window, log);
    ToolTips::showBeside(control, u"beside");
    // The control's right edge is 100 + 50 = 150 and its top 20. The expected point is that corner
    // with the window's origin at screen (1000, 500) and a gap of 2 pixels.
    EXPECT_EQ(label->position, (Point{1152, 520}));
    EXPECT_EQ(tips.hideMode(), 0);
    ToolTips::showForWindow({300, 200, 80, 20}, u"Title", u"note");
    // The rectangle is already in screen coordinates: its bottom is 200 + 20 = 220, and the tip
    // goes one pixel below.
    EXPECT_EQ(label->position, (Point{300, 221}));
    EXPECT_EQ(tips.text(), u"Title note");
    EXPECT_EQ(timers.running.begin()->second, ToolTips::kWindowHideMs);
}

// Shows a tip that stays while it rests on the target, as a field names its item.
class TipProbe : public Probe {
public:
    using Probe::Probe;
    // Mode 0 sets no timer and ignores moves, so when this tip goes, it is the loss of its target
    // that ended it.
    void onMouseHover() override { ToolTips::show({0, 0}, u"item", 0); }
};

TEST_F(ToolTipsTest, AHoverTipGoesWhenThePointerLeavesItsTargetOrTheTargetGoes) {
    std::vector<std::string> log;
    // Optional so that the target can be destroyed in the middle of the test while its tip is
    // showing.
    std::optional<TipProbe> field;
    field.emplace("F", Window::Rect{0, 0, 50, 50}, 101, &window, log);
    Probe other("O", {60, 0, 50, 50}, 101, &window, log);
    Message hover;
    hover.kind = MessageKind::MouseHover;
    int32_t x = 10;
    const auto hoverField = [&] {
        // The move comes first so that the router has the field under the pointer when the hover
        // message arrives; x grows each time to make it a new position.
        router.handleMessage(&window, moveTo(++x, 10));
        router.handleMessage(&window, hover);
        ASSERT_TRUE(tips.shown());
    };

    hoverField();
    router.handleMessage(&window, moveTo(20, 20));
    EXPECT_TRUE(tips.shown()) << "it stays while the pointer rests on the field";
    router.handleMessage(&window, moveTo(70, 10));
    EXPECT_FALSE(tips.shown());

    hoverField();
    Message leave;
    leave.kind = MessageKind::MouseLeave;
    router.handleMessage(&window, leave);
    EXPECT_FALSE(tips.shown()) << "the pointer left the window";

    hoverField();
    field.reset();
    EXPECT_FALSE(tips.shown());
    EXPECT_FALSE(label->visible);

    // A tip that no hover showed belongs to no target.
    router.handleMessage(&window, moveTo(70, 10));
    ToolTips::show({0, 0}, u"beside", 0);
    // The field is gone by now, so this move leaves the other control for an empty spot, and the
    // tip has no target to lose.
    router.handleMessage(&window, moveTo(5, 5));
    EXPECT_TRUE(tips.shown());
}

TEST(Subclass, HandlerSeesTheControlsEventsUntilRemovedOrTheControlGoes) {
    // Qt needs its application object before any widget is made.
    ensureUiApplication();
    auto edit = std::make_unique<QLineEdit>();
    Window::Subclass subclass;
    int seen = 0;
    Window::Subclass::registerProc(subclass, edit.get(),
                                   [&](Window::Subclass& self, QObject* target, QEvent* event) {
                                       EXPECT_EQ(&self, &subclass);
                                       EXPECT_EQ(target, edit.get());
                                       if (event->type() != QEvent::KeyPress)
                                           return false;
                                       ++seen;
                                       return true; // eaten: the edit box never types it
                                   });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(edit.get(), &press);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(edit->text().isEmpty());

    Window::Subclass::removeProc(subclass);
    // The same key event now reaches the edit box, which shows that the handler's true result was
    // what kept the letter out before.
    QCoreApplication::sendEvent(edit.get(), &press);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(edit->text(), "a");

    Window::Subclass::registerProc(subclass, edit.get(),
                                   [](Window::Subclass&, QObject*, QEvent*) { return false; });
    // The widget is destroyed while the handler is still registered; the subclass must notice and
    // drop its pointer to it.
    edit.reset();
    EXPECT_EQ(subclass.window(), nullptr);
    std::string thrown = thrownText([&] { Window::Subclass::registerProc(subclass, nullptr, {}); });
    EXPECT_NE(thrown.find("SetWindowSubclass"), std::string::npos) << thrown;
}

} // namespace
