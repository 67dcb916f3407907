/*
 * Checks the names that effect items get for fonts, figures and wipes. The test fills a temporary
 * install folder, builds the three lists over it and puts an adapter in front of them. It then
 * asks for names through Effect::resourceNames, which is never handed the adapter, so the two meet
 * only through shared provider state.
 */
#include "app/ResourceListsAdapter.h"

#include "core/FileName.h"
#include "media/Figure.h"
#include "media/FontManager.h"
#include "media/TransitionList.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using Effect::ResourceLists;

// The effect items read the lists through the provider, so the test does too.
TEST(ResourceListsAdapterTest, OffersTheFontsByNameAndTheBuiltInFiguresAndWipesBeforeTheirFiles) {
    TestSupport::LogCapture log;
    TestSupport::TempFolder folder;
    folder.writeFile("install/data/Figure/b.svg", "<svg/>");
    // Written after b.svg yet expected before it, so a list in creation order would fail.
    folder.writeFile("install/data/Figure/a.svg", "<svg/>");
    folder.writeFile("install/data/Transition/band.png", "");
    System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    const auto fonts = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    // Every built-in shape is a null pointer here: the names must come out without any outline
    // being read.
    auto figures = std::make_shared<const Resource::FigureList>(
        std::vector<std::shared_ptr<Resource::PathData>>(Resource::PathData::ShapeCount));

    const auto shapes = Resource::PathData::buildShapes();
    auto transitions = std::make_shared<const Resource::TransitionList>(shapes);

    // Must stay alive until the last expectation; being declared last, it is also destroyed before
    // the lists it was given.
    const App::ResourceListsAdapter adapter(*fonts, figures, transitions);

    // Hidden fonts keep their place: the font items number every font.
    const std::vector<std::u16string> fontNames{
        u"Zelto English",   u"Zelto Kana",           u"Zelto Pair",       u"Zelto Test", u"Zelto Test Black",
        u"Zelto Test Bold", u"Zelto Test Condensed", u"Zelto Test Light", u"Zelto Typo", u"ゼルト専用"};
    EXPECT_EQ(Effect::resourceNames(&ResourceLists::fontNames), fontNames);
    // Eight built-in names come first, then the two files without their extension.
    const std::vector<std::u16string> figureNames{u"背景",   u"円",   u"四角形", u"三角形", u"五角形",
                                                  u"六角形", u"星型", u"ハート", u"a",      u"b"};
    EXPECT_EQ(Effect::resourceNames(&ResourceLists::figureNames), figureNames);
    const std::vector<std::u16string> transitionNames{u"ワイプ(円)",     u"ワイプ(四角)", u"ワイプ(時計)",
                                                      u"ワイプ(横)",     u"ワイプ(縦)",   u"ワイプ(星型)",
                                                      u"ワイプ(ハート)", u"band"};
    EXPECT_EQ(Effect::resourceNames(&ResourceLists::transitionNames), transitionNames);
}

} // namespace
