/*
 * Runs the translation service against language files written into test folders. The language
 * comes from the shared settings document or, when that says "*", from the locale variables.
 * loadLanguage then reads the file, after which lookups go through the service or through the free
 * functions of Translate. The switch behind isEnabled is shared state that goes off with the
 * service, so tests that use several services let one die before making the next. The last test
 * runs the settings, log and translation services together and checks what is written at the end.
 */
#include "core/TranslateService.h"

#include "DataFolders.h"
#include "core/IniFile.h"
#include "core/LogService.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Translate::Map;
using Translate::TranslateService;

namespace {

// Members are built in the order written: the folders and the locale variables are in place before
// the settings document is requested. With a Japanese LANG and the two stronger variables empty,
// tests start from a user who needs no translation.
class TranslateServiceTest : public testing::Test {
protected:
    void writeLanguage(const std::string& name, const std::string& text) const {
        folders_.writeData("Language/" + name + ".zel2", text);
    }
    // Edits the document in memory, not the file. It has to come before loadLanguage, which is
    // where the service reads the choice.
    void setLanguage(const char* name) { settings_->getValue("Translate", "Language").text = name; }

    TestSupport::DataFolders folders_;
    TestSupport::EnvironmentVariable allLocale_{"LC_ALL", ""};
    TestSupport::EnvironmentVariable messageLocale_{"LC_MESSAGES", ""};
    TestSupport::EnvironmentVariable language_{"LANG", "ja_JP.UTF-8"};
    std::shared_ptr<System::IniFile> settings_ = Setting::getSettingDocument();
};

TEST_F(TranslateServiceTest, WithTranslationOffEveryTextComesBackAsItWas) {
    TranslateService service;
    service.loadLanguage();
    EXPECT_FALSE(Translate::isEnabled());
    const char16_t* text = u"開く";
    // Compares addresses, not contents: an untranslated text comes back as the very pointer passed
    // in, so its lifetime stays the caller's concern. Null comes back as null.
    EXPECT_EQ(service.translate(Map::Menu, text), text);
    EXPECT_EQ(service.translate(Map::Menu, nullptr), nullptr);
    EXPECT_EQ(Translate::translateText(u"開く"), u"開く");
}

TEST_F(TranslateServiceTest, LanguageFileRules) {
    // The doubled backslashes put the two characters \n into the file. Loading turns them into a
    // line break in the key as well as in the value, so a lookup with a real line break succeeds
    // and one with a backslash and an n does not.
    writeLanguage("en", "[Menu]\n"
                        "開く=Open\n"
                        "一行目\\n二行目=First\\nSecond\n"
                        "そのまま=\n"
                        "[Effect]\n"
                        "開く=Open effect\n"
                        "[Message]\n"
                        "改行\\n=A\\nB\\nC\n");
    setLanguage("en");
    TranslateService service;
    service.loadLanguage();
    ASSERT_TRUE(Translate::isEnabled());

    struct Case {
        Map map;
        const char16_t* text;
        const char16_t* expected;
    };
    // The same text can differ by section, and a map without a section in the file gives the text
    // back. An entry with an empty value counts as untranslated.
    const Case cases[] = {
        {Map::Menu, u"開く", u"Open"},
        {Map::Effect, u"開く", u"Open effect"},
        {Map::Dialog, u"開く", u"開く"},
        {Map::Menu, u"一行目\n二行目", u"First\nSecond"},
        {Map::Menu, u"一行目\\n二行目", u"一行目\\n二行目"},
        {Map::Menu, u"そのまま", u"そのまま"},
        {Map::Message, u"改行\n", u"A\nB\nC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.text));
        // Wrapped in a string so that contents are compared; two pointers would be compared by
        // address.
        EXPECT_EQ(std::u16string(service.translate(c.map, c.text)), c.expected);
    }
    const char16_t* unknown = u"保存";
    EXPECT_EQ(service.translate(Map::Menu, unknown), unknown);
    // Without a map the lookup still finds the text, and here the Menu entry is the one returned,
    // not that of Effect.
    EXPECT_EQ(Translate::translateText(u"開く"), u"Open");
    EXPECT_EQ(Translate::translateText(u"保存"), u"保存");
}

TEST_F(TranslateServiceTest, AutomaticChoiceFollowsTheUserLanguageOnce) {
    writeLanguage("fr", "[Menu]\n開く=Ouvrir\n");
    writeLanguage("En", "[Menu]\n開く=Open\n");
    // The first variable that is not empty decides, in the order of the fields. In the second row
    // LC_MESSAGES names Japanese and beats an English LANG, so nothing is chosen; in the fourth
    // "C" beats two Japanese values and English is chosen. French is there to show that not just
    // any file is taken.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char16_t* chosen;
    };
    const Case cases[] = {
        {"", "", "ja_JP.UTF-8", u""},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", u""},
        {"", "", "en_US.UTF-8", u"En"},
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", u"En"},
        {"", "", "", u"En"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "/" + c.lcMessages + "/" + c.lang);
        TestSupport::EnvironmentVariable all("LC_ALL", c.lcAll);
        TestSupport::EnvironmentVariable messages("LC_MESSAGES", c.lcMessages);
        TestSupport::EnvironmentVariable lang("LANG", c.lang);
        // Needed in every round, because the round before has replaced the "*" with the name it
        // resolved to.
        setLanguage("*");
        {
            TranslateService service;
            service.loadLanguage();
            EXPECT_EQ(service.language(), c.chosen);
            EXPECT_EQ(Translate::isEnabled(), !std::u16string(c.chosen).empty());
        }
        EXPECT_EQ(System::toWideString(settings_->getValue("Translate", "Language").text), c.chosen)
            << "the resolved name is stored, so the choice is made once";
    }
}

TEST_F(TranslateServiceTest, ListStartsWithDefaultAndHoldsTheLanguageFiles) {
    writeLanguage("fr", "");
    writeLanguage("en", "");
    folders_.writeData("Language/notes.txt", "");
    folders_.writeData("Language/de.zel20", "");
    TranslateService service;
    // The names come sorted, not in the order of writing, and Default stands first without having
    // a file. The extension must match in full: "zel20" is left out like "txt".
    EXPECT_EQ(service.listLanguages(), (std::vector<std::u16string>{u"Default", u"en", u"fr"}));
}

TEST_F(TranslateServiceTest, MissingOrBrokenLanguageFiles) {
    setLanguage("missing");
    {
        TranslateService service;
        service.loadLanguage();
        EXPECT_TRUE(Translate::isEnabled()) << "a missing file reads as an empty one";
        const char16_t* text = u"開く";
        EXPECT_EQ(service.translate(Map::Menu, text), text);
    }
    EXPECT_FALSE(Translate::isEnabled()) << "the switch goes off with the service";

    // The valid entry stands after the broken ones, so finding it shows that a bad line does not
    // stop the load. The entry above the first section is not used for lookups.
    writeLanguage("broken", "開く=before any section\n[Menu]\nno separator\n閉じる=Close\n\xff\xfe=bad\n");
    setLanguage("broken");
    // Made before the load, so that the warnings counted below include those of reading the file.
    TestSupport::LogCapture log;
    TranslateService service;
    service.loadLanguage();
    EXPECT_TRUE(Translate::isEnabled());
    EXPECT_EQ(Translate::translateText(u"閉じる"), u"Close");
    EXPECT_EQ(Translate::translateText(u"開く"), u"開く");
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 2u);
}

TEST_F(TranslateServiceTest, RegisteringADroppedFileCopiesAndAppliesIt) {
    folders_.install().writeFile("dropped/ja-kansai.zel2",
                                 "[Menu]\n開く=開けてや\n"
                                 "[Message]\n言語ファイルを設定しました=設定したで\n");
    TranslateService service;
    service.loadLanguage();
    // Stands in for the user interface and counts what the service asks of it. The provider comes
    // last among the members: it announces the shell when the counter and the list already exist,
    // and it is destroyed before them.
    struct RecordingShell : Translate::LanguageShell {
        void rebuildTranslatedTexts() override { ++rebuilds; }
        void showInformation(const std::u16string& text) override { shown.push_back(text); }
        int rebuilds = 0;
        std::vector<std::u16string> shown;
        System::Provider<Translate::LanguageShell> provider{*this};
    } shell;
    int& rebuilds = shell.rebuilds;
    std::vector<std::u16string>& shown = shell.shown;

    service.registerLanguageFile(folders_.install().wide("dropped/ja-kansai.zel2"));
    EXPECT_EQ(service.language(), u"ja-kansai");
    EXPECT_TRUE(std::filesystem::exists(folders_.data("Language/ja-kansai.zel2")));
    EXPECT_EQ(Translate::translateText(u"開く"), u"開けてや");
    EXPECT_EQ(rebuilds, 1);
    // The message appears in the language just registered, so the new file has to be loaded before
    // the information is shown.
    EXPECT_EQ(shown, std::vector<std::u16string>{u"設定したで"});

    // The same file dropped from the language folder itself is already in place.
    service.registerLanguageFile(u"%Language%/ja-kansai.zel2");
    EXPECT_EQ(rebuilds, 2);
    // Equal sizes show that registering a file that is its own destination has not emptied or
    // shortened it. The texts are rebuilt all the same.
    EXPECT_EQ(folders_.readData("Language/ja-kansai.zel2").size(),
              folders_.install().readFile("dropped/ja-kansai.zel2").size());

    TestSupport::LogCapture log;
    // A failed registration leaves the current language in force and reports twice: an exception
    // for the caller and one error in the log.
    EXPECT_THROW(service.registerLanguageFile(folders_.install().wide("dropped/none.zel2")),
                 std::runtime_error);
    EXPECT_EQ(service.language(), u"ja-kansai");
    EXPECT_EQ(log.of(System::Log::Type::Error).size(), 1u);
}

// Start-up creates the settings service, the log sink and translation in this order and releases them
// in reverse; the settings file is written when the settings service goes, with every group in it.
TEST_F(TranslateServiceTest, StartUpAndTeardownOrder) {
    // Lets go of the fixture's document before the settings file is written, so that the service
    // created below starts from that file and not from values still held in memory.
    settings_.reset();
    writeLanguage("en", "[Menu]\n開く=Open\n");
    folders_.writeData("zelto2.ini", "[Translate]\nLanguage=en\n[Logger]\nViewLogLevel=1\n");
    {
        auto settings = std::make_unique<Setting::SettingService>();
        auto log = std::make_unique<System::LogService>();
        auto translate = std::make_unique<TranslateService>();
        translate->loadLanguage();
        EXPECT_EQ(Translate::translateText(u"開く"), u"Open");
        uint32_t lines = 0;
        log->readViewLines([&](const System::LogService::ViewLines& view, uint32_t) { lines = view.size(); });
        EXPECT_GT(lines, 0u) << "VERBOSE lines of the translation's load reach the view";
        // Reset by hand, in reverse order of creation, so that the file can be examined while the
        // settings service is still alive. MaxViewLine was not in the input, and its absence shows
        // that nothing has been saved yet.
        translate.reset();
        log.reset();
        EXPECT_TRUE(folders_.readData("zelto2.ini").find("MaxViewLine") == std::string::npos);
    }
    // Read back after the settings service has gone. The first two values come from the input; the
    // other two were never in it, so they are defaults written out with their groups.
    System::IniFile written;
    written.loadFile(System::toWideString(folders_.data("zelto2.ini").string()));
    EXPECT_EQ(written.findSection("Translate").findValue("Language").text, "en");
    EXPECT_EQ(written.findSection("Logger").findValue("ViewLogLevel").text, "1");
    EXPECT_EQ(written.findSection("Logger").findValue("MaxViewLine").text, "200");
    EXPECT_EQ(written.findSection("Edit").findValue("ProjectWidth").text, "1920");
}

} // namespace
