#pragma once

#include "media/ComResource.h"
#include "media/Direct2DService.h"
#include "media/TextFormat.h"
#include "platform/canvas/Canvas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Media {

class ResourceBuffer;

// The picture of one top-level window, which the window and all its controls draw into and the
// window shows. UI thread.
class WindowPicture {
public:
    WindowPicture(uint32_t width, uint32_t height);

    void beginDraw();
    void endDraw();
    bool drawing() const { return painter_.has_value(); }
    Canvas::Painter& painter();
    Canvas::Surface& surface() { return surface_; }
    // Keeps nothing of the old picture; not while drawing.
    void resize(uint32_t width, uint32_t height);

    // The part of the picture drawn since the window last took it, within the picture.
    struct Area {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };
    void markDrawn(int32_t left, int32_t top, int32_t right, int32_t bottom);
    Area takeDrawn();

    // Runs when the outermost drawing ends, so that the window shows the new picture.
    std::function<void()> onDrawEnd;

private:
    Canvas::Surface surface_;
    std::optional<Canvas::Painter> painter_;
    Area drawn_;
};

// A vector icon in unit coordinates; each part may be absent.
struct IconShape {
    struct Line {
        float x1, y1, x2, y2, width;
    };
    std::optional<std::array<Canvas::Point, 3>> triangle;
    std::optional<Canvas::Rect> rectangle;
    std::vector<Line> lines;
};

// The drawing base of every window, window control and top-level window: an area of the shared
// window picture, nested draw scopes and small drawing operations on pixel centres. UI thread.
class RenderTarget : public Direct2DInstance {
public:
    // What beginDraw opens: restores the area and origin and closes the drawing at its end.
    class DrawScope {
    public:
        DrawScope(RenderTarget& target, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  bool absolute);
        ~DrawScope();
        DrawScope(const DrawScope&) = delete;
        DrawScope& operator=(const DrawScope&) = delete;

    private:
        RenderTarget& target;
        int32_t x, y, width, height, originX, originY;
        bool clipped = false;
    };

    // A top-level window: the root of its own picture.
    explicit RenderTarget(WindowPicture& picture);
    // A control or pane inside the top-level window `window`.
    explicit RenderTarget(RenderTarget& window);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    [[nodiscard]] DrawScope beginDraw(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      bool absolute) {
        return DrawScope(*this, left, top, right, bottom, absolute);
    }
    void endDraw();

    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Brush& brush, int32_t strokeWidth,
                  const StrokeStyle* style);
    void drawRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush,
                       int32_t strokeWidth, const StrokeStyle* style);
    void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush);
    void fillRectangle(const Brush& brush);
    void fillGradientHorizontal(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                LinearGradientBrush& brush);
    void fillGradientVertical(int32_t left, int32_t top, int32_t right, int32_t bottom,
                              LinearGradientBrush& brush);
    void drawBitmap(const Bitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    float opacity);
    // The bitmap into a rectangle of fractional pixels, sampled as asked.
    void drawBitmapSampled(const Bitmap& bitmap, float left, float top, float right, float bottom,
                           float opacity, Canvas::Interpolation interpolation);
    void drawPath(const Canvas::Point* points, uint32_t count, const Brush& brush, float strokeWidth,
                  const StrokeStyle* style);
    void fillPath(const Canvas::Point points[3], const Brush& brush);
    // The layout's text (trimmed as it says) with its first line's top left at (x, y).
    void drawTextLayout(const WriteTextLayout& layout, float x, float y, const Brush& brush);
    void drawShapedText(const Canvas::ShapedText& text, float x, float y, const Brush& brush);
    // `roundStyle` is the drawing resources' round stroke style, which icon lines use.
    void drawIcon(const IconShape& icon, float x, float y, float scaleX, float scaleY, const Brush& brush,
                  const StrokeStyle& roundStyle);

    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    uint32_t drawCount = 0; // only the root's counts
    WindowPicture* target;
    RenderTarget* root;

private:
    Canvas::Point at(float px, float py) const { return {px + float(originX), py + float(originY)}; }
    Canvas::Painter& painter() { return target->painter(); }
};

// A saved strip of a window's picture, put back later (the timeline's cursor line). UI thread.
class WindowTemporaryImage {
public:
    // Saves the strip of `control` from column x, `width` wide, from its top row `height` down.
    void pushImage(RenderTarget& control, int32_t x, int32_t width, int32_t height);
    // Draws the saved strip back where it came from.
    void popImage();

    int32_t x = 0, y = 0, width = 0, height = 0;
    RenderTarget* control = nullptr;
    ComResource<Bitmap> bitmap;
};

// Drawing into a GPU texture of the working format or a mask. Made by ResourceBuffer::getSurface and
// used by one thread at a time between beginDraw and endDraw, which hold the 2D lock.
class RenderTargetDirect3D : public Direct2DInstance {
public:
    explicit RenderTargetDirect3D(ResourceBuffer& buffer);
    ~RenderTargetDirect3D();
    RenderTargetDirect3D(const RenderTargetDirect3D&) = delete;
    RenderTargetDirect3D& operator=(const RenderTargetDirect3D&) = delete;

    // Starts from the texture's pixels (read back unless the texture holds one known colour).
    void beginDraw();
    // Uploads the pixels into the texture. Without it (after an exception) the drawing is dropped.
    void endDraw();
    // Strokes (when a stroke brush is given and the width is above 0), then fills, the geometry
    // moved by (x, y): the fill covers the inner half of the outline.
    void drawGeometry(const Canvas::Path& geometry, const Brush* fill, float x, float y, const Brush* stroke,
                      float strokeWidth, const StrokeStyle* style);
    // The painter of the open drawing, for text and documents.
    Canvas::Painter& painter();

private:
    Canvas::Surface readPixels();

    ResourceBuffer& buffer;
    Canvas::PixelFormat format;
    std::optional<Canvas::Surface> surface;
    std::optional<Canvas::Painter> painter_;
};

} // namespace Media
