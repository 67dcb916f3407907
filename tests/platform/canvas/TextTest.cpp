#include "platform/canvas/Text.h"

#include <gtest/gtest.h>

namespace {

const Canvas::TextFont font{u"Noto Sans CJK JP", 20.0f, 400};

TEST(PaneText, EmptyTextIsOneLineHighAndNoWidth) {
    const Canvas::TextMetrics empty = Canvas::measureText(font, u"");
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_GT(empty.height, 20.0f * 0.9f);
    EXPECT_EQ(empty.height, Canvas::measureText(font, u"Ag").height);
    EXPECT_NEAR(Canvas::measureText(font, u"a\nb").height, 2 * empty.height, 0.01f);
    EXPECT_NEAR(Canvas::measureText(font, u"a\r\nb").height, 2 * empty.height, 0.01f);
}

TEST(PaneText, TrailingSpacesCountOnlyInTheWiderWidth) {
    const Canvas::TextMetrics plain = Canvas::measureText(font, u"ab");
    const Canvas::TextMetrics spaced = Canvas::measureText(font, u"ab   ");
    EXPECT_GT(plain.width, 0.0f);
    EXPECT_EQ(spaced.width, plain.width);
    EXPECT_GT(spaced.widthIncludingTrailingWhitespace, plain.width + 2);
}

// Sizes are pixels at 96 DPI whatever the screen: twice the size is twice the width.
TEST(PaneText, SizesScaleTheText) {
    Canvas::TextFont half = font;
    half.size = 10.0f;
    const float large = Canvas::measureText(font, u"MMMMMMMM").width;
    EXPECT_NEAR(Canvas::measureText(half, u"MMMMMMMM").width * 2, large, large * 0.03f);
    EXPECT_NEAR(Canvas::measureText(half, u"").height * 2, Canvas::measureText(font, u"").height, 1.0f);
    Canvas::TextFont bold = font;
    bold.weight = 700;
    EXPECT_GT(Canvas::measureText(bold, u"MMMMMMMM").width, large);
}

TEST(PaneText, ElidesWithAnEllipsisThatFits) {
    const std::u16string text = u"a long text that does not fit";
    const float full = Canvas::measureText(font, text).width;
    EXPECT_EQ(Canvas::elideText(font, text, full + 1), text);
    const std::u16string cut = Canvas::elideText(font, text, full / 2);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), u'\u2026');
    EXPECT_LE(Canvas::measureText(font, cut).width, full / 2);
    EXPECT_EQ(text.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0) << "cut after a character";
}

TEST(PaneText, DrawsInsideItsLine) {
    Canvas::Surface surface(64, 32, Canvas::PixelFormat::Argb32Premultiplied);
    {
        Canvas::Painter painter(surface);
        Canvas::drawText(painter, font, u"\u25a0", {4, 4}, Canvas::Color{1, 1, 1, 1});
    }
    const float height = Canvas::measureText(font, u"").height;
    float inside = 0, outside = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            (y >= 4 && y < 4 + height ? inside : outside) += surface.pixel(x, y).a;
    EXPECT_GT(inside, 20.0f);
    EXPECT_EQ(outside, 0.0f);
}

} // namespace
