#include "effect/ChoiceItems.h"

#include "RegistryFixture.h"
#include "core/SettingValue.h"
#include "effect/OptionLists.h"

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
        EffectItemFontSelect::resetFontList();
        EffectItemFigureSelect::resetFigureList();
        RegistryFixture::TearDown();
    }

    ItemList items;
    FakeResourcesAndScenes host;
    std::map<int32_t, std::u16string>& scenes = host.scenes;
};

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
    blend.fromSboString("加算", u"blend", u"標準描画", false); // three characters or more: a name
    EXPECT_EQ(blend.value, 1);

    EffectItemSelect orientation(items, u"オブジェクトの向き", 3, OptionList::objectOrientations());
    orientation.fromSboString("1", u"x", u"カメラ制御オプション", false);
    EXPECT_EQ(orientation.toString(), "標準");

    blend.value = 77; // a value no entry has cannot be written
    EXPECT_THROW(blend.toString(), std::out_of_range);
}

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

TEST_F(ChoiceItemsTest, FontTakesTheDefaultFamily) {
    EffectItemFontSelect font(items, u"フォント", nullptr);
    EXPECT_EQ(font.toString(), "Sans");
    font.fromString("Mono");
    EXPECT_EQ(font.value, 2);
    EffectItemFontSelect named(items, u"フォント", u"Serif");
    EXPECT_EQ(named.value, 0);
    EXPECT_THROW(EffectItemFontSelect(items, u"フォント", u"Missing"), std::exception);
}

TEST_F(ChoiceItemsTest, FigureTakesNamesOrPaths) {
    EffectItemFigureSelect figure(items, u"図形");
    EXPECT_EQ(figure.toString(), "円");
    figure.fromString("nodot");
    EXPECT_EQ(figure.value, 1);
    figure.fromString("%Figure%/star.svg");
    EXPECT_EQ(figure.value, -1);
    EXPECT_EQ(figure.path, folder.wide("install/data/Figure/star.svg"));
    EXPECT_EQ(figure.getDisplayName(), u"star.svg");
    EXPECT_EQ(figure.toString(), System::toUtf8String(figure.path));
    figure.fromString("三角形");
    EXPECT_EQ(figure.value, 3);
    EXPECT_TRUE(figure.path.empty());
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
    EXPECT_EQ(mask.figure, 0);
}

TEST_F(ChoiceItemsTest, CopiesCompareTheChosenValue) {
    EffectItemMaskSelect a(items, u"m"), b(items, u"m");
    a.fromString("/p/a.png");
    EXPECT_FALSE(a.equals(b));
    b.assign(a);
    EXPECT_TRUE(a.equals(b));
    EffectItemScene scene(items, u"シーン", 0, 0, 1000000);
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
    std::wsmatch match;
    const std::wstring file = L"frame0012.png";
    ASSERT_TRUE(std::regex_match(file, match, OptionList::numberedImagePattern()));
    EXPECT_EQ(match[1].str(), L"frame");
    EXPECT_EQ(match[2].str(), L"0012");
    const std::wstring text = L"a<?x=1?>b";
    EXPECT_TRUE(std::regex_search(text, match, OptionList::textScriptPattern()));
    EXPECT_EQ(match[1].str(), L"x=1");
}

} // namespace
