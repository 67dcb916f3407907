/*
 * Turns SVG text into pixel rows: librsvg parses the text, cairo draws it into the memory of a Qt
 * image, and the pixels are copied out in the layout asked for. Both public calls go through load,
 * render and convertPicture. renderSvgElement first rewrites the root element through XmlDocument,
 * so that parser's refusals, such as a document type with an internal subset, apply there and not
 * in renderSvg.
 */
#include "platform/image/SvgRender.h"

#include "platform/image/Xml.h"

#include <QImage>
#include <QString>
#include <QtCore/qfloat16.h>
#include <cstring>
#include <librsvg/rsvg.h>
#include <memory>
#include <string>

namespace Platform::Image {

namespace {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct CairoRelease {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

std::unique_ptr<RsvgHandle, GObjectRelease> load(std::string_view document) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()),
                                                   gsize(document.size()), &error);
    if (!handle) {
        // The message is copied first because g_clear_error frees it together with the error.
        const std::string message = error ? error->message : "unreadable SVG";
        g_clear_error(&error);
        throw SvgError(message);
    }
    return std::unique_ptr<RsvgHandle, GObjectRelease>(handle);
}

// Cairo's premultiplied 32-bit words 0xAARRGGBB in the layout asked for, row by row.
SvgPicture convertPicture(const QImage& image, PictureLayout layout) {
    const uint32_t width = uint32_t(image.width());
    const uint32_t height = uint32_t(image.height());
    const uint32_t bytesPerPixel = layout == PictureLayout::Alpha8                ? 1
                                   : layout == PictureLayout::Argb32Premultiplied ? 4
                                                                                  : 8;
    SvgPicture picture{width, height, width * bytesPerPixel, {}};
    picture.rows.resize(size_t(picture.pitch) * height);
    // Each 8-bit value as the half float of value / 255.
    uint16_t halves[256];
    // Converting the 256 values once spares a float conversion for each channel of each pixel; 255
    // becomes 1.0, stored as 0x3C00.
    for (int value = 0; value < 256; ++value) {
        const qfloat16 half(float(value) / 255.0f);
        std::memcpy(&halves[value], &half, sizeof half);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(image.constScanLine(int(y)));
        uint8_t* row = picture.rows.data() + size_t(y) * picture.pitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = source[x];
            if (layout == PictureLayout::Argb32Premultiplied) {
                std::memcpy(row + size_t(x) * 4, &argb, sizeof argb);
                continue;
            }
            if (layout == PictureLayout::Alpha8) {
                row[x] = uint8_t(argb >> 24);
                continue;
            }
            // The word 0x80402010 gives the halves of 0x40, 0x20, 0x10 and 0x80, in the order R,
            // G, B, A. The colours are already multiplied by alpha and stay so.
            const uint16_t rgba[4] = {halves[(argb >> 16) & 0xFF], halves[(argb >> 8) & 0xFF],
                                      halves[argb & 0xFF], halves[argb >> 24]};
            std::memcpy(row + size_t(x) * 8, rgba, sizeof rgba);
        }
    }
    return picture;
}

// Draws the element `id` ("#name"), or the whole document for an empty id, into the viewport.
SvgPicture render(RsvgHandle* handle, const char* id, const RsvgRectangle& viewport, uint32_t width,
                  uint32_t height, PictureLayout layout) {
    // Cairo draws premultiplied 32-bit words, which a Qt image of that format holds.
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    // A zero width or height gives a null image too, so renderSvg refuses such sizes here.
    if (canvas.isNull())
        throw SvgError("no memory for the picture");
    // A new QImage holds undefined pixels, and cairo would blend the drawing over them.
    canvas.fill(Qt::transparent);
    // The surface borrows the canvas's memory and does not free it, so the canvas is declared
    // first and outlives it.
    std::unique_ptr<cairo_surface_t, CairoRelease> surface(cairo_image_surface_create_for_data(
        canvas.bits(), CAIRO_FORMAT_ARGB32, int(width), int(height), int(canvas.bytesPerLine())));
    std::unique_ptr<cairo_t, CairoRelease> cairo(cairo_create(surface.get()));
    GError* error = nullptr;
    const bool drawn = id ? rsvg_handle_render_layer(handle, cairo.get(), id, &viewport, &error)
                          : rsvg_handle_render_document(handle, cairo.get(), &viewport, &error);
    // The context goes first, the flush then completes pending drawing, and the surface lets go of
    // the memory; only after that are the pixels read through the canvas.
    cairo.reset();
    cairo_surface_flush(surface.get());
    surface.reset();
    if (!drawn) {
        const std::string message = error ? error->message : "the SVG document was not drawn";
        g_clear_error(&error);
        throw SvgError(message);
    }
    return convertPicture(canvas, layout);
}

} // namespace

SvgPicture renderSvg(std::string_view document, double viewportWidth, double viewportHeight, uint32_t width,
                     uint32_t height, PictureLayout layout) {
    auto handle = load(document);
    return render(handle.get(), nullptr, {0, 0, viewportWidth, viewportHeight}, width, height, layout);
}

SvgPicture renderSvgElement(std::string_view document, std::string_view id, double left, double top,
                            double scale, uint32_t width, uint32_t height, PictureLayout layout) {
    // Put as a negation so that a NaN scale is refused along with zero and negative ones; the
    // viewBox below divides by it.
    if (!(scale > 0) || width == 0 || height == 0)
        throw SvgError("an empty picture");
    // The root's box becomes the picture's part of user space, stretched to the picture.
    XmlDocument xml = [&] {
        try {
            return XmlDocument::parse(document);
        } catch (const XmlError& error) {
            throw SvgError(error.what());
        }
    }();
    // Seventeen significant digits carry a double through text unchanged, and QString::number
    // writes a decimal point whatever the locale.
    auto number = [](double value) { return QString::number(value, 'g', 17).toStdString(); };
    xml.setAttribute(xml.root(), "width", std::to_string(width));
    xml.setAttribute(xml.root(), "height", std::to_string(height));
    // With left -5, scale 2 and width 100 the box starts at -5 and is 50 units wide, so user x 0
    // lands on pixel 10.
    xml.setAttribute(xml.root(), "viewBox",
                     number(left) + " " + number(top) + " " + number(width / scale) + " " +
                         number(height / scale));
    xml.setAttribute(xml.root(), "preserveAspectRatio", "none");
    auto handle = load(xml.write());
    const std::string element = "#" + std::string(id);
    // rsvg_handle_render_layer draws the element at its place in the document, so the viewBox set
    // above holds for a single element as for the whole.
    const bool part = !id.empty() && rsvg_handle_has_sub(handle.get(), element.c_str());
    return render(handle.get(), part ? element.c_str() : nullptr, {0, 0, double(width), double(height)},
                  width, height, layout);
}

} // namespace Platform::Image
