/*
 * Drives a tray icon through its life with the tray, the timers and the UI thread replaced by
 * doubles. The fixture gives the icon a tray that writes its requests into a list. The tests then
 * show balloons, fire the recorded timer by hand, notify the exit listeners or destroy the icon,
 * and compare the list with the expected order of shows and hides. A last test stands apart and
 * checks how long texts are cut on UTF-16 units.
 */
#include "shell/NotifyIcon.h"

#include "../timeline/ProjectDoubles.h"
#include "core/EventService.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/UiThread.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class DirectUi : public System::UiThread {
public:
    bool isUiThread() const override { return true; }
    // Runs the function before returning, so nothing is left waiting for a loop that these tests
    // do not have.
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return true; }
    void endBlockingWait() override {}
};

// The notification area as a list of what it was asked.
class Tray : public Platform::Ui::TrayIcon {
public:
    explicit Tray(std::vector<std::string>& calls) : calls(calls) {}
    void show(const std::u16string& title, const std::u16string& text) override {
        calls.push_back("show " + System::toUtf8String(title) + ": " + System::toUtf8String(text));
    }
    void hide() override { calls.push_back("hide"); }
    // Refers to the fixture's list, so the requests can still be read after the icon has destroyed
    // its tray.
    std::vector<std::string>& calls;
};

class NotifyIconTest : public ::testing::Test {
protected:
    static constexpr const char* Shown = "show Zelto Sablo2: ファイル出力が完了しました";

    TestSupport::RecordedTimers timers;
    DirectUi ui;
    Event::EventService events{ui};
    std::vector<std::string> calls;
    // Optional so that a test can destroy the icon midway, and last so that it goes before the
    // timers, events and list it works with.
    std::optional<Window::NotifyIcon> icon{std::in_place, std::make_unique<Tray>(calls)};
};

TEST_F(NotifyIconTest, ASecondBalloonWithinFiveSecondsReplacesTheIconAndRestartsTheTimer) {
    icon->showBalloon();
    EXPECT_EQ(timers.interval, Window::NotifyIcon::RemoveAfterMs);
    const unsigned first = timers.running;
    icon->showBalloon();
    EXPECT_EQ(calls, (std::vector<std::string>{Shown, "hide", Shown}));
    EXPECT_TRUE(icon->shown());
    EXPECT_NE(timers.running, 0u);
    EXPECT_NE(timers.running, first); // the old removal was stopped, a new one armed
    // Fires the removal by hand, so the test need not wait for the interval to pass.
    System::Timer::timerProc(timers.running);
    EXPECT_EQ(calls.back(), "hide");
    EXPECT_FALSE(icon->shown());
    EXPECT_EQ(timers.running, 0u);
    icon->remove();
    EXPECT_EQ(calls.size(), 4u); // nothing shown, nothing to take away
}

TEST_F(NotifyIconTest, QuittingOrGoingTakesAShownIconAway) {
    icon->showBalloon();
    events.exitListeners.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{Shown, "hide"}));
    icon->showBalloon();
    icon.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{Shown, "hide", Shown, "hide"}));
    events.exitListeners.notify(); // the listener went with the icon
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(NotifyIconTest, WithoutANotificationAreaTheBalloonShowsNothingAndFailsNothing) {
    TestSupport::ensureUiApplication();
    Window::NotifyIcon desktop(Platform::Ui::desktopTrayIcon()); // offscreen: no area
    desktop.showBalloon();
    // The state follows the request, not what the desktop displays, so it is true even without an
    // area.
    EXPECT_TRUE(desktop.shown());
    desktop.remove();
    EXPECT_FALSE(desktop.shown());
}

TEST(NotifyIconText, TextsAreCutWithoutSplittingASurrogatePair) {
    struct Row {
        std::u16string text;
        size_t limit;
        std::u16string expected;
    };
    const std::u16string pair = u"\U0001F600";
    // A limit of 3 would cut "ab" plus the pair (4 units) between the pair's halves, so only 2
    // units stay. In "a", pair, "b" the pair ends exactly at unit 3 and is kept whole.
    const Row rows[] = {
        {u"abc", 3, u"abc"},
        {u"abcd", 3, u"abc"},
        {u"ab" + pair, 3, u"ab"},
        {u"a" + pair + u"b", 3, u"a" + pair},
        {std::u16string(300, u'x'), Window::NotifyIcon::TextLimit, std::u16string(255, u'x')},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Window::cutText(row.text, row.limit), row.expected) << System::toUtf8String(row.text);
}

} // namespace
