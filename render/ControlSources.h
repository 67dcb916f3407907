#pragma once

#include "effect/Matrix.h"
#include "effect/OutputView.h"
#include "effect/RenderMath.h"

#include <array>
#include <cstdint>
#include <optional>

// What the group and camera controls offer the drawing and the anchors of the objects in their layer
// range. The control effects implement these; the render layer finds them on an object's first effect.
namespace Render {

struct RenderObject;

class GroupSource {
public:
    virtual ~GroupSource() = default;
    // The group's transform of the frame being rendered, applied after an object's own.
    virtual Effect::Matrix worldMatrix() const = 0;
    // The group's view-projection, used when no camera views the object.
    virtual Effect::Matrix viewProjection() const = 0;
    // The layer of the group control that encloses this one, -1 for none; the render section sets it.
    virtual int32_t enclosingGroupLayer() const = 0;
    virtual void setEnclosingGroupLayer(int32_t layer) = 0;
};

// A camera keeps what it computed for each pass apart, by the frame the pass draws into: a nested pass
// at another frame may run between the setup and the drawing of an outer one.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual Effect::Matrix viewProjection(const Effect::OutputView& view) const = 0;
    // The point the camera looks at and the direction from its eye to that point.
    virtual std::array<float, 3> targetPoint(const Effect::OutputView& view) const = 0;
    virtual std::array<float, 3> lookDirection(const Effect::OutputView& view) const = 0;
    // The anchors report the focused object's position; the camera keeps it under its own guard.
    virtual void setFocusPoint(const Effect::OutputView& view, const std::array<float, 3>& point) = 0;
    // Lights and composites what the camera's objects drew so far, on the per-object thread, so that a
    // control of its range may read the frame; the objects after the control draw over what it made,
    // still behind the nearer surfaces drawn before it, and are lit and composited alone at the finish.
    // `camera` is the context of the camera's own object, drawing into its frame.
    virtual void settle(RenderObject& camera) = 0;
};

// The camera and group controls acting on a view, with their matrices of this frame; `view()` points into
// this record, so it lives as long as the result is used.
struct FoundControls {
    explicit FoundControls(const Effect::OutputView& view);

    CameraSource* camera = nullptr;
    GroupSource* group = nullptr;
    std::optional<Effect::Matrix> cameraViewProjection;
    std::optional<Effect::Matrix> groupWorld;
    std::optional<Effect::Matrix> groupViewProjection;

    ViewControls view() const;
};

} // namespace Render
