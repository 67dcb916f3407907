/*
 * Checks the metrics that Resource::FontFace derives from a font and a size. The settings
 * document, the default family and the registered FontManager are set up first and stay alive,
 * since setFont takes only a family name and finds the font through them.
 */
#include "media/FontFace.h"

#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "media/FontManager.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(FontFaceTest, MetricsFollowTheSizeAndTheWritingDirection) {
    auto settings = Setting::getSettingDocument();
    Setting::DefaultFamily = u"Zelto Test";
    auto manager = Media::FontManager::registerFont(
        Platform::Text::FontCollection::fromConfigFile(ZELTO_TEST_FONTCONFIG), 0x0409);
    struct Case {
        std::u16string family;
        float size;
        bool bold;
        bool strikethrough;
        bool vertical;
        std::string file;
        // scale is size / 1000 units, so size 20 gives 0.02, an ascent of 800 × 0.02 = 16 and a
        // strikethrough position of 300 × 0.02 = 6. The thickness is 0 unless strikethrough is
        // asked for; the position is set either way.
        float advance, ascent, thickness, position, scale;
    };
    // The fixtures: 1000 units per em, ascent 800, descent 200, strikethrough 100 thick at 300.
    const Case cases[] = {
        {u"Zelto Test", 20.0f, false, false, false, "Test-Regular.ttf", 20.0f, 16.0f, 0.0f, 6.0f, 0.02f},
        {u"Zelto Test", 50.0f, true, true, false, "Test-Bold.ttf", 50.0f, 40.0f, 5.0f, 15.0f, 0.05f},
        // A column is as wide as the size whatever the font's metrics, its middle at half of it.
        {u"Zelto Kana", 30.0f, false, true, true, "Kana-Regular.ttf", 30.0f, 15.0f, 3.0f, 9.0f, 0.03f},
    };
    // One face serves all the cases, so setFont must replace whatever the previous call left.
    Resource::FontFace face;
    for (const Case& c : cases) {
        face.setFont(c.family, c.size, c.bold, false, c.strikethrough, c.vertical);
        ASSERT_NE(face.face, nullptr);
        EXPECT_EQ(std::filesystem::path(face.face->font().path).filename(), c.file);
        EXPECT_EQ(face.size, c.size);
        EXPECT_EQ(face.vertical, c.vertical);
        EXPECT_FLOAT_EQ(face.advance, c.advance) << c.file;
        EXPECT_FLOAT_EQ(face.ascent, c.ascent) << c.file;
        EXPECT_FLOAT_EQ(face.strikethroughThickness, c.thickness) << c.file;
        EXPECT_FLOAT_EQ(face.strikethroughPosition, c.position) << c.file;
        EXPECT_FLOAT_EQ(face.scale, c.scale) << c.file;
    }
}

} // namespace
