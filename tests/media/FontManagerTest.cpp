/*
 * Checks how FontManager turns a font collection into named entries and how getFont picks a face
 * by name, bold and italic. The tests share one fixture collection and make a manager from it for
 * a given language. Entries take their options from the settings document when they are registered
 * and store them back when they are destroyed, so the order in which managers and documents go
 * matters. The default family is a global that SetUp puts back before each test.
 */
#include "media/FontManager.h"

#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Media::FontManager;

constexpr uint16_t kEnglish = 0x0409;
constexpr uint16_t kJapanese = 0x0411;

std::shared_ptr<const Platform::Text::FontCollection> fixtureFonts() {
    // Loaded on the first call and kept, so the managers made later share one collection.
    static auto collection = Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG);
    return collection;
}

// Only the file name, so that expectations don't depend on the folder the fixtures lie in.
std::string fileOf(const Media::Font& font) {
    return std::filesystem::path(font->path).filename().string();
}

class FontManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Setting::DefaultFamily = u"Zelto Test"; }

    // An empty language stands for a user whose language is not known.
    std::unique_ptr<FontManager> make(std::optional<uint16_t> language) {
        return FontManager::registerFont(fixtureFonts(), language);
    }

    // The entries store their options into the settings document when they go; dropping the last
    // holder of the document gives the next registration an empty one.
    void freshSettings() {
        // Released before asking again: while this pointer still held the document, the call would
        // return the same one with its stored options.
        settings.reset();
        settings = Setting::getSettingDocument();
    }

    // Holding the document here keeps it alive after a manager is gone, so a test can read what
    // the entries stored.
    std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    TestSupport::LogCapture log;
};

TEST_F(FontManagerTest, RegistersUprightFacesByLegacyNameInTheUsersLanguage) {
    struct Entry {
        std::u16string name;
        int32_t order; // -1: not registered
        // 1 when the family has no name in the user's language: English-only families are hidden
        // for Japanese, and the other way round.
        int32_t hide;
    };
    struct Case {
        std::optional<uint16_t> language;
        std::vector<Entry> entries;
    };
    // Families in name order; every upright face takes a number, registered or not.
    const Case cases[] = {
        {kEnglish,
         {{u"Zelto English", 0, 0},
          {u"Zelto Kana", 1, 0},
          {u"ゼルト仮名", -1, 0},
          {u"Zelto Pair", 2, 0}, // its second face (3) shares the name
          {u"Zelto Slant", -1, 0},
          {u"Zelto Test Condensed", 4, 0},
          {u"Zelto Test Light", 5, 0},
          {u"Zelto Test", 6, 0}, // the italic face takes no number
          {u"Zelto Test Bold", 7, 0},
          {u"Zelto Test Black", 8, 0},
          {u"Zelto Typo", 9, 0},    // without a legacy name: the family's
          {u"ゼルト専用", 10, 1}}}, // named only in Japanese: its first name, hidden
        {std::nullopt, {{u"Zelto English", 0, 0}, {u"Zelto Kana", 1, 0}, {u"ゼルト専用", 10, 1}}},
        {kJapanese,
         {{u"Zelto English", 0, 1},
          {u"ゼルト仮名", 1, 0},
          {u"Zelto Kana", -1, 0},
          {u"Zelto Test", 6, 1},
          {u"ゼルト専用", 10, 0}}},
    };
    for (const Case& c : cases) {
        // The previous case's manager ended with its loop pass and stored its order and hide
        // values. Without a new document they would be read back here in place of the defaults.
        freshSettings();
        auto manager = make(c.language);
        // Counts the numbers given out, 0 to 10. That includes 3, taken by the second Zelto Pair
        // face, so there is one more than there are registered names.
        EXPECT_EQ(manager->fontCount(), 11u);
        for (const Entry& e : c.entries) {
            const Media::FontDefine* define = manager->find(e.name);
            const std::string text =
                System::toUtf8String(e.name) + " in " + std::to_string(c.language.value_or(0));
            // Checks both directions: names marked -1 must not be found, the others must be.
            ASSERT_EQ(define != nullptr, e.order >= 0) << text;
            if (!define)
                continue;
            EXPECT_EQ(define->order, e.order) << text;
            EXPECT_EQ(define->hide, e.hide) << text;
            EXPECT_EQ(define->getName(), e.name);
        }
    }
}

TEST_F(FontManagerTest, LogsEachNewNameMarkedWhenItsFamilyIsNamedInTheLanguage) {
    auto manager = make(kJapanese);
    const auto lines = log.of(System::Log::Type::Info);
    // The last character is the mark, a star for families named in Japanese and a space for the
    // rest. The second Zelto Pair face adds no name and so no line.
    const std::vector<std::string> expected{
        "Media::FontManager::registerFont: register font [Zelto English] ",
        "Media::FontManager::registerFont: register font [ゼルト仮名]*",
        "Media::FontManager::registerFont: register font [Zelto Pair] ",
        "Media::FontManager::registerFont: register font [Zelto Test Condensed] ",
        "Media::FontManager::registerFont: register font [Zelto Test Light] ",
        "Media::FontManager::registerFont: register font [Zelto Test] ",
        "Media::FontManager::registerFont: register font [Zelto Test Bold] ",
        "Media::FontManager::registerFont: register font [Zelto Test Black] ",
        "Media::FontManager::registerFont: register font [Zelto Typo] ",
        "Media::FontManager::registerFont: register font [ゼルト専用]*",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(log.of(System::Log::Type::Error).empty());
}

// Stretch is matched first, then style, then weight. Bold adds 200 to the weight of the named
// face, up to 999, so Light at 300 becomes 500 and lands on Regular, not on Bold at 700. A name
// that isn't registered moves the search to the default family but keeps bold and italic. The
// default family is found without regard to case, and also by a name in another language.
TEST_F(FontManagerTest, GetFontMatchesWeightStretchAndStyle) {
    struct Case {
        std::u16string defaultFamily;
        std::u16string name;
        bool bold;
        bool italic;
        std::string file;
    };
    const Case cases[] = {
        {u"Zelto Test", u"Zelto Test", false, false, "Test-Regular.ttf"},
        {u"Zelto Test", u"Zelto Test", true, false, "Test-Bold.ttf"},                // 400 + 200
        {u"Zelto Test", u"Zelto Test Bold", true, false, "Test-Black.ttf"},          // 700 + 200
        {u"Zelto Test", u"Zelto Test Black", true, false, "Test-Black.ttf"},         // 999
        {u"Zelto Test", u"Zelto Test Light", true, false, "Test-Regular.ttf"},       // 500
        {u"Zelto Test", u"Zelto Test Condensed", true, false, "Test-Condensed.ttf"}, // stretch first
        {u"Zelto Test", u"Zelto Test", false, true, "Test-Italic.ttf"},
        {u"Zelto Test", u"Zelto Test Bold", false, true, "Test-Italic.ttf"}, // style before weight
        {u"Zelto Test", u"Zelto Test Light", false, false, "Test-Light.ttf"},
        {u"Zelto Test", u"Zelto Pair", true, false, "Pair-SemiBold.ttf"},
        // Names that are not registered take the default family.
        {u"Zelto Test", u"Nowhere", false, true, "Test-Italic.ttf"},
        {u"Zelto Test", u"Nowhere", true, false, "Test-Bold.ttf"},
        {u"Zelto Test", u"Zelto Slant", false, false, "Test-Regular.ttf"},
        {u"zelto kana", u"", false, false, "Kana-Regular.ttf"},
        {u"ゼルト仮名", u"Nowhere", false, false, "Kana-Regular.ttf"},
        // Without the default family: the first family.
        {u"Missing Family", u"Nowhere", false, false, "English-Regular.ttf"},
    };
    auto manager = make(kEnglish);
    for (const Case& c : cases) {
        // Changed after registration, so getFont has to read the default on each call.
        Setting::DefaultFamily = c.defaultFamily;
        const Media::Font font = manager->getFont(c.name, c.bold, c.italic);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(fileOf(font), c.file)
            << System::toUtf8String(c.name) << " bold " << c.bold << " italic " << c.italic;
    }
}

TEST_F(FontManagerTest, OptionsComeFromTheSettingsAndDecideTheOrder) {
    // Loaded before the manager is made, as entries read their options at registration.
    settings->loadMemory("[Font.Zelto Pair]\nlabel=Menu\\Pairs\norder=-1\nhide=1\n"
                         "[Font.Zelto Test]\norder=100\n");
    {
        // Lives only in this inner block, so that its entries have stored their options before the
        // document is checked below.
        auto manager = make(kEnglish);
        const Media::FontDefine* pair = manager->find(u"Zelto Pair");
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->label, u"Menu\\Pairs");
        EXPECT_EQ(pair->hide, 1);
        std::vector<std::u16string> byOrder;
        // Numbers from the settings mix with those given out: -1 puts Zelto Pair before 0, and 100
        // puts Zelto Test after 10. A hidden entry is still listed.
        for (const auto* define : manager->sortFontDefinesByOrder())
            byOrder.push_back(define->name);
        const std::vector<std::u16string> expectedOrder{
            u"Zelto Pair",       u"Zelto English",   u"Zelto Kana",       u"Zelto Test Condensed",
            u"Zelto Test Light", u"Zelto Test Bold", u"Zelto Test Black", u"Zelto Typo",
            u"ゼルト専用",       u"Zelto Test"};
        EXPECT_EQ(byOrder, expectedOrder);
        std::vector<std::u16string> byName;
        for (const auto* define : manager->sortFontDefinesByName())
            byName.push_back(define->name);
        const std::vector<std::u16string> expectedNames{
            u"Zelto English",    u"Zelto Kana",      u"Zelto Pair",           u"Zelto Test",
            u"Zelto Test Black", u"Zelto Test Bold", u"Zelto Test Condensed", u"Zelto Test Light",
            u"Zelto Typo",       u"ゼルト専用"};
        EXPECT_EQ(byName, expectedNames);
    }
    // The entries store their options when they go.
    EXPECT_EQ(settings->findSection("Font.Zelto English").getValue("order").text, "0");
    // This value was not in the loaded text: the default worked out at registration is stored as
    // well.
    EXPECT_EQ(settings->findSection("Font.ゼルト専用").getValue("hide").text, "1");
}

TEST_F(FontManagerTest, AFileThatIsNotAFontIsSkippedWithAnInfoLine) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "zelto-manager-fonts";
    std::filesystem::create_directories(folder);
    const std::string broken = (folder / "broken.ttf").string();
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // collection reads them. OTTO is a valid OpenType signature, so the file fails only after its
    // first four bytes.
    std::ofstream(broken, std::ios::binary) << "OTTO and nothing more";
    auto collection =
        Platform::Text::FontCollection::fromFiles({broken, ZELTO_TEST_FONTS "/English-Regular.ttf"});
    auto manager = FontManager::registerFont(collection, kEnglish);
    EXPECT_TRUE(log.of(System::Log::Type::Error).empty());
    const auto infos = log.of(System::Log::Type::Info);
    // Ends the test before infos[0] would read from an empty list.
    ASSERT_FALSE(infos.empty());
    EXPECT_NE(infos[0].find("Media::FontManager::registerFont: font file skipped [" + broken + "]"),
              std::string::npos);
    EXPECT_NE(manager->find(u"Zelto English"), nullptr);
}

} // namespace
