#pragma once

#include "platform/canvas/Canvas.h"

#include <string>
#include <string_view>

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

// Line breaks ("\n", "\r\n") start new lines; nothing wraps.
TextMetrics measureText(const TextFont& font, std::u16string_view text);
// The text when it fits `maxWidth`, else cut after a character with an ellipsis that fits.
std::u16string elideText(const TextFont& font, std::u16string_view text, float maxWidth);
// Draws the text with its first line's top at `topLeft`.
void drawText(Painter& painter, const TextFont& font, std::u16string_view text, Point topLeft,
              const Brush& brush);

} // namespace Canvas
