/*
 * Runs script discovery over real files in a temporary folder and checks what gets registered,
 * under which label and in which language. The fixture writes the scripts and settings first;
 * discover() then builds an EffectService whose callback names the prototype classes and registers
 * the scripts. Lookups on that service lead to TestScript prototypes, which show the text they
 * received and how often they were set or reloaded. Calling registerScriptEffects() again on the
 * same service acts as a reload.
 */
#include "FakeScriptLanguages.h"
#include "RegistryFixture.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "effect/ScriptMovement.h"
#include "effect/ScriptParams.h"
#include "effect/ScriptPrototype.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Effect;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace Detail {
// Holds the name in a base class because bases are built in declaration order, before members.
// Listed ahead of EffectBase, it makes text ready when EffectBase's constructor is given
// text.c_str().
struct OwnedName {
    std::u16string text;
};
} // namespace Detail

// A script effect of one kind that keeps what discovery hands it and reads its header.
template <uint16_t TypeWord>
class TestScript : private Detail::OwnedName, public EffectBase, public ScriptPrototype {
public:
    // The usage is the high byte of the type word, so 0x403 gives 4 and 0x101 gives 1.
    explicit TestScript(const std::u16string& name)
        : OwnedName{name},
          EffectBase(text.c_str(), TypeWord, static_cast<uint8_t>(TypeWord >> 8), u"スクリプト") {}
    // Carries over the name alone; the clone starts without script text, header or items.
    std::shared_ptr<EffectBase> clone() const override { return std::make_shared<TestScript>(text); }

    // Stores the text before parsing, since the section is moved from and the reader works on the
    // member. Reading the header fills the item list, the variables and the header in one pass.
    void setScript(ScriptFileParser::ScriptSection section, const std::u16string& directory,
                   std::u16string* labelTarget, const char* languageName) override {
        ++setScripts;
        scriptText = std::move(section.text);
        directory_ = directory;
        ScriptParamsReader(itemList(), variables, header).read(scriptText, text, labelTarget, languageName);
    }
    // Swaps the text without reading its header again, so items, variables and language stay as
    // setScript() left them.
    void reloadScript(ScriptFileParser::ScriptSection section) override {
        ++reloads;
        scriptText = std::move(section.text);
    }
    const std::u16string& scriptDirectory() const override { return directory_; }
    const std::u16string& scriptInformation() const override { return header.information; }

    std::string scriptText;
    ScriptVariableTable variables;
    ScriptHeader header;
    int setScripts = 0;
    int reloads = 0;

private:
    std::u16string directory_;
};

using TestInput = TestScript<0x101>;
using TestFilter = TestScript<0x103>;
using TestCamera = TestScript<0x403>;
using TestSceneChange = TestScript<0x104>;

// Trusts every file but no.obj2, and keeps the keys it was asked about.
class FakeTrust : public ScriptFileTrust {
public:
    // The key is the bare name for a file directly in the script folder and "Sub\x.obj2" for one
    // in a subfolder. It is recorded before the answer, so a declined file shows up in asked as
    // well.
    bool confirmFileTrust(const std::u16string& path, const std::u16string& folder) override {
        const std::u16string name = System::FileName::getName(path);
        asked.push_back(System::toUtf8String(folder.empty() ? name : folder + u"\\" + name));
        return name != u"no.obj2";
    }
    std::vector<std::string> asked;

private:
    System::Provider<ScriptFileTrust> provider_{*this};
};

// The fake languages and the trust answer are members, so they exist before a test calls
// discover() and outlive the service, which is a local of the test body.
class ScriptDiscoveryTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        // Must run first: it creates the install folder and points the program's path variables at
        // it.
        RegistryFixture::SetUp();
        folder.writeFile("install/script.anm2", "@Blur\n--information:Built\nblur\n@Glow\nglow\n");
        folder.writeFile("install/script.tra2", "@Wobble\nreturn 0\n");
        writeScript("Wave.anm2", "--information:Waves\n--track0:Size,0,10,1\nwave\n");
        writeScript("Wave.anm", "older\n");
        writeScript("@Tools.anm2", "@Sharpen\n--label:Tools\\Edge\nsharpen\n@Soften\nsoften\n");
        writeScript("dup.obj2", "object\n");
        writeScript("dup.anm2", "filter\n");
        // The escaped bytes are 速さ in CP932, the encoding in which older script files are read.
        writeScript("old.anm", "--track0:\x91\xac\x82\xb3,0,1,0\n");
        writeScript("no.obj2", "declined\n");
        writeScript("Cam.cam2", "--label:Other\n");
        writeScript("Cut.scn2", "cut\n");
        writeScript("Sub/x.obj2", "x\n");
        writeScript("Sub/m.tra2", "--information:Moves\nreturn 1\n");
        writeScript("Sub/Deeper/y.obj2", "y\n");
        writeScript(".hidden/z.obj2", "z\n");
        // Has to be loaded before discover(), as labels are settled during registration; it
        // competes with the --label line in Cam.cam2.
        settings.loadMemory("[Effect.Cam]\nlabel=Mine\n");
    }

    void writeScript(const std::string& name, const std::string& text) const {
        folder.writeFile(dataPath("Script/" + name), text);
    }

    std::unique_ptr<EffectService> discover() {
        return std::make_unique<EffectService>([](EffectService& service) {
            // The classes must be known before registration starts, because registering makes its
            // prototypes from them.
            service.setScriptClasses({ScriptClass::of<TestInput>(), ScriptClass::of<TestFilter>(),
                                      ScriptClass::of<TestCamera>(), ScriptClass::of<TestSceneChange>()});
            service.registerScriptEffects();
        });
    }

    template <typename T> T& script(EffectService& service, std::u16string_view name) {
        // The reference cast throws std::bad_cast when the effect is of another kind, so each use
        // also checks which class the file's extension led to.
        return dynamic_cast<T&>(*service.findEffect(name).prototype());
    }

    TestSupport::FakeScriptLanguages languages;
    FakeTrust trust;
};

TEST_F(ScriptDiscoveryTest, FindsTheProgramFilesAndTheTrustedFilesOfTheScriptFolder) {
    const auto service = discover();
    // The order is by extension, then by name without regard to case ("dup" before "Wave"), with
    // the subfolder last. The two program files are not asked about, nor are files in a hidden
    // folder or two levels down.
    EXPECT_THAT(trust.asked,
                ElementsAre("dup.obj2", "no.obj2", "@Tools.anm2", "dup.anm2", "Wave.anm2", "Cam.cam2",
                            "Cut.scn2", "old.anm", "Wave.anm", "Sub\\x.obj2", "Sub\\m.tra2"));
    for (const char16_t* name :
         {u"Blur", u"Glow", u"Wave", u"Sharpen@Tools", u"Soften@Tools", u"old", u"x"}) {
        EXPECT_NO_THROW(service->findEffect(name)) << System::toUtf8String(name);
    }
    for (const char16_t* name : {u"no", u"y", u"z", u"script"}) {
        EXPECT_ANY_THROW(service->findEffect(name)) << System::toUtf8String(name);
    }
    // The order above decides duplicates: dup.obj2 comes before dup.anm2 and Wave.anm2 before
    // Wave.anm, so the first one keeps the name and the later one yields an error box.
    EXPECT_EQ(script<TestInput>(*service, u"dup").scriptText, "object\n");
    EXPECT_EQ(script<TestCamera>(*service, u"Cam").setScripts, 1);
    EXPECT_EQ(script<TestSceneChange>(*service, u"Cut").scriptText, "cut\n");
    EXPECT_EQ(script<TestFilter>(*service, u"Wave").scriptText,
              "--information:Waves\n--track0:Size,0,10,1\nwave\n");
    EXPECT_EQ(script<TestFilter>(*service, u"Blur").scriptText, "--information:Built\nblur\n");
    EXPECT_THAT(
        errors,
        ElementsAre(u"Failed to register effect. [dup]\n\nDuplicate effects with the same key exist.",
                    u"Failed to register effect. [Wave]\n\nDuplicate effects with the same key exist."));
    EXPECT_EQ(service->findMovement(u"Wobble").name(), std::u16string(u"Wobble"));
    EXPECT_EQ(dynamic_cast<const ScriptMovement&>(service->findMovement(u"m")).source(),
              "--information:Moves\nreturn 1\n");
}

TEST_F(ScriptDiscoveryTest, OlderFilesAreConvertedAndRunWithLua) {
    const auto service = discover();
    const TestFilter& old = script<TestFilter>(*service, u"old");
    EXPECT_EQ(old.scriptText, "--track0:速さ,0,1,0\n");
    EXPECT_EQ(old.items().at(0)->name(), u"速さ");
    EXPECT_EQ(TestSupport::FakeScriptLanguages::nameOf(old.header.language), "lua");
    EXPECT_EQ(TestSupport::FakeScriptLanguages::nameOf(script<TestFilter>(*service, u"Wave").header.language),
              "luaJIT");
}

TEST_F(ScriptDiscoveryTest, LabelsComeFromTheSettingsThenTheDirectiveThenTheFolder) {
    const auto service = discover();
    EXPECT_EQ(service->findEffect(u"x").label, u"Sub");
    EXPECT_EQ(service->findEffect(u"Sharpen@Tools").label, u"Tools\\Edge");
    // Soften has no setting, no directive and no subfolder, so the category given to the
    // constructor remains. The --label line above belongs to Sharpen's section alone.
    EXPECT_EQ(service->findEffect(u"Soften@Tools").label, u"スクリプト");
    EXPECT_EQ(service->findEffect(u"Cam").label, u"Mine");
    EXPECT_EQ(service->findMovementDefine(u"m").label, u"Sub");
    EXPECT_EQ(script<TestInput>(*service, u"x").scriptDirectory(), folder.wide(dataPath("Script/Sub")));
}

TEST_F(ScriptDiscoveryTest, AReloadReplacesOnlyTheTextsOfRegisteredScripts) {
    const auto service = discover();
    writeScript("@Tools.anm2", "@Sharpen\n--track0:New,0,1,0\nsharper\n@Added\nadded\n");
    writeScript("Sub/m.tra2", "return 2\n");
    writeScript("new.anm2", "new\n");
    // Forgets the questions of the first pass, so that the check further down sees only those of
    // the reload.
    trust.asked.clear();
    service->registerScriptEffects();

    const TestFilter& sharpen = script<TestFilter>(*service, u"Sharpen@Tools");
    EXPECT_EQ(sharpen.scriptText, "--track0:New,0,1,0\nsharper\n");
    EXPECT_EQ(sharpen.setScripts, 1);
    EXPECT_EQ(sharpen.reloads, 1);
    // The new text declares a track, yet no item appears, because a reload does not read the
    // header. The label likewise survives although its directive is gone.
    EXPECT_TRUE(sharpen.items().empty());
    EXPECT_EQ(service->findEffect(u"Sharpen@Tools").label, u"Tools\\Edge");
    EXPECT_ANY_THROW(service->findEffect(u"Added@Tools"));
    EXPECT_ANY_THROW(service->findEffect(u"new"));
    // A new file is still asked about, even though its effect is not added.
    EXPECT_THAT(trust.asked, ::testing::Contains("new.anm2"));
    EXPECT_EQ(script<TestFilter>(*service, u"Soften@Tools").scriptText, "soften\n");
    EXPECT_EQ(dynamic_cast<const ScriptMovement&>(service->findMovement(u"m")).source(), "return 2\n");
    // Still the two duplicates from the first pass; the reload reports nothing more.
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ScriptDiscoveryTest, ScriptListShowsTheScriptFolderByKind) {
    const auto service = discover();
    const auto rows = service->getScriptList();
    using Row = std::array<std::u16string, 2>;
    // A row shows the information text if there is one, else the name. Blur, Glow and Wobble are
    // absent as program files, and the scene change Cut has no row either.
    EXPECT_THAT(rows,
                UnorderedElementsAre(Row{u"Waves", u"フィルタ効果"}, Row{u"Sharpen@Tools", u"フィルタ効果"},
                                     Row{u"Soften@Tools", u"フィルタ効果"}, Row{u"old", u"フィルタ効果"},
                                     Row{u"dup", u"オブジェクト"}, Row{u"x", u"オブジェクト"},
                                     Row{u"Cam", u"カメラ効果"}, Row{u"Moves", u"トラックバー"}));
    // Filters first, then objects, camera effects and movements.
    const std::vector<std::u16string> order{u"フィルタ効果", u"オブジェクト", u"カメラ効果", u"トラックバー"};
    std::vector<size_t> ranks;
    for (const Row& row : rows) {
        // A kind missing from order would get rank 4, one past the last valid index. Equal ranks
        // may follow each other, so the order within a kind is left open.
        ranks.push_back(std::find(order.begin(), order.end(), row[1]) - order.begin());
    }
    EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));
}

} // namespace
