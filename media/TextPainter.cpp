#include "media/TextPainter.h"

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

void TextPainter::setColors(const Color& fill, const Color& decoration) {
    fill_ = canvasColor(fill);
    decoration_ = canvasColor(decoration);
}

bool TextPainter::drawColorGlyph(const TextGlyph& glyph) {
    const auto layers = glyph.face.colorLayers(glyph.glyph);
    for (const Platform::Text::ColorLayer& layer : layers) {
        const Canvas::Color color =
            layer.textColor ? fill_ : Canvas::Color{layer.r, layer.g, layer.b, layer.a};
        painter_.fillPath(glyphPath(glyph.face, layer.glyph, glyph.size, glyph.x, glyph.y), color);
    }
    if (!layers.empty())
        return true;
    const auto bitmap = glyph.face.colorBitmap(glyph.glyph, glyph.size);
    if (!bitmap)
        return false;
    const Canvas::Surface source(static_cast<uint32_t>(bitmap->width), static_cast<uint32_t>(bitmap->height),
                                 Canvas::PixelFormat::Argb32Premultiplied, bitmap->bgra.data(),
                                 static_cast<uint32_t>(bitmap->width) * 4);
    const float left = glyph.x + bitmap->left;
    const float top = glyph.y + bitmap->top;
    painter_.drawSurface(source,
                         {left, top, left + static_cast<float>(bitmap->width) * bitmap->scale,
                          top + static_cast<float>(bitmap->height) * bitmap->scale},
                         1.0f, Canvas::Interpolation::Linear);
    return true;
}

bool TextPainter::drawGlyph(const TextGlyph& glyph) {
    if (drawColorGlyph(glyph))
        return true;
    const Canvas::Path path = glyphPath(glyph.face, glyph.glyph, glyph.size, glyph.x, glyph.y);
    // The stroke's area is made once for the shadow and the glyph.
    const Canvas::Path stroke = path.outline(glyph.outlineWidth, strokeStyle(glyph.roundJoins));
    // Without an outline width the stroke is empty and not drawn at all.
    auto fill = [this](const Canvas::Path& area, const Canvas::Color& color) {
        if (!area.empty())
            painter_.fillPath(area, color);
    };
    if (glyph.shadowOffset > 0.0f) {
        const float offset = glyph.shadowOffset;
        fill(stroke.translated(offset, offset), decoration_);
        fill(path.translated(offset, offset), decoration_);
        fill(stroke, fill_);
        fill(path, fill_);
        return false;
    }
    fill(stroke, decoration_);
    fill(path, fill_);
    return false;
}

void TextPainter::drawLine(const TextLine& line) {
    painter_.drawLine({line.x1, line.y1}, {line.x2, line.y2}, line.decoration ? decoration_ : fill_,
                      line.width, strokeStyle(line.roundJoins));
}

} // namespace Media
