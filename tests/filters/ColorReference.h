#pragma once

#include "BlurReference.h"
#include "filters/ColorKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

// Colour arithmetic of the colour programs on the processor, and the checks of whole pictures.
namespace ColorReference {

using BlurReference::download;
using BlurReference::Image;
using BlurReference::upload;
using MediaGpu::Pixel;

struct YCbCr {
    float y, cb, cr;
};

inline YCbCr toYCbCr(float r, float g, float b) {
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}
inline std::array<float, 3> fromYCbCr(YCbCr v) {
    return {v.y + 1.402f * v.cr, v.y - 0.344f * v.cb - 0.714f * v.cr, v.y + 1.772f * v.cb};
}

// D3D's saturate: NaN gives 0.
inline float saturate(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

inline float smoothstep(float t) {
    return t * t * (3 - 2 * t);
}

// Same size, every channel finite and within `tolerance` (relative above 1); reports the first pixel that
// is not.
inline void expectRelativelyClose(const Image& actual, const Image& expected, float tolerance) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.width; ++x) {
            const Pixel a = actual.at(x, y), e = expected.at(x, y);
            float worst = 0;
            bool finite = true;
            for (auto [got, want] : {std::pair{a.r, e.r}, {a.g, e.g}, {a.b, e.b}, {a.a, e.a}}) {
                finite = finite && std::isfinite(got);
                worst = std::max(worst, std::fabs(got - want) / std::max(1.0f, std::fabs(want)));
            }
            if (!finite || !(worst <= tolerance)) {
                ADD_FAILURE() << "at (" << x << ", " << y << ") got (" << a.r << ", " << a.g << ", " << a.b
                              << ", " << a.a << "), expected (" << e.r << ", " << e.g << ", " << e.b << ", "
                              << e.a << ")";
                return;
            }
        }
    }
}

// Colours round the hue circle along x and from grey to full along y, premultiplied by an alpha that
// falls toward the bottom right, inside a transparent margin of two pixels.
inline Image hueChart(int32_t w, int32_t h) {
    Image image(w, h);
    for (int32_t y = 2; y < h - 2; ++y) {
        for (int32_t x = 2; x < w - 2; ++x) {
            const float hue = 6 * float(x - 2) / float(w - 4);
            const float chroma = float(y - 2) / float(h - 5);
            auto channel = [&](float centre) {
                const float distance = std::fabs(std::fmod(hue - centre + 9, 6.0f) - 3);
                return std::clamp(2 - distance, 0.0f, 1.0f);
            };
            const float a = 1 - 0.4f * float(x + y) / float(w + h);
            const float grey = 0.5f;
            auto mix = [&](float c) { return a * (grey + (c - grey) * chroma); };
            image(x, y) = BlurReference::half(Pixel{mix(channel(0)), mix(channel(2)), mix(channel(4)), a});
        }
    }
    return image;
}

constexpr float kPi = 3.14159265f;

// The key map as the chroma key's program defines it, stored in half floats.
inline Image chromaKeyMap(const Image& in, const Effect::ChromaKeySettings& s) {
    const YCbCr key = toYCbCr(s.color[0], s.color[1], s.color[2]);
    const float keyH = std::atan2(key.cr, key.cb) / kPi;
    const float keyS = std::max(std::hypot(key.cb, key.cr), 0.001f);
    const float lenH = s.hueRange / 256, lenS = s.saturationRange * keyS / 256;
    Image map(in.width, in.height);
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const Pixel c = in.pixels[i];
        if (c.a < 0.001f)
            continue;
        const YCbCr v = toYCbCr(c.r / c.a, c.g / c.a, c.b / c.a);
        float dh = std::fabs(std::atan2(v.cr, v.cb) / kPi - keyH);
        if (dh >= 1)
            dh = 2 - dh;
        const float sat = std::hypot(v.cb, v.cr);
        const float hueOut = std::max(dh - lenH, 0.0f);
        const float w = std::min(8 * (hueOut + std::max(std::fabs(sat - keyS) - lenS, 0.0f)), 1.0f);
        const float x = std::max(std::fabs(keyS - sat) / keyS, 8 * hueOut);
        map.pixels[i] = BlurReference::half(Pixel{x, v.cb, v.cr, w});
    }
    return map;
}

// What is left of the key alpha w when the (2n + 1)² window around (x, y) holds keyed pixels.
inline float eroded(const Image& map, int32_t x, int32_t y, float w, int32_t n) {
    float sum = 0;
    for (int32_t dy = -n; dy <= n; ++dy)
        for (int32_t dx = -n; dx <= n; ++dx)
            sum += map.at(x + dx, y + dy).a;
    const float side = float(2 * n + 1);
    return std::max((w * sum / (side * side) - 1) * float(n) + 1, 0.0f);
}

} // namespace ColorReference
