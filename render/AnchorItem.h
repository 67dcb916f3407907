#pragma once

#include "effect/EffectItemNumber.h"
#include "effect/Matrix.h"
#include "effect/SectionPosition.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
}

namespace Anchor {

class AnchorList;

using Point4 = std::array<float, 4>; // (x, y, z, w)
using Point3 = std::array<float, 3>;
using Point2 = std::array<float, 2>; // normalised view units: -1..1, y up

// What an anchor looks like and how it is hit.
enum AnchorKind : int32_t {
    kKindRectangle = 1,   // a button or the rectangle of its two points
    kKindMarker = 2,      // a cross; never hit
    kKindColorMarker = 3, // a dot in the anchor's colour; never hit
    kKindAxisEnd = 4,     // a lever: origin, tip, unit reference; radius 5 px around the tip
    kKindCorner = 5,      // corner and two neighbours; a square of +-6 px around the corner
    kKindPointMedium = 6, // radius 20 px
    kKindPointSmall = 7,  // radius 10 px
    kKindPointLarge = 8,  // radius 36 px
    kKindPolygon = 9,     // the corners of a projected rectangle; hit inside
    kKindPath = 10,       // a path in the anchor's colour; never hit
    kKindTrajectory = 11, // the movement path; never hit
    kKindDot = 12,        // a path dot; never hit
    kKindGridLine = 13,   // a line of the preview's grid; never hit
    kKindFrame = 14,      // the whole frame; not drawn, never hit
};

enum AnchorFlag : uint32_t {
    kFlagAxisX = 0x4,
    kFlagAxisY = 0x8,
    kFlagAxisZ = 0x10,
    kFlagCornerLeft = 0x20,
    kFlagCornerRight = 0x40,
    kFlagCornerTop = 0x80,
    kFlagCornerBottom = 0x100,
    kFlagProjected = 0x8000,
    kFlagCurrent = 0x10000, // the current-frame anchor of an effect that is not a filter
    kFlagButton = 0x20000,  // stacked at the top right of the frame; the second point is its size
    kFlagClickOnly = 0x40000,
    kFlagObjectPoint = 0x60000,
    kFlagSection = 0x80000, // a double-click jumps to the section point's frame
    kFlagAxis = 0x100000,
    kFlagScale = 0x200000,
    kFlagInputSize = 0x400000,      // the scale handle edits the input's "サイズ"
    kFlagScriptPoint2D = 0x800000,  // a point of a script's x, y list
    kFlagScriptPoint3D = 0x1000000, // a point of a script's x, y, z list
    kFlagSnap = 0x2000000,
    kFlagSnapMoving = 0x4000000, // snap the objects that move with the drag, not the anchor itself
    kFlagNeverDrawn = 0x8000000,
    kFlagNeverHit = 0x10000000,
    kFlagHidden = 0x20000000, // drawn only as the selected object-level anchor
    kFlagRawOffset = 0x40000000,
};

constexpr int32_t kObjectAnchorId = 100000000;

// Anchor ids: 0 .. kSectionIdEnd - 1 name a section point; Effect::kAllSections the value at the
// current frame (every used value); kClippingMarkerId the clipping marker.
constexpr int32_t kSectionIdEnd = Effect::kAllSections;
constexpr int32_t kClippingMarkerId = 200000000;

inline bool isSectionId(int32_t id) {
    return id >= 0 && id < kSectionIdEnd;
}

// The value a section anchor edits in an item with `valueCount` values on an object with
// `boundaryCount` section boundaries, or nothing when that item keeps a different section layout.
std::optional<int32_t> sectionValueIndex(int32_t section, size_t valueCount, int32_t boundaryCount);
// The frame of section point `section`: the start, a boundary, or the end past the last boundary.
int32_t sectionFrame(const Effect::ObjectFrames& object, int32_t section);

// Style colours a marker or a coloured path may take; the pane reads them from the "Color" section of its
// style file. One without is drawn in its own colour.
enum class MarkerColor { None, Anchor, CenterGroup, AnchorIn, AnchorOut };

// The preview frame rectangle on screen, in pixels.
struct FrameRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// p x T.
Point4 project(const Point3& point, const Effect::Matrix& transform);
// Whether a projected point lies in front of the camera.
bool inFrontOfCamera(const Point4& clip);

// One anchor. Built on the render worker; read by the preview after it copied the list.
// The screen fields are written on the UI thread after the hand-over.
struct AnchorItem {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t kind = 0;
    uintptr_t key = 0; // the owning effect's identity, shared by its anchors
    MarkerColor color = MarkerColor::None;
    std::array<float, 4> colour{}; // red, green, blue, alpha: kinds 3 and 10
    int32_t image = 0;             // the picture of a kind-1 button
    std::vector<Point2> points;
    std::vector<Point2> snapPoints;                        // offered to drags; the points when empty
    Effect::Matrix transform = Effect::Matrix::identity(); // local space to clip space
    Point4 startPoint{0, 0, 0, 1};
    Point4 currentPoint{0, 0, 0, 1};
    float axisFactor = 1.0f; // item units per local unit along an axis handle
    // Scale corners: the fixed opposite corner, the pivot's offset from the box centre, and the position
    // minus the item values, all local; and the size value x 0.01.
    Point3 scaleOrigin{};
    Point3 scaleOffset{};
    Point3 scaleBase{};
    float scaleStart = 0.0f;
    Point4 auxiliary{}; // kind 4: 40 / lever length in pixels after the screen mapping
    // A script's point: the list it came from ("track" or an array variable) and that list's length.
    std::string targetName;
    int32_t arrayLength = 0;

    // Pixels of the video surface, from updateScreenPoints.
    std::vector<Point2> screenPoints;
    Point2 centre{};
    float radius = 0.0f; // kind 9 only

    // Maps the points to pixels around (cx, cy) with half sizes (hx, hy), hy negative, then keeps levers,
    // corner handles and polygons large enough to grab.
    void updateScreenPoints(float cx, float cy, float hx, float hy);
    // On the screen points; boundaries hit.
    bool hitTest(float x, float y) const;
    // A pixel position, relative to the window that holds `frame`.
    bool hitTest(float x, float y, const FrameRect& frame) const;
};

// Where updateScreenPoints maps the frame rectangle: its centre and signed half sizes.
struct ScreenMapping {
    float cx, cy, hx, hy;
};
ScreenMapping screenMapping(const FrameRect& frame);

// One press, double-click or drag step on an anchor, as the pane hands it to the effect.
struct AnchorEventRecord {
    enum Kind : int32_t { kDrag = 1, kPress = 2, kDoubleClick = 3 };

    // From the anchor `item` of `list`, before the first step.
    static AnchorEventRecord fromItem(const AnchorItem& item, const AnchorList& list, int32_t kind);

    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t kind = 0;
    int32_t index = 0; // the section point, or the point of an array anchor
    Point4 startPoint{0, 0, 0, 1};
    Point4 referencePoint{0, 0, 0, 1};
    Effect::Matrix transform = Effect::Matrix::identity();
    std::array<int32_t, 2> mouse{};
    Point3 lastPoint{}; // the local point the previous step reached
    float axisFactor = 1.0f;
    Point3 scaleOrigin{};
    Point3 scaleOffset{};
    Point3 scaleBase{};
    float scaleStart = 0.0f;
    Point4 auxiliary{};                  // the anchor's own data, as the effect left it at the last step
    std::array<int32_t, 2> offset{};     // whole pixels since the press
    std::array<int32_t, 2> stepOffset{}; // whole pixels since the previous step
    std::string targetName;
    int32_t arrayLength = 0;
    const AnchorList* list = nullptr; // the pane's copy of the frame's anchors and pane state
};

// The local point that the pixel offset (dx, dy) from `start` reaches in the screen-parallel plane through
// the anchor; nothing when the transform has no inverse.
std::optional<Point4> screenToLocal(const AnchorEventRecord& record, const Effect::Matrix& transform,
                                    const Point4& start, float dx, float dy);

} // namespace Anchor
