#pragma once

#include "core/Provider.h"
#include "media/FontManager.h"
#include "platform/canvas/Canvas.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace Media {

// The process-wide state of 2D drawing: the fonts found at start-up and the one lock of all texture
// drawing. Made once at start-up on the UI thread, before the Direct3D service. The font map is
// written only while the service is made and read afterwards without a lock; `lock` serialises
// every texture drawing (text, figures, masks, SVG) on whatever thread renders.
class Direct2DService {
public:
    Direct2DService();
    ~Direct2DService();
    Direct2DService(const Direct2DService&) = delete;
    Direct2DService& operator=(const Direct2DService&) = delete;

    static Direct2DService& Get();

    // The font map, filled from the installed fonts when the service is made.
    std::unique_ptr<FontManager> fontManager;
    Canvas::DrawLock lock;

private:
    // Registered last and gone first, so that Get() finds the service only while it is whole.
    std::optional<System::Provider<Direct2DService>> provider;
};

// Mix-in of the classes that reach the service.
class Direct2DInstance {
protected:
    Direct2DInstance() : direct2d(&Direct2DService::Get()) {}
    Direct2DService* direct2d;
};

// The drawing objects that callers make and keep in ComResource holders. Each names the interface
// whose place text a missing creator reports.

struct StrokeStyle {
    static constexpr const char* comName = "struct ID2D1StrokeStyle";
    Canvas::StrokeStyle style;
};

// What the drawing operations paint with: a solid colour or a linear gradient.
struct Brush {
    Canvas::Brush brush;
};

struct SolidColorBrush : Brush {
    static constexpr const char* comName = "struct ID2D1SolidColorBrush";
    explicit SolidColorBrush(Canvas::Color color) : Brush{color} {}
};

// Its points are set by the user before each drawing.
struct LinearGradientBrush : Brush {
    static constexpr const char* comName = "struct ID2D1LinearGradientBrush";
    LinearGradientBrush(Canvas::Color start, Canvas::Color end)
        : Brush{Canvas::LinearGradient{{}, {}, start, end}} {}
    void setStartPoint(Canvas::Point point) { gradient().start = point; }
    void setEndPoint(Canvas::Point point) { gradient().end = point; }
    Canvas::LinearGradient& gradient() { return std::get<Canvas::LinearGradient>(brush); }
    const Canvas::LinearGradient& gradient() const { return std::get<Canvas::LinearGradient>(brush); }
};

// How a bitmap made from 8-bit pixels takes their fourth byte.
enum class AlphaMode : uint8_t { Premultiplied, Ignore };

struct Bitmap {
    static constexpr const char* comName = "struct ID2D1Bitmap";
    explicit Bitmap(Canvas::Surface&& surface) : surface(std::move(surface)) {}
    Canvas::Surface surface;
};

struct PathGeometry {
    static constexpr const char* comName = "struct ID2D1PathGeometry";
    Canvas::Path path;
};

} // namespace Media
