/*
 * Tests text measuring, eliding, drawing and hit testing mostly by comparing results with one
 * another, so few exact pixel sizes are written down. The height of an empty text serves as the
 * height of one line. The hit tests go both ways: an index gives a box, and a point taken from
 * that box has to lead back to the index. Positions and lengths count UTF-16 units, and a line
 * break takes up an index too.
 */
#include "platform/canvas/Text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Tests that need another size or weight change a copy. The 20.0f in the height check below
// repeats this size, so the two change together.
const Canvas::TextFont font{u"Noto Sans CJK JP", 20.0f, 400};

TEST(PaneText, EmptyTextIsOneLineHighAndNoWidth) {
    const Canvas::TextMetrics empty = Canvas::measureText(font, u"");
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_GT(empty.height, 20.0f * 0.9f);
    EXPECT_EQ(empty.height, Canvas::measureText(font, u"Ag").height);
    EXPECT_NEAR(Canvas::measureText(font, u"a\nb").height, 2 * empty.height, 0.01f);
    // A carriage return and line feed make one break; counted apart they would give three lines.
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
    // Stops here on an empty result, since back() and size() - 1 below need at least one unit.
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), u'\u2026');
    EXPECT_LE(Canvas::measureText(font, cut).width, full / 2);
    // Leaves out the last unit, the ellipsis: a cut of 7 units has its first 6 compared with the
    // start of the text.
    EXPECT_EQ(text.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0) << "cut after a character";
}

TEST(PaneText, DrawsInsideItsLine) {
    Canvas::Surface surface(64, 32, Canvas::PixelFormat::Argb32Premultiplied);
    {
        // The inner block destroys the painter before the pixels are read.
        Canvas::Painter painter(surface);
        Canvas::drawText(painter, font, u"\u25a0", {4, 4}, Canvas::Color{1, 1, 1, 1});
    }
    const float height = Canvas::measureText(font, u"").height;
    // Sums of alpha, split by row alone: rows from 4 up to 4 + height belong to the line.
    float inside = 0, outside = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            (y >= 4 && y < 4 + height ? inside : outside) += surface.pixel(x, y).a;
    EXPECT_GT(inside, 20.0f);
    EXPECT_EQ(outside, 0.0f);
}

} // namespace

namespace {

struct PointCase {
    const char* name;
    std::u16string text;
    int32_t character; // the point is on this character (its line and box)
    float along;       // fraction of the character's width; beyond 1 past it
    // The expected hit starts here.
    int32_t position;
    // 2 for a surrogate pair, 0 where the point meets no character.
    int32_t length;
    bool trailing;
};

// GoogleTest finds this through the argument's namespace and shows the case name in place of raw
// bytes.
void PrintTo(const PointCase& c, std::ostream* out) {
    *out << c.name;
}

class PaneTextHit : public testing::TestWithParam<PointCase> {};

TEST_P(PaneTextHit, FindsTheCharacterAndItsHalf) {
    const PointCase& c = GetParam();
    const Canvas::TextBox box = Canvas::hitTestPosition(font, c.text, c.character);
    // The minimum of one pixel lets a box without width still move the point: at a line end, 40.0f
    // then lands 40 pixels to the right.
    const float x = box.left + std::max(box.width, 1.0f) * c.along;
    const Canvas::TextHit hit = Canvas::hitTestPoint(font, c.text, x, box.top + box.height / 2);
    EXPECT_EQ(hit.position, c.position);
    EXPECT_EQ(hit.length, c.length);
    EXPECT_EQ(hit.trailing, c.trailing);
    EXPECT_EQ(hit.box.top, box.top);
    EXPECT_EQ(hit.box.height, box.height);
}

const PointCase kPoints[] = {
    {"LeadingHalf", u"abc", 1, 0.25f, 1, 1, false},
    {"TrailingHalf", u"abc", 1, 0.75f, 1, 1, true},
    {"PastTheLineEnd", u"ab\ncd", 2, 40.0f, 2, 0, false},
    {"SecondLine", u"ab\ncd", 4, 0.75f, 4, 1, true},
    {"SurrogatePairIsOneCharacter", u"a\U0001F600b", 1, 0.75f, 1, 2, true},
    {"EmptyText", u"", 0, 0.5f, 0, 0, false},
};

// The names become parts of test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PaneTextHit, testing::ValuesIn(kPoints),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaneText, PointsAboveOrBelowTheTextHitItsNearestLine) {
    const float line = Canvas::measureText(font, u"").height;
    EXPECT_EQ(Canvas::hitTestPoint(font, u"ab\ncd", 0.0f, -50.0f).position, 0);
    const Canvas::TextHit below = Canvas::hitTestPoint(font, u"ab\ncd", 0.0f, 10 * line);
    // Index 3 is the "c", after "a", "b" and the break.
    EXPECT_EQ(below.position, 3);
    EXPECT_NEAR(below.box.top, line, 0.01f);
}

TEST(PaneText, CaretBoxesSitOnTheirLines) {
    const float line = Canvas::measureText(font, u"").height;
    const Canvas::TextBox start = Canvas::hitTestPosition(font, u"ab\ncd", 3);
    EXPECT_EQ(start.left, 0.0f);
    EXPECT_NEAR(start.top, line, 0.01f);
    // Index 5 is the text's length, the caret place after the last character.
    const Canvas::TextBox end = Canvas::hitTestPosition(font, u"ab\ncd", 5);
    EXPECT_NEAR(end.left, Canvas::measureText(font, u"cd").widthIncludingTrailingWhitespace, 0.5f);
    EXPECT_EQ(end.width, 0.0f);
    EXPECT_NEAR(Canvas::hitTestPosition(font, u"", 0).height, line, 0.01f);
    // A text that ends in a line break has an empty last line for the caret.
    const Canvas::TextBox afterBreak = Canvas::hitTestPosition(font, u"ab\n", 3);
    EXPECT_EQ(afterBreak.left, 0.0f);
    EXPECT_NEAR(afterBreak.top, line, 0.01f);
}

TEST(PaneText, RangesGiveOneBoxPerLine) {
    const std::u16string text = u"ab\ncd\nef";
    // The end is exclusive: 1 to 4 covers "b", the break and "c", so the second box stops where
    // "d" begins.
    const std::vector<Canvas::TextBox> boxes = Canvas::hitTestRange(font, text, 1, 4);
    ASSERT_EQ(boxes.size(), 2u);
    const Canvas::TextBox b = Canvas::hitTestPosition(font, text, 1);
    EXPECT_EQ(boxes[0].left, b.left);
    EXPECT_NEAR(boxes[0].left + boxes[0].width, Canvas::hitTestPosition(font, text, 2).left, 0.01f);
    EXPECT_EQ(boxes[1].left, 0.0f);
    EXPECT_NEAR(boxes[1].width, Canvas::hitTestPosition(font, text, 4).left, 0.01f);
    EXPECT_GT(boxes[1].top, boxes[0].top);
    EXPECT_EQ(Canvas::hitTestRange(font, text, 7, 8).size(), 1u);
}

} // namespace
