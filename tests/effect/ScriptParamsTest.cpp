/*
 * Feeds script text to ScriptParamsReader and checks the items, header fields and warnings that
 * come out. The fixture's read() runs the reader on the fixture's own item list, variable table,
 * header and label, then turns the parameters into strings in header order. A test compares those
 * strings first and may then look into the same members and the log capture. Two table-driven
 * suites cover directives that are accepted and text that stops the reading; single tests cover
 * the rest.
 */
#include "effect/ScriptParams.h"

#include "FakeResourceLists.h"
#include "FakeScriptLanguages.h"
#include "core/Text.h"
#include "effect/ChoiceItems.h"
#include "effect/EffectItemNumber.h"
#include "effect/NumberText.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Effect;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One parameter as "key code label: value"; number items show minimum, maximum, default and step.
std::string describe(const ScriptVariable& entry) {
    const EffectItem& item = *entry.second;
    std::string value;
    // Number items hold their limits and default multiplied by scale: with a step of 0.1 the scale
    // is 10 and a maximum of 100 is held as 1000. Dividing gives the directive's own numbers back,
    // and 1 / scale is the step.
    if (const auto* number = dynamic_cast<const EffectItemNumber*>(&item)) {
        const double scale = number->scale;
        value = formatShortDecimals(
            {number->minimum / scale, number->maximum / scale, number->defaultValue / scale, 1.0 / scale});
    } else {
        value = item.toString();
    }
    return entry.first + " " + std::to_string(item.typeCode()) + " " + System::toUtf8String(item.name()) +
           ": " + value;
}

class ScriptParamsTest : public ::testing::Test {
protected:
    // Leaves its results in the fixture, so a test can look at items, variables, header and label
    // after the call. The name passed here is the one the warnings show in brackets, and a null
    // language means that the caller names none.
    std::vector<std::string> read(std::string_view text, const char* language = nullptr) {
        ScriptParamsReader(items, variables, header).read(text, u"効果", &label, language);
        std::vector<std::string> out;
        for (const ScriptVariable* entry : header.parameters) {
            out.push_back(describe(*entry));
        }
        return out;
    }
    std::string languageName() const { return TestSupport::FakeScriptLanguages::nameOf(header.language); }

    TestSupport::FakeResourceLists lists;
    TestSupport::FakeScriptLanguages scripts;
    TestSupport::LogCapture log;
    ItemList items;
    ScriptVariableTable variables;
    ScriptHeader header;
    // Starts with a known text, so a test can tell a label that was replaced from one left alone.
    std::u16string label = u"Sub";

    // Both lists are reset through static calls, outside any item, so entries from an earlier test
    // do not carry over into this one.
    void SetUp() override {
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
    }
};

struct DirectiveCase {
    const char* line;
    std::vector<std::string> expected;
};

class DirectiveTest : public ScriptParamsTest, public ::testing::WithParamInterface<DirectiveCase> {};

TEST_P(DirectiveTest, MakesItsItems) {
    EXPECT_EQ(read(GetParam().line), GetParam().expected);
    EXPECT_THAT(log.of(System::Log::Type::Warn), IsEmpty());
    // The item list follows the parameter list.
    ASSERT_EQ(items.size(), header.parameters.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Compares addresses: both lists must point at the same objects, not at equal copies.
        EXPECT_EQ(items[i], header.parameters[i]->second.get());
    }
}

// track0 is its own key, while track@speed becomes "@local speed". Spaces around label and numbers
// are dropped and an empty default counts as 0, as in track1. A select's default picks the option
// with that value: 2 gives B, while 9 matches none and the first option is taken. In a dialog,
// /col, /chk and /fig choose the kind of item; without them the value does, so 100 gives type 100
// and "abc" type 5. An entry lacking its label or name ends the list, so y and d make no item.
INSTANTIATE_TEST_SUITE_P(
    Lines, DirectiveTest,
    ::testing::Values(
        DirectiveCase{"--track0:速さ,0,100,10", {"track0 1 速さ: 0,100,10,0.1"}},
        DirectiveCase{"--track@speed:Speed,0,100,50,1", {"@local speed 1 Speed: 0,100,50,1"}},
        DirectiveCase{"--track1:  Y , -5 , 5 ,, 0.01  ", {"track1 1 Y: -5,5,0,0.01"}},
        DirectiveCase{"--check0:Reverse,1", {"check0 2 Reverse: 1"}},
        DirectiveCase{"--check@mode:Mode,true\n--check@off:Off,false",
                      {"@local mode 2 Mode: 1", "@local off 2 Off: 0"}},
        DirectiveCase{"--check@count:Count,2", {"@local count 21 Count: 1"}},
        DirectiveCase{"--checkbox below", {"checkbox below 2 : 0"}},
        DirectiveCase{"--color:0xff0000", {"@local color 7 色: ff0000"}},
        DirectiveCase{"--color@c:Tint,nil\n--color@d:", {"@local c 14 Tint: ", "@local d 14 色: "}},
        DirectiveCase{"--color@e:Edge,0000ff", {"@local e 7 Edge: 0000ff"}},
        DirectiveCase{"--file:", {"@local file 6 ファイル: "}},
        DirectiveCase{"--font@f:Font,Sans", {"@local f 16 Font: Sans"}},
        DirectiveCase{"--figure@g:Shape,円", {"@local g 17 Shape: 円"}},
        DirectiveCase{"--value@pts:Points,{10,20,30}", {"@local pts 101 Points: 10,20,30"}},
        DirectiveCase{"--value@s:Name,\"a,b\";\n--value@r:Raw,1+2",
                      {"@local s 5 Name: a,b", "@local r 100 Raw: 1+2"}},
        DirectiveCase{"--text@t:Text,one\\ntwo;", {"@local t 4 Text: one\\ntwo"}},
        DirectiveCase{"--select@m:Mode=9,A=1,B=2", {"@local m 8 Mode: A"}},
        DirectiveCase{"--select@m:Mode=2,A=1,B=2", {"@local m 8 Mode: B"}},
        // Options end at an empty field or one that is no pair; a head that is no pair is all label.
        DirectiveCase{"--select@m:Mode,C=3,,D=4", {"@local m 8 Mode: C"}},
        DirectiveCase{"--select@m:a=b=c,X=5,Y", {"@local m 8 a=b=c: X"}},
        DirectiveCase{"--dialog:Size,s=100;Colour/col,c=0xff0000;Flag/chk,local f=1;Name,n=\"abc\";",
                      {"s 100 Size: 100", "@c 7 Colour: ff0000", "@f 21 Flag: 1", "n 5 Name: abc"}},
        DirectiveCase{"--dialog:Shape/fig,p=\"三角形\";Empty/col,e=;,x=1;Late,y=2;",
                      {"@p 17 Shape: 三角形", "@e 7 Empty: 000000"}},
        DirectiveCase{"--param:a=1;b={2,3};c=\"x\";=4;d=5;", {"a 100 a: 1", "b 101 b: 2,3", "c 5 c: x"}},
        // Indented lines and other comments are no directives; a block comment hides what it holds and
        // the rest of the line that closes it.
        DirectiveCase{
            "  --track0:A,0,1,0\n-- track1:B,0,1,0\n--[[\n--track2:C,0,1,0\n]] --track3:D\n--track4:E,0,1,1",
            {"track4 1 E: 0,1,1,0.1"}},
        DirectiveCase{"--[[pixelshader@p:\n--check0:in,1\n]]\r\n--check1:out,1\r\n", {"check1 2 out: 1"}}));

TEST_F(ScriptParamsTest, HeaderTextsAndLanguage) {
    // The last information line wins and keeps its spaces, the backslash in the label stays a
    // backslash, and none of these directives makes an item.
    EXPECT_THAT(read("--label:Tools\\Blur\n--information:first\n--information: Blur 1.0 \n--script:lua\n"),
                IsEmpty());
    EXPECT_EQ(label, u"Tools\\Blur");
    EXPECT_EQ(header.information, u" Blur 1.0 ");
    EXPECT_EQ(languageName(), "lua");
}

TEST_F(ScriptParamsTest, LanguageFallsBackToTheCallersThenTheDefault) {
    read("--track0:A,0,1,0\n", "lua");
    EXPECT_EQ(languageName(), "lua");
    EXPECT_EQ(label, u"Sub");
    // A new header and table keep the first read's language and keys out of this one. The label
    // pointer can be null here, since the empty text has no label to store.
    ScriptHeader other;
    ScriptVariableTable table;
    ScriptParamsReader(items, table, other).read("", u"x", nullptr, nullptr);
    EXPECT_EQ(TestSupport::FakeScriptLanguages::nameOf(other.language), "luaJIT");
}

TEST_F(ScriptParamsTest, TextTurnsBackslashNIntoLineBreaks) {
    // The reader sees one\ntwo\\n; and turns a backslash followed by n into a line break without
    // treating a doubled backslash as an escape: the first of the two stays, and the second goes
    // with the n.
    read("--text@t:Text,one\\ntwo\\\\n;");
    EXPECT_EQ(dynamic_cast<EffectItemText&>(*variables.at("@local t")).text, u"one\ntwo\\\n");
}

TEST_F(ScriptParamsTest, SelectWithoutOptionsKeepsItsDefaultAndCanBeWritten) {
    // With no options there is nothing to match the default against, so 3 is kept, where a list
    // without a 3 would have led to its first option. The value is then written and read back as a
    // number.
    read("--select@m:Mode=3\n--select@n:Plain");
    auto& mode = dynamic_cast<EffectItemSelect&>(*variables.at("@local m"));
    EXPECT_EQ(mode.value, 3);
    EXPECT_EQ(mode.toString(), "3");
    mode.fromString("3");
    EXPECT_EQ(mode.value, 3);
    EXPECT_EQ(dynamic_cast<EffectItemSelect&>(*variables.at("@local n")).value, 0);
}

TEST_F(ScriptParamsTest, RepeatedKeyMakesNoItemAndOneWarning) {
    // The first use of a key wins. A repeat is logged and skipped without ending the reading, even
    // within a dialog: v is refused, yet w after it is made.
    EXPECT_THAT(read("--track0:A,0,1,0\n--track0:B,0,2,0\n--dialog:X,v=1;Y,v=2;Z,w=3;\n"),
                ElementsAre("track0 1 A: 0,1,0,0.1", "v 100 X: 1", "w 100 Z: 3"));
    EXPECT_EQ(items.size(), 3u);
    EXPECT_THAT(log.of(System::Log::Type::Warn),
                ElementsAre("Effect::ScriptEffect::makeScriptParams: script params load faild [効果]\n"
                            "duplicate variable. [track0]",
                            "Effect::ScriptEffect::makeScriptParams: script params load faild [効果]\n"
                            "duplicate variable. [v]"));
}

struct FailureCase {
    const char* text;
    std::vector<std::string> kept;
    const char* error;
};

class FailureTest : public ScriptParamsTest, public ::testing::WithParamInterface<FailureCase> {};

// A bad directive stops the reading with one warning; what came before stays, the language is still set.
TEST_P(FailureTest, StopsAtTheBadLine) {
    EXPECT_EQ(read(GetParam().text), GetParam().kept);
    EXPECT_EQ(items.size(), header.parameters.size());
    EXPECT_THAT(log.of(System::Log::Type::Warn),
                ElementsAre("Effect::ScriptEffect::makeScriptParams: script params load faild [効果]\n" +
                            std::string(GetParam().error)));
    EXPECT_EQ(languageName(), "luaJIT");
}

// Number parsing is strict: nan is refused although std::stod would take it, and 0x1ffffffff is
// out of range because it needs 33 bits. Inside a dialog the entries ahead of the bad one survive,
// so a is kept while b and c are missing.
INSTANTIATE_TEST_SUITE_P(
    Lines, FailureTest,
    ::testing::Values(FailureCase{"--track0:A,0,1,0\n--track1:Speed,fast,100\n--track2:C,0,1,0",
                                  {"track0 1 A: 0,1,0,0.1"},
                                  "invalid stod argument"},
                      FailureCase{"--track0:A,0,nan,0", {}, "invalid stod argument"},
                      FailureCase{"--check0:A,99999999999", {}, "invalid stoi argument"},
                      FailureCase{"--color@c:C,0x1ffffffff", {}, "stoi argument out of range"},
                      FailureCase{"--color@c:C,zz", {}, "invalid stoi argument"},
                      FailureCase{"--font@f:F,Missing\n--check0:A,1", {}, "font not found"},
                      FailureCase{"--dialog:A,a=1;B/chk,b=x;C,c=3;", {"a 100 A: 1"}, "invalid stoi argument"},
                      FailureCase{"--select@m:M=1,A=x", {}, "invalid stoi argument"}));

TEST_F(ScriptParamsTest, UnknownLanguageIsLoggedAndTheDefaultTaken) {
    // The unknown name ends the reading like a bad directive, so check1 makes no item and the
    // header falls back to the default language.
    read("--check0:A,1\n--script:python\n--check1:B,1");
    EXPECT_THAT(log.of(System::Log::Type::Warn),
                ElementsAre(HasSubstr("script params load faild [効果]\nnot found script plugin.")));
    EXPECT_EQ(header.parameters.size(), 1u);
    EXPECT_EQ(languageName(), "luaJIT");
}

} // namespace
