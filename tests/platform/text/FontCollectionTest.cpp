/*
 * Checks how locale names become language ids, and how font files are gathered into families,
 * described and matched. The collection tests either share one collection loaded from the fixture
 * font configuration or build their own from explicit paths. From a collection a test finds a
 * family, then reads its faces in order or asks it for the best match to a weight, stretch and
 * style. The user language test changes process-wide environment variables, so it must not run
 * beside threads that read them.
 */
#include "platform/text/FontCollection.h"

#include "platform/text/Locale.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Platform::Text::FontCollection;
using Platform::Text::FontStyle;

constexpr uint16_t kJapanese = 0x0411;

// The static is filled on the first call and kept until the process ends, so the fonts are read
// once and family pointers taken from the collection stay valid after the returned shared_ptr is
// gone.
std::shared_ptr<const FontCollection> fixtures() {
    static auto collection = FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG);
    return collection;
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The charset after the dot and the modifier after the at sign do not change the result:
// "en_GB.UTF-8@euro" gives 0x0809. A language without a region takes a default one, so "pt" gives
// 0x0416. Names that stand for no known language give no value, not a fallback to English.
TEST(LocaleTest, LanguageOfLocaleNames) {
    struct Case {
        const char* locale;
        std::optional<uint16_t> language;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", 0x0411}, {"en_US", 0x0409},  {"en_GB.UTF-8@euro", 0x0809}, {"en", 0x0409},
        {"de_LU.UTF-8", 0x0407}, // an unlisted region takes the language's main one
        {"zh_TW.Big5", 0x0404},  {"pt", 0x0416},     {"C", std::nullopt},          {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt}, {"", std::nullopt}, {"xx_YY", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Text::languageOfLocale(c.locale), c.language) << c.locale;
}

// LC_ALL is asked first, then LC_MESSAGES, then LANG. An empty value counts as unset, so in the
// second case LC_MESSAGES decides; "C" counts as set and ends the search with no language, though
// LANG names Japanese.
TEST(LocaleTest, UserLanguageTakesTheFirstSetVariable) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        std::optional<uint16_t> language;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "en_US", "en_US", 0x0411},
        {"", "ja_JP", "en_US", 0x0411},
        {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
        {"C", "ja_JP", "ja_JP", std::nullopt}, // "C" is set, so it decides
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::pair<const char*, const char*> variables[] = {
            {"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}};
        // Null removes the variable, while an empty string sets it to nothing; the cases need
        // both. The 1 lets setenv replace what the previous case left.
        for (auto [name, value] : variables)
            value ? setenv(name, value, 1) : unsetenv(name);
        EXPECT_EQ(Platform::Text::userLanguage(), c.language)
            << (c.all ? c.all : "-") << (c.lang ? c.lang : "-");
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
}

// The order is part of the check: Test-Condensed has stretch 3 and so comes before Test-Light,
// although it is heavier, 400 against 300. Test-Italic follows Test-Regular because their stretch
// and weight are equal and style decides.
TEST(FontCollectionTest, GathersFacesIntoTypographicFamilies) {
    auto collection = fixtures();
    EXPECT_TRUE(collection->failures().empty());
    struct Case {
        std::u16string family;
        std::vector<std::string> files; // in stretch, weight, style order
    };
    const Case cases[] = {
        {u"Zelto Test",
         {"Test-Condensed.ttf", "Test-Light.ttf", "Test-Regular.ttf", "Test-Italic.ttf", "Test-Bold.ttf",
          "Test-Black.ttf"}},
        {u"Zelto Pair", {"Pair-Regular.ttf", "Pair-SemiBold.ttf"}},
        {u"zelto slant", {"Slant-Italic.ttf"}},
        {u"ゼルト仮名", {"Kana-Regular.ttf"}},
        {u"ゼルト専用", {"Only-Regular.ttf"}},
        {u"Zelto Typo", {"Typo-Regular.ttf"}},
    };
    for (const Case& c : cases) {
        const auto* family = collection->findFamily(c.family);
        ASSERT_NE(family, nullptr);
        std::vector<std::string> files;
        for (const auto& font : family->fonts)
            files.push_back(fileName(font->path));
        EXPECT_EQ(files, c.files);
    }
    EXPECT_EQ(collection->findFamily(u"Zelto Test Light"), nullptr); // a legacy name is not a family
    // The lookups above reach six families; the total also catches faces split off into a family
    // of their own.
    EXPECT_EQ(collection->families().size(), 7u);
}

TEST(FontCollectionTest, ReadsNamesWeightWidthAndStyle) {
    auto collection = fixtures();
    struct Case {
        std::u16string family;
        std::string file;
        std::u16string legacyEnglish; // empty: no English name
        std::u16string legacyJapanese;
        int32_t weight;
        int32_t stretch;
        FontStyle style;
    };
    const Case cases[] = {
        {u"Zelto Test", "Test-Light.ttf", u"Zelto Test Light", u"", 300, 5, FontStyle::Normal},
        {u"Zelto Test", "Test-Condensed.ttf", u"Zelto Test Condensed", u"", 400, 3, FontStyle::Normal},
        {u"Zelto Test", "Test-Italic.ttf", u"Zelto Test", u"", 400, 5, FontStyle::Italic},
        {u"Zelto Test", "Test-Black.ttf", u"Zelto Test Black", u"", 900, 5, FontStyle::Normal},
        {u"Zelto Kana", "Kana-Regular.ttf", u"Zelto Kana", u"ゼルト仮名", 400, 5, FontStyle::Normal},
        {u"ゼルト専用", "Only-Regular.ttf", u"", u"ゼルト専用", 400, 5, FontStyle::Normal},
        {u"Zelto Typo", "Typo-Regular.ttf", u"Zelto Typo", u"", 400, 5, FontStyle::Normal}, // no legacy name
    };
    for (const Case& c : cases) {
        // Kana-Regular.ttf is reached by its English family name here and by its Japanese one in
        // the test before; either leads to the family.
        const auto* family = collection->findFamily(c.family);
        ASSERT_NE(family, nullptr);
        auto font = std::find_if(family->fonts.begin(), family->fonts.end(),
                                 [&](const auto& f) { return fileName(f->path) == c.file; });
        ASSERT_NE(font, family->fonts.end()) << c.file;
        const auto* english = findName((*font)->legacyFamilies, Platform::Text::kEnglishUnitedStates);
        const auto* japanese = findName((*font)->legacyFamilies, kJapanese);
        // A missing name comes back as null and is compared as the empty string the table uses for
        // it.
        EXPECT_EQ(english ? *english : u"", c.legacyEnglish) << c.file;
        EXPECT_EQ(japanese ? *japanese : u"", c.legacyJapanese) << c.file;
        EXPECT_EQ((*font)->weight, c.weight) << c.file;
        EXPECT_EQ((*font)->stretch, c.stretch) << c.file;
        EXPECT_EQ((*font)->style, c.style) << c.file;
    }
}

// Stretch narrows the faces first, then style, then weight. For weight 700, stretch 5 and Italic,
// stretch drops Test-Condensed, style leaves only Test-Italic, and its weight of 400 is then
// taken. Oblique falls back to the italic face, and a request for 500 takes 400 before trying 700.
TEST(FontCollectionTest, MatchesStretchThenStyleThenWeight) {
    const auto* family = fixtures()->findFamily(u"Zelto Test");
    ASSERT_NE(family, nullptr);
    struct Case {
        int32_t weight;
        int32_t stretch;
        FontStyle style;
        std::string file;
    };
    const Case cases[] = {
        {400, 5, FontStyle::Normal, "Test-Regular.ttf"},
        {400, 5, FontStyle::Italic, "Test-Italic.ttf"},
        {400, 5, FontStyle::Oblique, "Test-Italic.ttf"},
        {700, 5, FontStyle::Italic, "Test-Italic.ttf"}, // style before weight
        {600, 5, FontStyle::Normal, "Test-Bold.ttf"},   // above 500: heavier first
        {999, 5, FontStyle::Normal, "Test-Black.ttf"},  // nothing heavier: the heaviest lighter one
        {500, 5, FontStyle::Normal, "Test-Regular.ttf"},
        {350, 5, FontStyle::Normal, "Test-Light.ttf"},     // below 400: lighter first
        {200, 5, FontStyle::Normal, "Test-Light.ttf"},     // nothing lighter: the lightest heavier one
        {700, 3, FontStyle::Normal, "Test-Condensed.ttf"}, // stretch before weight
        {400, 4, FontStyle::Normal, "Test-Condensed.ttf"}, // a narrow request prefers narrower faces
        {400, 9, FontStyle::Normal, "Test-Regular.ttf"},
    };
    for (const Case& c : cases) {
        auto font = family->firstMatchingFont(c.weight, c.stretch, c.style);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(fileName(font->path), c.file)
            << c.weight << " " << c.stretch << " " << static_cast<int>(c.style);
    }
}

// Type 1 fonts have no name records; FreeType reads their family and weight words. Where a family has
// the same face as OpenType too, that one is taken.
TEST(FontCollectionTest, PostScriptFacesGoByTheFamilyAndWeightTheyState) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "zelto-postscript-fonts";
    std::filesystem::create_directories(folder);
    // Named so that the PostScript files come first by path.
    const std::pair<std::string, std::string> copies[] = {
        {"postscript/Test-Book.pfb", "a-book.pfb"},
        {"postscript/Test-DemiBold.pfb", "a-demibold.pfb"},
        {"Test-Regular.ttf", "b-regular.ttf"},
    };
    std::vector<std::string> paths;
    for (const auto& [fixture, name] : copies) {
        std::filesystem::copy_file(std::string(ZELTO_TEST_FONTS "/") + fixture, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
        paths.push_back((folder / name).string());
    }
    auto collection = FontCollection::fromFiles(paths);
    EXPECT_TRUE(collection->failures().empty());
    ASSERT_EQ(collection->families().size(), 1u);
    const auto& family = collection->families()[0];
    EXPECT_EQ(family.names.size(), 1u);
    EXPECT_NE(collection->findFamily(u"Zelto Test"), nullptr);
    std::vector<std::pair<std::string, int32_t>> faces;
    for (const auto& font : family.fonts) {
        faces.emplace_back(fileName(font->path), font->weight);
        EXPECT_EQ(font->style, FontStyle::Normal);
        const std::u16string* english = findName(font->legacyFamilies, Platform::Text::kEnglishUnitedStates);
        EXPECT_EQ(english ? *english : u"", u"Zelto Test") << fileName(font->path);
    }
    // Book and Regular tie at 400, and the OpenType file comes first although it was last in the
    // list of paths. DemiBold reads as 600, so the order by weight puts it at the end.
    const std::vector<std::pair<std::string, int32_t>> expected{
        {"b-regular.ttf", 400}, {"a-book.pfb", 400}, {"a-demibold.pfb", 600}};
    EXPECT_EQ(faces, expected);
    EXPECT_EQ(fileName(family.firstMatchingFont(400, 5, FontStyle::Normal)->path), "b-regular.ttf");
    // The OpenType preference applies only between equal faces: nothing else here has weight 600,
    // so the PostScript face is taken.
    EXPECT_EQ(fileName(family.firstMatchingFont(600, 5, FontStyle::Normal)->path), "a-demibold.pfb");
}

TEST(FontCollectionTest, SkipsFilesThatAreNotFonts) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "zelto-broken-fonts";
    std::filesystem::create_directories(folder);
    const std::string regular = ZELTO_TEST_FONTS "/Test-Regular.ttf";
    std::ifstream in(regular, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string content;
    };
    // An sfnt file opens with a 12-byte header and 16-byte table records, so 40 bytes hold one
    // whole record and 12 bytes of the second.
    const Case cases[] = {
        {"empty.ttf", ""},
        {"text.ttf", "not a font at all, only text"},
        {"header.ttf", bytes.substr(0, 40)},     // the table directory is cut
        {"truncated.ttf", bytes.substr(0, 400)}, // tables point past the end
    };
    std::vector<std::string> paths{regular};
    for (const Case& c : cases) {
        const std::string path = (folder / c.name).string();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the collection reads it.
        std::ofstream(path, std::ios::binary) << c.content;
        paths.push_back(path);
    }
    auto collection = FontCollection::fromFiles(paths);
    // Checked before the loop, which indexes failures by case; they are expected in the order of
    // the paths.
    ASSERT_EQ(collection->failures().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(fileName(collection->failures()[i].path), cases[i].name);
        EXPECT_FALSE(collection->failures()[i].reason.empty());
    }
    ASSERT_EQ(collection->families().size(), 1u);
    EXPECT_EQ(collection->families()[0].fonts.size(), 1u);
}

} // namespace
