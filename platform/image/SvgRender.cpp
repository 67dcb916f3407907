#include "platform/image/SvgRender.h"

#include <QImage>
#include <cstring>
#include <librsvg/rsvg.h>
#include <memory>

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
        const std::string message = error ? error->message : "unreadable SVG";
        g_clear_error(&error);
        throw SvgError(message);
    }
    return std::unique_ptr<RsvgHandle, GObjectRelease>(handle);
}

SvgPicture copyPicture(const QImage& image, uint32_t bytesPerPixel) {
    SvgPicture picture{
        uint32_t(image.width()), uint32_t(image.height()), uint32_t(image.width()) * bytesPerPixel, {}};
    picture.rows.resize(size_t(picture.pitch) * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        std::memcpy(picture.rows.data() + size_t(y) * picture.pitch, image.constScanLine(int(y)),
                    picture.pitch);
    return picture;
}

} // namespace

SvgPicture renderSvg(std::string_view document, double viewportWidth, double viewportHeight, uint32_t width,
                     uint32_t height, PictureLayout layout) {
    auto handle = load(document);
    // Cairo's premultiplied 32-bit pixels are Qt's, so the picture converts without a copy of our own.
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        throw SvgError("no memory for the picture");
    canvas.fill(Qt::transparent);
    std::unique_ptr<cairo_surface_t, CairoRelease> surface(cairo_image_surface_create_for_data(
        canvas.bits(), CAIRO_FORMAT_ARGB32, int(width), int(height), int(canvas.bytesPerLine())));
    std::unique_ptr<cairo_t, CairoRelease> cairo(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, viewportWidth, viewportHeight};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &error);
    cairo.reset();
    cairo_surface_flush(surface.get());
    surface.reset();
    if (!drawn) {
        const std::string message = error ? error->message : "the SVG document was not drawn";
        g_clear_error(&error);
        throw SvgError(message);
    }
    if (layout == PictureLayout::Alpha8)
        return copyPicture(canvas.convertToFormat(QImage::Format_Alpha8), 1);
    return copyPicture(canvas.convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied), 8);
}

} // namespace Platform::Image
