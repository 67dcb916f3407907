/*
 * Checks how effect parameters travel between live objects and ini text: current "Effect.0"
 * sections, older numbered sections, and the defaults file behind an effect definition.
 * sectionText saves an effect through a temporary file and returns its bytes, while loadText
 * parses text in memory and loads it into an effect. Older text is converted with tables from
 * effect.conf, so those tests write that file before they construct the SettingService. The
 * defaults tests go through an EffectService, where loadDefault hands back the prototype whose
 * values are then copied into new effects.
 */
#include "effect/EffectSection.h"

#include "RegistryFixture.h"
#include "effect/EffectService.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <filesystem>

namespace {

using TestSupport::FakeEffect;

using EffectSectionTest = TestSupport::RegistryFixture;

// Shared by the registration and the effects built by hand, because a definition recognises its
// effects by this pointer and not by the text behind it.
constexpr const char16_t* kName = u"試験";

void registerOne(Effect::EffectService& service) {
    service.registerEffect("FakeEffect", [] { return std::make_shared<FakeEffect>(kName, 0x103, 1, u""); });
}

// The section header is written here because saveIniSectionParameter adds only the lines below it.
// The file is read back after commit(), so the result is the exact bytes, including the \r\n line
// ends.
std::string sectionText(const Effect::EffectBase& effect) {
    TestSupport::TempFolder scratch;
    const std::u16string path = scratch.wide("out.ini");
    System::IniFile::Save out(path);
    out.writeSection("Effect.0");
    effect.saveIniSectionParameter(out);
    out.commit();
    return scratch.readFile("out.ini");
}

// The text must hold an "[Effect.0]" header, since the section is looked up by that prefix and
// index.
void loadText(Effect::EffectBase& effect, const std::string& text) {
    System::IniFile file;
    file.loadMemory(text);
    effect.loadIniSectionParameter(file.findSection("Effect", 0));
}

TEST_F(EffectSectionTest, WritesNameFlagsAndItems) {
    FakeEffect effect(kName, 0x103, 1, u"");
    // Flags that are off leave no line at all, while items are written even at their starting
    // values.
    EXPECT_EQ(sectionText(effect), "[Effect.0]\r\neffect.name=試験\r\nX=0.00\r\n反転=0\r\n色=ffffff\r\n");
    effect.disabled = effect.folded = effect.locked = true;
    effect.x.fromString("1.00,20.50,直線移動,1");
    effect.check.value = true;
    effect.color.fromString("FF8000");
    const std::string text = sectionText(effect);
    // The folded flag is stored under display.hide, and the colour given as FF8000 comes back in
    // lower case.
    EXPECT_EQ(text,
              "[Effect.0]\r\neffect.name=試験\r\neffect.disable=1\r\ndisplay.hide=1\r\ndisplay.lock=1\r\n"
              "X=1.00,20.50,直線移動,1\r\n反転=1\r\n色=ff8000\r\n");
    FakeEffect back(kName, 0x103, 1, u"");
    loadText(back, text);
    EXPECT_TRUE(back.disabled && back.folded && back.locked);
    for (size_t i = 0; i < effect.items().size(); ++i) {
        EXPECT_TRUE(effect.items()[i]->equals(*back.items()[i])) << i;
    }
}

// A point effect: its X and Y move as one point unless the file says otherwise.
class PointEffect : public Effect::EffectBase {
public:
    PointEffect() : EffectBase(kName, 0x103, 1, u"") {}
    // Gives a new effect with starting values; the current values of x, y and group are not
    // carried over.
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<PointEffect>(); }

    Effect::EffectItemNumber x{itemList(), u"X", 0.0, -100.0, 100.0, 0.01};
    Effect::EffectItemNumber y{itemList(), u"Y", 0.0, -100.0, 100.0, 0.01};
    // Declared after x and y because members are constructed in declaration order, so both numbers
    // exist by the time the group receives their addresses.
    Effect::EffectItemNumberGroup group{itemList(), u"Group", {&x, &y}};
};

TEST_F(EffectSectionTest, PointGroupIsGroupedUnlessTheFileSaysOtherwise) {
    // With no Group line the group keeps its starting state, which is grouped. The row with 7
    // shows that a nonzero number other than 1 also counts as grouped.
    const struct {
        const char* line;
        bool grouped;
    } rows[] = {{"", true}, {"Group=0\n", false}, {"Group=1\n", true}, {"Group=7\n", true}};
    for (const auto& row : rows) {
        PointEffect effect;
        loadText(effect, std::string("[Effect.0]\neffect.name=試験\nX=1\n") + row.line);
        EXPECT_EQ(effect.group.grouped, row.grouped) << row.line;
    }
}

TEST_F(EffectSectionTest, BadValueIsLoggedAndTheRestStillLoads) {
    FakeEffect effect(kName, 0x103, 1, u"");
    TestSupport::LogCapture log;
    // X fails on "abc" where a number is expected. 反転 stands after it, so its value arrives only
    // if loading goes on past the failed item.
    loadText(effect, "[Effect.0]\neffect.name=試験\nX=abc,1,直線移動,0\n反転=1\n");
    EXPECT_TRUE(effect.check.value);
    EXPECT_EQ(effect.color.toString(), "ffffff"); // missing key keeps the value
    // Exactly one warning: the bad X is reported, but the absent colour key is not.
    ASSERT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
    EXPECT_EQ(log.lines().back().place, "Effect::EffectBase::loadIniSectionParameter");
}

TEST_F(EffectSectionTest, OlderSectionUsesOldScriptNames) {
    // The first entry leads to an item FakeEffect has, the second to a name it has no item for, so
    // the lookup below must give nullptr for "missing".
    writeEffectConf("[OldScript.試験]\nreverse=反転\nmissing=無い\n");
    // Held by pointer so that the test can end the service midway and look up a name without it.
    auto settingService = std::make_unique<Setting::SettingService>();
    FakeEffect effect(kName, 0x103, 1, u"");
    System::IniFile file;
    // Three kinds of key meet here: "reverse" needs the table, X already has its current name, and
    // "missing" and "unknown" lead to no item. The last two must not stop X, which comes after
    // them.
    file.loadMemory("[0.0]\n_name=旧名\n_disable=1\nreverse=1\nmissing=5\nunknown=3\nX=12.5\n");
    TestSupport::LogCapture log;
    Effect::loadSboSectionParameter(effect, file.findSection("0.0"));
    EXPECT_TRUE(effect.disabled);
    EXPECT_TRUE(effect.check.value);
    EXPECT_EQ(effect.x.toString(), "12.50");
    EXPECT_EQ(Effect::mapOldScriptName(effect, u"reverse"), &effect.check);
    EXPECT_EQ(Effect::mapOldScriptName(effect, u"missing"), nullptr);
    // Without the service there is no table, and the lookup answers nullptr instead of throwing.
    settingService.reset();
    EXPECT_EQ(Effect::mapOldScriptName(effect, u"reverse"), nullptr);
}

TEST_F(EffectSectionTest, OlderMovementFieldsTakeTheCurrentForm) {
    // SingleSection gives a mode number, not a movement name: mode 3 is the one whose converted
    // flags gain 4.
    writeEffectConf("[OldScript.trackmode]\n1=直線移動\n3=補間移動\nSingleSection=3\n");
    Setting::SettingService settingService;
    // The third field packs a mode with two flag bits. 97 is 64 + 32 + 1: mode 1 finds 直線移動 in the
    // table, 64 becomes 1 and 32 becomes 2, giving 3. 99 is 64 + 32 + 3, and mode 3 adds 4 more,
    // giving 7. In 17 the extra 16 is dropped, which leaves mode 1 with flags 0.
    const struct {
        const char* older;
        const char* current;
    } rows[] = {
        {"0.0,100.0,1", "0.0,100.0,直線移動,0"},
        {"0.0,100.0,65", "0.0,100.0,直線移動,1"}, // acceleration
        {"0.0,100.0,33", "0.0,100.0,直線移動,2"}, // deceleration
        {"0.0,100.0,97", "0.0,100.0,直線移動,3"}, // both
        {"0.0,100.0,17", "0.0,100.0,直線移動,0"}, // bits beside the mode and the two flags
        {"1,2,3", "1,2,補間移動,4"},              // the single-section mode
        {"1,2,99", "1,2,補間移動,7"},             // 64 + 32 + 3
        {"1,2,15@MyMove", "1,2,MyMove,0"},        // no table entry: the script's movement
        {"1,2,  1 @Other", "1,2,直線移動,0"},     // the table wins
        {"1,2,7", "1,2,,0"},                      // neither: no movement
        {"1,2,1,5", "1,2,直線移動,0|5"},          // the parameter
        {"1,2,1,5,6,7", "1,2,直線移動,0|5"},      // further fields dropped
        {"1,2", "1,2"},                           // too few fields
        {"12.5", "12.5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Effect::convertTrackMode(row.older), row.current) << row.older;
    // The exact texts are those of the exceptions std::stoi throws in the Visual C++ library;
    // another standard library may word them differently.
    EXPECT_EQ(TestSupport::thrownText([] { Effect::convertTrackMode("1,2,abc"); }), "invalid stoi argument");
    // A script name after the @ does not replace the number, which must still be there to parse.
    EXPECT_EQ(TestSupport::thrownText([] { Effect::convertTrackMode("1,2,@x"); }), "invalid stoi argument");
    EXPECT_EQ(TestSupport::thrownText([] { Effect::convertTrackMode("1,2,99999999999"); }),
              "stoi argument out of range");
}

TEST_F(EffectSectionTest, WithoutTablesOnlyScriptMovementsConvert) {
    Setting::SettingService settingService; // effect.conf without "OldScript.trackmode"
    // A mode with no entry leaves the movement name empty but keeps its place, so the flags stay
    // in the fourth field.
    EXPECT_EQ(Effect::convertTrackMode("1,2,1"), "1,2,,0");
    EXPECT_EQ(Effect::convertTrackMode("1,2,1@直線移動"), "1,2,直線移動,0");
}

// An older number value moves through the table; a movement the table lacks fails that item alone.
TEST_F(EffectSectionTest, OlderNumberValuesLoadThroughTheMovementTable) {
    writeEffectConf("[OldScript.trackmode]\n1=直線移動\n");
    Setting::SettingService settingService;
    FakeEffect effect(kName, 0x103, 1, u"");
    System::IniFile file;
    // In the first section 65 is 64 + 1, so X loads as 直線移動 with flag 1. In the second, mode 6 has
    // no table entry, so its movement name comes out empty.
    file.loadMemory("[0.0]\n_name=旧名\nX=1.5,20.5,65\n反転=1\n[1.0]\n_name=旧名\nX=3,4,6\n反転=1\n");
    Effect::loadSboSectionParameter(effect, file.findSection("0.0"));
    EXPECT_EQ(effect.x.toString(), "1.50,20.50,直線移動,1");
    FakeEffect unmapped(kName, 0x103, 1, u"");
    TestSupport::LogCapture log;
    Effect::loadSboSectionParameter(unmapped, file.findSection("1.0"));
    // The failed item keeps its starting value as a whole: the 3 and 4 in front of the bad mode
    // are not taken either.
    EXPECT_EQ(unmapped.x.toString(), "0.00");
    EXPECT_TRUE(unmapped.check.value);
    ASSERT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
}

TEST_F(EffectSectionTest, DefaultsSaveLoadAndDelete) {
    Effect::EffectService service(registerOne);
    Effect::EffectDefine& define = service.findEffect(kName);
    auto changed = service.createEffect(kName);
    auto& fake = static_cast<FakeEffect&>(*changed);
    fake.x.fromString("42.00");
    fake.check.value = true;
    ASSERT_TRUE(define.saveDefault(*changed));
    EXPECT_EQ(folder.readFile(dataPath("Default/試験.effect")),
              "[Effect.0]\r\neffect.name=試験\r\nX=42.00\r\n反転=1\r\n色=ffffff\r\n");

    // A new effect takes the stored values through the prototype.
    auto fresh = service.createEffect(kName);
    // loadDefault returns the prototype after reading the file, and setItemData copies its item
    // values into the new effect.
    fresh->setItemData(define.loadDefault());
    EXPECT_EQ(static_cast<FakeEffect&>(*fresh).x.toString(), "42.00");
    EXPECT_TRUE(static_cast<FakeEffect&>(*fresh).check.value);

    ASSERT_TRUE(define.deleteDefault(*changed));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / dataPath("Default/試験.effect")));
    auto reset = service.createEffect(kName);
    // The prototype held 42.00 from the earlier load, so deleting the file must also bring its
    // built-in values back.
    reset->setItemData(define.loadDefault());
    EXPECT_EQ(static_cast<FakeEffect&>(*reset).x.toString(), "0.00");
    EXPECT_FALSE(static_cast<FakeEffect&>(*reset).check.value);

    const std::u16string other = kName; // same text, other storage: not this definition
    FakeEffect stranger(other.c_str(), 0x103, 1, u"");
    EXPECT_FALSE(define.saveDefault(stranger));
}

TEST_F(EffectSectionTest, EffectNameThatIsNoFileNameHasNoDefaultsFile) {
    Effect::EffectService service([](Effect::EffectService& s) {
        s.registerEffect("FakeEffect", [] { return std::make_shared<FakeEffect>(u"../up", 0x103, 1, u""); });
    });
    Effect::EffectDefine& define = service.findEffect(u"../up");
    EXPECT_THROW(define.getDefaultFilePath(), std::runtime_error);
    // Such an effect is still made, with its built-in values, and can go back to them.
    EXPECT_EQ(&define.loadDefault(), define.prototype().get());
    auto effect = service.createEffect(u"../up");
    EXPECT_THROW(define.saveDefault(*effect), std::runtime_error);
    // Deleting succeeds although no path can be formed, whereas saving throws, because there is
    // nothing to remove.
    EXPECT_TRUE(define.deleteDefault(*effect));
}

TEST_F(EffectSectionTest, DefaultsFileWithBadLinesLoadsWhatItCan) {
    folder.writeFile(dataPath("Default/試験.effect"),
                     "[Effect.0]\neffect.name=試験\nX=oops\n反転=1\ngarbage line\n");
    Effect::EffectService service(registerOne);
    TestSupport::LogCapture log;
    // Neither the bad X nor the line without "=" makes the file unusable, so 反転 still reaches the
    // prototype.
    Effect::EffectBase& prototype = service.findEffect(kName).loadDefault();
    EXPECT_TRUE(static_cast<FakeEffect&>(prototype).check.value);
    EXPECT_FALSE(log.of(System::Log::Type::Warn).empty());
}

TEST_F(EffectSectionTest, UnreadableDefaultsFileIsReportedOnceAndTheBuiltInValuesApply) {
    // Unlike a bad item value, "on" for a flag rejects the whole file: X=42 and 反転=1 are valid and
    // come first, yet neither may show up in the effects below.
    const std::string bad = "[Effect.0]\neffect.name=試験\nX=42\n反転=1\ndisplay.lock=on\n";
    for (const bool savedBefore : {false, true}) {
        SCOPED_TRACE(savedBefore ? "over saved defaults" : "first read");
        // Clears what the previous pass left behind. On the first pass there is no file, and
        // remove then just returns false.
        std::filesystem::remove(folder.path() / dataPath("Default/試験.effect"));
        Effect::EffectService service(registerOne);
        Effect::EffectDefine& define = service.findEffect(kName);
        if (savedBefore) {
            // Values stored and read once must not outlive the file that held them.
            auto stored = service.createEffect(kName);
            static_cast<FakeEffect&>(*stored).x.fromString("7.00");
            ASSERT_TRUE(define.saveDefault(*stored));
            ASSERT_EQ(static_cast<FakeEffect&>(define.loadDefault()).x.toString(), "7.00");
            ASSERT_TRUE(define.saveDefault(*stored));
        }
        folder.writeFile(dataPath("Default/試験.effect"), bad);
        TestSupport::LogCapture log;
        // Two creations but one warning: the second loadDefault must neither report the same file
        // again nor throw.
        for (int creation = 0; creation < 2; ++creation) {
            auto effect = service.createEffect(kName);
            ASSERT_NO_THROW(effect->setItemData(define.loadDefault()));
            EXPECT_EQ(static_cast<FakeEffect&>(*effect).x.toString(), "0.00");
            EXPECT_FALSE(static_cast<FakeEffect&>(*effect).check.value);
        }
        const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("Default/試験.effect"), std::string::npos) << warnings[0];
    }
}

} // namespace
