/*
 * Sends keys, characters, input-method messages, mouse moves and timer ticks to an edit control
 * through the fixture's router, then reads back its text, caret, selection, scroll offsets,
 * clipboard and painted pixels. Most keyboard tests take one path: start() sets text, selection
 * and focus and zeroes the change counter, run() turns an Input into a message, and the
 * expectations compare the edit with the case. Tables feed the caret and typing tests; the rest
 * are written out one by one. Held keys and the clock live in the shared fake devices, so a test
 * that clicks twice must decide whether the clock moves in between.
 */
#include "controls/EditControl.h"

#include "PaneFixture.h"
#include "controls/EditScrollBar.h"
#include "platform/canvas/Text.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"
#include "support/UiApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace TestSupport;
using Control::EditControl;
using Control::EditFocusGroup;
using Control::EditScrollBarControl;
namespace Key = Platform::Ui::Key;

// Bits for Input::modifiers. They can be combined: Ctrl | Shift is 3, and run() tests each bit by
// itself.
constexpr uint8_t Shift = 1, Ctrl = 2;
constexpr uint32_t kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kInsert = 45;

// One input: a key going down, or the character it typed.
struct Input {
    // Picks the message that run() builds: a Char with the code as its text, or a KeyDown with the
    // code as its key. Enter, Backspace and the clipboard shortcuts are sent as control characters
    // through chr(), while Delete, Insert and the arrows are sent as keys through key().
    bool isChar;
    uint32_t code;
    uint8_t modifiers = 0;
};

Input key(uint32_t vk, uint8_t modifiers = 0) {
    return {false, vk, modifiers};
}

Input chr(char16_t unit, uint8_t modifiers = 0) {
    return {true, unit, modifiers};
}

// A pane of 200 x 100 holding one edit that fills it, with the edit's fonts and brushes; the line height
// is close to 16 pixels.
class EditTest : public PaneFixture {
protected:
    // The style file has to be written before the setting service and the edit are made, because
    // colour and font checks further down depend on its values: green for a focused border, blue
    // for a selection, and a font height of 11.
    EditTest() {
        ensureUiApplication();
        folder.writeFile("install/style.conf", "[Color]\nBackground=000000\nText=ffffff\nBorder=ff0000\n"
                                               "BorderFocus=00ff00\nTextSelect=0000ff\nButtonBody=0000ff\n"
                                               "ButtonBodyHover=00ff00\nButtonBodyPress=ff0000\n"
                                               "ButtonBodyDisable=808080\n"
                                               "[Font]\nEditControl=11,Noto Sans CJK JP\n");
        // Destroys the old service before the new one is built. Assigning the result of
        // make_unique alone would construct the second while the first still existed.
        settings.reset();
        settings = std::make_unique<Setting::SettingService>();
        edit = std::make_unique<EditControl>(pane->controls);
        edit->onTextChanged = [this](EditControl&) { ++changes; };
    }

    // Sends one input and returns whether the router reports it as used. Modifiers are set as held
    // keys in the devices, and the message takes its own from there, so code that asks the devices
    // and code that reads the message see the same state. The held keys are cleared on both sides,
    // so Shift from one input can't leak into the next.
    bool run(const Input& input) {
        devices.held.clear();
        if (input.modifiers & Shift)
            devices.held[Key::Shift] = true;
        if (input.modifiers & Ctrl)
            devices.held[Key::Control] = true;
        Message message;
        message.kind = input.isChar ? MessageKind::Char : MessageKind::KeyDown;
        message.key = input.isChar ? 0 : input.code;
        // A character message carries exactly one UTF-16 unit, so a character outside the basic
        // plane would need two inputs.
        if (input.isChar)
            message.text = std::u16string(1, char16_t(input.code));
        message.modifiers = devices.modifiers();
        const bool used = router.handleMessage(&window, message);
        devices.held.clear();
        return used;
    }
    void run(const std::vector<Input>& inputs) {
        for (const Input& input : inputs)
            run(input);
    }
    // Sends an input-method message, which has text but neither key nor modifiers, and returns
    // whether it was used.
    bool ime(MessageKind kind, std::u16string text) {
        Message message;
        message.kind = kind;
        message.text = std::move(text);
        return router.handleMessage(&window, message);
    }

    // Text, then the selection with the caret at its end, then the focus.
    void start(std::u16string text, int32_t selectStart, int32_t selectEnd) {
        edit->setText(std::move(text));
        edit->select(selectStart, selectEnd);
        edit->setFocus(true);
        // Reset last, so that callbacks caused by the setup itself are not counted against the
        // test.
        changes = 0;
    }

    // A point of the pane on the leading half of the character at the position.
    Point at(int32_t position) const {
        // The box is in layout coordinates. Adding the 4 pixel inset and taking off the scroll
        // offset gives pane coordinates, and the extra 1 moves the point just inside the
        // character. A box at 20 with a scroll of 10 gives 4 + 20 + 1 - 10 = 15. Tests that want
        // the caret's own x subtract that 1 again.
        const Canvas::TextBox box =
            Canvas::hitTestPosition(edit->textFormat().get()->font, edit->text(), position);
        return {4 + int32_t(box.left) + 1 - edit->scrollX(),
                4 + int32_t(box.top + box.height / 2) - edit->scrollY()};
    }

    std::unique_ptr<EditControl> edit;
    // Counts calls of onTextChanged, not differences in the text; some inputs report a change
    // although the text stays the same.
    int changes = 0;
};

struct KeyCase {
    const char* name;
    std::u16string text;
    // Where the caret starts, with nothing selected. Positions count UTF-16 units, so an emoji
    // takes two.
    int32_t caret;
    std::vector<Input> inputs;
    int32_t caretAfter;
    // The expected selection in ascending order, whichever end the caret is on. After Shift+Left
    // from 3 the caret is 2 and the selection 2 to 3.
    int32_t selectStart, selectEnd;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class EditCaretKeys : public EditTest, public testing::WithParamInterface<KeyCase> {};

// Each input must be reported as used even when it moves nothing, such as Left at position 0.
// Moving the caret must never alter the text or call the owner.
TEST_P(EditCaretKeys, MoveTheCaretAndTheSelection) {
    const KeyCase& c = GetParam();
    start(c.text, c.caret, c.caret);
    for (const Input& input : c.inputs)
        EXPECT_TRUE(run(input));
    EXPECT_EQ(edit->caret(), c.caretAfter);
    EXPECT_EQ(edit->selectionStart(), c.selectStart);
    EXPECT_EQ(edit->selectionEnd(), c.selectEnd);
    EXPECT_EQ(edit->text(), c.text);
    EXPECT_EQ(changes, 0);
}

// Each line but the last is a digit and a line feed, so line n starts at 2n. Five lines down from
// 0 is position 10, and five lines up from 18 is 8.
const std::u16string kTenLines = u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9";

// In the surrogate cases the emoji fills units 1 and 2, so Right goes from 1 to 3 and Left from 3
// to 1. In "ab\ncd" the second line starts at 3, so Down from column 1 lands on 3 + 1 = 4, and End
// on the first line stops at 2, before the line feed.
const KeyCase kCaretKeys[] = {
    {"LeftAtTheStartStays", u"abc", 0, {key(Key::Left)}, 0, 0, 0},
    {"RightAtTheEndStays", u"abc", 3, {key(Key::Right)}, 3, 3, 3},
    {"RightSkipsASurrogatePair", u"a\U0001F600b", 1, {key(Key::Right)}, 3, 3, 3},
    {"LeftSkipsASurrogatePair", u"a\U0001F600b", 3, {key(Key::Left)}, 1, 1, 1},
    {"ShiftRightSelects", u"abcd", 1, {key(Key::Right, Shift), key(Key::Right, Shift)}, 3, 1, 3},
    {"ShiftLeftSelectsBackwards", u"abcd", 3, {key(Key::Left, Shift)}, 2, 2, 3},
    {"PlainKeyDropsTheSelection", u"abcd", 1, {key(Key::Right, Shift), key(Key::Right)}, 3, 3, 3},
    {"HomeGoesToTheLineStart", u"ab\ncd", 5, {key(kHome)}, 3, 3, 3},
    {"EndGoesToTheLineEnd", u"ab\ncd", 0, {key(kEnd)}, 2, 2, 2},
    {"CtrlEndGoesToTheTextEnd", u"ab\ncd", 0, {key(kEnd, Ctrl)}, 5, 5, 5},
    {"CtrlShiftHomeSelectsToTheStart", u"ab\ncd", 4, {key(kHome, Ctrl | Shift)}, 0, 0, 4},
    {"DownKeepsTheColumn", u"ab\ncd", 1, {key(Key::Down)}, 4, 4, 4},
    {"UpKeepsTheColumn", u"ab\ncd", 4, {key(Key::Up)}, 1, 1, 1},
    {"UpOnTheFirstLineStays", u"ab\ncd", 1, {key(Key::Up)}, 1, 1, 1},
    {"DownOnTheLastLineStays", u"ab\ncd", 4, {key(Key::Down)}, 4, 4, 4},
    {"PageDownMovesFiveLines", kTenLines, 0, {key(kPageDown)}, 10, 10, 10},
    {"PageUpMovesFiveLines", kTenLines, 18, {key(kPageUp)}, 8, 8, 8},
    {"ShiftPageDownSelects", kTenLines, 0, {key(kPageDown, Shift)}, 10, 0, 10},
};

// The case name becomes part of the test name, so within the table it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EditCaretKeys, testing::ValuesIn(kCaretKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, PageStepsCountWholeLinesOfTheField) {
    // The page cases above assume 92 pixels of view hold five lines.
    const float line = edit->textFormat().getLineHeight();
    // The view is the pane's 100 pixels less 4 at the top and 4 at the bottom. Five whole lines
    // fit and a sixth does not when a line is above 15.33 and at most 18.4 pixels high. If the
    // font's metrics leave that range, this test fails along with the page cases and shows the
    // cause.
    EXPECT_GT(line, 92.0f / 6);
    EXPECT_LE(line, 92.0f / 5);
}

// Each filter admits every unit that its expression of old matched, and no other.
TEST(InputFilters, AdmitWhatTheirExpressionsMatched) {
    const struct {
        const char* name;
        Control::InputFilter filter;
        const wchar_t* expression;
    } filters[] = {
        {"singleLine", Control::InputFilters::singleLine, L"[^\\r\\n]"},
        {"noVariationSelector", Control::InputFilters::noVariationSelector, L"[^\\uFE00-\\uFE0F]"},
        {"noControl", Control::InputFilters::noControl, L"[^\\x00-\\x1f]"},
        {"hexDigit", Control::InputFilters::hexDigit, L"[0-9a-fA-F]"},
        {"numberPart", Control::InputFilters::numberPart, L"[0-9+\\-.]"},
    };
    // Latin, the line breaks, the variation selectors, the full-width forms and the surrogates' edges.
    std::vector<wchar_t> units;
    // Both ends of a range are included, which gives 1302 units per filter. The loop variable is
    // an int, so counting past 0xFFFF ends the last range instead of wrapping round to 0.
    for (const auto& [first, last] :
         {std::pair{0x0000, 0x03FF}, std::pair{0x2000, 0x206F}, std::pair{0xD7FF, 0xD800},
          std::pair{0xDFFF, 0xE000}, std::pair{0xFDF0, 0xFE2F}, std::pair{0xFF00, 0xFF5F},
          std::pair{0xFFFE, 0xFFFF}})
        for (int unit = first; unit <= last; ++unit)
            units.push_back(wchar_t(unit));
    for (const auto& each : filters) {
        // Compiled once per filter, outside the loop over the units, since building an expression
        // costs far more than looking at one unit.
        const std::wregex expression(each.expression);
        for (const wchar_t unit : units)
            ASSERT_EQ(each.filter(char16_t(unit)), std::regex_match(std::wstring(1, unit), expression))
                << each.name << " at unit " << unsigned(unit);
    }
}

struct EditCase {
    const char* name;
    std::u16string text;
    // The selection before the inputs; equal values mean a bare caret. The caret starts at
    // selectEnd.
    int32_t selectStart, selectEnd;
    Control::InputFilter filter;
    std::optional<std::u16string> clipboard; // before the inputs
    std::vector<Input> inputs;
    std::u16string textAfter;
    int32_t caretAfter;
    int changes; // text-changed callbacks
    // Left empty when the inputs must leave the clipboard as it was before them.
    std::optional<std::u16string> clipboardAfter;
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class EditTyping : public EditTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditTyping, ChangesTheTextAndTellsTheOwner) {
    const EditCase& c = GetParam();
    ASSERT_TRUE(Platform::Ui::Clipboard::isAvailable());
    // Cases without a clipboard text of their own get a marker, so that an edit writing to the
    // clipboard when it shouldn't is noticed at the end.
    Platform::Ui::Clipboard::setText(c.clipboard.value_or(u"unchanged"));
    edit->setInputFilter(c.filter);
    start(c.text, c.selectStart, c.selectEnd);
    // Whether the inputs were used is not checked here; only their effect counts.
    run(c.inputs);
    EXPECT_EQ(edit->text(), c.textAfter);
    EXPECT_EQ(edit->caret(), c.caretAfter);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(Platform::Ui::Clipboard::text(), c.clipboardAfter.value_or(c.clipboard.value_or(u"unchanged")));
}

// The control characters are 1, 3, 22 and 24 for Ctrl+A, C, V and X, 8 for Backspace, 13 for Enter
// and 127 for Ctrl+Backspace. Backspace at the start and a character refused by the filter still
// count as one change each, so refusing 'a' and taking '2' gives 2. Pasting "a\r\nb\rc" at 1
// stores "a\nb\nc", five units, which puts the caret at 6.
const EditCase kTyping[] = {
    {"TypingInserts", u"ac", 1, 1, {}, {}, {chr(u'b')}, u"abc", 2, 1, {}},
    {"TypingReplacesTheSelection", u"abcd", 1, 3, {}, {}, {chr(u'x')}, u"axd", 2, 1, {}},
    {"EnterInsertsALineFeed", u"ab", 1, 1, {}, {}, {chr(13)}, u"a\nb", 2, 1, {}},
    {"BackspaceErasesBefore", u"abc", 2, 2, {}, {}, {chr(8)}, u"ac", 1, 1, {}},
    {"BackspaceErasesASurrogatePair", u"a\U0001F600", 3, 3, {}, {}, {chr(8)}, u"a", 1, 1, {}},
    {"BackspaceErasesTheSelection", u"abcd", 1, 3, {}, {}, {chr(8)}, u"ad", 1, 1, {}},
    {"BackspaceAtTheStartChangesNothing", u"ab", 0, 0, {}, {}, {chr(8)}, u"ab", 0, 1, {}},
    {"DeleteErasesAfter", u"abc", 1, 1, {}, {}, {key(Key::Delete)}, u"ac", 1, 1, {}},
    {"DeleteErasesASurrogatePair", u"\U0001F600b", 0, 0, {}, {}, {key(Key::Delete)}, u"b", 0, 1, {}},
    {"CtrlBackspaceErasesToTheLineEnd", u"ab cd\nef", 2, 2, {}, {}, {chr(127, Ctrl)}, u"ab\nef", 2, 1, {}},
    {"ShiftDeleteWithoutSelectionErasesBefore",
     u"abc",
     2,
     2,
     {},
     {},
     {key(Key::Delete, Shift)},
     u"ac",
     1,
     1,
     {}},
    {"ShiftDeleteCutsTheSelection", u"abcd", 1, 3, {}, {}, {key(Key::Delete, Shift)}, u"ad", 1, 1, u"bc"},
    {"CutTakesTheSelection", u"abcd", 1, 3, {}, {}, {chr(24)}, u"ad", 1, 1, u"bc"},
    {"CopyChangesNothing", u"abcd", 1, 3, {}, {}, {chr(3)}, u"abcd", 3, 0, u"bc"},
    {"CtrlInsertCopies", u"abcd", 0, 2, {}, {}, {key(kInsert, Ctrl)}, u"abcd", 2, 0, u"ab"},
    {"IgnoredControlCharacterChangesNothing", u"ab", 1, 1, {}, {}, {chr(2), chr(27)}, u"ab", 1, 0, {}},
    {"PasteStoresLineFeedsOnly", u"xy", 1, 1, {}, u"a\r\nb\rc", {chr(22)}, u"xa\nb\ncy", 6, 1, {}},
    {"ShiftInsertPastes", u"xy", 0, 2, {}, u"q", {key(kInsert, Shift)}, u"q", 1, 1, {}},
    {"PasteKeepsWhatTheFilterAdmits",
     u"",
     0,
     0,
     Control::InputFilters::numberPart,
     u"12ab3",
     {chr(22)},
     u"123",
     3,
     1,
     {}},
    {"RefusedCharacterStillTellsTheOwner",
     u"1",
     1,
     1,
     Control::InputFilters::numberPart,
     {},
     {chr(u'a'), chr(u'2')},
     u"12",
     2,
     2,
     {}},
    {"SelectAllThenType", u"abc", 1, 1, {}, {}, {chr(1), chr(u'z')}, u"z", 1, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditTyping, testing::ValuesIn(kTyping),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, SelectAllSelectsTheWholeTextWithoutAChange) {
    start(u"ab\ncd", 1, 1);
    run(chr(1));
    EXPECT_EQ(edit->selectionStart(), 0);
    EXPECT_EQ(edit->selectionEnd(), 5);
    EXPECT_EQ(edit->caret(), 5);
    EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, KeyHookTakesItsKeysFirst) {
    std::vector<uint32_t> seen;
    // The hook sees a key before the edit does, and returning true consumes it. Ctrl+Z stops here,
    // while Right is noted, declined and goes on to move the caret from 1 to 2. The hook asks the
    // devices for Ctrl, which works because run() holds the key there during the message.
    edit->keyHook = [&seen, this](uint32_t& vk) {
        seen.push_back(vk);
        return vk == 'Z' && devices.isKeyDown(Key::Control);
    };
    start(u"abc", 1, 1);
    EXPECT_TRUE(run(key('Z', Ctrl)));
    EXPECT_EQ(edit->text(), u"abc");
    EXPECT_TRUE(run(key(Key::Right)));
    EXPECT_EQ(edit->caret(), 2);
    EXPECT_EQ(seen, (std::vector<uint32_t>{'Z', Key::Right}));
}

TEST_F(EditTest, UnhandledKeysStayWithTheFocusedEdit) {
    bool shortcut = false;
    router.dispatchShortcut = [&shortcut](Platform::Ui::HostWindow*, uint32_t, bool) {
        // Assigns and returns true, so any call of the shortcut handler would show in the flag.
        return shortcut = true;
    };
    start(u"abc", 1, 1);
    // A space is typed by its character message, so the edit makes no use of the key going down.
    // The router must then report it unused without offering it to the shortcuts while the edit
    // has the focus.
    EXPECT_FALSE(run(key(Key::Space)));
    EXPECT_FALSE(shortcut);
}

TEST_F(EditTest, DoubleClicksSelectTheWordThenTheLine) {
    start(u"hello world\nnext", 0, 0);
    const Point inside = at(2);
    // The clock stands still between the clicks, so they count as one series: the second click
    // selects the word around position 2.
    for (int i = 0; i < 2; ++i) {
        press(inside.x, inside.y);
        release(inside.x, inside.y);
    }
    EXPECT_EQ(edit->selectionStart(), 0);
    EXPECT_EQ(edit->selectionEnd(), 5);
    press(inside.x, inside.y);
    release(inside.x, inside.y);
    // A third click at the same place widens the selection to the line. It ends at 11, so the line
    // feed is left out.
    EXPECT_EQ(edit->selectionStart(), 0);
    EXPECT_EQ(edit->selectionEnd(), 11);
}

TEST_F(EditTest, ClicksPlaceTheCaretAndShiftClicksExtend) {
    edit->setText(u"abcdef");
    const Point c = at(2), e = at(4);
    press(c.x, c.y);
    release(c.x, c.y);
    EXPECT_TRUE(edit->focused);
    EXPECT_EQ(edit->caret(), 2);
    // Moves the clock on, so the next press starts a new click instead of completing a double
    // click.
    devices.now += 2000;
    devices.held[Key::Shift] = true;
    press(e.x, e.y);
    release(e.x, e.y);
    EXPECT_EQ(edit->selectionStart(), 2);
    EXPECT_EQ(edit->selectionEnd(), 4);
}

TEST_F(EditTest, DraggingSelectsFromThePress) {
    edit->setText(u"abcdefgh");
    // The selection runs from the character pressed up to, but not including, the one the pointer
    // is released on: 1 to 6.
    const Point b = at(1), g = at(6);
    press(b.x, b.y);
    devices.now += 2000;
    move(g.x, g.y);
    release(g.x, g.y);
    EXPECT_EQ(edit->selectionStart(), 1);
    EXPECT_EQ(edit->selectionEnd(), 6);
}

// A member of a focus group that only notes what it was asked.
class GroupMember : public EditFocusGroup {
public:
    explicit GroupMember(bool available) : available(available) {}
    void setFocus(bool focus) override { focused = focus; }
    bool canTakeFocus() override { return available; }
    bool available;
    bool focused = false;
};

TEST_F(EditTest, TabInAOneMemberGroupIsNotConsumed) {
    auto group = std::make_shared<EditFocusGroup::Members>();
    edit->join(group);
    start(u"a", 0, 0);
    // Tab comes as a character. With no other member to go to, it is reported as unused and the
    // focus stays.
    EXPECT_FALSE(run(chr(Key::Tab)));
    EXPECT_TRUE(edit->focused);
}

TEST_F(EditTest, TabMovesTheFocusToTheNextMemberThatTakesIt) {
    auto group = std::make_shared<EditFocusGroup::Members>();
    edit->join(group);
    // The order of joining is the order of the group: edit, unavailable, next. Tab asks the second
    // member, is refused and goes on to the third.
    GroupMember unavailable(false), next(true);
    unavailable.join(group);
    next.join(group);
    start(u"a", 0, 0);
    EXPECT_TRUE(run(chr(Key::Tab)));
    EXPECT_FALSE(edit->focused);
    EXPECT_TRUE(next.focused);
    EXPECT_FALSE(unavailable.focused);

    // Cleared by hand because focusing the edit leaves this stub's flag alone; otherwise the final
    // check would pass on the result of the first Tab. Shift+Tab walks backwards from the first
    // member and wraps round to the last, which is next again.
    next.focused = false;
    edit->setFocus(true);
    EXPECT_TRUE(run(chr(Key::Tab, Shift)));
    EXPECT_TRUE(next.focused);
}

TEST_F(EditTest, DestroyingAMemberEmptiesTheGroup) {
    auto group = std::make_shared<EditFocusGroup::Members>();
    edit->join(group);
    {
        GroupMember gone(true);
        gone.join(group);
        EXPECT_EQ(group->size(), 2u);
    }
    // The end of the inner scope destroys one of two members, and the list drops to none, not to
    // one. The surviving edit is then without partners, and Tab is no longer consumed.
    EXPECT_TRUE(group->empty());
    start(u"a", 0, 0);
    EXPECT_FALSE(run(chr(Key::Tab)));
}

TEST_F(EditTest, InputMethodCommitReplacesTheSelection) {
    start(u"abcd", 1, 3);
    EXPECT_TRUE(router.handleMessage(&window, [] {
        Message query;
        query.kind = MessageKind::ImeStartComposition;
        return query;
    }()));
    // The committed text takes the place of units 1 to 3 in a single change, and the caret follows
    // it: 1 + 2 = 3.
    ime(MessageKind::ImeComposition, u"日本");
    EXPECT_EQ(edit->text(), u"a日本d");
    EXPECT_EQ(edit->caret(), 3);
    EXPECT_EQ(changes, 1);
}

TEST_F(EditTest, PreeditStaysOutOfTheText) {
    start(u"ab", 1, 1);
    ime(MessageKind::ImePreedit, u"に");
    EXPECT_EQ(edit->preedit(), u"に");
    EXPECT_EQ(edit->text(), u"ab");
    EXPECT_EQ(changes, 0);
    // Only the commit enters the text and counts as a change. The empty preedit after it clears
    // the pending text and adds no second change.
    ime(MessageKind::ImeComposition, u"二");
    ime(MessageKind::ImePreedit, u"");
    EXPECT_EQ(edit->preedit(), u"");
    EXPECT_EQ(edit->text(), u"a二b");
    EXPECT_EQ(changes, 1);
}

TEST_F(EditTest, InputMethodAreaFollowsTheCaret) {
    start(u"abcdef", 1, 1);
    // Asserted, not expected, because the lines below dereference it.
    ASSERT_TRUE(window.imeArea);
    // at() points one pixel inside the character, so taking 1 off gives the caret's own x. The
    // field size is that of the whole edit, without the inset removed.
    EXPECT_EQ(window.imeArea->caret.x, at(1).x - 1);
    EXPECT_EQ(window.imeArea->fieldSize, (Point{200, 100}));
    EXPECT_EQ(window.imeArea->family, u"Noto Sans CJK JP");
    EXPECT_EQ(window.imeArea->fontHeight, 11);
    run(key(Key::Right));
    run(key(Key::Right));
    EXPECT_EQ(window.imeArea->caret.x, at(3).x - 1);
    run(chr(u'x'));
    EXPECT_EQ(window.imeArea->caret.x, at(4).x - 1);
}

TEST_F(EditTest, LosingTheFocusDropsTheSelectionAndStopsTheCaret) {
    start(u"abcd", 1, 3);
    // The blinking caret is the edit's timer: it runs while the edit has the focus and must be
    // gone afterwards.
    EXPECT_FALSE(timers.running.empty());
    edit->setFocus(false);
    EXPECT_FALSE(edit->focused);
    EXPECT_EQ(edit->selectionStart(), edit->selectionEnd());
    EXPECT_TRUE(timers.running.empty());
}

TEST_F(EditTest, PaintsTheFrameSelectionAndBlinkingCaret) {
    const Canvas::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1},
        black{0, 0, 0, 1};
    // Spaces draw no ink, so the sampled pixel shows the selection colour and not part of a glyph.
    edit->setText(u"    ");
    edit->procPaint();
    expectColour(pixel(0, 50), red, "unfocused frame");
    start(u"    ", 0, 4);
    expectColour(pixel(0, 50), green, "focused frame");
    const Point inside = at(1);
    expectColour(pixel(uint32_t(inside.x), uint32_t(inside.y)), blue, "selection");

    start(u"", 0, 0);
    // With empty text and no scrolling, the caret stands at the inset, x = 4, and y = 8 lies
    // within the first line.
    expectColour(pixel(4, 8), white, "caret shown");
    // Each firing of the 500 timer flips the caret: shown, hidden, shown again.
    ASSERT_EQ(timers.armed.back(), 500);
    timers.fireAll();
    expectColour(pixel(4, 8), black, "caret hidden");
    timers.fireAll();
    expectColour(pixel(4, 8), white, "caret shown again");
}

TEST_F(EditTest, RightClickShowsTheEditMenu) {
    edit->rightClickMenu = true;
    edit->setText(u"abcd");
    // The left click gives the edit the focus, and with the menu enabled that makes it accept the
    // right button. Losing the focus at the end of the test takes this away again.
    const Point a = at(0);
    press(a.x, a.y);
    release(a.x, a.y);
    ASSERT_TRUE(edit->receivesRButton);
    Platform::Ui::Clipboard::setText(u"pasted");
    std::vector<std::u16string> shown;
    std::u16string choice;
    // Takes the place of showing the menu: it notes the labels in order and returns the id of the
    // item whose label equals choice, or 0 if there is none.
    Platform::Ui::Menu::setRunner([&](Platform::Ui::Menu& menu, int, int) {
        shown.clear();
        uint32_t chosen = 0;
        for (int i = 0; i < menu.itemCount(); ++i) {
            shown.push_back(menu.textAt(i));
            if (menu.textAt(i) == choice)
                chosen = menu.idAt(i);
        }
        return chosen;
    });
    const auto rightClick = [&](std::u16string item) {
        choice = std::move(item);
        // Sets this click apart from the one before, so the two are not taken for a double click.
        devices.now += 2000;
        send(MessageKind::RButtonDown, a.x, a.y);
        send(MessageKind::RButtonUp, a.x, a.y);
    };

    // The right click lands at position 0, outside this selection, and must not disturb it: "bc"
    // is still what gets copied.
    edit->select(1, 3);
    rightClick(u"コピー");
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"切り取り", u"コピー", u"貼り付け", u"削除"}));
    EXPECT_EQ(Platform::Ui::Clipboard::text(), u"bc");
    EXPECT_EQ(edit->text(), u"abcd");

    // Without a selection the menu offers only paste and select all. The paste inserts the "bc"
    // copied above, at the caret at 4 and not at the clicked point.
    edit->select(4, 4);
    rightClick(u"貼り付け");
    // The runner refers to locals of this test, so it must be removed before they go out of scope.
    Platform::Ui::Menu::setRunner({});
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"貼り付け", u"すべてを選択"}));
    EXPECT_EQ(edit->text(), u"abcdbc");

    edit->setFocus(false);
    EXPECT_FALSE(edit->receivesRButton);
}

TEST_F(EditTest, DraggingBeyondAnEdgeScrollsByAQuarterOfTheOvershoot) {
    edit->setText(std::u16string(80, u'm'));
    // Makes sure the text is far wider than the 192 pixel view, so the offsets below are not
    // limited by its end.
    ASSERT_GT(edit->layoutWidth(), 400);
    press(20, 50);
    devices.now += 2000;
    move(240, 50);
    // The pane ends at 200, so 240 overshoots by 40 and scrolls 10. The move to 280 overshoots by
    // 80 and adds 20, and -20 is 20 beyond the left edge and takes 5 off again.
    EXPECT_EQ(edit->scrollX(), 10);
    move(280, 50);
    EXPECT_EQ(edit->scrollX(), 30);
    // The caret is held at the edge instead of following the pointer outside: pane x 200 less the
    // inset of 4 plus the scroll of 30 is 226 in the layout. The start stays where the press was,
    // 20 - 4 = 16.
    EXPECT_EQ(edit->caret(), edit->getTextPosition(float(200 - 4 + 30), 46.0f));
    EXPECT_EQ(edit->selectionStart(), edit->getTextPosition(16.0f, 46.0f));
    move(-20, 50);
    EXPECT_EQ(edit->scrollX(), 25);
    release(-20, 50);
}

TEST_F(EditTest, ShortTextsSitInTheMiddleWhenCentred) {
    edit->centreHorizontally = true;
    edit->centreVertically = true;
    edit->setText(u"12");
    // The view is 200 - 8 by 100 - 8 pixels. A text smaller than that gets a negative scroll
    // offset, which moves it right and down: a width of 12 would give (12 - 192) / 2 = -90.
    EXPECT_EQ(edit->scrollX(), (edit->layoutWidth() - 192) / 2);
    EXPECT_EQ(edit->scrollY(), (edit->layoutHeight() - 92) / 2);
}

TEST_F(EditTest, AssignedTextKeepsLineFeedsOnlyAndTheCaretInside) {
    start(u"abcdef", 6, 6);
    edit->setText(u"a\r\nb\rc");
    EXPECT_EQ(edit->text(), u"a\nb\nc");
    // The old caret at 6 is pulled back to the new length, which is 5 after each line break has
    // become one line feed.
    EXPECT_EQ(edit->caret(), 5);
    EXPECT_EQ(edit->lineCount(), 3);
}

TEST_F(EditTest, TypingHidesThePointerUntilItMoves) {
    start(u"", 0, 0);
    run(chr(u'a'));
    EXPECT_EQ(devices.cursor, Window::Cursor::Hidden);
    move(30, 30);
    EXPECT_EQ(devices.cursor, Window::Cursor::IBeam);
}

class EditScrollBar : public EditTest {
protected:
    // The bar is tied to the edit on construction and then laid out by hand. The text is 19 lines
    // of "line" and a last one of "end", 20 in all, several times more than the view holds.
    EditScrollBar() {
        bar = std::make_unique<EditScrollBarControl>(pane->controls, -16, 16, *edit);
        bar->updateRect();
        bar->procMove();
        for (int i = 0; i < 19; ++i)
            lines += u"line\n";
        lines += u"end";
    }

    // The bar is given a reference to the edit. As a member of the derived class it is destroyed
    // before the base's edit.
    std::unique_ptr<EditScrollBarControl> bar;
    std::u16string lines;
};

TEST_F(EditScrollBar, RangeFollowsTheTextAndTheView) {
    EXPECT_EQ(bar->lineStep, 2 * edit->lineHeight());
    edit->setText(lines);
    // The range reaches past the text by a quarter of the height or one line, whichever is
    // smaller. With lines below 19 pixels against 25, that is one line.
    const int32_t content = edit->layoutHeight() + std::min(100 / 4, edit->lineHeight());
    EXPECT_EQ(bar->minimum, 0);
    EXPECT_EQ(bar->maximum, content);
    EXPECT_EQ(bar->start(), 0);
    EXPECT_EQ(bar->end(), 92);

    // The caret at the end scrolls the text, and the bar follows.
    start(lines, int32_t(lines.size()), int32_t(lines.size()));
    run(key(kEnd, Ctrl));
    EXPECT_GT(edit->scrollY(), 0);
    EXPECT_EQ(bar->start(), edit->scrollY());
    EXPECT_EQ(bar->end(), edit->scrollY() + 92);
}

TEST_F(EditScrollBar, ScrollingMovesTheText) {
    edit->setText(lines);
    bar->scrollTo(60);
    EXPECT_EQ(edit->scrollY(), 60);
    EXPECT_EQ(bar->start(), 60);

    // The wheel over a focused edit goes to its bar: a backward notch scrolls down by a step.
    press(20, 20);
    release(20, 20);
    // Sets a known offset again after the click, which was needed to give the edit the focus.
    bar->scrollTo(60);
    wheel(20, 20, -120);
    EXPECT_EQ(edit->scrollY(), 60 + bar->lineStep);
    wheel(20, 20, 120);
    EXPECT_EQ(edit->scrollY(), 60);
}

TEST_F(EditScrollBar, AFieldWithoutRoomHasAnEmptyRange) {
    // A height of 6 is less than the 4 pixels kept free at the top and at the bottom, so no view
    // is left and the range stays empty however long the text is.
    edit->setLayout(0, 0, 0, 6);
    edit->updateRect();
    edit->setText(lines);
    EXPECT_EQ(bar->minimum, 0);
    EXPECT_EQ(bar->maximum, 0);
}

} // namespace
