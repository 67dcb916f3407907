/*
 * Drives the log pane from the logging calls to the painted lines, with timers that run only when
 * a test fires them. A line goes to the LogService, the view picks it up at the next tick, and
 * painting settles which lines are shown; user input enters as messages at the mouse router. A
 * test therefore logs, fires, then paints or reads the view. The fixture builds settings, log
 * service and pane in that order, because the service takes its levels and line limit from the
 * settings and the pane shows the service's lines.
 */
#include "panes/LogPane.h"

#include "../controls/PaneFixture.h"
#include "MenuScript.h"
#include "controls/Dialog.h"
#include "controls/DialogItems.h"
#include "core/Clipboard.h"
#include "core/Log.h"
#include "core/LogService.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "render/CacheHooks.h"
#include "support/ManualWaitableTimers.h"
#include "support/UiApplication.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Component::LogComponent;
using Component::LogViewControl;
using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using namespace TestSupport;
namespace Log = System::Log;

// Lays hidden panes out on nothing and tells them of every layout, as the dock does.
class LayingOutService : public PictureClientService {
public:
    void updateClientRect(Window::WindowClient& client, bool) override {
        client.setClientRect(client.hidden() ? Window::WindowClient::kHiddenRect : laidOut);
        // Called after the rectangle is set, so the client already sees the new one when it
        // reacts. The view's timer starts and stops with these changes.
        client.procMove();
    }
};

// Lets a test switch playback on and off. The pane is never handed this object; it is offered
// through the provider below.
class Playback : public Cache::PlaybackState {
public:
    bool currentScenePlaying() const override { return playing; }
    bool playing = false;

private:
    System::Provider<Cache::PlaybackState> provider_{*this};
};

// One size for both the picture and the client area, so window points and picture pixels are the
// same.
constexpr int32_t kWidth = 300, kHeight = 200;
const std::string kStyle =
    std::string("[Color]\n") + kRangeColours + "TitleHeader=405060\n[Font]\nControl=12\nLog=12\n";

class LogPaneTest : public testing::Test {
protected:
    // The order matters: the style file and the folder variables come before the settings, the
    // logger values before the log service that takes them over, and the window, root and
    // resources before the pane. Showing the pane then lays it out, which starts the view's timer.
    void SetUp() override {
        ensureUiApplication();
        folder.writeFile("install/style.conf", kStyle);
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        setLogger("MaxViewLine", "40");
        // View level 1 lets every type from VERBOSE up through; 0 is NONE, so nothing goes to the
        // file or the debugger.
        setLogger("ViewLogLevel", "1");
        setLogger("FileLogLevel", "0");
        setLogger("DebuggerLogLevel", "0");
        log = std::make_unique<System::LogService>();
        service.window = &window;
        service.root = &root;
        service.resources = &resources;
        service.laidOut = {0, 0, kWidth, kHeight};
        pane = std::make_unique<LogComponent>();
        pane->setShow(true);
    }
    void TearDown() override {
        // The pane goes before the service whose lines it shows, and the service before the
        // settings, which it still writes to as it ends.
        pane.reset();
        log.reset();
    }

    // Changes the setting document in memory only. A log service that already runs keeps its
    // values, so a test that needs others builds a new one afterwards.
    void setLogger(const char* key, const char* value) {
        Setting::getSettingDocument()->getValue("Logger", key).text = value;
    }
    LogViewControl& view() { return pane->view(); }
    int32_t lineHeight() { return view().lineHeight(); }
    void logLines(int from, int to) {
        for (int i = from; i < to; ++i)
            Log::info("test", "line %d", i);
    }
    // The shown lines, oldest first, by the number each was logged with.
    std::vector<int> shown() {
        // Painting brings lines() up to date with the scroll position. It holds just the visible
        // lines, newest first, hence the walk from the back.
        pane->procPaint();
        std::vector<int> numbers;
        for (auto line = view().lines().rbegin(); line != view().lines().rend(); ++line) {
            const size_t at = line->text.rfind(u"line ");
            numbers.push_back(
                at == std::u16string::npos ? -1 : std::stoi(System::toUtf8String(line->text.substr(at + 5))));
        }
        return numbers;
    }
    std::vector<int> range(int from, int to) {
        std::vector<int> numbers;
        for (int i = from; i < to; ++i)
            numbers.push_back(i);
        return numbers;
    }
    // Goes through the router rather than straight to the pane, so finding the target under the
    // point and holding a press are tested as well.
    bool send(MessageKind kind, int32_t x, int32_t y, int32_t wheel = 0) {
        Message message;
        message.kind = kind;
        message.point = {x, y};
        message.wheelDelta = wheel;
        return router.handleMessage(&window, message);
    }
    Window::Rect viewRect() { return view().visibleRect(); }

    // Members are destroyed in reverse order, so what others refer to is declared first: picture
    // before root before resources, devices before router before window.
    TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<System::LogService> log;
    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{kWidth, kHeight};
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    ManualWaitableTimers timers;
    Playback playback;
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    LayingOutService service;
    std::unique_ptr<LogComponent> pane;
};

TEST_F(LogPaneTest, FewLinesSitAtTheBottomNewestLast) {
    ASSERT_EQ(timers.interval, LogViewControl::kRefreshMs);
    logLines(0, 3);
    timers.fire();
    EXPECT_EQ(shown(), range(0, 3));
    // With fewer lines than fit, the first line is negative: if 10 fit, 3 lines give −7, which
    // leaves seven empty rows above them.
    EXPECT_EQ(view().firstLine, 3 - view().visibleLines);
    // One more than the whole lines that fit, to cover the line cut off at the edge. A height of
    // 190 with lines of 20 would give 9 + 1 = 10.
    EXPECT_EQ(view().visibleLines, viewRect().height / lineHeight() + 1);
}

TEST_F(LogPaneTest, ANewLineBringsAScrolledViewBackToTheNewestAtTheNextTick) {
    logLines(0, 40);
    timers.fire();
    const int32_t visible = view().visibleLines;
    EXPECT_EQ(shown(), range(40 - visible, 40));
    pane->scrollBar().scrollTo(0);
    EXPECT_EQ(shown(), range(0, visible));
    // Nothing new: the tick leaves the view where the user put it.
    timers.fire();
    EXPECT_EQ(shown(), range(0, visible));
    logLines(40, 41);
    timers.fire();
    EXPECT_EQ(shown(), range(41 - visible, 41));
}

TEST_F(LogPaneTest, DuringPlaybackTheViewCatchesUpOnlyAfterIt) {
    logLines(0, 2);
    timers.fire();
    playback.playing = true;
    logLines(2, 4);
    timers.fire();
    // lineCount is what the view took over at its last refresh. The service already holds four
    // lines, but a tick during playback leaves the view alone.
    EXPECT_EQ(view().lineCount, 2);
    playback.playing = false;
    timers.fire();
    EXPECT_EQ(view().lineCount, 4);
    EXPECT_EQ(shown(), range(0, 4));
}

TEST_F(LogPaneTest, TheTimerRunsOnlyWhileTheViewHasARectangle) {
    EXPECT_TRUE(view().timerRunning());
    pane->setShow(false);
    EXPECT_FALSE(view().timerRunning());
    EXPECT_EQ(timers.interval, 0);
    // The service goes on collecting while the pane is hidden. With no timer running, firing
    // reaches nobody, and both lines arrive at the first tick after the pane is shown again.
    logLines(0, 2);
    timers.fire();
    EXPECT_EQ(view().lineCount, 0);

    pane->setShow(true);
    ASSERT_TRUE(view().timerRunning());
    timers.fire();
    EXPECT_EQ(view().lineCount, 2);

    // A rectangle without height counts as none. Changing laidOut alone tells the pane nothing, so
    // the layout has to be asked for.
    service.laidOut = {0, 0, kWidth, 0};
    pane->updateRect(true);
    EXPECT_FALSE(view().timerRunning());
}

TEST_F(LogPaneTest, TheWheelMovesThreeLinesPerNotchWhateverTheDelta) {
    // Only the sign of the delta counts: 1 and 480 both move three lines up.
    struct Case {
        int32_t delta;
        int32_t moved;
    } cases[] = {{120, -3}, {1, -3}, {480, -3}, {-120, 3}, {-1, 3}};
    logLines(0, 40);
    for (const Case& c : cases) {
        timers.fire();
        pane->scrollBar().scrollTo(10);
        ASSERT_EQ(view().firstLine, 10);
        send(MessageKind::MouseWheel, viewRect().x + 5, viewRect().y + 5, c.delta);
        EXPECT_EQ(view().firstLine, 10 + c.moved) << c.delta;
    }
}

TEST_F(LogPaneTest, ARightDragFollowsThePointerLineByLine) {
    logLines(0, 40);
    timers.fire();
    const int32_t h = lineHeight();
    struct Case {
        int32_t dy;
        // Only whole line heights count, cut towards zero: h − 1 moves nothing and 2h + 1 moves
        // two lines. Dragging down pulls older lines into view, so firstLine falls.
        int32_t moved;
    } cases[] = {{h, -1}, {h - 1, 0}, {2 * h + 1, -2}, {-h, 1}, {-(h - 1), 0}};
    for (const Case& c : cases) {
        pane->scrollBar().scrollTo(10);
        // Starts at mid-height to leave room for a drag either way.
        const int32_t x = viewRect().x + 20, y = viewRect().y + viewRect().height / 2;
        send(MessageKind::RButtonDown, x, y);
        // The press makes the pane the router's target, so the moves that follow belong to it
        // until the button is released.
        EXPECT_EQ(router.pressTarget, pane.get());
        send(MessageKind::MouseMove, x, y + c.dy);
        EXPECT_EQ(view().firstLine, 10 + c.moved) << c.dy;
        // Ends the drag; the next case needs a fresh press to measure its distance from.
        send(MessageKind::RButtonUp, x, y + c.dy);
    }
}

TEST_F(LogPaneTest, CopyListsTheBufferOldestFirstWithCrLf) {
    // The old service takes its sink with it, and writes its limit back.
    log.reset();
    setLogger("MaxViewLine", "3");
    log = std::make_unique<System::LogService>();
    Log::info("Edit::<lambda_1a2b>::operator ()", "first");
    Log::warn("p", "日本語");
    Log::error("p", "\xff\xfe");
    Log::info("p", "last");
    // Names the menu entry to choose, so it has to stand before the message that opens the menu.
    MenuScript menu(u"ログをコピー");
    send(MessageKind::ContextMenu, viewRect().x + 5, viewRect().y + 5);
    std::u16string held;
    ASSERT_TRUE(System::Clipboard::getText(held));
    const std::string copied = System::toUtf8String(held);
    // The oldest line went with the limit; a line that is not UTF-8 shows as empty.
    EXPECT_EQ(copied.find("first"), std::string::npos);
    const size_t japanese = copied.find("[WARN] [p] 日本語\r\n");
    ASSERT_NE(japanese, std::string::npos) << copied;
    // Skips the line break that ends the Japanese line; the next two characters must be a line
    // break again, since the unreadable line lost its level and source along with its text.
    EXPECT_EQ(copied.substr(copied.find("\r\n", japanese) + 2, 2), "\r\n");
    // The distance from the last match to the end equals the length of that line, so nothing
    // follows it in the copy.
    EXPECT_EQ(copied.size() - copied.rfind("[INFO] [p] last\r\n"), std::string("[INFO] [p] last\r\n").size());
}

// Each line against the expression replacement that the scan replaces; the long lines only against their
// result, as the expression recursed once per character and overflowed the stack on them.
TEST(LogDisplayText, LambdaCallOperatorsAreShortened) {
    struct Case {
        std::string line;
        std::u16string shown;
    };
    const std::string inside(50000, 'x');
    // A match starts at the first "<lambda" and ends at the nearest ">::operator ()" after at
    // least one more character. So a nested start is swallowed whole, a second ending stays behind
    // as ">::operator ()", and a match never crosses a line break, though a later one on the same
    // text is still found.
    const std::vector<Case> cases = {
        {"[Edit::<lambda_1>::operator ()] x", u"[Edit::<lambda>] x"},
        {"<lambda_a>::operator () and <lambda_b>::operator ()", u"<lambda> and <lambda>"},
        {"<lambda>::operator ()", u"<lambda>::operator ()"}, // ".+" needs a character
        {"<lambda_1>::operator", u"<lambda_1>::operator"},
        {"<lambda_<lambda_2>::operator ()", u"<lambda>"},
        {"<lambda_1>::operator ()>::operator ()", u"<lambda>>::operator ()"},
        {"<lambda_1\n>::operator () <lambda_2>::operator ()", u"<lambda_1\n>::operator () <lambda>"},
        {"<lambda\r_1>::operator ()", u"<lambda\r_1>::operator ()"},
        {"ログ", u"ログ"},
        {"bad \xc3", u""},
        {"<lambda" + inside + ">::operator ()", u"<lambda>"},
        {"<lambda" + inside, u"<lambda" + std::u16string(inside.begin(), inside.end())},
    };
    const std::regex lambda("<lambda.+?>::operator \\(\\)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_EQ(Component::toDisplayText(c.line), c.shown);
        if (c.line.size() >= 100)
            continue;
        const std::string replaced = std::regex_replace(c.line, lambda, "<lambda>");
        // The expression works on bytes, so its result gets the same rule as the display text:
        // empty if it is not valid UTF-8.
        EXPECT_EQ(System::isValidUtf8(replaced) ? System::toWideString(replaced) : u"", c.shown);
    }
}

TEST_F(LogPaneTest, ClearEmptiesTheViewAtOnceAndTheNextLineStartsAnew) {
    logLines(0, 5);
    timers.fire();
    ASSERT_EQ(shown().size(), 5u);
    uint32_t changesBefore = 0;
    // Takes the change count before the clear, to compare with the one after it.
    log->readViewLines([&](const System::LogService::ViewLines&, uint32_t count) { changesBefore = count; });
    MenuScript menu(u"ログをクリア");
    send(MessageKind::ContextMenu, viewRect().x + 5, viewRect().y + 5);
    // No tick has run since the click, so the view was emptied by the command itself.
    EXPECT_TRUE(view().lines().empty());
    EXPECT_EQ(menu.shown[0], "ログをコピー");
    EXPECT_EQ(menu.shown[1], "ログをクリア");
    EXPECT_EQ(menu.shown[2], "-");
    EXPECT_EQ(menu.shown[3], "オプション>");
    // The service's change count stays: a tick without a new line changes nothing, and the scroll bar
    // keeps its range until a line comes.
    uint32_t changes = 0;
    log->readViewLines([&](const System::LogService::ViewLines& lines, uint32_t count) {
        EXPECT_TRUE(lines.empty());
        changes = count;
    });
    EXPECT_EQ(changes, changesBefore);
    timers.fire();
    EXPECT_TRUE(shown().empty());
    // The highest index of the five lines that were there, 0 to 4.
    EXPECT_EQ(pane->scrollBar().maximum, 4);
    logLines(5, 6);
    timers.fire();
    EXPECT_EQ(shown(), range(5, 6));
}

TEST_F(LogPaneTest, TheOptionsOpenTheLogSettings) {
    int opened = 0;
    // Replaces what the menu entry runs, so the click is counted and no dialog opens.
    pane->openSettings = [&] { ++opened; };
    MenuScript menu(u"ログの設定");
    send(MessageKind::ContextMenu, viewRect().x + 5, viewRect().y + 5);
    EXPECT_EQ(opened, 1);
}

TEST_F(LogPaneTest, EachLineIsDrawnInItsTypesColour) {
    Log::verbose("p", "MMMMMMMM");
    Log::info("p", "MMMMMMMM");
    Log::warn("p", "MMMMMMMM");
    Log::error("p", "MMMMMMMM");
    timers.fire();
    pane->procPaint();
    // The newest line is at the bottom, so index 0 is the lowest band.
    const Log::Type* newestFirst[] = {&Log::Type::Error, &Log::Type::Warn, &Log::Type::Info,
                                      &Log::Type::Verbose};
    const Window::Rect r = viewRect();
    const int32_t h = lineHeight();
    for (int32_t i = 0; i < 4; ++i) {
        // The brightest pixel of the line's band is a fully covered one.
        Canvas::Color brightest;
        // Bands are counted up from the bottom, less one row at either edge to keep out the
        // neighbours' pixels. With a top of 0, a height of 200 and lines of 16, band 1 covers rows
        // 169 to 182.
        for (int32_t y = r.y + r.height - (i + 1) * h + 1; y < r.y + r.height - i * h - 1; ++y) {
            for (int32_t x = r.x; x < r.x + r.width; ++x) {
                const Canvas::Color c = picture.surface().pixel(uint32_t(x), uint32_t(y));
                if (c.r + c.g + c.b > brightest.r + brightest.g + brightest.b)
                    brightest = c;
            }
        }
        const uint32_t rgb = newestFirst[i]->color;
        expectColour(
            brightest,
            {float(rgb >> 16) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f, 1.0f},
            newestFirst[i]->name);
    }
}

// The dialog behind "ログの設定" shows the levels in use; what it decides governs the lines that reach the
// view at once, and a cancel changes nothing. Each case starts from what the case before it decided.
TEST_F(LogPaneTest, TheSettingsDialogShowsTheLevelsInUseAndItsChoiceGovernsTheView) {
    const Log::Type& v = Log::Type::Verbose;
    const Log::Type& i = Log::Type::Info;
    const Log::Type& w = Log::Type::Warn;
    const Log::Type& e = Log::Type::Error;
    struct Case {
        const char* what;
        int32_t viewLevel;
        int32_t maxViewLine;
        bool decided;
        std::vector<const Log::Type*> shown; // oldest first
    };
    // A level lets through its own type and those above it. With a limit of 2, WARN and ERROR
    // remain of the four lines logged; the cancelled case must show the same two, and its level 0
    // must not take hold.
    const Case cases[] = {
        {"NONE", 0, 40, true, {}},
        {"WARN and above", 3, 40, true, {&w, &e}},
        {"VERBOSE and above", 1, 40, true, {&v, &i, &w, &e}},
        {"the newest two kept", 1, 2, true, {&w, &e}},
        {"NONE cancelled", 0, 40, false, {&w, &e}},
        {"ERROR only", 4, 40, true, {&e}},
    };
    // View, file and debugger levels, then the line limit, as SetUp put them.
    std::vector<int32_t> inUse{1, 0, 0, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> offered;
        Dialog::setDialogRunner([&](Dialog::DialogTemplate& dialog) {
            // The casts and at() throw if the dialog's rows change type or number, so a new layout
            // fails here rather than being misread.
            auto list = [&](size_t row) -> Dialog::DialogItemListBox& {
                return dynamic_cast<Dialog::DialogItemListBox&>(*dialog.items.at(row));
            };
            auto& lines = dynamic_cast<Dialog::DialogItemInteger&>(*dialog.items.at(3));
            offered = {list(0).index, list(1).index, list(2).index, lines.value};
            // Written even when the case cancels, so that the edits are there to be thrown away.
            list(0).index = c.viewLevel;
            lines.value = c.maxViewLine;
            return c.decided;
        });
        {
            MenuScript menu(u"ログの設定");
            send(MessageKind::ContextMenu, viewRect().x + 5, viewRect().y + 5);
        }
        // The runner refers to locals of this round, so it is taken out before they go.
        Dialog::setDialogRunner(nullptr);
        EXPECT_EQ(offered, inUse);
        // After a cancel the old values stay, and the next dialog must offer them again.
        if (c.decided)
            inUse = {c.viewLevel, 0, 0, c.maxViewLine};

        // Drops the lines of the case before, so only the four below are judged.
        log->clearViewLines();
        Log::verbose("p", "line");
        Log::info("p", "line");
        Log::warn("p", "line");
        Log::error("p", "line");
        timers.fire();
        pane->procPaint();
        std::vector<const Log::Type*> shown;
        for (auto line = view().lines().rbegin(); line != view().lines().rend(); ++line)
            shown.push_back(line->type);
        EXPECT_EQ(shown, c.shown);
    }
}

// A worker logs while the pane refreshes and paints on every tick; every read holds the service's lock.
TEST_F(LogPaneTest, AWorkerLogsWhileThePaneRefreshes) {
    constexpr int kLines = 500;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Only logs and touches no member of the fixture; the pane, timers and picture stay with
        // the main thread.
        logLines(0, kLines);
        done.store(true);
    });
    int ticks = 0;
    // At least one tick runs, even if the worker is done before the loop starts.
    while (!done.load() || ticks == 0) {
        timers.fire();
        pane->procPaint();
        ++ticks;
    }
    worker.join();
    // Lines may have come after the loop's last tick, so one more is needed once the worker has
    // ended. Of the 500 lines the limit keeps 40.
    timers.fire();
    EXPECT_EQ(view().lineCount, 40);
    const int32_t visible = view().visibleLines;
    EXPECT_EQ(shown(), range(kLines - visible, kLines));
}

TEST(LogPaneSingleton, RebuildingWithoutAnInstanceFails) {
    // A pane left as the singleton by another test would let the rebuild succeed.
    ASSERT_FALSE(LogComponent::instance());
    ensureUiApplication();
    TempFolder folder;
    folder.writeFile("install/style.conf", kStyle);
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    Setting::SettingService settings;
    PictureClientService service;
    ManualWaitableTimers timers;
    FakeDevices devices;
    Window::WindowMouseService router{devices};
    FakeWindow window{router};
    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{10, 10};
    Media::RenderTarget root{picture};
    Window::WindowResourceSet resources{root};
    service.window = &window;
    service.root = &root;
    service.resources = &resources;
    // Constructing a pane directly does not make it the singleton, which is what the rebuild asks
    // for. It is declared last, so it goes before all it uses.
    LogComponent pane;
    try {
        pane.recreateClient();
        // FAIL records the failure and returns without throwing, so the handler below does not
        // swallow it.
        FAIL() << "rebuilt";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("singleton instance not created."), std::string::npos);
    }
}

} // namespace
