#pragma once

#include "effect/Matrix.h"
#include "effect/OutputView.h"

namespace Render {

// The matrices of the camera and group controls that act on a view, as the render layer finds them
// through the view's camera and group objects; null where the view has none.
struct ViewControls {
    const Effect::Matrix* cameraViewProjection = nullptr;
    const Effect::Matrix* groupWorld = nullptr;
    const Effect::Matrix* groupViewProjection = nullptr;
};

// Degrees to radians as the placement uses them.
constexpr float kDegreeToRadian = 0.017453292f;

// T(-centre) x S(scale) x Rz x Ry x Rx x T(x, y, z).
Effect::Matrix getObjectMatrix(const Effect::OutputView& view);
// The object matrix, followed by the group control's world matrix when there is one.
Effect::Matrix getViewMatrix(const Effect::OutputView& view, const ViewControls& controls);
// The projection without camera and group: 1:1 pixels at z = 0, the vanishing point at the view's own x
// and y at distance 1024, depth 51.2 / (z + 1024).
Effect::Matrix makeDefaultCamera(const Effect::OutputView& view, float width, float height);
// The camera's view-projection, else the group's, else the default camera for the frame size.
Effect::Matrix getViewProjection(const Effect::OutputView& view, const ViewControls& controls, float width,
                                 float height);
// Takes an object's position (X, Y, Z) to clip space; without camera and group a 2D drag moves X and Y
// one unit per pixel whatever z is.
Effect::Matrix getPositionSpaceMatrix(const Effect::OutputView& view, const ViewControls& controls,
                                      float width, float height);

} // namespace Render
