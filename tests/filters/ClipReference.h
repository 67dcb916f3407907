#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The clipping masks computed on the processor, pixel by pixel as the programs define them.
namespace ClipReference {

constexpr float kPi = 3.14159265358979f;

inline float smoothUnit(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The mask of a line through (cx, cy) from the centre of a w × h picture, at pixel (x, y).
inline float lineMask(int32_t w, int32_t h, int32_t x, int32_t y, float degrees, int32_t band, float cx,
                      float cy, int32_t blur) {
    const float a = degrees * kPi / 180;
    const float px = float(x) + 0.5f - (float(w) / 2 + cx);
    const float py = float(y) + 0.5f - (float(h) / 2 + cy);
    const float d = px * std::sin(a) - py * std::cos(a);
    const float length = float(blur + 1);
    if (band == 0)
        return smoothUnit((d + length / 2) / length);
    const float range = float(band) / 2;
    return smoothUnit((range - (range > 0 ? 1.0f : -1.0f) * std::fabs(d)) / length);
}

// The fan mask, from the fan's first edge angle and sweep as the filter resolves them.
inline float fanMask(int32_t w, int32_t h, int32_t x, int32_t y, float a, float r, float cx, float cy,
                     int32_t blur) {
    if (r <= 0)
        return 1;
    if (r >= 360)
        return 0;
    auto rad = [](float d) { return d * kPi / 180; };
    const float px = float(x) + 0.5f - (float(w) / 2 + cx);
    const float py = float(y) + 0.5f - (float(h) / 2 + cy);
    auto along = [&](float degrees) { return -px * std::sin(rad(degrees)) + py * std::cos(rad(degrees)); };
    const float e = a + r;
    const float s = along(a), en = along(e + 180), l = along((a + e) / 2 - 90);
    const float range = float(blur + 1) / 2;
    const float limit =
        (std::max(90 - std::fabs(r - 180), 0.0f) / 45 + 0.5f * std::sin(rad(r / 2)) + 1) * range;
    if (r < 180)
        return 1 - smoothUnit((range - std::max(s, en)) / (2 * range)) * smoothUnit((limit - l) / limit);
    return smoothUnit((std::min(s, en) + range) / (2 * range)) * smoothUnit((l + limit) / limit);
}

} // namespace ClipReference
