#pragma once

#include "media/TextDraw.h"
#include "platform/canvas/Canvas.h"

#include <map>

namespace Media {

// Draws the glyphs and lines of a text with a painter: colour glyphs (COLR layers, SVG documents,
// bitmaps) in colour, other glyphs as filled
// outlines (non-zero rule) with their outline stroked first, so that it shows outside the glyph only.
// A glyph met again in one draw reuses its outline and stroke, and its coverage where it lands on the
// same fraction of a pixel. Used by the thread that owns the painter.
class TextPainter : public TextTarget {
public:
    explicit TextPainter(Canvas::Painter& painter) : painter_(painter) {}

    void setColors(const Color& fill, const Color& decoration) override;
    bool drawGlyph(const TextGlyph& glyph) override;
    void drawLine(const TextLine& line) override;

private:
    // A glyph's shapes as they depend on the face, size and decorations.
    struct ShapeKey {
        const Platform::Text::Face* face = nullptr;
        uint16_t glyph = 0;
        float size = 0.0f;
        float outlineWidth = 0.0f;
        bool roundJoins = false;
        auto operator<=>(const ShapeKey&) const = default;
    };
    // The glyph and its stroke with the baseline origin at (0, 0).
    struct Shapes {
        Canvas::Path fill;
        Canvas::Path stroke;
    };
    // The shapes' coverage with the origin at a fraction of a pixel.
    struct CoverageKey {
        ShapeKey shape;
        float x = 0.0f;
        float y = 0.0f;
        auto operator<=>(const CoverageKey&) const = default;
    };
    struct Coverages {
        Canvas::Coverage fill;
        Canvas::Coverage stroke;
    };

    bool drawColorGlyph(const TextGlyph& glyph);
    bool drawSvgGlyph(const TextGlyph& glyph);
    const Shapes& shapes(const ShapeKey& key);
    // Draws the stroke, then the glyph, with the origin at (x, y).
    void drawShapes(const ShapeKey& key, float x, float y, const Canvas::Color& stroke,
                    const Canvas::Color& fill);

    Canvas::Painter& painter_;
    Canvas::Color fill_;
    Canvas::Color decoration_;
    std::map<ShapeKey, Shapes> shapes_;
    std::map<CoverageKey, Coverages> coverages_;
    size_t coverageBytes_ = 0;
};

// A glyph's outline at an em size with its baseline origin at (x, y).
Canvas::Path glyphPath(const Platform::Text::Face& face, uint16_t glyph, float size, float x, float y);

} // namespace Media
