/*
 * Builds the matrices that place an object and project it. Points are row vectors, so the leftmost
 * factor of a product acts first. A camera comes before a group's projection, and without either a
 * default camera is made from the object's own position.
 */
#include "effect/RenderMath.h"

namespace Render {

using Effect::Matrix;

// The pivot goes to the origin first, so scaling and the turns about Z, Y and X act around it.
Matrix getObjectMatrix(const Effect::OutputView& view) {
    return Matrix::translation(-view.centerX, -view.centerY, -view.centerZ) *
           Matrix::scaling(view.scaleX, view.scaleY, view.scaleZ) *
           Matrix::rotationZ(view.rotationZ * kDegreeToRadian) *
           Matrix::rotationY(view.rotationY * kDegreeToRadian) *
           Matrix::rotationX(view.rotationX * kDegreeToRadian) * Matrix::translation(view.x, view.y, view.z);
}

Matrix getViewMatrix(const Effect::OutputView& view, const ViewControls& controls) {
    const Matrix object = getObjectMatrix(view);
    return controls.groupWorld ? object * *controls.groupWorld : object;
}

// The eye sits 1024 in front of the object's x and y, and 2048 / 1024 makes one unit at z = 0 one
// pixel. The last shift puts the picture back: x = 480 in a width of 1920 lands at 0.5.
Matrix makeDefaultCamera(const Effect::OutputView& view, float width, float height) {
    Matrix projection;
    projection.m[0] = {2048.0f / width, 0, 0, 0};
    projection.m[1] = {0, -2048.0f / height, 0, 0};
    projection.m[2] = {0, 0, 0, 1};
    projection.m[3] = {0, 0, 51.2f, 0};
    return Matrix::translation(-view.x, -view.y, 1024.0f) * projection *
           Matrix::translation(2.0f * view.x / width, -2.0f * view.y / height, 0.0f);
}

Matrix getViewProjection(const Effect::OutputView& view, const ViewControls& controls, float width,
                         float height) {
    if (controls.cameraViewProjection)
        return *controls.cameraViewProjection;
    if (controls.groupViewProjection)
        return *controls.groupViewProjection;
    return makeDefaultCamera(view, width, height);
}

Matrix getPositionSpaceMatrix(const Effect::OutputView& view, const ViewControls& controls, float width,
                              float height) {
    if (controls.cameraViewProjection && controls.groupWorld)
        return *controls.groupWorld * *controls.cameraViewProjection;
    if (controls.cameraViewProjection)
        return *controls.cameraViewProjection;
    if (controls.groupWorld && controls.groupViewProjection)
        return *controls.groupWorld * *controls.groupViewProjection;
    // Taking view.z off puts positions at that depth on the plane where one unit is one pixel.
    return Matrix::translation(0.0f, 0.0f, -view.z) * makeDefaultCamera(view, width, height);
}

} // namespace Render
