#include "effect/Matrix.h"

#include <cmath>

namespace Effect {

Matrix Matrix::identity() {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

Matrix Matrix::translation(float x, float y, float z) {
    Matrix r = identity();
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
