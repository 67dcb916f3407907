#pragma once

#include "BlurReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

// Texture reads as the device makes them, on the processor, for the filters that sample between texels;
// and the moves of pictures to and from the device.
namespace SamplingReference {

using BlurReference::Image;
using MediaGpu::Pixel;
using BlurReference::operator+;
using BlurReference::operator*;
using BlurReference::download;
using BlurReference::expectClose;
using BlurReference::upload;

enum class Address { Border, Clamp, Wrap, Mirror };

inline int32_t wrapped(int32_t i, int32_t n) {
    return ((i % n) + n) % n;
}

// The texel at (x, y) after the address modes of the two axes; none means transparent black.
inline Pixel texel(const Image& image, int32_t x, int32_t y, Address u, Address v) {
    auto place = [](int32_t i, int32_t n, Address mode) -> int32_t {
        switch (mode) {
        case Address::Border:
            return i;
        case Address::Clamp:
            return std::clamp(i, 0, n - 1);
        case Address::Wrap:
            return wrapped(i, n);
        case Address::Mirror: {
            const int32_t m = wrapped(i, 2 * n);
            return m < n ? m : 2 * n - 1 - m;
        }
        }
        return i;
    };
    return image.at(place(x, image.width, u), place(y, image.height, v));
}

inline Pixel bilinear(const Image& image, float u, float v, Address du, Address dv) {
    const float x = u * float(image.width) - 0.5f;
    const float y = v * float(image.height) - 0.5f;
    const auto x0 = int32_t(std::floor(x)), y0 = int32_t(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto row = [&](int32_t ty) {
        return texel(image, x0, ty, du, dv) * (1 - fx) + texel(image, x0 + 1, ty, du, dv) * fx;
    };
    return row(y0) * (1 - fy) + row(y0 + 1) * fy;
}

inline Pixel bilinear(const Image& image, float u, float v, Address mode) {
    return bilinear(image, u, v, mode, mode);
}

inline Pixel point(const Image& image, float u, float v) {
    return image.clamped(int32_t(std::floor(u * float(image.width))),
                         int32_t(std::floor(v * float(image.height))));
}

// A smooth premultiplied picture with a transparent margin of `margin` pixels on every side.
inline Image gradient(int32_t w, int32_t h, int32_t margin = 0) {
    Image image(w, h);
    for (int32_t y = margin; y < h - margin; ++y)
        for (int32_t x = margin; x < w - margin; ++x) {
            const float a = 0.5f + 0.5f * float(x) / float(w);
            image(x, y) =
                BlurReference::half({a * float(x) / float(w), a * float(y) / float(h), a * 0.25f, a});
        }
    return image;
}

} // namespace SamplingReference
