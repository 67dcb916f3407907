/*
 * Feeds toolkit events to a real window and compares the messages its procedure receives, written
 * as short text lines, with the expected sequence. The fixture records each message first and then
 * lets the test's own handler decide whether it counts as used, which steers what follows: a
 * character step, a context menu, an eaten press. Key events wait in a queue until the event loop
 * runs, so most tests send through a helper that also processes events. Other tests cover the
 * painted picture, message boxes with a replaced or remotely closed dialog, and the tool tip's
 * size.
 */
#include "platform/ui/TopWindow.h"

#include "platform/ui/KeyMap.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ToolTipWindow.h"
#include "platform/ui/UiLoop.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Platform::Ui;

// Turns a message into one comparable line holding only the fields that matter for its kind. The
// name table is indexed by the numeric value of MessageKind, so it must list the names in the
// enum's order; a kind added in the middle of the enum needs its name at the same place here.
std::string describe(const Message& message) {
    static const char* const kNames[] = {
        "MouseMove",      "LButtonDown",    "LButtonUp",  "RButtonDown",   "RButtonUp",
        "MouseWheel",     "CaptureChanged", "MouseHover", "MouseLeave",    "KeyDown",
        "KeyUp",          "SysKeyDown",     "SysChar",    "Char",          "ImeStartComposition",
        "ImeComposition", "ContextMenu",    "Activate",   "Deactivate",    "KillFocus",
        "DragOver",       "Drop",           "DragLeave",  "MouseActivate", "Size",
        "Placed",         "Close",          "ImePreedit"};
    std::string line = kNames[int(message.kind)];
    switch (message.kind) {
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyDown:
        return line + " " + std::to_string(message.key) + " m" + std::to_string(message.modifiers);
    case MessageKind::Char:
    case MessageKind::SysChar:
    case MessageKind::ImeComposition:
    case MessageKind::ImePreedit:
        // Each UTF-16 unit is written as a decimal number, so "a" gives "Char 97" and an empty
        // text leaves the bare name, as in "ImePreedit".
        for (char16_t unit : message.text)
            line += " " + std::to_string(int(unit));
        return line;
    case MessageKind::MouseMove:
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp:
    case MessageKind::RButtonDown:
    case MessageKind::RButtonUp:
    case MessageKind::ContextMenu:
    case MessageKind::MouseActivate:
        return line + " " + std::to_string(message.point.x) + "," + std::to_string(message.point.y);
    case MessageKind::Size:
        return line + " " + std::to_string(message.size.x) + "x" + std::to_string(message.size.y);
    case MessageKind::Placed:
        return line + " " + std::to_string(message.point.x) + "," + std::to_string(message.point.y) + " " +
               std::to_string(message.size.x) + "x" + std::to_string(message.size.y) + " s" +
               std::to_string(int(message.state));
    case MessageKind::DragOver:
    case MessageKind::Drop:
        // These two kinds must come with drop data, as the pointer is followed unchecked;
        // DragLeave takes the default branch and needs none.
        return line + " " + std::to_string(message.drop->files.size()) + " files";
    default:
        return line;
    }
}

// Each test gets a fresh 320x240 window that is already shown, with no records left over from its
// start. A test changes the window's behaviour by assigning another function to the handler, which
// is looked up anew for each message.
class TopWindowTest : public testing::Test {
protected:
    TopWindowTest() {
        window.widget()->resize(320, 240);
        window.widget()->show();
        // The window system's own start (activation) is not what the tests look at.
        QCoreApplication::processEvents();
        records.clear();
    }

    // Delivery alone does not run the procedure for a key, which waits for the event loop;
    // processing events afterwards lets the key and its character step finish before the test
    // looks at the records.
    void send(QEvent& event) {
        QCoreApplication::sendEvent(window.clientWidget(), &event);
        QCoreApplication::processEvents();
    }

    std::vector<std::string> records;
    // Whether the procedure uses a message of each kind, and keys it drains.
    std::function<bool(const Message&)> handles = [](const Message&) { return false; };
    // Declared after the records and the handler because its procedure uses both: members are
    // built in this order and destroyed in reverse, so the two exist for as long as the window can
    // send a message.
    TopWindow window{TopWindow::Options{}, [this](TopWindow&, const Message& message) {
                         records.push_back(describe(message));
                         return handles(message);
                     }};
};

// One row of the key table: the toolkit's key event, how the handler reacts to it, and the lines
// expected from the window.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool handled;
    bool drains; // the handler consumes the key through drainCharMessages
    std::vector<std::string> records;
};

// Found by the test framework through the argument's type, so a failing row is reported by its
// name rather than as raw bytes.
void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.name;
}

class KeyTranslation : public TopWindowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTranslation, KeyBecomesItsRecordAndCharacterStep) {
    const KeyCase& c = GetParam();
    // Only the two key press kinds get the row's answer; the character messages that may follow
    // are left unused, so they cannot change the outcome.
    handles = [&c](const Message& message) {
        if (message.kind != MessageKind::KeyDown && message.kind != MessageKind::SysKeyDown)
            return false;
        // Draining happens while the key is still being handled, and it removes the character even
        // though the handler then returns false for the key itself.
        if (c.drains)
            drainCharMessages();
        return c.handled;
    };
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
    send(press);
    EXPECT_EQ(records, c.records);
}

// In the expected lines the number after "m" is the sum of the modifiers: 1 for Shift, 2 for Ctrl,
// 4 for Alt. The keypad flag adds nothing there but changes the key code, so keypad 7 is 103 while
// its character is still 55. Ctrl+Backspace brings no text from the toolkit and still yields
// character 127, and a key with no code of its own leaves no record at all.
const KeyCase kKeys[] = {
    {"LetterTypesItsCharacter", Qt::Key_A, Qt::NoModifier, "a", false, false, {"KeyDown 65 m0", "Char 97"}},
    {"HandledKeyTypesNothing", Qt::Key_A, Qt::NoModifier, "a", true, false, {"KeyDown 65 m0"}},
    {"DrainedKeyTypesNothing", Qt::Key_A, Qt::NoModifier, "a", false, true, {"KeyDown 65 m0"}},
    {"CtrlLetterGivesItsControlCode",
     Qt::Key_Z,
     Qt::ControlModifier,
     "\x1a",
     false,
     false,
     {"KeyDown 90 m2", "Char 26"}},
    {"CtrlBackspaceGivesDelete",
     Qt::Key_Backspace,
     Qt::ControlModifier,
     "",
     false,
     false,
     {"KeyDown 8 m2", "Char 127"}},
    {"AltKeyIsASystemKey",
     Qt::Key_F,
     Qt::AltModifier,
     "f",
     false,
     false,
     {"SysKeyDown 70 m4", "SysChar 102"}},
    {"FunctionKeyTypesNothing", Qt::Key_F5, Qt::ShiftModifier, "", false, false, {"KeyDown 116 m1"}},
    {"KeypadDigitHasItsOwnCode",
     Qt::Key_7,
     Qt::KeypadModifier,
     "7",
     false,
     false,
     {"KeyDown 103 m0", "Char 55"}},
    {"ArrowKey", Qt::Key_Left, Qt::NoModifier, "", false, false, {"KeyDown 37 m0"}},
    {"PunctuationKey", Qt::Key_Minus, Qt::NoModifier, "-", false, false, {"KeyDown 189 m0", "Char 45"}},
    {"TabStaysWithTheProgram", Qt::Key_Tab, Qt::NoModifier, "\t", false, false, {"KeyDown 9 m0", "Char 9"}},
    {"KeyWithoutACodeIsIgnored", Qt::Key_MediaPlay, Qt::NoModifier, "", false, false, {}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, KeyTranslation, testing::ValuesIn(kKeys),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Six keys go in and four come out. The second A is a repeat with later A presses waiting, so it
// is dropped although a B stands between them; the fourth goes because of the fifth. The B repeat
// stays, having no other B behind it, and the fifth A stays because only its release follows.
TEST(KeyQueue, RepeatWithAnotherPressOfItsKeyWaitingIsDropped) {
    auto key = [](MessageKind kind, uint32_t code, bool repeat) {
        Message message;
        message.kind = kind;
        message.key = code;
        message.repeat = repeat;
        return message;
    };
    KeyQueue queue;
    queue.push(key(MessageKind::KeyDown, 'A', false));
    queue.push(key(MessageKind::KeyDown, 'A', true));
    queue.push(key(MessageKind::KeyDown, 'B', true));
    queue.push(key(MessageKind::KeyDown, 'A', true));
    queue.push(key(MessageKind::KeyDown, 'A', true));
    queue.push(key(MessageKind::KeyUp, 'A', false));
    std::vector<std::string> taken;
    while (std::optional<Message> next = queue.take())
        taken.push_back(describe(*next));
    // The first press always runs; of the repeats only the last of a backlog does.
    EXPECT_EQ(taken,
              (std::vector<std::string>{"KeyDown 65 m0", "KeyDown 66 m0", "KeyDown 65 m0", "KeyUp 65 m0"}));
}

TEST_F(TopWindowTest, RepeatsThatPiledUpBehindAWaitingPressAreDropped) {
    handles = [](const Message&) { return true; };
    // The events are sent without processing in between, so all four presses are waiting when the
    // release arrives. The first is not a repeat and stays; of the three repeats only the last
    // does, which leaves two presses and the release.
    for (bool repeat : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(window.clientWidget(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(window.clientWidget(), &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(records, (std::vector<std::string>{"KeyDown 39 m0", "KeyDown 39 m0", "KeyUp 39 m0"}));
}

// A handler's exception must not unwind through the toolkit: the loop ends as for a broken command, and
// is whole afterwards (a quit before the next run ends that run at once).
TEST_F(TopWindowTest, AHandlersExceptionLeavesTheLoopWhole) {
    UiLoop loop;
    handles = [](const Message& message) -> bool {
        if (message.kind == MessageKind::MouseMove)
            throw std::runtime_error("broken handler");
        return false;
    };
    // The move is posted from inside the running loop, so the handler throws while run is
    // dispatching and the exception has to come out of run itself.
    loop.post([this] {
        QCoreApplication::postEvent(window.clientWidget(),
                                    new QMouseEvent(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10),
                                                    Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    });
    try {
        loop.run();
        FAIL() << "run returned normally";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "broken handler");
    }
    // The throwing handler is replaced first, so a late mouse move cannot break the second run.
    handles = [](const Message&) { return false; };
    loop.quit(7);
    EXPECT_EQ(loop.run(), 7);
}

TEST_F(TopWindowTest, MouseEventsBecomeRecordsAndAnUnusedRightReleaseAsksForTheMenu) {
    // Only a right release beyond x 100 counts as used. The one at 7,8 is therefore followed by
    // ContextMenu at the same point, while the one at 150,8 is not.
    handles = [](const Message& message) {
        return message.kind == MessageKind::RButtonUp && message.point.x > 100;
    };
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        // The last button argument is the set of buttons still held after the event, which is why
        // a release passes none.
        QMouseEvent event(type, at, window.clientWidget()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        send(event);
    };
    mouse(QEvent::MouseMove, {5, 6}, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton);
    mouse(QEvent::MouseButtonPress, {7, 8}, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {7, 8}, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {150, 8}, Qt::RightButton);
    EXPECT_EQ(records, (std::vector<std::string>{"MouseMove 5,6", "LButtonDown 5,6", "LButtonUp 5,6",
                                                 "RButtonDown 7,8", "RButtonUp 7,8", "ContextMenu 7,8",
                                                 "RButtonUp 150,8"}));
}

TEST_F(TopWindowTest, FrameCloseMovesAndSizesBecomeRecordsAndTheWindowStays) {
    // The handler returns false for the Close record, and the window must stay visible all the
    // same: closing is left to the program.
    window.widget()->close();
    EXPECT_TRUE(window.widget()->isVisible());
    window.widget()->setGeometry(30, 40, 400, 300);
    QCoreApplication::processEvents();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), "Close");
    // The two records are searched for rather than compared as a whole list, so their order and
    // any further records in between do not matter.
    EXPECT_NE(std::find(records.begin(), records.end(), "Placed 30,40 400x300 s0"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "Size 400x300"), records.end());
    EXPECT_EQ(window.image().size(), QSize(400, 300));
}

TEST_F(TopWindowTest, APressOnAnInactiveWindowAsksWhetherToEatIt) {
    TopWindow other(TopWindow::Options{}, [](TopWindow&, const Message&) { return false; });
    other.widget()->show();
    // Activating a second window puts the tested one in the background; the records of that change
    // are cleared so that only the press is seen.
    QApplication::setActiveWindow(other.widget());
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isForeground());
    records.clear();
    // Using MouseActivate eats the press, so no LButtonDown follows it.
    handles = [](const Message& message) { return message.kind == MessageKind::MouseActivate; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6),
                      window.clientWidget()->mapToGlobal(QPointF(5, 6)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    send(press);
    EXPECT_EQ(records, (std::vector<std::string>{"MouseActivate 5,6"}));

    handles = [](const Message&) { return false; };
    records.clear();
    // The same press can be sent again because a synthetic event does not activate the window, so
    // it is asked a second time; unused now, the question is followed by the button message.
    send(press);
    EXPECT_EQ(records, (std::vector<std::string>{"MouseActivate 5,6", "LButtonDown 5,6"}));
}

TEST_F(TopWindowTest, CaptureIsLostOnReleaseDeactivationAndAnotherWindowsCapture) {
    // The first release reports CaptureChanged and the second, with nothing held, reports nothing.
    // Deactivation takes the capture away before Deactivate itself is told, and the other window's
    // capture accounts for the last record. Releasing all captures then hits only the other
    // window, whose procedure keeps no records.
    window.setCapture();
    window.releaseCapture();
    window.releaseCapture();
    window.setCapture();
    QEvent deactivate(QEvent::WindowDeactivate);
    send(deactivate);
    EXPECT_FALSE(window.hasCapture());

    TopWindow other(TopWindow::Options{}, [](TopWindow&, const Message&) { return false; });
    window.setCapture();
    other.setCapture();
    EXPECT_FALSE(window.hasCapture());
    TopWindow::releaseAllCaptures();
    EXPECT_FALSE(other.hasCapture());
    EXPECT_EQ(records,
              (std::vector<std::string>{"CaptureChanged", "CaptureChanged", "Deactivate", "CaptureChanged"}));
}

TEST_F(TopWindowTest, FilesAreTakenAtEnterAndAnsweredPerPositionOtherDragsAreRefused) {
    // The answer depends on the position: the enter at x 150 is not accepted by the procedure,
    // while the move and the drop at x 20 are. Messages without drop data skip the test.
    handles = [](const Message& message) {
        if (message.drop && message.drop->point.x < 100)
            message.drop->accepted = true;
        return true;
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.wav")});
    QDragEnterEvent enter(QPoint(150, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(enter);
    // The enter is accepted but with no action. Refusing the event outright would stop the toolkit
    // from sending moves, and a drag entering over a spot that takes no files could never reach
    // one that does.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    QDragMoveEvent over(QPoint(20, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(20, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(drop);
    EXPECT_TRUE(drop.isAccepted());

    QMimeData text;
    text.setText("text only");
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/a.png")});
    // Neither plain text nor a web address is a local file, so no DragOver is recorded for either
    // drag. The added "refused" lines mark where each of them ends in the list.
    for (QMimeData* refused : {&text, &remote}) {
        QDragEnterEvent other(QPoint(20, 10), Qt::CopyAction, refused, Qt::LeftButton, Qt::NoModifier);
        send(other);
        EXPECT_FALSE(other.isAccepted());
        records.push_back("refused");
    }
    EXPECT_EQ(records, (std::vector<std::string>{"DragOver 2 files", "DragOver 2 files", "Drop 2 files",
                                                 "DragLeave", "refused", "refused"}));
}

// The preedit follows every event, empty when the composition ended, and never as a commit.
TEST_F(TopWindowTest, InputMethodIsAskedOfTheProcedureAndItsCommitArrivesWhole) {
    // Only the question whether a composition may start is answered with yes; the commit and the
    // preedit are recorded but left unused.
    handles = [](const Message& message) { return message.kind == MessageKind::ImeStartComposition; };
    EXPECT_TRUE(window.clientWidget()->inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    // This event carries a commit and an empty preedit, so it gives two records: ImeComposition
    // with both characters, 26085 and 26412, in one message, then a bare ImePreedit.
    send(commit);
    QInputMethodEvent preedit(QString::fromUtf8("に"), {});
    send(preedit);
    EXPECT_EQ(records, (std::vector<std::string>{"ImeStartComposition", "ImeComposition 26085 26412",
                                                 "ImePreedit", "ImePreedit 12395"}));
}

TEST_F(TopWindowTest, InputMethodQueriesAnswerTheFieldsArea) {
    ImeArea area;
    area.caret = {40, 12};
    area.caretHeight = 16;
    area.fieldTopLeft = {30, 8};
    area.fieldSize = {120, 24};
    area.family = u"Noto Sans CJK JP";
    area.fontHeight = 13;
    window.setImeArea(area);
    QWidget* client = window.clientWidget();
    // The area gives the caret a height but no width, so the rectangle is one unit wide: 40,12
    // with 1x16.
    EXPECT_EQ(client->inputMethodQuery(Qt::ImCursorRectangle).toRectF(), QRectF(40, 12, 1, 16));
    EXPECT_EQ(client->inputMethodQuery(Qt::ImInputItemClipRectangle).toRectF(), QRectF(30, 8, 120, 24));
    const QFont font = client->inputMethodQuery(Qt::ImFont).value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(font.pixelSize(), 13);
}

// The leave is told once per request, also after the hover: what the pointer rested on must hear that it
// went.
TEST_F(TopWindowTest, HoverArrivesOnceAfterThePointerRestsAndTheLeaveAfterIt) {
    window.trackMouse(true);
    QElapsedTimer clock;
    clock.start();
    // Processing returns early when nothing is waiting, so the loop repeats until 600 ms have
    // passed, which must be longer than the hover delay.
    while (clock.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QEvent leave(QEvent::Leave);
    send(leave);
    EXPECT_EQ(records, (std::vector<std::string>{"MouseHover", "MouseLeave"}));
    // The request was used up by the first leave, so a second one adds nothing until tracking is
    // asked for again. Below, the leave follows the new request at once, so it is told without a
    // hover before it.
    send(leave);
    EXPECT_EQ(records, (std::vector<std::string>{"MouseHover", "MouseLeave"}));
    window.trackMouse(true);
    send(leave);
    EXPECT_EQ(records, (std::vector<std::string>{"MouseHover", "MouseLeave", "MouseLeave"}));
}

// A click that opens a popup or a modal window leaves its hover pending: the tip would be drawn over what
// the click opened.
TEST_F(TopWindowTest, NoHoverWhileAPopupOrAModalWindowIsUp) {
    const auto waitHoverTime = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    // Each opener hands over ownership of what it shows, so the test can take the popup or the
    // modal dialog away by resetting one pointer.
    const std::function<std::unique_ptr<QWidget>()> openers[] = {
        [] {
            auto menu = std::make_unique<QMenu>();
            menu->addAction("item");
            menu->popup(QPoint(0, 0));
            return menu;
        },
        [] {
            auto dialog = std::make_unique<QDialog>();
            dialog->setModal(true);
            dialog->show();
            return std::unique_ptr<QWidget>(std::move(dialog));
        },
    };
    const auto hovers = [this] { return std::count(records.begin(), records.end(), "MouseHover"); };
    for (const auto& open : openers) {
        std::unique_ptr<QWidget> above = open();
        QCoreApplication::processEvents();
        // The router asks for a hover while the pointer stays on its target.
        window.trackMouse(true);
        // Cleared after the opening, since showing something above the window can bring messages
        // of its own; the count must cover the waiting time alone.
        records.clear();
        waitHoverTime();
        EXPECT_EQ(hovers(), 0);
        above.reset();
        // Resting here again after the next move shows the tip.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10),
                         window.clientWidget()->mapToGlobal(QPointF(10, 10)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        send(move);
        // Asked for again after the move, and the wait must then bring exactly one hover: the
        // earlier, held back request must not add a second.
        window.trackMouse(true);
        records.clear();
        waitHoverTime();
        EXPECT_EQ(hovers(), 1);
    }
}

TEST_F(TopWindowTest, PaintCopiesThePictureInDevicePixels) {
    QCoreApplication::processEvents();
    QImage& image = window.image();
    // The picture is measured in device pixels, so the widget's size is multiplied by the pixel
    // ratio: 320 units wide at a ratio of 2 would be 640 pixels.
    ASSERT_EQ(image.size(), window.clientWidget()->size() * window.clientWidget()->devicePixelRatioF());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));
    // The area to repaint is given in the picture's own pixels, like its width and height.
    window.update(0, 0, image.width(), image.height());
    QImage shown = window.clientWidget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(4, 4), QColor(10, 200, 30));
}

// A paint of a region of several rectangles copies each of them and nothing else.
TEST_F(TopWindowTest, PaintCopiesEveryRectangleOfTheRegion) {
    QCoreApplication::processEvents();
    QImage& image = window.image();
    image.fill(QColor(10, 200, 30));
    QWidget& client = *window.clientWidget();
    QPixmap shown(client.size());
    // Blue is the ground the paint must leave alone, so any pixel copied outside the region shows
    // up as green.
    shown.fill(QColor(0, 0, 255));
    const QRegion region = QRegion(2, 2, 10, 10) + QRegion(40, 30, 5, 8);
    // The region's top left lands on the offset given: here where it was.
    client.render(&shown, QPoint(2, 2), region, QWidget::RenderFlags());
    const QImage result = shown.toImage();
    EXPECT_EQ(result.pixelColor(3, 3), QColor(10, 200, 30));
    // The second rectangle spans x 40 to 44 and y 30 to 37, so this is its last pixel. The point
    // 20,20 checked next lies inside the region's bounding box but in neither rectangle, which
    // catches a copy of the whole box.
    EXPECT_EQ(result.pixelColor(44, 37), QColor(10, 200, 30));
    EXPECT_EQ(result.pixelColor(20, 20), QColor(0, 0, 255)) << "between the rectangles";
}

TEST(MessageBox, ReplacedRunnerRecordsTheRequestAndAnswers) {
    std::vector<MessageBoxRequest> asked;
    MessageBoxRunner previous = setMessageBoxRunner([&](const MessageBoxRequest& request) {
        asked.push_back(request);
        return MessageAnswer::No;
    });
    MessageBoxRequest request{u"Caption", u"Text", MessageIcon::Question, MessageButtons::YesNo, nullptr};
    EXPECT_EQ(showMessageBox(request), MessageAnswer::No);
    // The runner is global and the replacement refers to a local list, so the previous one goes
    // back before the assertion below can leave the test early.
    setMessageBoxRunner(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, u"Caption");
    EXPECT_EQ(asked[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(asked[0].owner, nullptr);
}

// A box whose question was answered elsewhere closes as if closed unanswered, whether it shows already or
// is asked for afterwards; a box that only informs still answers OK.
TEST(MessageBox, ACloserEndsTheBoxAsIfClosedUnanswered) {
    // With no runner set the real box is shown, which the closer and the timer below need.
    const MessageBoxRunner previous = setMessageBoxRunner(nullptr);
    // Should the close not reach the box, the test still ends, failed.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&rescued] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            rescued = true;
            box->close();
        }
    });
    for (const MessageButtons buttons : {MessageButtons::OkCancel, MessageButtons::Ok}) {
        const MessageAnswer unanswered =
            buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
        MessageBoxRequest request{u"Caption", u"Text", MessageIcon::Warning, buttons};
        request.closer = std::make_shared<MessageBoxCloser>();
        // The timer fires only once the box runs its own event loop, so the close arrives while
        // the box is showing. The closer is captured by value, which keeps it alive until then.
        QTimer::singleShot(0, [closer = request.closer] { closer->close(); });
        rescue.start(10000);
        EXPECT_EQ(showMessageBox(request), unanswered);
        // A rescued box would give the same answer as a closed one, so the flag is what tells the
        // two apart.
        EXPECT_FALSE(rescued);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The closer has been used already, so this second request must answer at once without
        // anyone closing it.
        EXPECT_EQ(showMessageBox(request), unanswered);
        EXPECT_FALSE(rescued);
    }
    setMessageBoxRunner(previous);
}

TEST(ToolTipLabel, SizesToItsText) {
    std::unique_ptr<ToolTipWindow> label = createToolTipWindow();
    ASSERT_TRUE(label);
    // Only the comparison of the two widths is tested, as the actual numbers depend on the font.
    label->setText(u"short");
    int32_t narrow = label->width();
    label->setText(u"a considerably longer hint text");
    EXPECT_GT(label->width(), narrow);
    EXPECT_GT(label->virtualScreenRight(), 0);
}

} // namespace
