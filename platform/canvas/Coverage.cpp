/*
 * Turns a filled path into rows of 8-bit antialiased coverage and blends a colour through such
 * rows into an image. The Coverage constructor flattens the path into an Outline and hands it to
 * FreeType, which returns spans that storeSpans writes into values_; paintCoverage fills the same
 * buffer through Qt when the path is too large or FreeType reports an error. Painter::fillCoverage
 * later reads those rows, with RowAccess converting pixels so that blendRow deals only with
 * premultiplied floats. Coordinates run y down throughout, so span rows need no flip.
 */
#include "platform/canvas/Native.h"

#include <QFloat16>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <ft2build.h>
#include <new>
#include <stdexcept>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace Canvas {

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};

// The rasterizer keeps no state between calls, but a library is still used by one thread at a time.
FT_Library rasterLibrary() {
    // Made on a thread's first call and freed when that thread ends, so the pointer must not be
    // handed to another thread. After a throw the next call tries again.
    thread_local const std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            throw std::runtime_error("the rasterizer does not start");
        return std::unique_ptr<FT_LibraryRec_, LibraryDeleter>(made);
    }();
    return library.get();
}

// To the nearest 1/64, halves up.
FT_Pos fixed(double value) {
    return FT_Pos(std::floor(value * 64 + 0.5));
}

// A path in the rasterizer's 26.6 fixed point, moved by (-left, -top). Qt's curves are cubic.
struct Outline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;

    void add(const QPointF& point, double left, double top) {
        points.push_back({fixed(point.x() - left), fixed(point.y() - top)});
        tags.push_back(FT_CURVE_TAG_ON);
    }
    // In straight pieces within 1/32 of a pixel of the curve: the rasterizer's own splitting
    // strays further, visibly near steep tangents.
    void addCubic(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double left,
                  double top) {
        constexpr double tolerance = 1.0 / 32;
        const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
        // With n equal pieces a cubic strays from its chords by at most 0.75 * bend / n^2. A bend
        // of 6 pixels gives sqrt(0.75 * 6 * 32) = 12 pieces; a bend of 0, an evenly spaced
        // straight line, is raised to 1.
        const double bend = std::sqrt(std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2)));
        const int pieces = std::clamp(int(std::ceil(std::sqrt(0.75 * bend / tolerance))), 1, 256);
        // Starts at 1 because p0 is already in the outline as the end of the preceding element; at
        // k = pieces u is 0, so the last point is p3 itself.
        for (int k = 1; k <= pieces; ++k) {
            const double t = double(k) / pieces, u = 1 - t;
            add(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3, left, top);
        }
    }
    // Adds nothing when no point came since the last contour, so the call before the first figure
    // is harmless: with 4 points and a last contour ending at 3, 3 + 1 < 4 fails.
    void endContour() {
        // Outlines past the rasterizer's limit are not drawn by it; their contours may wrap.
        if (!points.empty() && (contours.empty() || size_t(contours.back()) + 1 < points.size()))
            contours.push_back(short(points.size() - 1));
    }
};

constexpr size_t kMaxPoints = 32767; // the rasterizer counts points in a short

struct Spans {
    std::vector<uint8_t>* values;
    uint32_t width;
    uint32_t height;
};

// Rows outside the buffer are dropped and spans are cut to its width: at width 5 a span at x 3 of
// length 4 fills only columns 3 and 4. Pixels without a span keep the 0 the buffer started with.
void storeSpans(int y, int count, const FT_Span* spans, void* user) {
    const Spans& target = *static_cast<const Spans*>(user);
    if (y < 0 || uint32_t(y) >= target.height)
        return;
    uint8_t* row = target.values->data() + size_t(y) * target.width;
    for (int i = 0; i < count; ++i) {
        const int start = std::max(0, int(spans[i].x));
        const int end = std::min(int(target.width), int(spans[i].x) + int(spans[i].len));
        if (end > start)
            std::memset(row + start, spans[i].coverage, size_t(end - start));
    }
}

// The slow road for paths too large for the rasterizer: Qt's own on a mask picture.
void paintCoverage(const QPainterPath& path, int32_t left, int32_t top, uint32_t width, uint32_t height,
                   std::vector<uint8_t>& values) {
    QImage mask(int(width), int(height), QImage::Format_Alpha8);
    if (mask.isNull())
        throw std::bad_alloc();
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path.translated(-left, -top), QColor(0, 0, 0, 255));
    }
    // Row by row, because QImage pads each line to a multiple of 4 bytes while values is packed: a
    // width of 5 takes 8 bytes there and 5 here.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(values.data() + size_t(y) * width, mask.constScanLine(int(y)), width);
}

} // namespace

Coverage::Coverage(const Path& path) {
    const QPainterPath& qpath = path.native().path;
    if (qpath.isEmpty())
        return;
    // The control points enclose the curves, so their box bounds the shape. The 1 added below
    // gives even a shape without extent one pixel: x from 0.5 to 3.2 makes left 0 and width 4 - 0
    // + 1 = 5.
    const QRectF box = qpath.controlPointRect();
    left_ = int32_t(std::floor(box.left()));
    top_ = int32_t(std::floor(box.top()));
    width_ = uint32_t(std::ceil(box.right()) - left_ + 1);
    height_ = uint32_t(std::ceil(box.bottom()) - top_ + 1);
    values_.assign(size_t(width_) * height_, 0);
    // A span's x is a short, so wider areas cannot go through storeSpans.
    if (width_ > 32767 || height_ > 32767) {
        paintCoverage(qpath, left_, top_, width_, height_, values_);
        return;
    }
    Outline outline;
    for (int i = 0; i < qpath.elementCount(); ++i) {
        const QPainterPath::Element& element = qpath.elementAt(i);
        if (element.type == QPainterPath::MoveToElement)
            outline.endContour();
        if (element.type != QPainterPath::CurveToElement) {
            outline.add(element, left_, top_);
            continue;
        }
        // Qt stores a cubic as three elements: both control points, then the end; the element
        // before them is the start. A curve at index 1 uses elements 0 to 3, and the loop goes on
        // at 4.
        assert(i > 0 && i + 2 < qpath.elementCount());
        outline.addCubic(qpath.elementAt(i - 1), element, qpath.elementAt(i + 1), qpath.elementAt(i + 2),
                         left_, top_);
        i += 2;
    }
    outline.endContour();
    if (outline.points.size() > kMaxPoints) {
        paintCoverage(qpath, left_, top_, width_, height_, values_);
        return;
    }
    FT_Outline ft{};
    ft.n_points = short(outline.points.size());
    ft.n_contours = short(outline.contours.size());
    ft.points = outline.points.data();
    ft.tags = outline.tags.data();
    ft.contours = outline.contours.data();
    ft.flags = qpath.fillRule() == Qt::OddEvenFill ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    Spans spans{&values_, width_, height_};
    FT_Raster_Params params{};
    params.source = &ft;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = storeSpans;
    params.user = &spans;
    // In whole pixels, unlike the outline's 1/64 units.
    params.clip_box = {0, 0, FT_Pos(width_), FT_Pos(height_)};
    // The fallback overwrites whole rows, so spans stored before a failure leave no trace.
    if (FT_Outline_Render(rasterLibrary(), &ft, &params) != 0)
        paintCoverage(qpath, left_, top_, width_, height_, values_);
}

namespace {

// Source-over of a premultiplied colour scaled by each coverage value, on floats.
void blendRow(float* pixels, const uint8_t* coverage, uint32_t count, const float color[4]) {
    for (uint32_t i = 0; i < count; ++i) {
        if (coverage[i] == 0)
            continue;
        const float c = float(coverage[i]) * (1.0f / 255.0f);
        // At coverage 51 c is 0.2: opaque red over opaque white keeps 0.8 of the pixel and gives
        // (1, 0.8, 0.8, 1).
        const float keep = 1.0f - color[3] * c;
        float* p = pixels + 4 * i;
        for (int k = 0; k < 4; ++k)
            p[k] = color[k] * c + p[k] * keep;
    }
}

float unit(uint8_t value) {
    return float(value) * (1.0f / 255.0f);
}

// Rounds to the nearest step, so a byte read by unit comes back unchanged; values outside 0 to 1
// are cut off.
uint8_t byte(float value) {
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Reads `count` pixels of a row as premultiplied RGBA floats and writes them back.
struct RowAccess {
    QImage::Format format;

    void read(const uint8_t* row, uint32_t count, float* out) const {
        switch (format) {
        case QImage::Format_RGBA16FPx4_Premultiplied:
            qFloatFromFloat16(out, reinterpret_cast<const qfloat16*>(row), qsizetype(count) * 4);
            return;
        case QImage::Format_Alpha8:
            for (uint32_t i = 0; i < count; ++i)
                out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = 0.0f, out[4 * i + 3] = unit(row[i]);
            return;
        case QImage::Format_ARGB32_Premultiplied:
            for (uint32_t i = 0; i < count; ++i) {
                const QRgb v = reinterpret_cast<const QRgb*>(row)[i];
                out[4 * i] = unit(uint8_t(qRed(v))), out[4 * i + 1] = unit(uint8_t(qGreen(v)));
                out[4 * i + 2] = unit(uint8_t(qBlue(v))), out[4 * i + 3] = unit(uint8_t(qAlpha(v)));
            }
            return;
        // Four bytes in memory order; RGBX rows come here too, their fourth byte read as alpha.
        default:
            for (uint32_t i = 0; i < 4 * count; ++i)
                out[i] = unit(row[i]);
            return;
        }
    }

    void write(uint8_t* row, uint32_t count, const float* in) const {
        switch (format) {
        case QImage::Format_RGBA16FPx4_Premultiplied:
            qFloatToFloat16(reinterpret_cast<qfloat16*>(row), in, qsizetype(count) * 4);
            return;
        case QImage::Format_Alpha8:
            for (uint32_t i = 0; i < count; ++i)
                row[i] = byte(in[4 * i + 3]);
            return;
        case QImage::Format_ARGB32_Premultiplied:
            for (uint32_t i = 0; i < count; ++i)
                reinterpret_cast<QRgb*>(row)[i] =
                    qRgba(byte(in[4 * i]), byte(in[4 * i + 1]), byte(in[4 * i + 2]), byte(in[4 * i + 3]));
            return;
        case QImage::Format_RGBX8888:
            for (uint32_t i = 0; i < count; ++i) {
                for (int k = 0; k < 3; ++k)
                    row[4 * i + k] = byte(in[4 * i + k]);
                row[4 * i + 3] = 0xff;
            }
            return;
        default:
            for (uint32_t i = 0; i < 4 * count; ++i)
                row[i] = byte(in[i]);
            return;
        }
    }
};

} // namespace

void Painter::fillCoverage(const Coverage& coverage, int32_t dx, int32_t dy, const Color& color) {
    QImage& image = native_->image;
    // The clip lies within the image, so each pixel of the area exists in both image and coverage
    // and the loop needs no further bounds checks. The coverage of an empty path has width 0 and
    // ends here.
    const QRect area =
        QRect(coverage.left() + dx, coverage.top() + dy, int(coverage.width()), int(coverage.height()))
            .intersected(native_->clip());
    if (area.isEmpty())
        return;
    const QColor q = qtColor(color);
    const float alpha = float(q.alphaF());
    const float premultiplied[4] = {float(q.redF()) * alpha, float(q.greenF()) * alpha,
                                    float(q.blueF()) * alpha, alpha};
    const RowAccess access{image.format()};
    const uint32_t bytes = uint32_t(image.depth() / 8);
    std::vector<float> pixels(size_t(area.width()) * 4);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Back from image to coverage columns: coverage starting at 10, moved by 5 and clipped to
        // begin at 20, is read from column 20 - 5 - 10 = 5.
        const uint8_t* values =
            coverage.row(uint32_t(y - dy - coverage.top())) + (area.left() - dx - coverage.left());
        // Pixels the shape leaves untouched at either end stay as they are, bit for bit.
        const uint8_t* end = values + area.width();
        const uint8_t* first = std::find_if(values, end, [](uint8_t v) { return v != 0; });
        if (first == end)
            continue;
        // Stops at first at the latest, since that value is not 0. A row of 0 0 40 255 0 leaves
        // the two values 40 and 255.
        while (end[-1] == 0)
            --end;
        const auto count = uint32_t(end - first);
        uint8_t* row = image.scanLine(y) + size_t(area.left() + (first - values)) * bytes;
        access.read(row, count, pixels.data());
        blendRow(pixels.data(), first, count, premultiplied);
        access.write(row, count, pixels.data());
    }
}

} // namespace Canvas
