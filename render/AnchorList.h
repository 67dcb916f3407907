#pragma once

#include "render/AnchorItem.h"

#include <memory>
#include <optional>
#include <vector>

namespace Edit {
class Scene;
}

namespace Anchor {

// An object on screen and its anchor point, for snapping a drag to it.
struct ObjectPosition {
    std::shared_ptr<Edit::Object> object;
    Point2 point{};
    bool moving = false; // moves with the current drag
};

// What the anchors read of the panes and settings, taken once per frame so that the render worker never
// reads pane state the UI thread is changing.
struct PaneState {
    std::shared_ptr<Edit::Object> focusObject;   // the scene's
    std::shared_ptr<Edit::Object> settingObject; // shown in the object setting pane
    int32_t settingSection = 0;                  // selected in its section gauge
    FrameRect frame;
    std::vector<ObjectPosition> objectPositions;
    int32_t sceneWidth = 0;
    int32_t sceneHeight = 0;
    bool moveSnap = true;               // "AnchorObjectMoveSnap"
    bool showMovePoints = true;         // "DisplayObjectMovePoint"
    bool centerAnchor3D = false;        // "DisplayObjectCenterAnchor"
    bool visibleClippingObject = false; // render setting "VisibleClippingObject"
};

// The pane side of the anchors. The panes provide these (System::Provider); without a provider the anchors
// see an empty pane state and the events change no pane.

// Called on the render worker: the provider guards its own state.
class PaneStateSource {
public:
    virtual ~PaneStateSource() = default;
    // Every field but focusObject, sceneWidth and sceneHeight, which the list takes from the scene.
    virtual PaneState anchorPaneState() const = 0;
};

// UI thread: moves the scene's cursor to a frame, clamped as the timeline clamps it.
class CursorControl {
public:
    virtual ~CursorControl() = default;
    virtual void moveCursorToFrame(int32_t frame) = 0;
};

// UI thread: the object setting pane selects the section that holds a frame, redraws, and tells its
// section listeners when the section changed; nothing while it shows no object.
class SettingSectionView {
public:
    virtual ~SettingSectionView() = default;
    virtual void selectSectionAtFrame(int32_t frame) = 0;
};

// UI thread: the modifier keys a drag step reads, and the cursor that refuses it.
class DragInput {
public:
    virtual ~DragInput() = default;
    virtual bool shiftHeld() const = 0;
    virtual bool controlHeld() const = 0;
    virtual void showRefusedCursor() = 0;
};

// UI thread: flips the render setting "VisibleClippingObject" as an edit command.
class ClippingObjectView {
public:
    virtual ~ClippingObjectView() = default;
    virtual void setVisibleClippingObjectView() = 0;
};

// The anchors of the frame on screen. The render worker fills it during an edit request and hands it to
// the preview, which copies it under its own lock; one render thread writes it at a time.
class AnchorList {
public:
    // Drops the previous frame's anchors and takes the pane state; the caller holds the edit lock shared,
    // so the dropped object handles go while no edit can run.
    void beginFrame(const Edit::Scene& scene);
    // Drops the previous frame's anchors; same locking as beginFrame.
    void clear();

    const PaneState& paneState() const { return state_; }
    PaneState& paneState() { return state_; }
    const std::vector<std::shared_ptr<AnchorItem>>& items() const { return items_; }
    // Hands the frame's anchors over and takes the other vector's: anchors nobody took come back here
    // and go at the next beginFrame, under the edit lock.
    void swapItems(std::vector<std::shared_ptr<AnchorItem>>& other) { items_.swap(other); }
    // The anchor a drag record came from, or null.
    const AnchorItem* find(const AnchorEventRecord& record) const;

    using ObjectHandle = std::shared_ptr<Edit::Object>;
    using EffectHandle = std::shared_ptr<Effect::EffectBase>;

    // A point of kind 8, 6 or 7 at `local` x `transform`; null behind the camera.
    AnchorItem* addProjectedPoint(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                                  uint32_t flags, const Point4& local, const Effect::Matrix& transform,
                                  int32_t kind);
    // A 2D object's box (`corners` x `boxTransform`) around its position; dragged through `transform`.
    AnchorItem* addCenterGroup(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                               uint32_t flags, const std::array<Point3, 4>& corners,
                               const Effect::Matrix& boxTransform, const Point4& position,
                               const Effect::Matrix& transform);
    // An axis handle from `start` to `end`, grabbed at its end.
    AnchorItem* addLine(const ObjectHandle& object, const EffectHandle& effect, int32_t id, uint32_t flags,
                        const Effect::Matrix& transform, const Point3& start, const Point3& end);
    // What the four scale corners are made from, in local space.
    struct ScaleBox {
        std::array<Point3, 4> corners; // top-left, top-right, bottom-left, bottom-right
        Point3 position;               // the pivot
        Point3 base;                   // the pivot minus the position items' values
        float sizeValue = 0.0f;
    };
    void addScaleCorners(const ObjectHandle& object, const EffectHandle& effect, int32_t id, uint32_t flags,
                         const ScaleBox& box, const Effect::Matrix& transform);
    // The rectangle (-w/2, -h/2)-(w/2, h/2) x `transform`, clipped to the part in front of the camera; null
    // when fewer than three corners remain.
    AnchorItem* addQuad(const ObjectHandle& object, const EffectHandle& effect, int32_t id, float width,
                        float height, const Effect::Matrix& transform, uint32_t flags);
    // Every run of two or more projected points in front of the camera becomes a path: the movement path
    // (kind 11) without a colour, else a path (kind 10) in `colour`, or in the style colour `style` when
    // that is not None.
    void addShape(const EffectHandle& effect, const std::vector<Point4>& projected,
                  const std::optional<std::array<float, 4>>& colour = std::nullopt,
                  MarkerColor style = MarkerColor::None);
    // A dot in `colour` (red, green, blue, alpha), or a cross without one.
    void addDot(const EffectHandle& effect, const Point4& projected,
                const std::optional<std::array<float, 4>>& colour);
    void addColorMarker(const EffectHandle& effect, const Point4& projected, MarkerColor color);
    void addMarker(const EffectHandle& effect, const Point4& projected);
    // A 32-pixel button stacked at the top right of the frame showing picture `image`.
    AnchorItem* addImageButton(const ObjectHandle& object, const EffectHandle& effect, int32_t id,
                               int32_t image);
    // A point anchor of the object, at a projected point.
    AnchorItem* addPoint(const ObjectHandle& object, const EffectHandle& effect, int32_t id, int32_t kind,
                         const Point4& projected);

private:
    AnchorItem& append(const EffectHandle& effect, int32_t kind);

    std::vector<std::shared_ptr<AnchorItem>> items_;
    PaneState state_;
};

} // namespace Anchor
