#pragma once

#include "controls/WindowRenderTarget.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Component {

class EffectColorSettingComponent;

// The parts of the colour circle under the pointer or being dragged.
enum class CirclePart : int32_t { None = 0, Ring = 1, Square = 2 };

// The sizes of a circle control: ring diameter D, ring width R, square side Q and the square's offset O
// inside the D x D picture. A control too small for a square gets D = 0 and shows nothing.
struct CircleGeometry {
    int32_t diameter = 0;
    int32_t ringWidth = 0;
    int32_t squareSide = 0;
    int32_t squareOffset = 0;

    static CircleGeometry forSize(int32_t width, int32_t height);
    // The part at (x, y) of the picture: the nearer of ring and square within 8 pixels, the square on a tie.
    CirclePart partAt(int32_t x, int32_t y) const;
    // The hue (fraction of a turn) at the offset from the centre, the base angle at the top; none at the
    // centre itself.
    static std::optional<float> hueAt(int32_t dx, int32_t dy, int32_t baseAngle);
};

// The ring and square as premultiplied RGBA bytes, D x D. The ring depends only on D and the base angle
// and is kept; a new hue only redraws the square.
class CirclePicture {
public:
    // Brings the picture up to date; false when nothing had to change.
    bool update(const CircleGeometry& geometry, int32_t baseAngle, float hue);
    // The next update redraws the ring and the square.
    void invalidate() { ringAngle_.reset(); }

    int32_t size() const { return size_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Red, green, blue, alpha of a pixel.
    std::array<uint8_t, 4> pixel(int32_t x, int32_t y) const;
    uint32_t ringBuilds() const { return ringBuilds_; }

private:
    void buildRing(int32_t diameter, int32_t ringWidth, int32_t baseAngle);
    void drawSquare(const CircleGeometry& geometry, float hue);

    int32_t size_ = 0;
    std::optional<int32_t> ringAngle_;
    float cachedHue_ = -1.0f;
    std::vector<uint8_t> ring_;
    std::vector<uint8_t> pixels_;
    uint32_t ringBuilds_ = 0;
};

// The hue ring around the saturation/value square of the colour pane; a drag on either is one undo step.
// UI thread only.
class EffectColorCircleControl : public Window::WindowControlRenderTarget {
public:
    EffectColorCircleControl(Window::ControlHost& host, EffectColorSettingComponent& pane);

    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t dx, int32_t dy) override;
    void onKeyRelease() override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onMouseLeave() override;
    void onCaptureLost() override;
    void procPaint() override;
    void procMove() override;

    // The base angle changed: the ring is drawn again.
    void resetPicture() { picture_.invalidate(); }

    const CircleGeometry& geometry() const { return geometry_; }
    const CirclePicture& picture() const { return picture_; }
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }
    CirclePart hoverPart() const { return hoverPart_; }
    CirclePart dragPart() const { return dragPart_; }

private:
    void hoverAt(int32_t x, int32_t y);
    void applyAt(int32_t x, int32_t y);
    void endDrag();
    void paintMarkers();

    EffectColorSettingComponent& pane_;
    CirclePicture picture_;
    CircleGeometry geometry_;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    CirclePart dragPart_ = CirclePart::None;
    CirclePart hoverPart_ = CirclePart::None;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    int32_t lastX_ = 0; // the last drag position, where the hover is tested again at its end
    int32_t lastY_ = 0;
};

} // namespace Component
