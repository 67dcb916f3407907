#pragma once

#include <array>
#include <optional>

namespace Effect {

// 4x4 float matrix in the row-vector convention: a point p is transformed as p x M, and A x B applies A
// first.
struct Matrix {
    std::array<std::array<float, 4>, 4> m{};

    static Matrix identity();
    static Matrix translation(float x, float y, float z);
    static Matrix scaling(float x, float y, float z);
    // Angles in radians.
    static Matrix rotationX(float angle);
    static Matrix rotationY(float angle);
    static Matrix rotationZ(float angle);

    Matrix operator*(const Matrix& right) const;
    Matrix transposed() const;
    // The inverse, or nothing when the matrix is singular (a zero scale, for instance).
    std::optional<Matrix> inverse() const;
    bool operator==(const Matrix&) const = default;
    // p x M for the point (x, y, z, w).
    std::array<float, 4> transform(const std::array<float, 4>& p) const;
};

} // namespace Effect
