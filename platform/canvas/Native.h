#pragma once

#include "platform/canvas/Canvas.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

// The Qt side of the layer, known only inside it.
namespace Canvas {

struct Path::Native {
    QPainterPath path;
};

struct Surface::Native {
    QImage image;
};

struct Painter::Native {
    explicit Native(QImage& image) : painter(&image), image(image) {}
    QPainter painter;
    QImage& image;
    int clips = 0;
    std::vector<QRect> clipRects; // the pushed clips, each within the one before

    // The pixels drawing may change.
    QRect clip() const { return clipRects.empty() ? image.rect() : clipRects.back(); }
};

QImage::Format qtFormat(PixelFormat format);
QColor qtColor(Color color);
QBrush qtBrush(const Brush& brush);
QPainterPath strokeOutline(const QPainterPath& path, float width, const StrokeStyle& style);

} // namespace Canvas
