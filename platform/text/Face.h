#pragma once

#include "platform/text/FontCollection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Text {

// Metrics of a face in design units.
struct FaceMetrics {
    uint16_t designUnitsPerEm = 0;
    uint16_t ascent = 0;
    uint16_t descent = 0;
    int16_t lineGap = 0;
    int16_t strikethroughPosition = 0; // above the baseline
    uint16_t strikethroughThickness = 0;
};

// Metrics of one glyph in design units. Bearings are measured inwards from the advance box;
// verticalOriginY is the height of the vertical origin above the baseline.
struct GlyphMetrics {
    int32_t leftSideBearing = 0;
    int32_t advanceWidth = 0;
    int32_t rightSideBearing = 0;
    int32_t topSideBearing = 0;
    int32_t advanceHeight = 0;
    int32_t bottomSideBearing = 0;
    int32_t verticalOriginY = 0;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

// A glyph's outline in pixels at an em size, Y pointing down, origin on the baseline. Each verb takes
// its points in order: move 1, line 1, quadratic 2, cubic 3, close 0. Filled by the non-zero rule.
struct GlyphOutline {
    enum class Verb : uint8_t { Move, Line, Quadratic, Cubic, Close };
    std::vector<Verb> verbs;
    std::vector<Point> points;
};

// One layer of a colour glyph: a glyph of the same face filled with one straight-alpha colour, or with
// the text's own colour.
struct ColorLayer {
    uint16_t glyph = 0;
    bool textColor = false;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

// A bitmap colour glyph: premultiplied BGRA rows, drawn with its top-left corner at (left, top) from
// the origin and scaled by scale (pixels at the em size per bitmap pixel).
struct ColorBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra; // width * 4 bytes a row
    float left = 0.0f;
    float top = 0.0f;
    float scale = 1.0f;
};

// An SVG colour glyph: the font's document that holds it, in design units with y down and the baseline
// origin at (0, 0). The glyph is the element with the id "glyph<index>"; a document of one glyph may
// be the glyph as a whole.
struct SvgGlyph {
    std::string document;
    // A box around every glyph of the face, in design units with y up.
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// An open font face: its metrics, character map, glyph metrics, outlines and colour forms.
// A face serves one thread at a time (FreeType faces are not shared between threads).
class Face {
public:
    // Throws std::runtime_error when the file is not a font that can be read.
    static std::unique_ptr<Face> open(const FontInfo& font);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const FontInfo& font() const { return font_; }
    const FaceMetrics& metrics() const { return metrics_; }

    // 0 (the missing glyph) when the face has no glyph for the character.
    uint16_t glyphIndex(char32_t codePoint) const;
    // Vertical metrics come from vhea/vmtx and VORG; a face without them gets advance = ascent + descent
    // and its vertical origin at the ascent.
    GlyphMetrics glyphMetrics(uint16_t glyph) const;
    // The glyph's 'vert' form, or the glyph itself.
    uint16_t verticalVariant(uint16_t glyph) const;
    GlyphOutline outline(uint16_t glyph, float emSize) const;
    // COLR layers with the colours of palette 0; empty for a glyph without them.
    std::vector<ColorLayer> colorLayers(uint16_t glyph) const;
    // A CBDT or sbix bitmap from the strike nearest the size; none for a glyph without one.
    std::optional<ColorBitmap> colorBitmap(uint16_t glyph, float emSize);
    // The glyph's document from the 'SVG ' table; none for a glyph without one or with a broken
    // compressed one.
    std::optional<SvgGlyph> svgGlyph(uint16_t glyph) const;

private:
    struct Native;
    Face(const FontInfo& font, std::unique_ptr<Native> native);

    FontInfo font_;
    std::unique_ptr<Native> native_;
    FaceMetrics metrics_;
};

} // namespace Platform::Text
