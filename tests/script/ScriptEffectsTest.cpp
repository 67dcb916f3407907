/*
 * Checks that script files become effects of the right kind and that their instances run, reload,
 * fail, take files and store arrays as expected. SetUp writes one small file for each case and
 * then builds the registry, which registers them with the four script classes. Tests create
 * instances by the file's name without its extension and pass them to run(), which renders once
 * and returns the debug_print lines. The log is shared by all runs of a test and cleared at the
 * start of each run(). The last test uses no file: it sets the text of a script control directly.
 */
#include "../effect/RegistryFixture.h"
#include "core/Text.h"
#include "effect/EffectService.h"
#include "media/RenderBuffer.h"
#include "objects/CameraScript.h"
#include "objects/SceneChangeScript.h"
#include "objects/ScriptInput.h"
#include "render/RenderObject.h"
#include "render/ScriptEdit.h"
#include "render/ScriptEffect.h"
#include "script/ScriptPluginService.h"
#include "support/LogCapture.h"
#include "timeline/EditTargets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace Effect;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Agrees to every file, so loading the scripts asks nothing.
class TrustEveryFile : public ScriptFileTrust {
public:
    bool confirmFileTrust(const std::u16string&, const std::u16string&) override { return true; }

private:
    System::Provider<ScriptFileTrust> provider_{*this};
};

// Keeps the texts in the order they were shown; a test that looks at them clears the list between
// rows.
class RecordingToolTip : public Edit::ToolTip {
public:
    void showToolTip(const std::u16string& text) override { shown.push_back(text); }
    std::vector<std::u16string> shown;

private:
    System::Provider<Edit::ToolTip> provider_{*this};
};

// Script files in a fresh %Script%, found the way start-up finds them.
class ScriptEffectsTest : public TestSupport::RegistryFixture {
protected:
    // The files are written before the service is built, because its callback registers the script
    // effects at once. The defaults in them, such as 25 for Dot and 3 for Old, are the values the
    // tests expect to see printed.
    void SetUp() override {
        RegistryFixture::SetUp();
        writeScript("Dot.obj2", "--track0:Size,0,100,25\ndebug_print(\"dot \" .. obj.track0)\n");
        writeScript("Old.obj", "--track0:Size,0,10,3\ndebug_print(\"old \" .. obj.track0)\n");
        writeScript("Fail.obj2", "error(\"boom\")\n");
        writeScript("Tint.anm2",
                    "--file:\n--value@pts:Points,{10,20,30}\ndebug_print(\"tint \" .. pts[2])\n");
        writeScript("Plain.anm2", "debug_print(\"plain\")\n");
        writeScript("Pan.cam2", "--track0:Step,0,100,10\n");
        writeScript("Fade.scn2", "--check0:Dark,0\n");
        registry = std::make_unique<EffectService>([](EffectService& service) {
            // One class for each kind of script, by position: input, filter, camera and scene
            // change.
            service.setScriptClasses({ScriptClass::of<ScriptInput>(), ScriptClass::of<ScriptFilter>(),
                                      ScriptClass::of<CameraScript>(), ScriptClass::of<SceneChangeScript>()});
            service.registerScriptEffects();
        });
    }

    void writeScript(const std::string& name, const std::string& text) const {
        folder.writeFile(dataPath("Script/" + name), text);
    }

    // Gives null when the effect is not a T, so callers check the result before using it.
    template <typename T> std::shared_ptr<T> instance(std::u16string_view name) {
        return std::dynamic_pointer_cast<T>(registry->createEffect(name));
    }

    // Runs the effect once as the render section would and gives what the script wrote with debug_print.
    std::vector<std::string> run(EffectBase& effect) {
        // Cleared first, so a test that reads the warnings after this call sees those of this run
        // only.
        log.clear();
        // An input makes its own picture and is given none; other effects are run as filters, here
        // without a picture. Both ways must end with no picture, also when the script fails.
        Media::RenderBufferPtr result =
            effect.kind() == kKindInput ? effect.inputVideo(render) : effect.filterVideo(render, nullptr);
        EXPECT_EQ(result, nullptr);
        std::vector<std::string> printed;
        for (const auto& line : log.lines()) {
            if (line.type == &System::Log::Type::Script)
                printed.push_back(line.message);
        }
        return printed;
    }

    // The log, languages, trust answer and tool tip are declared before the registry, so they are
    // destroyed after it.
    TestSupport::LogCapture log;
    Plugin::ScriptPluginService languages;
    TrustEveryFile trust;
    RecordingToolTip tips;
    std::unique_ptr<EffectService> registry;
    Render::RenderObject render;
};

// The scripts print item values, so a match shows both that the text ran and that its items
// reached it. Tint prints pts[2], which is 20 because Lua counts from one.
TEST_F(ScriptEffectsTest, ScriptFilesRunAsObjectsAndFiltersWithTheInstanceItems) {
    struct Row {
        const char16_t* name;
        const char* printed;
    };
    for (const Row& row :
         {Row{u"Dot", "dot 25"}, Row{u"Old", "old 3"}, Row{u"Tint", "tint 20"}, Row{u"Plain", "plain"}}) {
        const std::shared_ptr<EffectBase> effect = registry->createEffect(row.name);
        ASSERT_NE(effect, nullptr) << System::toUtf8String(row.name);
        EXPECT_THAT(run(*effect), ElementsAre(HasSubstr(row.printed))) << System::toUtf8String(row.name);
    }
    EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
}

// The extension decides the kind, which shows in the type word, usage and category. The single
// item comes from the file's one header line.
TEST_F(ScriptEffectsTest, CameraAndSceneChangeFilesMakeTheirKinds) {
    struct Row {
        const char16_t* name;
        uint16_t typeWord;
        uint8_t usage;
        std::u16string category;
        std::u16string item;
    };
    for (const Row& row : {Row{u"Pan", 0x403, 4, u"カメラ効果", u"Step"},
                           Row{u"Fade", 0x104, 5, u"シーンチェンジ", u"Dark"}}) {
        SCOPED_TRACE(System::toUtf8String(row.name));
        const std::shared_ptr<EffectBase> effect = registry->createEffect(row.name);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(std::u16string(effect->name()), row.name);
        EXPECT_EQ(effect->typeWord(), row.typeWord);
        EXPECT_EQ(effect->usage(), row.usage);
        EXPECT_EQ(effect->category(), row.category);
        ASSERT_EQ(effect->items().size(), 1u);
        EXPECT_EQ(effect->items().front()->name(), row.item);
    }
}

TEST_F(ScriptEffectsTest, AnInstanceRunsWithItsOwnValuesAndLeavesThePrototypeAlone) {
    const auto dot = instance<ScriptInput>(u"Dot");
    const auto other = instance<ScriptInput>(u"Dot");
    ASSERT_TRUE(dot && other);
    // Sharing a definition with the prototype is not sharing values: the change to 70 below must
    // not reach the other instance, which still prints 25.
    EXPECT_TRUE(dot->isSameDefinition(*registry->findEffect(u"Dot").prototype()));
    dot->items().front()->fromString("70");
    EXPECT_THAT(run(*dot), ElementsAre(HasSubstr("dot 70")));
    EXPECT_THAT(run(*other), ElementsAre(HasSubstr("dot 25")));
}

// The first run goes through run(), which clears the log, and the second calls inputVideo directly
// so that nothing is cleared. The two warnings therefore stand for two frames: a failure does not
// silence the next one.
TEST_F(ScriptEffectsTest, AFailingScriptLogsEachFrameAndShowsNoPicture) {
    const auto fail = instance<ScriptInput>(u"Fail");
    ASSERT_NE(fail, nullptr);
    run(*fail);
    EXPECT_EQ(fail->inputVideo(render), nullptr);
    const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string& line : warnings) {
        EXPECT_THAT(line, HasSubstr("Effect::ScriptInput::inputVideo: script exception: "));
        EXPECT_THAT(line, HasSubstr("boom"));
    }
}

// The instance is made before the file is rewritten, so printing "new 25" shows that registering
// again reaches instances that already exist.
TEST_F(ScriptEffectsTest, AReloadGivesEveryInstanceTheNewText) {
    const auto dot = instance<ScriptInput>(u"Dot");
    ASSERT_NE(dot, nullptr);
    writeScript("Dot.obj2", "--track0:Size,0,100,25\ndebug_print(\"new \" .. obj.track0)\n");
    registry->registerScriptEffects();
    EXPECT_THAT(run(*dot), ElementsAre(HasSubstr("new 25")));
}

// Tint has a --file line and Plain has none. Asking with acceptFile, setting the file and showing
// the tool tip must all agree on that.
TEST_F(ScriptEffectsTest, OnlyScriptsWithAFileItemTakeADroppedFile) {
    struct Row {
        const char16_t* name;
        bool accepts;
    };
    for (const Row& row : {Row{u"Tint", true}, Row{u"Plain", false}}) {
        const auto effect = instance<ScriptFilter>(row.name);
        ASSERT_NE(effect, nullptr);
        EffectEventRecord record;
        record.kind = EffectEventRecord::kFileSet;
        record.path = u"/media/clip.png";
        EXPECT_EQ(effect->acceptFile(record), row.accepts);
        EXPECT_EQ(effect->handleEvent(record), row.accepts);
        // The same record is sent again as a tool tip request, after the file was set, so the text
        // shown is the path stored by the event before.
        record.kind = EffectEventRecord::kToolTip;
        EXPECT_EQ(effect->handleEvent(record), row.accepts);
        const std::vector<std::u16string> shown =
            row.accepts ? std::vector<std::u16string>{u"/media/clip.png"} : std::vector<std::u16string>{};
        EXPECT_EQ(tips.shown, shown);
        tips.shown.clear();
    }
}

TEST_F(ScriptEffectsTest, NumberArraysReadAndWriteTheirText) {
    const auto tint = instance<ScriptFilter>(u"Tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_THAT(tint->getParamArray("pts"), ElementsAre(10.0f, 20.0f, 30.0f));
    // An item that is no number array reads as empty.
    EXPECT_TRUE(tint->getParamArray("file").empty());
    tint->setParamArray("pts", {1.0f, 2.345f, -0.5f});
    // Numbers are kept as text with two decimals, so 2.345 comes back as 2.35, while 1 and -0.5
    // are unchanged. The script below reads the rounded value too.
    EXPECT_THAT(tint->getParamArray("pts"), ElementsAre(1.0f, 2.35f, -0.5f));
    EXPECT_THAT(run(*tint), ElementsAre(HasSubstr("tint 2.35")));
}

// The control is built here without the registry. The first row prints "nilnil" because neither os
// nor io exists for its text, while the second shows that string functions still work.
TEST_F(ScriptEffectsTest, TheScriptControlRunsItsOwnTextWithTheRestrictedLibraries) {
    struct Row {
        const char16_t* text;
        const char* printed; // null: the run fails
    };
    const Row rows[] = {
        {u"debug_print(type(os) .. type(io))", "nilnil"},
        {u"debug_print(string.rep(\"ab\", 2))", "abab"},
        {u"error(\"bad\")", nullptr},
    };
    for (const Row& row : rows) {
        ScriptEdit control;
        control.script.text = row.text;
        const std::vector<std::string> printed = run(control);
        const std::vector<std::string> warnings = log.of(System::Log::Type::Warn);
        // A row with a null text expects a single warning that names the class and method that ran
        // the script; the others expect one printed line and no warning.
        if (row.printed) {
            EXPECT_THAT(printed, ElementsAre(HasSubstr(row.printed)));
            EXPECT_TRUE(warnings.empty()) << System::toUtf8String(row.text);
        } else {
            EXPECT_THAT(warnings,
                        ElementsAre(HasSubstr("Effect::ScriptEdit::filterVideo: script exception: ")));
        }
    }
}

} // namespace
