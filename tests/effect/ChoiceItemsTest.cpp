/*
 * Checks the items whose value is chosen from a list, and the option tables and text scanners used
 * with them. Font, figure and scene names come from one fake that registers itself as provider of
 * both interfaces. Figure and mask items can hold a file path instead of a list value, and
 * choosing one form clears the other. The font and figure lists belong to the item classes, not to
 * a test, so the fixture resets them around each one. The scanners are compared with regular
 * expressions on many short texts, then run on very long ones.
 */
#include "effect/ChoiceItems.h"

#include "RegistryFixture.h"
#include "core/SettingValue.h"
#include "effect/OptionLists.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace Effect;
namespace OptionList = Effect::OptionList;

// Stands for the drawing resources and the project's scenes.
class FakeResourcesAndScenes : public ResourceLists, public SceneNames {
public:
    std::vector<std::u16string> fontNames() const override { return {u"Serif", u"Sans", u"Mono"}; }
    std::vector<std::u16string> figureNames() const override {
        return {u"背景", u"円", u"四角形", u"三角形"};
    }
    std::vector<std::u16string> transitionNames() const override { return {}; }
    int32_t findSceneId(std::u16string_view name) const override {
        for (const auto& [id, sceneName] : scenes) {
            if (sceneName == name) {
                return id;
            }
        }
        return -1;
    }
    std::u16string sceneName(int32_t id) const override {
        return scenes.contains(id) ? scenes.at(id) : std::u16string();
    }

    std::map<int32_t, std::u16string> scenes{{0, u"Root"}, {2, u"Opening"}};

private:
    System::Provider<ResourceLists> resources_{*this};
    System::Provider<SceneNames> sceneNames_{*this};
};

class ChoiceItemsTest : public TestSupport::RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        Setting::DefaultFamily = u"Sans";
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
    }
    void TearDown() override {
        // Reset here as well, so that names taken from the fake do not remain after it is gone.
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
        RegistryFixture::TearDown();
    }

    ItemList items;
    FakeResourcesAndScenes host;
    std::map<int32_t, std::u16string>& scenes = host.scenes;
};

// An unknown name given to fromString leaves the value alone. fromSboString also reads numbers:
// "12" becomes 差分, while "99", which no entry has, ends at 0.
TEST_F(ChoiceItemsTest, SelectResolvesNamesAndOlderValues) {
    EffectItemSelect blend(items, u"合成モード", 0, OptionList::blendModes());
    blend.fromString("スクリーン");
    EXPECT_EQ(blend.value, 4);
    EXPECT_EQ(blend.toString(), "スクリーン");
    blend.fromString("無い名前");
    EXPECT_EQ(blend.value, 4);
    blend.fromSboString("12", u"blend", u"標準描画", false);
    EXPECT_EQ(blend.toString(), "差分");
    blend.fromSboString("99", u"blend", u"標準描画", false);
    EXPECT_EQ(blend.value, 0);
    // 加算 is two characters but six bytes in the UTF-8 string passed here.
    blend.fromSboString("加算", u"blend", u"標準描画", false); // three characters or more: a name
    EXPECT_EQ(blend.value, 1);

    EffectItemSelect orientation(items, u"オブジェクトの向き", 3, OptionList::objectOrientations());
    orientation.fromSboString("1", u"x", u"カメラ制御オプション", false);
    EXPECT_EQ(orientation.toString(), "標準");

    blend.value = 77; // a value no entry has cannot be written
    EXPECT_THROW(blend.toString(), std::out_of_range);
}

// Adding (1, a), (1, b) and (0, a) leaves two entries: the second name of value 1 is dropped, so b
// cannot be found. The name a then belongs to both 1 and 0, and the lookup gives 0.
TEST_F(ChoiceItemsTest, SharedListKeepsTheFirstNameOfAValue) {
    EffectItemSelect::SharedList list;
    list.add(1, u"a");
    list.add(1, u"b");
    list.add(0, u"a");
    EXPECT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(std::u16string(list.nameOf(1)), u"a");
    EXPECT_EQ(*list.findValue(u"a"), 0); // a name seen twice maps to its smallest value
    EXPECT_EQ(list.findValue(u"b"), nullptr);
}

// A null default name stands for Setting::DefaultFamily, which SetUp made Sans. A default that is
// given but not in the list makes the constructor throw.
TEST_F(ChoiceItemsTest, FontTakesTheDefaultFamily) {
    EffectItemFontSelect font(items, u"フォント", nullptr);
    EXPECT_EQ(font.toString(), "Sans");
    font.fromString("Mono");
    EXPECT_EQ(font.value, 2);
    EffectItemFontSelect named(items, u"フォント", u"Serif");
    EXPECT_EQ(named.value, 0);
    EXPECT_THROW(EffectItemFontSelect(items, u"フォント", u"Missing"), std::exception);
}

// The fake has figures 0 to 3. Unlike EffectItemSelect::toString, which throws on a value outside
// its list, the display name falls back to the number.
TEST_F(ChoiceItemsTest, AFigureTheListLacksShowsItsNumber) {
    EffectItemFigureSelect figure(items, u"図形");
    figure.value = 40; // its file was removed since the project was saved
    EXPECT_EQ(figure.getDisplayName(), u"40");
}

TEST_F(ChoiceItemsTest, FigureTakesNamesOrPaths) {
    EffectItemFigureSelect figure(items, u"図形");
    EXPECT_EQ(figure.toString(), "円");
    figure.fromString("nodot");
    EXPECT_EQ(figure.value, 1);
    figure.fromString("%Figure%/star.svg");
    // -1 means that the figure comes from path. The %Figure% prefix was expanded to the installed
    // folder, and toString writes the expanded form.
    EXPECT_EQ(figure.value, -1);
    EXPECT_EQ(figure.path, folder.wide("install/data/Figure/star.svg"));
    EXPECT_EQ(figure.getDisplayName(), u"star.svg");
    EXPECT_EQ(figure.toString(), System::toUtf8String(figure.path));
    figure.fromString("三角形");
    EXPECT_EQ(figure.value, 3);
    EXPECT_TRUE(figure.path.empty());
    // An empty path is ignored and does not drop the chosen figure.
    figure.setFilePath(u"");
    EXPECT_EQ(figure.value, 3);
    figure.setFilePath(u"/x/y.svg");
    EXPECT_EQ(*figure.getFilePath(), u"/x/y.svg");
    figure.fromSboString("2", u"type", u"図形", false);
    EXPECT_EQ(figure.value, 2);
    EXPECT_TRUE(figure.path.empty());
}

TEST_F(ChoiceItemsTest, MaskHoldsOneOfFigureSceneAndFile) {
    EffectItemMaskSelect mask(items, u"マスクの種類");
    EXPECT_EQ(mask.figure, 1); // a new mask is the circle
    EXPECT_EQ(mask.toString(), "円");
    mask.fromString("Opening");
    EXPECT_EQ(mask.scene, 2);
    EXPECT_EQ(mask.figure, -1);
    EXPECT_EQ(mask.toString(), "Opening");
    mask.fromString("/pics/a.png");
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.figure, -1);
    EXPECT_EQ(mask.toString(), "/pics/a.png");
    mask.fromString("円");
    EXPECT_EQ(mask.figure, 1);
    EXPECT_TRUE(mask.path.empty());
    mask.setScene(2);
    EXPECT_EQ(mask.scene, 2);
    scenes.erase(2); // deleted scene: back to the first figure
    mask.setScene(2);
    EXPECT_EQ(mask.scene, -1);
    // Figure 0 is 背景, not the circle a new mask starts with.
    EXPECT_EQ(mask.figure, 0);
}

TEST_F(ChoiceItemsTest, CopiesCompareTheChosenValue) {
    EffectItemMaskSelect a(items, u"m"), b(items, u"m");
    a.fromString("/p/a.png");
    EXPECT_FALSE(a.equals(b));
    b.assign(a);
    EXPECT_TRUE(a.equals(b));
    EffectItemScene scene(items, u"シーン", 0, 0, 1000000);
    // The fake has no scene 3; the clone must still compare equal and keep its type code.
    scene.fromString("3");
    auto copy = scene.clone();
    EXPECT_TRUE(copy->equals(scene));
    EXPECT_EQ(copy->typeCode(), kItemScene);
}

TEST(OptionListsTest, TablesHoldTheirValues) {
    EXPECT_EQ(OptionList::sceneChangeItemMask(3), 37);
    EXPECT_EQ(OptionList::sceneChangeItemMask(4), 36);
    EXPECT_EQ(OptionList::sceneChangeItemMask(5), 3);
    EXPECT_EQ(OptionList::sceneChangeItemMask(13), 17);
    EXPECT_EQ(OptionList::sceneChangeKinds()->entries().size(), 13u);
    const auto& type5 = OptionList::kWaveformPresets[4];
    EXPECT_TRUE(type5.spectrum && type5.mirror);
    EXPECT_EQ(type5.verticalSpace, 0);
    EXPECT_EQ(OptionList::textAlignments()->entries().size(), 18u);
    const auto name = OptionList::splitNumberedImageName(u"frame0012.png");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->stem, u"frame");
    // The number stays text, which keeps its leading zeros and so its width.
    EXPECT_EQ(name->number, u"0012");
    EXPECT_EQ(name->extension, u".png");
    // The opening mark is at 1, the code at 3 to 5 and the closing mark at 6 and 7; end is one
    // past it.
    const auto part = OptionList::findTextScript(u"a<?x=1?>b");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->code, u"x=1");
    EXPECT_EQ(part->begin, 1u);
    EXPECT_EQ(part->end, 8u);
}

// Every text of up to `length` characters of the alphabet.
template <typename F> void forEachText(std::u16string_view alphabet, size_t length, F&& f) {
    std::u16string text;
    std::vector<size_t> digits;
    for (size_t n = 0; n <= length; ++n) {
        digits.assign(n, 0);
        for (;;) {
            text.clear();
            for (size_t d : digits)
                text += alphabet[d];
            f(text);
            // Adds one: a digit that reaches the alphabet's size returns to 0 and carries into the
            // next. A carry past the last digit ends this length; for n = 0 that happens right
            // after the single empty text.
            size_t k = 0;
            while (k < n && ++digits[k] == alphabet.size())
                digits[k++] = 0;
            if (k == n)
                break;
        }
    }
}

// The standard library has regex traits for char and wchar_t only. Copying unit by unit, without
// joining surrogates, keeps positions equal to those of the scanners.
std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// The scanners give what the patterns that first defined them give, on every short text of the characters
// that matter to them.
TEST(OptionListsTest, ScannersAgreeWithTheirPatterns) {
    const std::wregex script(L"<\\?([^\\x00]*?)\\?>");
    // The explicit length keeps the NUL in the alphabet. Five characters up to length 7 make
    // 97,656 texts.
    forEachText(std::u16string_view(u"<?>a\0", 5), 7, [&](const std::u16string& text) {
        const std::wstring subject = wide(text);
        std::vector<std::wstring> expected, found;
        for (auto it = std::wsregex_iterator(subject.begin(), subject.end(), script);
             it != std::wsregex_iterator(); ++it)
            expected.push_back(std::to_wstring(it->position(0)) + L":" + (*it)[1].str());
        for (auto part = OptionList::findTextScript(text); part;
             part = OptionList::findTextScript(text, part->end))
            found.push_back(std::to_wstring(part->begin) + L":" + wide(part->code));
        ASSERT_EQ(found, expected) << System::toUtf8String(text);
    });

    // The lazy stem leaves all digits before the last dot to the number, so a11.a gives a, 11 and
    // .a; but it needs one character itself, so 11.a gives 1, 1 and .a.
    const std::wregex numbered(L"^(.+?)([0-9]+)(\\.[^.]+)$");
    // The pattern's plain dot does not match line ends, while its negated class does; the newline
    // and U+2028 are in the alphabet to cover that difference.
    forEachText(u"a1.\n\u2028", 6, [&](const std::u16string& text) {
        const std::wstring subject = wide(text);
        std::wsmatch match;
        const auto name = OptionList::splitNumberedImageName(text);
        ASSERT_EQ(name.has_value(), std::regex_match(subject, match, numbered)) << System::toUtf8String(text);
        if (!name)
            return;
        EXPECT_EQ(wide(name->stem), match[1].str());
        EXPECT_EQ(wide(name->number), match[2].str());
        EXPECT_EQ(wide(name->extension), match[3].str());
    });
}

TEST(OptionListsTest, ScannersReadLongTextsOnce) {
    // The patterns recursed once per character and ran out of stack on such texts.
    constexpr size_t n = 1 << 20;
    std::u16string text = u"<?" + std::u16string(n, u'x') + u"?>";
    const auto part = OptionList::findTextScript(text);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->code.size(), n);

    // Half a million opening marks, each followed by a NUL that a script may not contain.
    // Searching to the end again from each would take time growing with the square of the length.
    std::u16string stops;
    for (size_t i = 0; i < n / 2; ++i)
        stops += std::u16string_view(u"<?\0", 3);
    stops += u"<?a?>";
    const auto last = OptionList::findTextScript(stops);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->begin, stops.size() - 5);

    const std::u16string name = std::u16string(n, u'a') + std::u16string(n, u'7') + u".png";
    const auto split = OptionList::splitNumberedImageName(name);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->number.size(), n);
}

} // namespace
