/*
 * Paints glyphs and straight lines of a text through a canvas painter. drawGlyph first tries the
 * colour forms of a glyph, in the order layers, SVG document, bitmap, and otherwise fills coverage
 * made from its outline. That last path runs through two caches: shapes_ holds paths placed at the
 * origin, and coverages_ holds those paths rasterised at a fraction of a pixel. Colours are
 * applied only when coverage is filled, so they belong to neither cache key.
 */
#include "media/TextPainter.h"

#include "platform/image/SvgRender.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Media {

namespace {

Canvas::Color canvasColor(const Color& color) {
    return {color.r, color.g, color.b, color.a};
}

// Round caps and joins for round outlines; otherwise miter joins and flat caps.
Canvas::StrokeStyle strokeStyle(bool round) {
    Canvas::StrokeStyle style;
    if (round) {
        style.cap = Canvas::Cap::Round;
        style.join = Canvas::Join::Round;
    }
    return style;
}

} // namespace

// Walks the verbs while next() hands out the points in step: one for a move or line, two for a
// quadratic, three for a cubic, none for a close. The outline must hold as many points as its
// verbs take.
Canvas::Path glyphPath(const Platform::Text::Face& face, uint16_t glyph, float size, float x, float y) {
    using Verb = Platform::Text::GlyphOutline::Verb;
    const Platform::Text::GlyphOutline outline = face.outline(glyph, size);
    Canvas::Path path;
    path.setFillRule(Canvas::FillRule::Winding);
    auto point = outline.points.begin();
    auto next = [&] {
        const Platform::Text::Point p = *point++;
        return Canvas::Point{p.x + x, p.y + y};
    };
    for (const Verb verb : outline.verbs) {
        switch (verb) {
        case Verb::Move:
            path.beginFigure(next());
            break;
        case Verb::Line:
            path.lineTo(next());
            break;
        case Verb::Quadratic: {
            // The control point is read in a statement of its own, because C++ leaves the
            // evaluation order of call arguments open and two next() calls in one call could swap
            // the points.
            const Canvas::Point control = next();
            path.quadTo(control, next());
            break;
        }
        case Verb::Cubic: {
            const Canvas::Point control1 = next();
            const Canvas::Point control2 = next();
            path.cubicTo(control1, control2, next());
            break;
        }
        case Verb::Close:
            path.endFigure(true);
            break;
        }
    }
    return path;
}

// Holds for the glyphs and lines drawn from now on; cached shapes and coverages stay valid, as
// they carry no colour.
void TextPainter::setColors(const Color& fill, const Color& decoration) {
    fill_ = canvasColor(fill);
    decoration_ = canvasColor(decoration);
}

// Returns false when nothing was drawn, so that drawColorGlyph goes on to the bitmap.
bool TextPainter::drawSvgGlyph(const TextGlyph& glyph) {
    const auto svg = glyph.face.svgGlyph(glyph.glyph);
    if (!svg)
        return false;
    // Pixels per design unit: size 20 with 1000 units per em gives 0.02.
    const float scale = glyph.size / static_cast<float>(glyph.face.metrics().designUnitsPerEm);
    // The face's box around the origin, out to whole pixels.
    const float left = std::floor(glyph.x + static_cast<float>(svg->xMin) * scale);
    // Design y grows upwards and pixel y downwards, so yMax gives the top edge: with yMax 800,
    // scale 0.02 and the baseline at 100, the top is 84.
    const float top = std::floor(glyph.y - static_cast<float>(svg->yMax) * scale);
    const float right = std::ceil(glyph.x + static_cast<float>(svg->xMax) * scale);
    const float bottom = std::ceil(glyph.y - static_cast<float>(svg->yMin) * scale);
    // Written as a negated test so that a NaN edge ends here too, along with an empty box.
    if (!(right > left && bottom > top))
        return false;
    const auto width = static_cast<uint32_t>(right - left), height = static_cast<uint32_t>(bottom - top);
    Platform::Image::SvgPicture picture;
    try {
        // The corner of the rounded box goes back into design units relative to the origin, so
        // widening the box to whole pixels does not shift the picture.
        picture =
            Platform::Image::renderSvgElement(svg->document, "glyph" + std::to_string(glyph.glyph),
                                              (left - glyph.x) / scale, (top - glyph.y) / scale, scale, width,
                                              height, Platform::Image::PictureLayout::Argb32Premultiplied);
    } catch (const Platform::Image::SvgError&) {
        return false; // a document the renderer refuses leaves the outline
    }
    const Canvas::Surface source(width, height, Canvas::PixelFormat::Argb32Premultiplied, picture.rows.data(),
                                 picture.pitch);
    // The target has the picture's own size and starts on a whole pixel, so nearest sampling maps
    // pixel to pixel without blurring.
    painter_.drawSurface(source, {left, top, right, bottom}, 1.0f, Canvas::Interpolation::Nearest);
    return true;
}

bool TextPainter::drawColorGlyph(const TextGlyph& glyph) {
    const auto layers = glyph.face.colorLayers(glyph.glyph);
    for (const Platform::Text::ColorLayer& layer : layers) {
        // A layer marked as text colour follows the fill colour; the others bring their own.
        const Canvas::Color color =
            layer.textColor ? fill_ : Canvas::Color{layer.r, layer.g, layer.b, layer.a};
        painter_.fillCoverage(
            Canvas::Coverage(glyphPath(glyph.face, layer.glyph, glyph.size, glyph.x, glyph.y)), 0, 0, color);
    }
    // Layers alone count as a drawn glyph, so the SVG document is tried only when there are none.
    if (!layers.empty() || drawSvgGlyph(glyph))
        return true;
    const auto bitmap = glyph.face.colorBitmap(glyph.glyph, glyph.size);
    if (!bitmap)
        return false;
    const Canvas::Surface source(static_cast<uint32_t>(bitmap->width), static_cast<uint32_t>(bitmap->height),
                                 Canvas::PixelFormat::Argb32Premultiplied, bitmap->bgra.data(),
                                 static_cast<uint32_t>(bitmap->width) * 4);
    // Only the bitmap's extent is scaled, its offsets are added as they are: 100 pixels at scale
    // 0.5 cover 50. The result may fall between pixels, hence the linear sampling below.
    const float left = glyph.x + bitmap->left;
    const float top = glyph.y + bitmap->top;
    painter_.drawSurface(source,
                         {left, top, left + static_cast<float>(bitmap->width) * bitmap->scale,
                          top + static_cast<float>(bitmap->height) * bitmap->scale},
                         1.0f, Canvas::Interpolation::Linear);
    return true;
}

// The reference stays valid until the cache is next cleared, since a map does not move its nodes
// on insertion.
const TextPainter::Shapes& TextPainter::shapes(const ShapeKey& key) {
    // A text of many faces and sizes starts over rather than growing without end.
    constexpr size_t kMaxShapes = 4096;
    if (const auto found = shapes_.find(key); found != shapes_.end())
        return found->second;
    if (shapes_.size() >= kMaxShapes) {
        shapes_.clear();
        coverages_.clear();
        // The count must equal the bytes held in coverages_, so the two are reset together.
        coverageBytes_ = 0;
    }
    Canvas::Path fill = glyphPath(*key.face, key.glyph, key.size, 0.0f, 0.0f);
    // The stroke's area is made once for the shadow and the glyph.
    Canvas::Path stroke = fill.outline(key.outlineWidth, strokeStyle(key.roundJoins));
    // The stroke had to be derived from the fill before the fill is moved away here.
    return shapes_.emplace(key, Shapes{std::move(fill), std::move(stroke)}).first->second;
}

void TextPainter::drawShapes(const ShapeKey& key, float x, float y, const Canvas::Color& stroke,
                             const Canvas::Color& fill) {
    constexpr size_t kMaxCoverageBytes = size_t(64) << 20;
    // Splits the origin into a whole pixel and a fraction from 0 up to 1: 10.25 gives 10 and 0.25,
    // and -0.25 gives -1 and 0.75. Glyphs that differ only by whole pixels then share one
    // coverage.
    const float left = std::floor(x), top = std::floor(y);
    const CoverageKey at{key, x - left, y - top};
    auto found = coverages_.find(at);
    if (found == coverages_.end()) {
        // This call may clear coverages_; no entry of it is held at this point, and found is set
        // anew below.
        const Shapes& made = shapes(key);
        Coverages coverage{Canvas::Coverage(made.fill.translated(at.x, at.y)),
                           Canvas::Coverage(made.stroke.translated(at.x, at.y))};
        const size_t bytes = coverage.fill.bytes() + coverage.stroke.bytes();
        // Tested before the insertion, so a single coverage above the 64 MiB limit is still
        // stored, alone in the emptied map.
        if (coverageBytes_ + bytes > kMaxCoverageBytes) {
            coverages_.clear();
            coverageBytes_ = 0;
        }
        coverageBytes_ += bytes;
        found = coverages_.emplace(at, std::move(coverage)).first;
    }
    const auto dx = static_cast<int32_t>(left), dy = static_cast<int32_t>(top);
    // The stroke goes first, so that the fill covers the half of it that lies inside the glyph.
    painter_.fillCoverage(found->second.stroke, dx, dy, stroke);
    painter_.fillCoverage(found->second.fill, dx, dy, fill);
}

// The result tells whether the glyph was drawn in colour; false means it was drawn from its
// outline, not that drawing failed.
bool TextPainter::drawGlyph(const TextGlyph& glyph) {
    if (drawColorGlyph(glyph))
        return true;
    // Negative widths become 0 and share one key. The key holds the face's address, so a face must
    // stay alive as long as this painter may still meet its glyphs.
    const ShapeKey key{&glyph.face, glyph.glyph, glyph.size, std::max(glyph.outlineWidth, 0.0f),
                       glyph.roundJoins};
    // With a shadow, stroke and fill share one colour in each pass, so the outline width thickens
    // both shadow and glyph instead of showing as a border. Colour glyphs have returned above and
    // get neither shadow nor outline.
    if (glyph.shadowOffset > 0.0f) {
        const float offset = glyph.shadowOffset;
        drawShapes(key, glyph.x + offset, glyph.y + offset, decoration_, decoration_);
        drawShapes(key, glyph.x, glyph.y, fill_, fill_);
        return false;
    }
    drawShapes(key, glyph.x, glyph.y, decoration_, fill_);
    return false;
}

void TextPainter::drawLine(const TextLine& line) {
    Canvas::Path path;
    path.beginFigure({line.x1, line.y1});
    path.lineTo({line.x2, line.y2});
    // The figure stays open, so the stroke gets a cap at each end.
    path.endFigure(false);
    // Without a width the outline is empty and nothing is drawn.
    painter_.fillCoverage(Canvas::Coverage(path.outline(line.width, strokeStyle(line.roundJoins))), 0, 0,
                          line.decoration ? decoration_ : fill_);
}

} // namespace Media
