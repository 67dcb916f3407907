#pragma once

#include "effect/EffectBase.h"
#include "panes/EditLayerObjectControl.h"
#include "panes/ObjectSnap.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Component {

class EditComponent;

// The selection as a drag found it: its layers and frames, and per layer the frames its selected objects
// span.
struct DragSnapshot {
    struct Span {
        int64_t start;
        int64_t end;
    };

    static DragSnapshot take(const std::vector<Edit::ObjectHandle>& selection);

    int32_t lowestLayer = 0;
    int32_t highestLayer = 0;
    int64_t lowestStart = 0;
    int64_t highestEnd = 0;
    std::unordered_map<int32_t, Span> layers;
};

// The frames a move may look through for a free place: the visible ones.
struct MoveWindow {
    int64_t firstFrame;
    int64_t visibleFrames;
};

// The total frame offset nearest `wanted` at which every span of the snapshot, moved down by layerOffset
// layers, meets no unselected object: searched down until the selection's end reaches the first visible
// frame (or its start frame 0) and up until its start passes the visible frames; the upward one on a tie.
// None when neither search finds one.
std::optional<int64_t> findFreeOffset(const Edit::Scene& scene, const DragSnapshot& snapshot,
                                      int32_t layerOffset, int64_t wanted, const MoveWindow& window);

// The object area's drags: moving the selection, its start or end edges, one section point, the cursor
// frame, and panning with the right button. Each step edits in its own update scope; the gesture is
// recorded for undo once and committed once. UI thread only.
class ObjectDrag : public ObjectDragHandler {
public:
    ObjectDrag(EditComponent& pane, EditLayerObjectControl& area);

    void beginDrag(ObjectDragMode mode, int32_t x, int32_t y) override;
    void dragTo(int32_t x, int32_t y) override;
    bool dragKey(uint32_t key) override;
    void endDrag(bool moved) override;

private:
    Edit::Scene& scene() const;
    bool editsObjects() const;
    void beginRecord();
    void pan(int32_t dx, int32_t dy);
    void moveDrag(int32_t x, int32_t y);
    // Moves by what the limits and collisions leave of (dL, dF); the current layer and frame follow.
    void moveBy(int32_t dL, int64_t dF);
    bool resolveMoveCollision(int32_t& dL, int64_t& dF) const;
    // An edge or point change; the current frame follows what was applied.
    void stepEdge(int64_t d);
    int64_t dragStartEdge(int64_t d);
    int64_t dragEndEdge(int64_t d);
    int64_t dragSectionPoint(int64_t d);
    int64_t snap(int64_t d) const;
    void showMoveTime() const;
    void finishDrag();
    void sendEdgeEvents(Effect::EffectEventRecord::Kind kind);

    EditComponent& pane_;
    EditLayerObjectControl& area_;
    ObjectDragMode mode_ = ObjectDragMode::None;
    PointSide side_ = PointSide::Plain;
    int32_t startTop_ = 0;
    int64_t startFirst_ = 0;
    int32_t grabLayer_ = 0;
    int64_t grabFrame_ = 0;
    int32_t currentLayer_ = 0;
    int64_t currentFrame_ = 0;
    DragSnapshot snapshot_;
    std::vector<int32_t> edgeFrames_; // the selection's starts or ends when an edge drag began
};

} // namespace Component
