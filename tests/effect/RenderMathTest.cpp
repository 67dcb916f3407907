/*
 * Checks the matrices that place an object and project it onto the output. Each test fills an
 * OutputView, asks Render for matrices and compares mapped points or whole matrices. Mapped points
 * get a tolerance, while chosen or multiplied matrices must match exactly, because the expected
 * side is built from the same factors.
 */
#include "effect/RenderMath.h"

#include <gtest/gtest.h>

namespace {

using Effect::Matrix;
using Effect::OutputView;

// Divides by the fourth component, which the default camera makes grow with depth, so c[3] must
// not be zero.
std::array<float, 3> project(const Matrix& m, float x, float y, float z) {
    const auto c = m.transform({x, y, z, 1.0f});
    return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

// Ignores the fourth component and does not divide by it, so it suits matrices that leave w at 1.
void expectPoint(const std::array<float, 4>& actual, std::array<float, 3> expected) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << i;
}

TEST(RenderMath, ObjectMatrixOrder) {
    OutputView view;
    view.x = 100;
    view.y = 50;
    view.centerX = 10;
    view.scaleX = view.scaleY = view.scaleZ = 2;
    view.rotationZ = 90;
    const Matrix m = Render::getObjectMatrix(view);
    // The pivot lands on the position.
    expectPoint(m.transform({10, 0, 0, 1}), {100, 50, 0});
    // One pixel right of the pivot: scaled to 2, turned a quarter to +y (downwards).
    expectPoint(m.transform({11, 0, 0, 1}), {100, 52, 0});

    OutputView tilted;
    tilted.rotationY = 90;
    expectPoint(Render::getObjectMatrix(tilted).transform({1, 0, 0, 1}), {0, 0, -1});
    tilted.rotationY = 0;
    tilted.rotationX = 90;
    expectPoint(Render::getObjectMatrix(tilted).transform({0, 1, 0, 1}), {0, 0, 1});
}

TEST(RenderMath, DefaultCameraIsOneToOneAtZeroDepth) {
    OutputView view;
    view.x = 10;
    view.y = 5;
    const Matrix camera = Render::makeDefaultCamera(view, 200, 100);
    // Half the width is 100 and half the height 50, so x 50 gives 0.5 and y 20 gives -0.4; the
    // sign turns because y points down in the view and up in the output.
    const auto p = project(camera, 50, 20, 0);
    EXPECT_NEAR(p[0], 0.5f, 1e-6);
    EXPECT_NEAR(p[1], -0.4f, 1e-6);
    EXPECT_NEAR(p[2], 51.2f / 1024, 1e-6);
    // Far away, points move towards the view's own x and y.
    const auto far = project(camera, 50, 20, 1024);
    // At depth 1024 the offset from the view's x is halved: 10 + (50 - 10) / 2 = 30, and 30 / 100
    // = 0.3.
    EXPECT_NEAR(far[0], 0.3f, 1e-6);
    EXPECT_NEAR(far[2], 51.2f / 2048, 1e-6);
}

TEST(RenderMath, CameraAndGroupChoice) {
    OutputView view;
    view.z = 300;
    const Matrix camera = Matrix::scaling(3, 3, 3);
    const Matrix world = Matrix::translation(7, 0, 0);
    const Matrix groupProjection = Matrix::scaling(5, 5, 5);
    Render::ViewControls none;
    Render::ViewControls cameraOnly{&camera, nullptr, nullptr};
    Render::ViewControls groupOnly{nullptr, &world, &groupProjection};
    Render::ViewControls both{&camera, &world, &groupProjection};

    EXPECT_EQ(Render::getViewProjection(view, cameraOnly, 200, 100), camera);
    EXPECT_EQ(Render::getViewProjection(view, groupOnly, 200, 100), groupProjection);
    EXPECT_EQ(Render::getViewProjection(view, none, 200, 100), Render::makeDefaultCamera(view, 200, 100));

    // With both given, the group's world still applies but the camera takes the place of the
    // group's projection.
    EXPECT_EQ(Render::getPositionSpaceMatrix(view, both, 200, 100), world * camera);
    EXPECT_EQ(Render::getPositionSpaceMatrix(view, cameraOnly, 200, 100), camera);
    EXPECT_EQ(Render::getPositionSpaceMatrix(view, groupOnly, 200, 100), world * groupProjection);
    // Without either, a position moves one pixel per unit whatever its depth.
    const Matrix plain = Render::getPositionSpaceMatrix(view, none, 200, 100);
    // 50 / 100 = 0.5 even at depth 300, where the default camera would shrink it to about 0.39.
    EXPECT_NEAR(project(plain, 50, 0, 300)[0], 0.5f, 1e-6);

    EXPECT_EQ(Render::getViewMatrix(view, groupOnly), Render::getObjectMatrix(view) * world);
    EXPECT_EQ(Render::getViewMatrix(view, none), Render::getObjectMatrix(view));
}

TEST(RenderMath, InverseUndoesATransformAndRefusesASingularOne) {
    Effect::OutputView view;
    view.x = 30.0f;
    view.z = 200.0f;
    view.rotationY = 40.0f;
    view.scaleX = 2.0f;
    view.centerX = -5.0f;
    const Effect::Matrix m = Render::getObjectMatrix(view) * Render::makeDefaultCamera(view, 64.0f, 48.0f);
    const auto inverse = m.inverse();
    // An empty result must end the test here, because the product below dereferences it.
    ASSERT_TRUE(inverse.has_value());
    const Effect::Matrix product = m * *inverse;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-4f) << i << "," << j;
    EXPECT_EQ(m.transposed().m[3][0], m.m[0][3]);

    view.scaleX = 0.0f; // a zoom of 0 flattens the picture
    EXPECT_FALSE(Render::getObjectMatrix(view).inverse().has_value());
}

} // namespace
