/*
 * Drives a button that can also be typed into, both by direct calls and by simulated pointer and
 * key input, and checks its accepted text, its edit field, its colours and its callbacks. The
 * fixture writes the three callbacks to one log, so a test can compare their order and notices an
 * extra one. The accepted text and the field's text are separate values, and the tests show when
 * they part.
 */
#include "controls/ButtonInput.h"

#include "InputFixture.h"
#include "core/TextScan.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace TestSupport;
using Canvas::Color;
namespace Key = Platform::Ui::Key;
using Log = std::vector<std::string>;

bool sixHexDigits(const std::u16string& text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), System::TextScan::isHexDigit<char16_t>);
}

// A button input at (10, 10), 200 by 20, held to six hexadecimal digits with 000000 as its default.
class ButtonInput : public InputFixture {
protected:
    ButtonInput() {
        Window::WindowClient::layoutControls(pane.controls);
        input.filter = sixHexDigits;
        input.defaultText = u"000000";
        input.changeCallback = [this](Control::ButtonInputControl& from) {
            log.push_back("change " + std::string(from.text().begin(), from.text().end()));
        };
        input.beginEditCallback = [this](Control::ButtonInputControl&) { log.push_back("begin"); };
        input.endEditCallback = [this](Control::ButtonInputControl&) { log.push_back("end"); };
    }

    Control::ButtonInputControl input{pane.controls, 10, 10, 200, 20, formats};
    std::vector<std::string> log;
};

TEST_F(ButtonInput, SetTextKeepsWhatTheFilterAdmitsOrTheDefault) {
    input.setText(u"a0b1c2", true, false);
    EXPECT_EQ(input.text(), u"a0b1c2");
    EXPECT_EQ(input.edit.text(), u"a0b1c2");
    // The second argument decides whether the field takes the text and the third whether the
    // change callback runs: the call above fills the field and logs nothing, this one logs the
    // default and leaves the field alone.
    input.setText(u"red", false, true);
    EXPECT_EQ(input.text(), u"000000");
    EXPECT_EQ(input.edit.text(), u"a0b1c2") << "the field keeps its text";
    input.filter = nullptr;
    input.setText(u"red", false, true);
    EXPECT_EQ(input.text(), u"red");
    EXPECT_EQ(log, (Log{"change 000000", "change red"}));
}

TEST_F(ButtonInput, APressTypesIntoTheFieldUntilEnter) {
    input.setText(u"ff8000", false, false);
    window.ime = false;
    press(100);
    release(100);
    ASSERT_TRUE(input.textMode());
    EXPECT_EQ(router.focusTarget, &input.edit);
    EXPECT_TRUE(window.ime) << "text keeps the input method";
    EXPECT_EQ(input.edit.text(), u"ff8000");
    EXPECT_EQ(input.edit.selectionEnd(), 6);

    // The press left the whole text selected, so this character replaces all six and the next five
    // complete 123456. Until then the field fails the filter and the accepted text stays ff8000.
    type(u"1");
    EXPECT_EQ(input.text(), u"ff8000") << "a text without a match changes nothing";
    type(u"23456");
    EXPECT_EQ(input.text(), u"123456");
    type(u"\x01\b"); // select all, erase
    EXPECT_EQ(input.text(), u"000000") << "an empty field takes the default";
    key(Key::Return);
    EXPECT_FALSE(input.textMode());
    EXPECT_EQ(router.focusTarget, nullptr);
    // Begin is logged once for both changes, and it comes with the typing, not with the press: the
    // second round below presses without typing and logs nothing.
    EXPECT_EQ(log, (Log{"begin", "change 123456", "change 000000", "end"}));

    log.clear();
    press(100);
    press(5, 5);
    EXPECT_FALSE(input.textMode()) << "a press elsewhere ends the typing";
    EXPECT_TRUE(log.empty()) << "nothing typed, nothing to end";
}

TEST_F(ButtonInput, LooksFollowThePointerAndTheEnabledState) {
    const Color body{0, 0, 1, 1}, hover{0, 1, 0, 1}, grouping{0.5f, 0.5f, 0.5f, 1};
    input.procPaint();
    expectColour(at(12, 11), body, "idle");
    move(12, 12);
    expectColour(at(12, 11), hover, "hovered");
    input.setEnabled(false);
    input.procPaint();
    expectColour(at(110, 20), grouping, "disabled shows no text");
    press(100);
    EXPECT_FALSE(input.textMode()) << "disabled takes no press";
    EXPECT_FALSE(picture.drawing());
}

} // namespace
