#pragma once

#include "media/TextDraw.h"
#include "platform/canvas/Canvas.h"

namespace Media {

// Draws the glyphs and lines of a text with a painter: colour glyphs in colour, other glyphs as filled
// outlines (non-zero rule) with their outline stroked first, so that it shows outside the glyph only.
// Used by the thread that owns the painter.
class TextPainter : public TextTarget {
public:
    explicit TextPainter(Canvas::Painter& painter) : painter_(painter) {}

    void setColors(const Color& fill, const Color& decoration) override;
    bool drawGlyph(const TextGlyph& glyph) override;
    void drawLine(const TextLine& line) override;

private:
    bool drawColorGlyph(const TextGlyph& glyph);

    Canvas::Painter& painter_;
    Canvas::Color fill_;
    Canvas::Color decoration_;
};

// A glyph's outline at an em size with its baseline origin at (x, y).
Canvas::Path glyphPath(const Platform::Text::Face& face, uint16_t glyph, float size, float x, float y);

} // namespace Media
