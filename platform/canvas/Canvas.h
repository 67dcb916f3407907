#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

// The 2D raster layer: pictures in memory, paths, brushes and stroke styles, and a painter that draws
// them with antialiasing on pixel areas (pixel (i, j) covers [i, i + 1) x [j, j + 1)). Texture drawing
// and window drawing both paint into a Surface; the callers upload or show the pixels themselves.
namespace Canvas {

enum class PixelFormat : uint8_t {
    Rgba16FloatPremultiplied, // four half floats, red first: the working format of textures
    Alpha8,                   // masks
    Argb32Premultiplied,      // window pictures: 32-bit words 0xAARRGGBB
    Rgba8Premultiplied,       // bytes red, green, blue, alpha
    Rgbx8,                    // bytes red, green, blue and one that reads as opaque
};

uint32_t bytesPerPixel(PixelFormat format);

// A colour with straight alpha, each channel nominally 0 to 1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A gradient along the line from `start` to `end`, clamped beyond both ends. The colours are
// interpolated as stored (not in linear light).
struct LinearGradient {
    Point start;
    Point end;
    Color startColor;
    Color endColor;
};

using Brush = std::variant<Color, LinearGradient>;

enum class Cap : uint8_t { Flat, Round };
enum class Join : uint8_t { Miter, Round, Bevel };

// Dash and gap lengths are in stroke widths; an empty list strokes solid.
struct StrokeStyle {
    Cap cap = Cap::Flat;
    Join join = Join::Miter;
    float miterLimit = 10.0f;
    std::vector<float> dashes;
};

// Figures fill odd-even; glyph outlines come with the winding rule.
enum class FillRule : uint8_t { OddEven, Winding };

// An endpoint arc turned into centre form.
struct ArcCenter {
    Point center;
    float radiusX = 0.0f; // grown when the given radii cannot reach from one end to the other
    float radiusY = 0.0f;
    float startAngle = 0.0f; // radians, in the ellipse's own axes, y down
    float sweepAngle = 0.0f; // radians, positive clockwise on screen
};

// The centre form of the elliptic arc from `from` to `to` with the given radii, the x axis rotated
// by `rotation` degrees, going clockwise or not, the larger or smaller of the two candidate arcs.
// Radii too small to join the ends grow in proportion until they just do. Both ends equal, or a
// radius of 0, have no centre form: the result is empty.
std::optional<ArcCenter> arcCenter(Point from, Point to, float radiusX, float radiusY, float rotation,
                                   bool clockwise, bool largeArc);

// Figures of lines, quadratic and cubic curves and arcs. Copies share nothing.
class Path {
public:
    Path();
    ~Path();
    Path(const Path& other);
    Path& operator=(const Path& other);
    Path(Path&&) noexcept;
    Path& operator=(Path&&) noexcept;

    void beginFigure(Point point);
    void lineTo(Point point);
    void quadTo(Point control, Point point);
    void cubicTo(Point control1, Point control2, Point point);
    // An endpoint arc as arcCenter describes it; without a centre form it is a straight line.
    void arcTo(Point point, float radiusX, float radiusY, float rotation, bool clockwise, bool largeArc);
    // An open figure still fills as if closed; only a closed one strokes its closing side.
    void endFigure(bool closed);

    void setFillRule(FillRule rule);
    FillRule fillRule() const;
    Path translated(float dx, float dy) const;
    // The area a stroke of this path covers, to fill by the winding rule: made once, it can be filled
    // several times (a border and its shadow). Empty for a width of 0 or less.
    Path outline(float width, const StrokeStyle& style) const;
    bool empty() const;
    Rect bounds() const;

    struct Native;
    const Native& native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
};

// A picture in memory, rows top first. Owned by one thread at a time.
class Surface {
public:
    // Transparent (all bytes 0).
    Surface(uint32_t width, uint32_t height, PixelFormat format);
    // A copy of rows `pitch` bytes apart in the given format.
    Surface(uint32_t width, uint32_t height, PixelFormat format, const void* pixels, uint32_t pitch);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    Surface(Surface&&) noexcept;
    Surface& operator=(Surface&&) noexcept;

    uint32_t width() const;
    uint32_t height() const;
    PixelFormat format() const;
    uint32_t pitch() const;
    uint8_t* bits();
    const uint8_t* bits() const;
    // Every pixel becomes the colour (premultiplied as the format needs).
    void fill(Color color);
    // Every pixel becomes the one of rows `pitch` bytes apart in the surface's format.
    void writeRows(const void* pixels, uint32_t pitch);
    // Copies the pixels of `source` from (x, y) on into this surface at (0, 0), as many as both hold.
    void copyFrom(const Surface& source, int32_t x, int32_t y);
    // The pixel at (x, y) as premultiplied floats; alpha only for masks.
    Color pixel(uint32_t x, uint32_t y) const;

    struct Native;
    Native& native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
};

// The antialiased coverage of a path filled by its rule, on whole pixels: made once, it can be drawn
// several times, also a whole number of pixels away.
class Coverage {
public:
    explicit Coverage(const Path& path);

    // The pixel area covered; pixels outside it have no coverage.
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Coverage 0 to 255 of the area's row, `width()` values.
    const uint8_t* row(uint32_t y) const { return values_.data() + size_t(y) * width_; }
    size_t bytes() const { return values_.size(); }

private:
    int32_t left_ = 0;
    int32_t top_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> values_;
};

// Area averages every source pixel a destination pixel covers when the picture shrinks, and is Linear
// otherwise.
enum class Interpolation : uint8_t { Nearest, Linear, Area };

// Draws on a surface from construction to destruction, antialiased per primitive, source-over.
// A width of 0 or less strokes nothing. Used by the thread that made it.
class Painter {
public:
    explicit Painter(Surface& surface);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Clips to the rectangle (on whole pixels, without antialiasing) until the matching popClip.
    void pushClip(const Rect& rect);
    void popClip();

    void drawLine(Point from, Point to, const Brush& brush, float width, const StrokeStyle& style);
    void drawRectangle(const Rect& rect, const Brush& brush, float width, const StrokeStyle& style);
    void fillRectangle(const Rect& rect, const Brush& brush);
    void drawPath(const Path& path, const Brush& brush, float width, const StrokeStyle& style);
    void fillPath(const Path& path, const Brush& brush);
    // Source-over of the colour through the coverage moved by (dx, dy), within the clip.
    void fillCoverage(const Coverage& coverage, int32_t dx, int32_t dy, const Color& color);
    void drawSurface(const Surface& source, const Rect& destination, float opacity,
                     Interpolation interpolation);
    // Every pixel inside the clip becomes the colour.
    void clear(Color color);

    struct Native;
    Native& native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
};

// The one lock of all 2D drawing on shared resources (faces, documents, texture targets). Re-entrant.
// Take the GPU context's scope before it, never while holding it.
class DrawLock {
public:
    void lock();
    void unlock();
    bool heldByThisThread() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0; // guarded by mutex_
};

} // namespace Canvas
