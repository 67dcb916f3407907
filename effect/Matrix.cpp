/*
 * Builds the basic 4x4 transforms and combines, applies, transposes and inverts them. Since points
 * are row vectors, a row of the matrix is the image of an axis and the last row holds the
 * translation; the signs in the rotations follow from that. Operations return a new matrix and
 * leave their operands unchanged.
 */
#include "effect/Matrix.h"

#include <cmath>
#include <utility>

namespace Effect {

Matrix Matrix::identity() {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

Matrix Matrix::translation(float x, float y, float z) {
    Matrix r = identity();
    // The bottom row is scaled by w: the point (1, 2, 3, 1) under translation(10, 0, 0) becomes
    // (11, 2, 3, 1), while a direction with w = 0 does not move.
    r.m[3] = {x, y, z, 1.0f};
    return r;
}

Matrix Matrix::scaling(float x, float y, float z) {
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

Matrix Matrix::rotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r = identity();
    r.m[1] = {0, c, s, 0};
    r.m[2] = {0, -s, c, 0};
    return r;
}

Matrix Matrix::rotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r = identity();
    // A positive quarter turn takes +z to +x and +x to -z. About x it takes +y to +z, and about z
    // it takes +x to +y.
    r.m[0] = {c, 0, -s, 0};
    r.m[2] = {s, 0, c, 0};
    return r;
}

Matrix Matrix::rotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r = identity();
    r.m[0] = {c, s, 0, 0};
    r.m[1] = {-s, c, 0, 0};
    return r;
}

Matrix Matrix::operator*(const Matrix& right) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * right.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

std::array<float, 4> Matrix::transform(const std::array<float, 4>& p) const {
    std::array<float, 4> r{};
    for (int j = 0; j < 4; ++j)
        r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + p[3] * m[3][j];
    return r;
}

} // namespace Effect

namespace Effect {

Matrix Matrix::transposed() const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

// Gauss-Jordan elimination with partial pivoting, in double so that the ill-conditioned projections of
// a far camera keep their precision.
std::optional<Matrix> Matrix::inverse() const {
    // The left half starts as this matrix and the right half as the identity. Row operations that
    // turn the left half into the identity turn the right half into the inverse.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        // Taking the largest entry at or below the diagonal lets a matrix with a zero on its
        // diagonal still be inverted. The limit below is absolute: scaling(1e-13f, 1, 1) counts as
        // singular.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
                pivot = row;
        // A matrix holding a NaN or an infinity has no inverse either.
        if (!(std::fabs(a[pivot][column]) >= 1e-12) || !std::isfinite(a[pivot][column]))
            return std::nullopt;
        std::swap(a[pivot], a[column]);
        const double scale = 1.0 / a[column][column];
        for (double& value : a[column])
            value *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            // Copied first, because the loop overwrites a[row][column] while later columns still
            // need the factor.
            const double factor = a[row][column];
            for (int j = 0; j < 8; ++j)
                a[row][j] -= factor * a[column][j];
        }
    }
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = static_cast<float>(a[i][j + 4]);
    return r;
}

} // namespace Effect
