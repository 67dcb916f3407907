/*
 * Checks that a window's brushes follow the colours in its style file, are made on first use and
 * then kept, and that its icons have the expected size. Each test calls writeStyle first, because
 * that makes both the settings service and the resource set that the test then asks by slot. A
 * brush holds either a plain colour or a gradient, so the checks read it through color() or
 * gradient().
 */
#include "controls/WindowResourceSet.h"

#include "core/FileName.h"
#include "core/SettingService.h"
#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Window;

namespace {

// A window with a style.conf that defines every key the brushes read, except the ones a test leaves out.
class WindowResourceSetTest : public testing::Test {
protected:
    // SettingService is given no path, so the style file is written and the folder variables are
    // pointed at it before the service is made.
    void writeStyle(const std::string& colors) {
        folder.writeFile("install/style.conf", "[Color]\n" + colors);
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
        settings = std::make_unique<Setting::SettingService>();
        set = std::make_unique<WindowResourceSet>(window);
    }

    static Canvas::Color color(const Media::Brush& brush) { return std::get<Canvas::Color>(brush.brush); }

    // Members go in reverse order, so the set goes before the settings, the window it was made for
    // and the folder.
    TestSupport::TempFolder folder;
    Media::Direct2DService direct2d;
    Media::ImageService images;
    Media::WindowPicture picture{4, 4};
    Media::RenderTarget window{picture};
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<WindowResourceSet> set;
};

TEST_F(WindowResourceSetTest, ListsHalvesAndGradientsFollowTheirKeys) {
    writeStyle("Background=202020\n"
               "Border=ffffff80\n"
               "LevelMeterGreen=00ff00\n"
               "LevelMeterRed=ff0000,800000\n"
               "ObjectAudio=ff0000,0000ff\n");
    const Canvas::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    EXPECT_EQ(color(set->brush(BrushSlot::LevelMeterGreen0)), green);
    EXPECT_EQ(color(set->brush(BrushSlot::LevelMeterGreen1)), green);
    // A list of one colour serves both meter slots, as the greens show; with two, slot 1 takes the
    // second, and 800000 has 0x80 = 128 in red.
    EXPECT_EQ(color(set->brush(BrushSlot::LevelMeterRed1)), (Canvas::Color{128 / 255.0f, 0, 0, 1}));
    // The half brush takes half the key's alpha: ffffff80 has 128, which gives 64 here and 128 for
    // Border itself.
    EXPECT_FLOAT_EQ(color(set->brush(BrushSlot::BorderHalf)).a, 64 / 255.0f);
    EXPECT_FLOAT_EQ(color(set->brush(BrushSlot::Border)).a, 128 / 255.0f);

    const Canvas::LinearGradient& audio = set->gradient(BrushSlot::ObjectAudio).gradient();
    EXPECT_EQ(audio.startColor, red);
    EXPECT_EQ(audio.endColor, blue);
    // The fade starts at the last colour with zero alpha and ends at that same colour, so the red
    // plays no part.
    const Canvas::LinearGradient& fade = set->gradient(BrushSlot::ObjectAudioFade).gradient();
    EXPECT_EQ(fade.startColor, (Canvas::Color{0, 0, 1, 0}));
    EXPECT_EQ(fade.endColor, blue);
}

TEST_F(WindowResourceSetTest, BrushesAreMadeOnFirstUseOnly) {
    writeStyle("Background=202020\nLevelMeterGreen=00ff00\n");
    EXPECT_FALSE(set->isMade(BrushSlot::Background));
    Media::Brush& first = set->brush(BrushSlot::Background);
    EXPECT_TRUE(set->isMade(BrushSlot::Background));
    EXPECT_EQ(&set->brush(BrushSlot::Background), &first);
    EXPECT_FALSE(set->isMade(BrushSlot::LevelMeterGreen0)); // never painted, never made
}

TEST_F(WindowResourceSetTest, AMissingColourFailsOnlyItsOwnBrushEachTime) {
    writeStyle("Background=202020\nText=zz\n");
    // GridLine has no key and Text has one that is no colour. The second attempt shows that a
    // failure is not remembered as a made brush but raised again.
    for (BrushSlot slot : {BrushSlot::GridLine, BrushSlot::Text}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                set->brush(slot);
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what())
                              .rfind("ini file parameter invalid format(RGB) or undefined.", 0),
                          0u);
            }
            EXPECT_FALSE(set->isMade(slot));
        }
    }
    EXPECT_NO_THROW(set->brush(BrushSlot::Background));
}

TEST_F(WindowResourceSetTest, EveryIconIsAnEmbeddedPictureOfItsSize) {
    writeStyle("");
    for (int i = 0; i < static_cast<int>(WindowResourceSet::BitmapCount); ++i) {
        const auto slot = static_cast<BitmapSlot>(i);
        SCOPED_TRACE(WindowResourceSet::resourceId(slot));
        const Canvas::Surface& surface = set->bitmap(slot).surface;
        EXPECT_EQ(surface.width(), 32u);
        EXPECT_EQ(surface.height(), 32u);
    }
    // The up and down arrows are white on an opaque black square.
    const Canvas::Surface& arrow = set->bitmap(BitmapSlot::ArrowUpToBar).surface;
    // The first four bytes are read as one 32-bit word with alpha in its top byte.
    const auto* corner = reinterpret_cast<const uint32_t*>(arrow.bits());
    EXPECT_EQ(*corner, 0xFF000000u);
}

} // namespace
