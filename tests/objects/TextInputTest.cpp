/*
 * Checks what a text object makes of its text: script parts between <? and ?> are expanded, a
 * short display name is built, a dropped file replaces the text, and item values turn into drawing
 * options. Most tests set the public items of a TextInput and then call one method on it. The
 * script host, the error boxes and the font list are fakes that hold a System::Provider member, so
 * TextInput reaches them without being given them. Such a fake, like a LogCapture, has to exist
 * before the call it observes.
 */
#include "objects/TextInput.h"

#include "core/File.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "timeline/EditTargets.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using TestSupport::LogCapture;

// Tests the expansion alone, with a callback in place of a host. The source is scanned once: text
// that a callback returns goes to the output as it is, even when it looks like a part.
TEST(TextScriptPartsTest, EachDistinctPartRunsOnceInOrderAndResultsAreNotSearchedAgain) {
    struct Case {
        const char* name;
        std::u16string text;
        std::map<std::u16string, std::u16string> results; // by code; a missing code gives "#"
        std::u16string expected;
        // The codes in the order the callback must see them, one entry for each distinct code
        // however often it occurs.
        std::vector<std::u16string> evaluated;
    };
    // In "a result holding another part", a gives <?b?>, which is copied unevaluated, while the b
    // of the source gives X, hence <?b?>X. The literal of the empty part is split because ? ? > in
    // a row is a trigraph. Texts with a NUL carry their length (7, 9 and 5), since building from
    // the pointer alone would stop at the NUL.
    const Case cases[] = {
        {"a part that writes", u"A<?=('B'..'C')?>D", {{u"=('B'..'C')", u"BC"}}, u"ABCD", {u"=('B'..'C')"}},
        {"a part that only assigns", u"<?x=1?>Z", {{u"x=1", u""}}, u"Z", {u"x=1"}},
        {"identical parts run once", u"<?a?>-<?a?>", {{u"a", u"1"}}, u"1-1", {u"a"}},
        {"order of the source", u"<?b?><?a?><?b?>", {{u"a", u"A"}, {u"b", u"B"}}, u"BAB", {u"b", u"a"}},
        {"a result holding another part",
         u"<?a?><?b?>",
         {{u"a", u"<?b?>"}, {u"b", u"X"}},
         u"<?b?>X",
         {u"a", u"b"}},
        {"a result holding its own part", u"<?a?>", {{u"a", u"<?a?><?a?>"}}, u"<?a?><?a?>", {u"a"}},
        {"the shortest part", u"<?a?>b?>", {{u"a", u"1"}}, u"1b?>", {u"a"}},
        {"an empty part",
         u"x<?"
         u"?>y",
         {{u"", u"-"}},
         u"x-y",
         {u""}},
        {"no part in <?>", u"<?>", {}, u"<?>", {}},
        {"an unclosed part", u"ab<?c", {}, u"ab<?c", {}},
        {"a NUL ends no part", std::u16string(u"<?a\0b?>", 7), {}, std::u16string(u"<?a\0b?>", 7), {}},
        {"a later opening after a NUL",
         std::u16string(u"<?a\0<?c?>", 9),
         {{u"c", u"C"}},
         std::u16string(u"<?a\0C", 5),
         {u"c"}},
        {"no part at all", u"plain text", {}, u"plain text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> evaluated;
        // The code is recorded before the lookup, so an evaluation the table does not foresee
        // shows up both in this list and as "#" in the output.
        const std::u16string out = expandScriptParts(c.text, [&](std::u16string_view code) {
            evaluated.emplace_back(code);
            const auto found = c.results.find(std::u16string(code));
            return found == c.results.end() ? std::u16string(u"#") : found->second;
        });
        EXPECT_EQ(System::toUtf8String(out), System::toUtf8String(c.expected));
        EXPECT_EQ(evaluated, c.evaluated);
    }
}

// Only a leading equals sign counts: it is dropped and the rest is wrapped, so "=obj.x + 1"
// becomes mes(obj.x + 1), while "a = 1" passes unchanged. A lone sign still gives a call, with no
// argument. The result is UTF-8, which the Japanese case checks.
TEST(TextScriptPartsTest, AnEqualsSignWritesTheExpression) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"=obj.x + 1", "mes(obj.x + 1)"}, {u"a = 1", "a = 1"}, {u"=", "mes()"}, {u"", ""},
        {u"=\"あ\"", "mes(\"あ\")"},
    };
    for (const auto& [part, code] : cases)
        EXPECT_EQ(scriptCode(part), code);
}

// A script host that writes "[code]", and fails for code that says so.
class FakeHost : public TextScriptHost {
public:
    std::u16string evaluate(std::string_view code, const Render::RenderObject*) override {
        // Counted before the failure check, so a part that throws counts as a run too.
        ++runs;
        if (code.starts_with("fail"))
            throw std::runtime_error(std::string(code));
        return u"[" + System::toWideString(code) + u"]";
    }
    int runs = 0;

private:
    // Hands this fake to the provider as the TextScriptHost; no test passes the host to TextInput
    // itself.
    System::Provider<TextScriptHost> provider_{*this};
};

std::vector<std::string> warnings(const LogCapture& log) {
    return log.of(System::Log::Type::Warn);
}

// Two parts and two calls give a single warning, so repeated drawing of the same text does not
// flood the log. Changing the text allows one more, which makes 2.
TEST(TextScriptPartsTest, WithoutAScriptHostPartsAreEmptyWithOneWarningPerText) {
    LogCapture log;
    TextInput input;
    input.text.text = u"a<?=1?>b<?=2?>c";
    EXPECT_EQ(System::toUtf8String(input.expandedText(nullptr)), "abc");
    EXPECT_EQ(System::toUtf8String(input.expandedText(nullptr)), "abc");
    // An ASSERT, because the next line indexes the first warning.
    ASSERT_EQ(warnings(log).size(), 1u);
    EXPECT_TRUE(warnings(log)[0].starts_with("Effect::TextInput::expandScript: script exception: "));
    input.text.text = u"<?=3?>";
    EXPECT_EQ(input.expandedText(nullptr), u"");
    EXPECT_EQ(warnings(log).size(), 2u);
}

// The exception of one part is caught per part: it becomes empty text and a warning, and the parts
// after it still run.
TEST(TextScriptPartsTest, TheHostRunsThePartsAndAFailingPartLeavesTheRest) {
    LogCapture log;
    FakeHost host;
    TextInput input;
    input.text.text = u"a<?=x?>b<?fail here?>c<?=x?>";
    EXPECT_EQ(System::toUtf8String(input.expandedText(nullptr)), "a[mes(x)]bc[mes(x)]");
    // One run for x, which occurs twice but is evaluated once, and one for the failing part.
    EXPECT_EQ(host.runs, 2);
    // The same text again must give the same output without a second warning. The run count is not
    // checked here, so evaluating again would be allowed.
    EXPECT_EQ(System::toUtf8String(input.expandedText(nullptr)), "a[mes(x)]bc[mes(x)]");
    EXPECT_EQ(warnings(log),
              std::vector<std::string>{"Effect::TextInput::expandScript: script exception: fail here"});
}

TEST(TextInputTest, DisplayNamesAreShortAndOnOneLine) {
    const std::u16string hundred(100, u'x');
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"no text shows the object's name", u"", u"テキスト"},
        {"a short text shows itself", u"Zelto", u"Zelto"},
        {"100 characters stay whole", hundred, hundred},
        {"150 characters are cut", std::u16string(150, u'y'), std::u16string(100, u'y') + u"..."},
        {"a line break shows as a return sign", u"abcd\nefgh", u"abcd\u23CEefgh"},
        {"other control characters become spaces", u"a\tb\r\nc", u"a b \u23CEc"},
        {"a cut text replaces only what it keeps", hundred + u"\n", hundred + u"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new input for each case keeps a name built for an earlier text out of this one.
        TextInput input;
        input.text.text = c.text;
        EXPECT_EQ(System::toUtf8String(input.getDisplayName()), System::toUtf8String(c.expected));
    }
}

TEST(TextInputTest, EditingTheTextRebuildsTheShortName) {
    TextInput input;
    input.text.text = u"one\ntwo";
    EXPECT_EQ(input.getDisplayName(), u"one\u23CEtwo");
    input.text.text = u"three\nfour";
    // Assigning the text sends no event, so the test sends the one an edit would cause. Its item
    // pointer says which item changed. The result is false although the name is rebuilt: the
    // return value does not report that.
    EffectEventRecord record;
    record.kind = EffectEventRecord::kItemChanged;
    record.item = &input.text;
    EXPECT_FALSE(input.handleEvent(record));
    EXPECT_EQ(input.getDisplayName(), u"three\u23CEfour");
}

// The ending is compared with its dot and its case, and only at the end of the path: "txt" has no
// dot, and in "a.txt/memo" the ending belongs to the folder.
TEST(TextInputTest, OnlyLowerCaseTxtFilesAreAccepted) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"memo.txt", true},    {u"/home/a/memo.txt", true}, {u"memo.TXT", false},
        {u"memo.Txt", false},   {u"memo.text", false},       {u"txt", false},
        {u"a.txt/memo", false}, {u"memo.txt.png", false},
    };
    TextInput input;
    for (const auto& [path, accepted] : cases) {
        EffectEventRecord record;
        record.path = path;
        EXPECT_EQ(input.acceptFile(record), accepted) << System::toUtf8String(path);
    }
}

// Collects the error boxes that would be shown.
class PostedErrors : public Edit::EditDialogs {
public:
    void postError(const std::u16string& text) override { posted.push_back(text); }
    // Answers yes without recording anything, so a relink question would leave no trace in posted.
    bool confirmRelink(const std::u16string&) override { return true; }
    std::vector<std::u16string> posted;

private:
    System::Provider<Edit::EditDialogs> provider_{*this};
};

// The same text stored as UTF-8 and as CP932 must read alike, with nothing but the bytes to tell
// them apart. A file that cannot be read leaves the old text and posts one error box.
TEST(TextInputTest, ADroppedTextFileBecomesTheText) {
    TestSupport::TempFolder folder;
    folder.writeFile("utf8.txt", "日本語\nabc");
    folder.writeFile("ansi.txt", System::toCp932(u"日本語\nabc"));
    struct Case {
        const char* file;
        bool read;
        std::u16string text;
    };
    const Case cases[] = {
        {"utf8.txt", true, u"日本語\nabc"},
        {"ansi.txt", true, u"日本語\nabc"},
        {"missing.txt", false, u"before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Made anew for each case and before the event, so the list holds only the errors of this
        // file.
        PostedErrors errors;
        TextInput input;
        input.text.text = u"before";
        EffectEventRecord record;
        record.kind = EffectEventRecord::kFileSet;
        record.path = folder.wide(c.file);
        EXPECT_EQ(input.handleEvent(record), c.read);
        EXPECT_EQ(System::toUtf8String(input.text.text), System::toUtf8String(c.text));
        // The whole list is compared, so a second box for the same failure would fail the test
        // too.
        const std::vector<std::u16string> expectedErrors =
            c.read ? std::vector<std::u16string>{}
                   : std::vector<std::u16string>{u"ファイルの読み込みに失敗しました"};
        EXPECT_EQ(errors.posted, expectedErrors);
    }
}

// The fonts of the font menus.
class FontNames : public ResourceLists {
public:
    // The list is shared by the font items rather than held by one of them. Resetting it here and
    // in the destructor keeps another test's names out of this one, and these names out of later
    // tests.
    FontNames() { EffectItemFontSelect::resetFontList(); }
    ~FontNames() override { EffectItemFontSelect::resetFontList(); }
    std::vector<std::u16string> fontNames() const override { return {u"Zelto Test", u"Other"}; }
    std::vector<std::u16string> figureNames() const override { return {}; }
    std::vector<std::u16string> transitionNames() const override { return {}; }

private:
    System::Provider<ResourceLists> provider_{*this};
};

// Values index the list of two names: 1 is "Other", and 7 is past the end and gives an empty name.
// Asking twice still logs one warning.
TEST(TextInputTest, AFontOutsideTheListFallsBackWithOneWarning) {
    FontNames fonts;
    LogCapture log;
    TextInput input;
    input.font.value = 1;
    EXPECT_EQ(input.drawOptions(nullptr).fontName, u"Other");
    EXPECT_TRUE(warnings(log).empty());
    input.font.value = 7;
    EXPECT_EQ(input.drawOptions(nullptr).fontName, u"");
    EXPECT_EQ(input.drawOptions(nullptr).fontName, u"");
    EXPECT_EQ(warnings(log).size(), 1u);
}

TEST(TextInputTest, DecorationsAndAlignmentsSetTheDrawing) {
    struct Case {
        int32_t decoration, alignment;
        float border, shadow;
        bool round, vertical;
        float lineAlignment;
        bool secondColorIsShadow;
    };
    // In these rows alignments 9 and up are vertical, and the remainder by three picks the line
    // alignment: 13 % 3 = 1 gives 0.5, 8 % 3 = 2 gives 1. Borders 4 and 5 are half and one and a
    // half times the 0.15 of 3, and 6 has the thin border without round joins.
    const Case cases[] = {
        {0, 0, 0, 0, true, false, 0, false},        {1, 1, 0, 1, true, false, 0.5f, true},
        {2, 2, 0, 0.5f, true, false, 1, true},      {3, 9, 0.15f, 0, true, true, 0, true},
        {4, 13, 0.075f, 0, true, true, 0.5f, true}, {5, 17, 0.225f, 0, true, true, 1, true},
        {6, 8, 0.075f, 0, false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoration);
        TextInput input;
        input.decoration.value = c.decoration;
        input.alignment.value = c.alignment;
        const Media::TextDrawOptions options = input.drawOptions(nullptr);
        EXPECT_FLOAT_EQ(options.borderRatio, c.border);
        EXPECT_FLOAT_EQ(options.shadowStrength, c.shadow);
        EXPECT_EQ(options.roundJoins, c.round);
        EXPECT_EQ(options.vertical, c.vertical);
        EXPECT_FLOAT_EQ(options.lineAlignment, c.lineAlignment);
        // Red alone tells the two colours apart: 0 for the second colour, 1 without decoration.
        // The second colour is used for borders as well as for shadows.
        const float expectedSecond = c.secondColorIsShadow ? 0.0f : 1.0f;
        EXPECT_FLOAT_EQ(options.decorationColor.r, expectedSecond);
        EXPECT_FLOAT_EQ(options.textColor.r, 1.0f);
    }
}

} // namespace
