/*
 * Drives the drop-down list logic against a window kept in memory, and the desktop's own list
 * widget against real Qt events. A Popup fills a ListBox with entries whose handlers log their
 * index, opens it at a control and passes messages in. The box acts on its FakeList, so a test
 * reads the outcome from the list's recorded state, the chosen indices and the logged results of
 * handleMessage.
 */
#include "controls/ListBox.h"

#include "platform/ui/ListPopup.h"
#include "support/UiApplication.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Platform::Ui::Message;
using Platform::Ui::MessageKind;
using Platform::Ui::Point;
using Window::ListBox;

// A list whose entries are 20 pixels high, the first one at screen y = placed top.
class FakeList : public Window::ListWindow {
public:
    explicit FakeList(FakeList*& self) { self = this; }
    int32_t addString(const std::u16string& text) override {
        texts.push_back(text);
        return static_cast<int32_t>(texts.size()) - 1;
    }
    void resetContent() override { texts.clear(); }
    int32_t count() const override { return static_cast<int32_t>(texts.size()); }
    int32_t itemHeight() const override { return 20; }
    int32_t currentSelection() const override { return selection; }
    void setCurrentSelection(int32_t index) override { selection = index; }
    int32_t topIndex() const override { return top; }
    void setTopIndex(int32_t index) override { top = index; }
    // Counts from the first visible entry: with the list placed at 222, y = 267 gives (267 - 222)
    // / 20 = 2, plus top. x plays no part, and an index past the last entry gives -1.
    int32_t itemAt(Point screen) const override {
        const int32_t index = (screen.y - placed.y) / 20 + top;
        return index >= 0 && index < count() ? index : -1;
    }
    void place(int32_t x, int32_t y, int32_t width, int32_t height) override {
        placed = {x, y, width, height};
    }
    void setVisible(bool value) override { visible = value; }
    void setFocus() override { focused = true; }

    std::vector<std::u16string> texts;
    int32_t selection = -1;
    int32_t top = 0;
    struct {
        int32_t x = 0, y = 0, width = 0, height = 0;
    } placed;
    bool visible = false;
    bool focused = false;
};

constexpr Window::ListScreen Screen{720, 1080};

struct Popup {
    // The handlers capture this Popup's address, so it must stay where it was built. No index
    // equals -1, so the default marks no entry as current.
    explicit Popup(int entries, int current = -1) {
        box.initialize();
        for (int i = 0; i < entries; ++i)
            box.addEntry(
                u"entry " + std::u16string(1, char16_t(u'0' + i % 10)), [this, i] { chosen.push_back(i); },
                i == current);
    }
    // By default the control's top is at 200 and it is 22 high, so the list opens at y = 222. The
    // 7 is the owner that the tests read back.
    void open(Point at = {100, 200}) { box.show(at, 120, 22, 7, Screen); }
    void send(MessageKind kind, uint8_t modifiers = 0, int32_t wheel = 0, Point at = {}) {
        Message message;
        message.kind = kind;
        message.modifiers = modifiers;
        message.wheelDelta = wheel;
        used.push_back(box.handleMessage(message, at));
    }

    // The box owns the list; this bare pointer is for looking inside. It must be declared before
    // box: members are initialised in this order, and a later nullptr would wipe out the address
    // that FakeList's constructor stores here.
    FakeList* list = nullptr;
    ListBox box{std::make_unique<FakeList>(list)};
    std::vector<int> chosen;
    std::vector<bool> used;
};

TEST(ListBox, HeightIsTheEntriesCappedByAQuarterOfTheMainWindow) {
    struct Case {
        int32_t count, mainHeight, height;
    };
    // These heights fit min(20 * count, max(256, mainHeight / 4)) + 4. Three entries give 60 + 4 =
    // 64; a hundred give 256 + 4 at 720, where a quarter would be just 180, and 400 + 4 at 1600.
    // Thirteen entries need 260 pixels, more than the 256 that 1027 / 4 truncates to, so the
    // result is 260 and not 264.
    for (const Case& c : {Case{3, 720, 64}, Case{100, 720, 260}, Case{100, 1600, 404}, Case{0, 720, 4},
                          Case{12, 1023, 244}, Case{13, 1027, 260}}) {
        EXPECT_EQ(ListBox::listHeight(20, c.count, c.mainHeight), c.height) << c.count << " " << c.mainHeight;
    }
}

TEST(ListBox, OpensBelowTheControlOrAboveItNearTheScreenBottom) {
    struct Case {
        int32_t y;
        int32_t top; // 3 entries: 64 high, control 22 high, screen bottom 1080
    };
    // Below the control the list ends at y + 22 + 64. For 994 that is exactly 1080 and still fits;
    // for 995 it is 1081, so the list goes above and its top is 995 - 64 = 931.
    for (const Case& c : {Case{200, 222}, Case{994, 1016}, Case{995, 931}, Case{1050, 986}}) {
        Popup popup(3);
        popup.open({40, c.y});
        EXPECT_EQ(popup.list->placed.y, c.top) << c.y;
        EXPECT_EQ(popup.list->placed.x, 40);
        EXPECT_EQ(popup.list->placed.width, 120);
        EXPECT_EQ(popup.list->placed.height, 64);
        EXPECT_TRUE(popup.list->visible);
        EXPECT_TRUE(popup.list->focused);
    }
}

TEST(ListBox, AClickInAnotherWindowClosesTheOpenListAndGoesNoFurther) {
    struct Case {
        bool open;
        MessageKind kind;
        bool taken;
        bool stillOpen;
    };
    // With the list open, a left press is taken and closes it, while a right press and a context
    // menu request are taken but leave it open. The other kinds pass through, as do both presses
    // when it is closed.
    for (const Case& c :
         {Case{true, MessageKind::LButtonDown, true, false}, Case{true, MessageKind::RButtonDown, true, true},
          Case{true, MessageKind::ContextMenu, true, true}, Case{true, MessageKind::MouseMove, false, true},
          Case{true, MessageKind::LButtonUp, false, true}, Case{true, MessageKind::KeyDown, false, true},
          Case{false, MessageKind::LButtonDown, false, false},
          Case{false, MessageKind::RButtonDown, false, false}}) {
        Popup popup(3, 1);
        if (c.open)
            popup.open();
        EXPECT_EQ(popup.box.takeWindowClick(c.kind), c.taken) << c.open << " " << int(c.kind);
        EXPECT_EQ(popup.box.shown(), c.stillOpen) << c.open << " " << int(c.kind);
        EXPECT_EQ(popup.list->visible, c.stillOpen);
        // The closing click chooses nothing.
        EXPECT_TRUE(popup.chosen.empty());
    }
}

TEST(ListBox, OpensOnThePresentValueOrWithoutSelection) {
    Popup none(5);
    none.open();
    EXPECT_EQ(none.list->selection, -1);
    EXPECT_EQ(none.list->top, 0);

    Popup third(5, 3);
    third.open();
    EXPECT_EQ(third.list->selection, 3);
    EXPECT_EQ(third.list->top, 3);
    EXPECT_EQ(third.box.owner(), 7u);
}

TEST(ListBox, ShowingAnOpenListKeepsTheFirstOpening) {
    Popup popup(3);
    popup.open({10, 100});
    popup.box.show({500, 500}, 50, 10, 9, Screen);
    EXPECT_EQ(popup.list->placed.x, 10);
    EXPECT_EQ(popup.box.owner(), 7u);
}

TEST(ListBox, PlainClickChoosesAndClosesCtrlClickKeepsItOpen) {
    Popup popup(4);
    popup.open();
    popup.send(MessageKind::MouseMove, 0, 0, {110, 222 + 45}); // the third entry
    EXPECT_EQ(popup.list->selection, 2);
    // The press carries no point of its own: the entry comes from the selection that the move
    // before it set.
    popup.send(MessageKind::LButtonDown, Platform::Ui::ModCtrl);
    EXPECT_EQ(popup.chosen, std::vector<int>{2});
    EXPECT_TRUE(popup.box.shown());
    popup.send(MessageKind::MouseMove, 0, 0, {110, 222 + 5});
    popup.send(MessageKind::LButtonDown);
    EXPECT_EQ(popup.chosen, (std::vector<int>{2, 0}));
    EXPECT_FALSE(popup.box.shown());
    EXPECT_FALSE(popup.list->visible);
    EXPECT_TRUE(popup.list->texts.empty());
    // One result per send, in order: move, Ctrl click, move, plain click. Just the click that
    // closes the list counts as used.
    EXPECT_EQ(popup.used, (std::vector<bool>{false, false, false, true}));

    // The handlers went with the entries: a stale selection chooses nothing.
    popup.box.select();
    // Clearing the fake's content leaves its selection at 0, so select() meets an index with no
    // entry behind it.
    EXPECT_EQ(popup.chosen.size(), 2u);
}

TEST(ListBox, AHandlerMayRefillTheList) {
    Popup popup(2);
    int runs = 0;
    // The captured text is read after initialize() has dropped the entry, so the running handler
    // must be kept alive until it returns. Its 64 characters need heap storage in the usual
    // libraries, which makes a handler freed too early more likely to show.
    popup.box.addEntry(
        u"refill",
        [&popup, &runs, text = std::u16string(64, u'x')] {
            ++runs;
            popup.box.initialize(); // drops this handler while it runs
            popup.box.addEntry(
                text, [] {}, false);
        },
        false);
    popup.open();
    popup.list->selection = 2;
    popup.send(MessageKind::LButtonDown, Platform::Ui::ModCtrl);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(popup.list->texts, std::vector<std::u16string>{std::u16string(64, u'x')});
}

TEST(ListBox, EscapeAndFocusLossClose) {
    struct Case {
        MessageKind kind;
        uint32_t key;
        bool used;
    };
    for (const Case& c : {Case{MessageKind::KeyDown, Platform::Ui::Key::Escape, false},
                          Case{MessageKind::KillFocus, 0, true}}) {
        Popup popup(3);
        popup.open();
        Message message;
        message.kind = c.kind;
        message.key = c.key;
        EXPECT_EQ(popup.box.handleMessage(message, {}), c.used);
        EXPECT_FALSE(popup.box.shown());
        EXPECT_TRUE(popup.chosen.empty());
    }
}

TEST(ListBox, WheelScrollsTwoEntriesANotch) {
    Popup popup(30);
    popup.open();
    // A negative delta scrolls towards the end: two notches of -120 take the top from 0 to 4, and
    // each +120 takes it back by 2.
    popup.send(MessageKind::MouseWheel, 0, -120);
    popup.send(MessageKind::MouseWheel, 0, -120);
    EXPECT_EQ(popup.list->top, 4);
    popup.send(MessageKind::MouseWheel, 0, 120);
    EXPECT_EQ(popup.list->top, 2);
    popup.send(MessageKind::MouseWheel, 0, 0);
    popup.send(MessageKind::MouseWheel, 0, 120);
    EXPECT_EQ(popup.list->top, 0);
    EXPECT_TRUE(popup.chosen.empty());
}

TEST(ListBox, MovingTheSelectionStaysInTheListAndRunsTheEntry) {
    struct Case {
        int current;
        int32_t step;
        int selected;
    };
    // The result is held within 0 and 3, and from no selection a step of 1 lands on the first
    // entry. The handler runs even where the selection stays put, as for 3 plus 1.
    for (const Case& c : {Case{2, 1, 3}, Case{3, 1, 3}, Case{0, -1, 0}, Case{1, -1, 0}, Case{-1, 1, 0}}) {
        Popup popup(4, c.current);
        popup.open();
        popup.box.moveSelection(c.step);
        EXPECT_EQ(popup.list->selection, c.selected) << c.current << " " << c.step;
        EXPECT_EQ(popup.chosen, std::vector<int>{c.selected}) << c.current << " " << c.step;
        EXPECT_TRUE(popup.box.shown());
    }
}

TEST(ListBox, InitializeClosesTheOpenListAndForgetsItsEntries) {
    Popup popup(3, 1);
    popup.open();
    popup.box.initialize();
    EXPECT_FALSE(popup.box.shown());
    EXPECT_TRUE(popup.list->texts.empty());
    popup.box.addEntry(
        u"only", [] {}, false);
    popup.open();
    EXPECT_EQ(popup.list->selection, -1);
}

// The desktop's list turns its pointer and wheel events into records for the procedure and knows which
// entry lies under a screen point.
TEST(ListPopup, EventsBecomeRecordsAndEntriesAreFoundOnScreen) {
    TestSupport::ensureUiApplication();
    std::vector<Message> seen;
    bool use = true;
    Platform::Ui::ListPopup popup([&](const Message& message, Point) {
        seen.push_back(message);
        return use;
    });
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(popup.addString(u"entry"), i);
    const int32_t height = popup.itemHeight();
    ASSERT_GT(height, 0);
    // Room for five entries plus 2 pixels above and below, which is why the hit test starts at 200
    // + 2 and then aims at the middle of the third entry.
    popup.place(100, 200, 150, height * 5 + 4);
    popup.setVisible(true);
    EXPECT_EQ(popup.itemAt({110, 200 + 2 + height * 2 + height / 2}), 2);
    popup.setCurrentSelection(-1);
    EXPECT_EQ(popup.currentSelection(), -1);
    popup.setCurrentSelection(4);
    EXPECT_EQ(popup.currentSelection(), 4);
    popup.setTopIndex(10);
    EXPECT_EQ(popup.topIndex(), 10);

    QWidget* viewport = popup.widget().viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(popup.topIndex(), 10); // the procedure used the wheel; the list did not scroll itself
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, MessageKind::LButtonDown);
    EXPECT_EQ(seen[0].modifiers, Platform::Ui::ModCtrl);
    EXPECT_EQ(seen[1].kind, MessageKind::MouseWheel);
    EXPECT_EQ(seen[1].wheelDelta, -120);
    popup.resetContent();
    EXPECT_EQ(popup.count(), 0);
}

} // namespace
