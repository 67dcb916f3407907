/*
 * Covers the kinds of items an effect can own: how they join their list, which row they ask for in
 * the settings panel, and how their values turn into text and back. Conversion goes through the
 * common operations fromString, toString, clone, assign and equals, with fromSboString as a second
 * entry for older file forms. RecordingBlock takes the panel's place and notes the kinds that
 * createControl requests. Text items can also become difference records, which assign splices into
 * a full text, and colours can take their render value from a provided override.
 */
#include "effect/EffectItems.h"

#include "core/Provider.h"
#include "effect/EffectItemNumber.h"
#include "effect/ObjectFrame.h"
#include "support/YuvTables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Effect;
using Component::EffectItemControlKind;

// Records the row kinds the items ask for.
class RecordingBlock : public Component::EffectSetting {
public:
    // Returns an empty pointer after noting the kind, so no real control is needed; the tests look
    // at the request alone.
    std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(EffectItemControlKind kind,
                                                                      EffectItem&) override {
        kinds.push_back(kind);
        return {};
    }
    std::vector<EffectItemControlKind> kinds;
};

std::optional<EffectItemControlKind> rowOf(EffectItem& item) {
    RecordingBlock block;
    item.createControl(block);
    if (block.kinds.empty())
        return std::nullopt;
    return block.kinds.front();
}

TEST(EffectItem, ItemsJoinTheirListInDeclarationOrderWithTheirCodes) {
    ItemList list;
    EffectItemInteger integer(list, u"i", 1, 1, 0, 10);
    EffectItemNumber number(list, u"n", 0, 0, 10, 1);
    EffectItemNumber playPosition(list, u"再生位置", 0, 0, 100000, 0.001, kItemPlayPosition);
    EffectItemCheck check(list, u"c", false);
    EffectItemCheckButton checkButton(list, u"cb", false);
    EffectItemText text(list, u"t");
    EffectItemString string(list, u"s");
    EffectItemString raw(list, u"r", u"", kItemScriptRaw);
    EffectItemFile file(list, u"f", nullptr);
    EffectItemColor color(list, u"col", 0, 0, 0);
    EffectItemColor optional(list, u"opt", 0, 0, 0, true, kItemOptionalColor);
    EffectItemLayerRange range(list, u"対象レイヤー数", 1, 1, 1, 100);
    EffectItemButton button(list, u"b", {});
    EffectItemYUV yuv(list, u"YUV");
    EffectItemNumberGroup group(list, u"Group", {&number});
    EffectItemCheckInteger checkInteger(list, u"ci", true);
    EffectItemInteger hidden(list, u"音声付き", 0, 0, 0, 1, nullptr, true, kItemHiddenInteger);

    // Codes stand in order of declaration. One class can carry several: EffectItemNumber appears
    // as 1 and 10, EffectItemString as 5 and 100, EffectItemInteger as 0 and 200.
    const std::vector<uint8_t> expected{0, 1, 10, 2, 3, 4, 5, 100, 6, 7, 14, 12, 18, 19, 20, 21, 200};
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->typeCode(), expected[i]) << i;
    EXPECT_EQ(list[4], &checkButton);
}

TEST(EffectItem, RowControlsByClassAndVisibility) {
    ItemList list;
    EffectItemInteger integer(list, u"i", 1, 1, 0, 10);
    EffectItemInteger invisible(list, u"i", 1, 1, 0, 10, nullptr, false);
    EffectItemInteger hidden(list, u"音声付き", 0, 0, 0, 1, nullptr, true, kItemHiddenInteger);
    EffectItemLayerRange range(list, u"対象レイヤー数", 1, 1, 1, 100);
    EffectItemCheck check(list, u"c", false);
    EffectItemCheck invisibleCheck(list, u"c", false, false);
    EffectItemCheckButton checkButton(list, u"cb", false, false);
    EffectItemNumber number(list, u"n", 0, 0, 10, 1);
    EffectItemNumberGroup group(list, u"Group", {&number});
    EffectItemYUV yuv(list, u"YUV");
    EffectItemColor color(list, u"col", 0, 0, 0);
    EffectItemButton button(list, u"b", {});

    EXPECT_EQ(rowOf(integer), EffectItemControlKind::Integer);
    EXPECT_EQ(rowOf(invisible), std::nullopt);
    // Gets no row although it was built with true where invisible has false: its type code is
    // enough to hide it.
    EXPECT_EQ(rowOf(hidden), std::nullopt);
    EXPECT_EQ(rowOf(range), EffectItemControlKind::LayerRange);
    EXPECT_EQ(rowOf(check), EffectItemControlKind::Check);
    EXPECT_EQ(rowOf(invisibleCheck), std::nullopt);
    // Built with the same trailing false as invisibleCheck, but a check button asks for its row
    // regardless.
    EXPECT_EQ(rowOf(checkButton), EffectItemControlKind::CheckButton);
    EXPECT_EQ(rowOf(number), EffectItemControlKind::Number);
    number.visible = false;
    EXPECT_EQ(rowOf(number), std::nullopt);
    EXPECT_EQ(rowOf(group), std::nullopt);
    EXPECT_EQ(rowOf(yuv), std::nullopt);
    EXPECT_EQ(rowOf(color), EffectItemControlKind::Color);
    EXPECT_EQ(rowOf(button), EffectItemControlKind::Button);
}

// Text form -> stored -> text form for every value item.
TEST(EffectItem, TextRoundTrips) {
    ItemList list;
    EffectItemInteger integer(list, u"i", 0, 0, -10, 10);
    EffectItemCheck check(list, u"c", false);
    EffectItemText text(list, u"t");
    EffectItemString string(list, u"s");
    EffectItemFile file(list, u"f", nullptr);
    EffectItemColor color(list, u"col", 0, 0, 0);
    EffectItemNumberGroup group(list, u"Group", {});
    EffectItemButton button(list, u"b", {});

    // Some items occur twice, so that two states are set through text: the check goes on and off,
    // and the colour goes from ff8000 to unset.
    const std::pair<EffectItem*, const char*> cases[] = {
        {&integer, "-3"},
        {&check, "1"},
        {&check, "0"},
        {&text, "C:\\\\dir\\n二行目"},
        {&string, "文字列 with, comma"},
        {&file, "/data/動画.mp4"},
        {&color, "ff8000"},
        {&color, ""},
        {&group, "1"},
        {&button, ""},
    };
    for (const auto& [item, form] : cases) {
        item->fromString(form);
        EXPECT_EQ(item->toString(), form);
        auto copy = item->clone();
        EXPECT_TRUE(copy->equals(*item)) << form;
        EXPECT_EQ(copy->name(), item->name());
        EXPECT_EQ(copy->typeCode(), item->typeCode());
    }
}

TEST(EffectItem, NonNumericTextsFailForIntegerCheckAndGroup) {
    ItemList list;
    EffectItemInteger integer(list, u"i", 0, 0, -10, 10);
    EffectItemCheck check(list, u"c", false);
    EffectItemNumberGroup group(list, u"Group", {});
    for (EffectItem* item : std::initializer_list<EffectItem*>{&integer, &check, &group})
        EXPECT_THROW(item->fromString("abc"), std::invalid_argument);
    // Eleven digits do not fit int32_t. The integer item reports this as std::invalid_argument,
    // whereas EffectItemNumber throws std::out_of_range for a finite number that is too large.
    EXPECT_THROW(integer.fromString("99999999999"), std::invalid_argument);
}

TEST(EffectItem, CheckStoredAsTwoLoadsOnAndSavesOne) {
    ItemList list;
    EffectItemCheck check(list, u"c", false);
    check.fromString("2");
    EXPECT_TRUE(check.value);
    EXPECT_EQ(check.toString(), "1");
}

TEST(EffectItem, IntegerAssignCopiesRangeButEqualsComparesValue) {
    ItemList list;
    EffectItemInteger a(list, u"a", 3, 1, 0, 10);
    // Both hold 3 but differ in default (1 and 2) and limits. equals ignores these, while assign
    // carries them over and leaves the name.
    EffectItemInteger b(list, u"b", 3, 2, -5, 5);
    EXPECT_TRUE(a.equals(b));
    a.assign(b);
    EXPECT_EQ(a.defaultValue, 2);
    EXPECT_EQ(a.minimum, -5);
    EXPECT_EQ(a.name(), u"a");
}

TEST(EffectItemText, EscapesBackslashesAndEveryLineBreak) {
    ItemList list;
    // Holds \r\n, a lone \r and a lone \n. The pair counts as one break, and reading turns the
    // three into \n, so the original kind of line end is not kept.
    EffectItemText text(list, u"テキスト", u"C:\\dir\r\nA\rB\nC");
    EXPECT_EQ(text.toString(), "C:\\\\dir\\nA\\nB\\nC");
    text.fromString(text.toString());
    EXPECT_EQ(text.text, u"C:\\dir\nA\nB\nC");
}

TEST(EffectItemText, OtherBackslashesStayOnLoad) {
    ItemList list;
    EffectItemText text(list, u"t");
    // A backslash followed by t is no known escape, so both characters stay, and so does the
    // single backslash at the end, which has nothing after it.
    text.fromString("a\\tb\\\\n\\");
    // "\\" gives one backslash and scanning resumes after it, so the n that follows stays.
    EXPECT_EQ(text.text, u"a\\tb\\n\\");
}

TEST(EffectItemText, OlderHexFormDecodesLowByteFirstKeepingZeroUnits) {
    ItemList list;
    EffectItemText text(list, u"t");
    // Four hex digits make one unit, low byte first: 4100 is 0x0041, 4230 is 0x3042, and 0000 is a
    // zero that is kept. The two digits left over form no unit and are dropped. Under the key
    // "other" the same call reads the escaped form.
    text.fromSboString("41004230000000", u"text", u"テキスト", false);
    EXPECT_EQ(text.text, (std::u16string{u'A', u'\x3042', u'\0'}));
    text.fromSboString("a\\nb", u"other", u"テキスト", false);
    EXPECT_EQ(text.text, u"a\nb");
}

TEST(EffectItemText, DifferenceRecordsKeepOnlyTheChangedMiddle) {
    ItemList list;
    EffectItemText before(list, u"t", u"abc def ghi");
    EffectItemText after(list, u"t", u"abc xyz ghi");
    // Rewrites both objects: the common start "abc " and end " ghi" become lengths of 4, and the
    // texts shrink to their middles. assign then keeps that many units at both ends of the target
    // and replaces the rest, so after redoes the edit and before undoes it.
    EffectItemText::makeDifference(before, after);
    EXPECT_EQ(before.text, u"def");
    EXPECT_EQ(after.text, u"xyz");
    EXPECT_EQ(after.prefixLength, 4u);
    EXPECT_EQ(after.suffixLength, 4u);

    EffectItemText target(list, u"t", u"abc def ghi");
    target.assign(after);
    EXPECT_EQ(target.text, u"abc xyz ghi");
    target.assign(before);
    EXPECT_EQ(target.text, u"abc def ghi");
}

TEST(EffectItemText, DifferenceOfInsertionAndEqualTexts) {
    ItemList list;
    EffectItemText shorter(list, u"t", u"aaa");
    EffectItemText longer(list, u"t", u"aaaa");
    // The letters of aaa match from the front and from the back alike. Prefix and suffix must not
    // overlap in the shorter text, so their lengths add up to 3 and not to 6.
    EffectItemText::makeDifference(shorter, longer);
    EXPECT_EQ(shorter.text, u"");
    EXPECT_EQ(longer.text, u"a");
    EXPECT_EQ(longer.prefixLength + longer.suffixLength, 3u);
    EffectItemText target(list, u"t", u"aaa");
    target.assign(longer);
    EXPECT_EQ(target.text, u"aaaa");

    EffectItemText same1(list, u"t", u"same"), same2(list, u"t", u"same");
    EffectItemText::makeDifference(same1, same2);
    EXPECT_EQ(same1.text, u"same");
    EXPECT_EQ(same1.prefixLength, 0u);
}

TEST(EffectItemColor, TextForms) {
    ItemList list;
    EffectItemColor color(list, u"色", 1, 2, 3);
    color.fromString(" FF8000 ");
    EXPECT_EQ(color.red, 255);
    EXPECT_EQ(color.green, 128);
    EXPECT_EQ(color.blue, 0);
    EXPECT_EQ(color.toString(), "ff8000");

    color.fromString("");
    EXPECT_TRUE(color.unset);
    EXPECT_EQ(color.toString(), "");
    color.fromString("010203");
    EXPECT_FALSE(color.unset);
}

TEST(EffectItemColor, BadTextsFailAndLeaveTheColour) {
    ItemList list;
    EffectItemColor color(list, u"色", 1, 2, 3);
    // Blank text is an error, unlike the empty text, which means unset. Six digits are required,
    // and a failure must not leave some channels changed.
    for (const char* text : {"   ", "12345", "1234567", "zz0000"})
        EXPECT_ANY_THROW(color.fromString(text)) << text;
    EXPECT_EQ(color.toString(), "010203");
    try {
        color.fromString("   ");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "RGB argument is invalid.");
    }
}

TEST(EffectItemColor, NumberFromScriptsIsRgbWord) {
    ItemList list;
    EffectItemColor color(list, u"色", 0, 0, 0, true, kItemOptionalColor);
    color.fromNumberString("16744448"); // 0xff8000
    EXPECT_EQ(color.toString(), "ff8000");
    color.fromNumberString("ff00ff");
    EXPECT_EQ(color.toString(), "ff00ff");
}

TEST(EffectItemColor, OlderFileForms) {
    ItemList list;
    EffectItemColor color(list, u"色", 10, 20, 30);
    // The key decides the meaning: no_color switches the unset mark and leaves the channels, as
    // red still being 10 shows further down.
    color.fromSboString("0", u"no_color", u"e", false);
    EXPECT_FALSE(color.unset);
    color.fromSboString("1", u"no_color", u"e", false);
    EXPECT_TRUE(color.unset);

    // The valid form is twelve hex digits, three signed 16-bit words with the low byte first. With
    // one digit more the text is ignored, and the unset mark and the channels stay as before.
    color.fromSboString("0010000000000", u"color_yc", u"e", false); // 13 characters
    EXPECT_TRUE(color.unset);
    EXPECT_EQ(color.red, 10);

    // Y = 4096 (0x1000), Cb = 0, Cr = 0: white.
    color.fromSboString("001000000000", u"color_yc", u"e", false);
    EXPECT_FALSE(color.unset);
    EXPECT_EQ(color.toString(), "ffffff");
    // Y = 2048, Cb = -512 (0xfe00), Cr = 512: (2048 + 717.8) * f = 172.2, (2048 + 176.1 - 365.6) * f = 115.7,
    // (2048 - 907.3) * f = 71.0
    color.fromSboString("000800fe0002", u"color_yc", u"e", false);
    // The factor f is 255 / 4096. Channels are rounded to the nearest value, not cut: 115.7
    // becomes 116.
    EXPECT_EQ(color.red, 172);
    EXPECT_EQ(color.green, 116);
    EXPECT_EQ(color.blue, 71);
    // Y = -4096 clamps to black.
    color.fromSboString("00f000000000", u"color_yc", u"e", false);
    EXPECT_EQ(color.toString(), "000000");

    // The last argument selects how the digits are read: true takes 255 as a decimal RGB word,
    // false takes hex digits.
    color.fromSboString("255", u"color", u"e", true);
    EXPECT_EQ(color.toString(), "0000ff");
    color.fromSboString("0000ff", u"color", u"e", false);
    EXPECT_EQ(color.toString(), "0000ff");
}

// Red from the frame number it is asked at, so that a test sees which frame and item reach it.
class FrameOverride : public ColorOverride {
public:
    std::array<uint8_t, 3> overrideColor(const Edit::ObjectFrame& frame,
                                         const EffectItemColor& item) const override {
        askedFor = &item;
        return {static_cast<uint8_t>(frame.frame), 255, 0};
    }
    mutable const EffectItemColor* askedFor = nullptr;
};

TEST(EffectItemColor, RenderValueTakesTheOverrideOnlyWhenAsked) {
    ItemList list;
    EffectItemColor color(list, u"色", 255, 0, 51);
    const std::array<float, 4> own{1.0f, 0.0f, 0.2f, 1.0f};
    EXPECT_EQ(color.getValue(), own);
    Edit::ObjectFrame frame;
    frame.frame = 51;
    // Marked, but nothing provides the override yet.
    EXPECT_EQ(color.getValue(frame, true), own);
    FrameOverride source;
    // From here on getValue finds source; before this line a marked colour fell back to its own
    // channels. Frame 51 then gives a red of 51 / 255 = 0.2.
    System::Provider<ColorOverride> provider(source);
    EXPECT_EQ(color.getValue(frame, false), own);
    EXPECT_EQ(source.askedFor, nullptr);
    EXPECT_EQ(color.getValue(frame, true), (std::array<float, 4>{0.2f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(source.askedFor, &color);
}

TEST(EffectItemYUV, TextForms) {
    TestSupport::loadYuvTables();
    ItemList list;
    EffectItemYUV yuv(list, u"YUV");
    // Matrix 0 and range 0 leave their part out, so two zeros give an empty text. The indices 5
    // and 9 both write 自動, which reads back as 0, so the text does not restore those numbers.
    struct Case {
        int32_t matrix, range;
        const char* text;
    } cases[] = {{0, 0, ""},   {2, 0, "BT.709"}, {1, 1, "BT.601,1"},
                 {0, 1, ",1"}, {5, 0, "自動"},   {9, 2, "自動,2"}};
    for (const auto& c : cases) {
        yuv.matrix = c.matrix;
        yuv.range = c.range;
        EXPECT_EQ(yuv.toString(), c.text);
    }
    yuv.fromString("BT.709,1");
    EXPECT_EQ(yuv.matrix, 2);
    EXPECT_EQ(yuv.range, 1);
    yuv.fromString("自動,2");
    EXPECT_EQ(yuv.matrix, 0);
    EXPECT_EQ(yuv.range, 2);
    // A range that is no number also discards the valid BT.601 before it, so both fields end at 0.
    yuv.fromString("BT.601,x");
    EXPECT_EQ(yuv.matrix, 0);
    EXPECT_EQ(yuv.range, 0);
    yuv.fromString("");
    EXPECT_EQ(yuv.range, 0);
}

TEST(EffectItemFile, PathAndItsOperations) {
    ItemList list;
    EffectItemFile file(list, u"file", u"*.mp4", u"/videos/a.mp4");
    ASSERT_NE(file.getFilePath(), nullptr);
    EXPECT_EQ(*file.getFilePath(), u"/videos/a.mp4");
    file.setFilePath(u"/videos/b.mp4");
    EXPECT_EQ(file.toString(), "/videos/b.mp4");
    EffectItemString string(list, u"s");
    EXPECT_EQ(string.getFilePath(), nullptr);
    EXPECT_THAT([&] { string.setFilePath(u"x"); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr("not implement.")));
}

TEST(EffectItemNumberGroup, MembersPointBackAndTheLabelListsThem) {
    ItemList list;
    EffectItemNumber x(list, u"X", 0, -100, 100, 0.01), y(list, u"Y", 0, -100, 100, 0.01);
    // The constructor stores its own address in the members, which therefore have to exist before
    // the group.
    EffectItemNumberGroup group(list, u"Group", {&x, &y});
    EXPECT_EQ(x.group, &group);
    EXPECT_EQ(y.group, &group);
    EXPECT_EQ(group.getMemberNameList(), u"[X,Y]");
}

TEST(EffectItemButton, CloneKeepsTheActionAndButtonsAreAlwaysEqual) {
    ItemList list;
    int pressed = 0;
    EffectItemButton button(list, u"b", [&] { ++pressed; });
    EffectItemButton other(list, u"c", {});
    // A different name or action does not make buttons unequal. The clone's action captures the
    // same counter by reference, hence pressed becomes 1.
    EXPECT_TRUE(button.equals(other));
    auto copy = button.clone();
    static_cast<EffectItemButton&>(*copy).action();
    EXPECT_EQ(pressed, 1);
}

} // namespace
