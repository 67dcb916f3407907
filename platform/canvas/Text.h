#pragma once

#include "platform/canvas/Canvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Pane texts: one font per text, laid out by Qt without wrapping, measured and drawn at 96 DPI, so
// that a size is in device-independent pixels. Needs the application object of the UI.
namespace Canvas {

struct TextFont {
    std::u16string family;
    float size = 0.0f; // pixels
    int weight = 400;  // 1 to 999
    friend bool operator==(const TextFont&, const TextFont&) = default;
};

struct TextMetrics {
    float width = 0.0f; // without trailing white space
    float widthIncludingTrailingWhitespace = 0.0f;
    float height = 0.0f; // the lines' heights with their gaps; one line for an empty text
};

// A box of a laid-out text: a character, a caret or a part of a line; the top and height are the line's.
struct TextBox {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The character under a point and whether the point is on its trailing half; a point beside a line or
// above or below the text counts as on its nearest line.
struct TextHit {
    int32_t position = 0; // UTF-16 units
    int32_t length = 0;   // of the character (2 for a surrogate pair, 0 at the end of a line)
    bool trailing = false;
    TextBox box;
};

// Line breaks ("\n", "\r\n") start new lines; nothing wraps.
TextMetrics measureText(const TextFont& font, std::u16string_view text);
// The text when it fits `maxWidth`, else cut after a character with an ellipsis that fits.
std::u16string elideText(const TextFont& font, std::u16string_view text, float maxWidth);
// Hit tests on the text laid out as drawText lays it out; positions are UTF-16 units of a text whose
// lines end in "\n" alone.
TextHit hitTestPoint(const TextFont& font, std::u16string_view text, float x, float y);
// The caret box before `position`: its left, its line, and the width of the character there.
TextBox hitTestPosition(const TextFont& font, std::u16string_view text, int32_t position);
// One box per line that the range [start, end) touches, in line order.
std::vector<TextBox> hitTestRange(const TextFont& font, std::u16string_view text, int32_t start, int32_t end);
// Draws the text with its first line's top at `topLeft`.
void drawText(Painter& painter, const TextFont& font, std::u16string_view text, Point topLeft,
              const Brush& brush);

// A text laid out once, as drawText lays it out, for texts drawn again and again (the names on the
// timeline's bars). Drawing leaves out the glyphs that start right of the painter's clip.
class ShapedText {
public:
    ShapedText(const TextFont& font, std::u16string_view text);
    void draw(Painter& painter, Point topLeft, const Brush& brush) const;

    struct Native;

private:
    std::shared_ptr<const Native> native_;
};

} // namespace Canvas
