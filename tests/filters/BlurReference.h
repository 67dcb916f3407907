/*
 * Computes box, light, radial, directional, border and lens blurs on plain float pixels, so that a
 * test can hold pictures read back from the graphics device against them. Each blur leaves its
 * input untouched, returns a new Image and rounds what it computes through half floats. blurPass
 * chains four calls of boxPass, and exponential and logarithmic are a pair to apply before and
 * after a blur. upload and download carry an Image to and from a render buffer, and expectClose
 * makes the comparison.
 */
#pragma once

#include "../media/MediaGpu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

// The blurs computed on the processor, pixel by pixel as the programs define them.
namespace BlurReference {

using MediaGpu::Pixel;

// Pixels lie row by row, (x, y) at y * width + x, so the vector must hold width * height entries.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Pixel> pixels;

    Image() = default;
    Image(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, Pixel{0, 0, 0, 0}) {}
    // The count of the given pixels is not checked; the caller has to match it to w * h.
    Image(int32_t w, int32_t h, std::vector<Pixel> p) : width(w), height(h), pixels(std::move(p)) {}

    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Transparent black outside.
    Pixel at(int32_t x, int32_t y) const {
        return inside(x, y) ? pixels[size_t(y) * width + x] : Pixel{0, 0, 0, 0};
    }
    // Repeats the border pixels outwards: in a picture 4 wide, x = -2 reads column 0 and x = 9
    // reads column 3. It needs a picture of at least one pixel, as std::clamp requires a lower
    // bound no greater than the upper.
    Pixel clamped(int32_t x, int32_t y) const {
        return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    }
    // Has no range check, unlike at, so the coordinates must be inside.
    Pixel& operator()(int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; }
};

inline Pixel operator+(Pixel a, Pixel b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline Pixel operator*(Pixel a, float k) {
    return {a.r * k, a.g * k, a.b * k, a.a * k};
}

// The working-format pictures hold half floats.
inline float half(float v) {
    // The trip to half and back leaves a value that a half float can hold, so expected values
    // carry the same loss as stored ones.
    return MediaGpu::fromHalf(MediaGpu::toHalf(v));
}
inline Pixel half(Pixel p) {
    return {half(p.r), half(p.g), half(p.b), half(p.a)};
}

// One box pass: mode 0 grows the axis by 2·range, 1 reads transparent black outside, 2 clamps.
inline Image boxPass(const Image& in, bool vertical, int32_t range, int32_t mode) {
    // A range of 0 hands the input back as it is, without another rounding.
    if (range == 0)
        return in;
    const int32_t grow = mode == 0 ? 2 * range : 0;
    Image out(in.width + (vertical ? 0 : grow), in.height + (vertical ? grow : 0));
    // The divisor is the full window even where part of it lies outside, so in modes 0 and 1 the
    // borders fade towards transparency.
    const float divide = 1.0f / float(2 * range + 1);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t at = vertical ? y : x;
            // In a grown picture, output position p stands for input position p - range, which
            // shifts the window back by one more range. With range 1 and a width of 3 the output
            // is 5 wide: column 0 reads -2 to 0 and column 4 reads 2 to 4.
            const int32_t first = mode == 0 ? at - 2 * range : at - range;
            Pixel sum{0, 0, 0, 0};
            for (int32_t k = first; k <= first + 2 * range; ++k) {
                const int32_t px = vertical ? x : k;
                const int32_t py = vertical ? k : y;
                sum = sum + (mode == 2 ? in.clamped(px, py) : in.at(px, py));
            }
            out(x, y) = half(sum * divide);
        }
    }
    return out;
}

inline Image blurPass(const Image& in, int32_t range, float aspect, int32_t mode) {
    int32_t rv = range, rh = range;
    // A positive aspect shortens the vertical range, a negative one the horizontal: range 10 with
    // aspect 0.5 gives rv 5 and rh 10. The max keeps an aspect beyond 1 or -1 from giving a
    // negative range.
    if (aspect > 0)
        rv = std::max(0, int32_t((1 - aspect) * float(range)));
    if (aspect < 0)
        rh = std::max(0, int32_t((1 + aspect) * float(range)));
    // Each axis is boxed twice, the larger half of its range first, so 5 becomes 3 and then 2 and
    // mode 0 still grows the axis by 2 * 5 in all. Each pass rounds to half floats, so changing
    // the order can change the last bits.
    Image out = boxPass(in, true, rv - rv / 2, mode);
    out = boxPass(out, false, rh - rh / 2, mode);
    out = boxPass(out, true, rv / 2, mode);
    return boxPass(out, false, rh / 2, mode);
}

// The exponential and logarithmic programs around a light blur, the logarithm kept at 0 and above.
inline Image exponential(const Image& in, float base) {
    Image out = in;
    for (auto& p : out.pixels) {
        auto f = [&](float v) { return half(std::exp(std::clamp(v, 0.0f, 1.0f) * base + 1)); };
        p = {f(p.r), f(p.g), f(p.b), p.a};
    }
    return out;
}
inline Image logarithmic(const Image& in, float base) {
    Image out = in;
    for (auto& p : out.pixels) {
        // Undoes the exponential: with base 2, 0.5 became e^2, whose logarithm less 1 and divided
        // by 2 is 0.5 again. An input of 0 gives minus infinity, which the outer max turns into 0
        // for a positive base.
        auto f = [&](float v) { return half(std::max((std::log(std::max(v, 0.0f)) - 1) / base, 0.0f)); };
        p = {f(p.r), f(p.g), f(p.b), p.a};
    }
    return out;
}

// Each target pixel averages `samples` texels on its way toward the centre.
inline Image radial(const Image& in, int32_t left, int32_t top, int32_t width, int32_t height, float cx,
                    float cy, int32_t samples, float step) {
    Image out(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // left and top are where the target's corner lies in the input, so positions and the
            // centre are in input pixels.
            const float px = float(x) + 0.5f + float(left), py = float(y) + 0.5f + float(top);
            // step is the share of the way to the centre covered per sample: from 2.5 towards 10
            // with step 0.1, dx is 0.75 and sample 4 reads at 5.5, texel 5.
            const float dx = (cx - px) * step, dy = (cy - py) * step;
            Pixel sum{0, 0, 0, 0};
            for (int32_t i = 0; i < samples; ++i)
                sum = sum + in.at(int32_t(px + dx * float(i)), int32_t(py + dy * float(i)));
            out(x, y) = half(sum * (1.0f / float(samples)));
        }
    }
    return out;
}

// A line blur through each target pixel with weights 1 - i²/N² on both sides.
inline Image directional(const Image& in, int32_t width, int32_t height, float stepX, float stepY,
                         int32_t samples) {
    Image out(width, height);
    // Centres the target on the input; a target larger than the input gets a negative offset.
    const float ox = float(in.width - width) / 2, oy = float(in.height - height) / 2;
    const float n2 = float(samples) * float(samples);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float px = float(x) + 0.5f + ox, py = float(y) + 0.5f + oy;
            Pixel sum = in.at(int32_t(px), int32_t(py));
            float total = 1;
            for (int32_t i = 1; i < samples; ++i) {
                // With 4 samples the weights are 0.9375, 0.75 and 0.4375 on each side, and total
                // comes to 5.25. The weight at i = samples would be 0, so the loop stops before
                // it.
                const float w = 1 - float(i * i) / n2;
                sum = sum + in.at(int32_t(px + stepX * float(i)), int32_t(py + stepY * float(i))) * w;
                sum = sum + in.at(int32_t(px - stepX * float(i)), int32_t(py - stepY * float(i))) * w;
                total += 2 * w;
            }
            out(x, y) = half(sum * (1 / total));
        }
    }
    return out;
}

// The edge fade of the soft edges, over rx and ry pixels.
inline Image borderFade(const Image& in, int32_t rx, int32_t ry) {
    // Gives 1 at the edge and 0 from reach inwards along a smooth curve: 0.5 pixels inside a reach
    // of 2, t is 0.25 and the fade 0.84375. A reach of 0 means no fade on that axis.
    auto fade = [](float inside, int32_t reach) {
        if (reach <= 0)
            return 0.0f;
        const float t = std::clamp(inside / float(reach), 0.0f, 1.0f);
        return 1 - t * t * (3 - 2 * t);
    };
    Image out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            const float fx = fade(std::min(cx, float(in.width) - cx), rx);
            const float fy = fade(std::min(cy, float(in.height) - cy), ry);
            // The two fades add up as a vector length, so corners clear sooner than edges: 0.8 on
            // both axes is already over 1.
            out(x, y) = half(in.at(x, y) * std::max(0.0f, 1 - std::sqrt(fx * fx + fy * fy)));
        }
    }
    return out;
}

// The soft transparency borders: alpha boxed over rx and ry, then the picture kept where it stays high.
inline Image borderAlpha(const Image& in, int32_t rx, int32_t ry) {
    // The two intermediate pictures carry alpha only; their colours stay 0.
    Image vertical(in.width, in.height), both(in.width, in.height), out(in.width, in.height);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            float sum = 0;
            for (int32_t k = -ry; k <= ry; ++k)
                sum += in.at(x, y + k).a;
            vertical(x, y).a = half(sum / float(2 * ry + 1));
        }
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            float sum = 0;
            for (int32_t k = -rx; k <= rx; ++k)
                sum += vertical.at(x + k, y).a;
            both(x, y).a = half(sum / float(2 * rx + 1));
        }
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            const Pixel c = in.at(x, y);
            // Beside a straight left edge of an opaque picture, rx = 2 averages 3/5, which leaves
            // a factor of 0.2. In a corner with ry = 2 the average is 0.36 and the pixel vanishes.
            out(x, y) = half(c * std::clamp(2 * both(x, y).a * c.a - 1, 0.0f, 1.0f));
        }
    return out;
}

// The lens blur without downscaling: mask row j weights the picture row centre + range - j.
inline Image lens(const Image& in, int32_t range, const Image& mask, bool fixed) {
    const int32_t grow = fixed ? 0 : range;
    Image out(in.width + 2 * grow, in.height + 2 * grow);
    const int32_t n = 2 * range + 1;
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            Pixel sum{0, 0, 0, 0};
            float total = 0;
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    const float w = mask.at(i, j).a;
                    // Columns of the mask run with the picture and rows against it: j = 0 reads
                    // the row range below the target pixel, the last j the row range above.
                    const int32_t sx = x - grow + i - range, sy = y - grow + range - j;
                    sum = sum + (fixed ? in.clamped(sx, sy) : in.at(sx, sy)) * w;
                    total += w;
                }
            // Weights that fell outside the picture are in total too, so a grown border fades out.
            // The mask's alphas must not sum to 0.
            out(x, y) = half(sum * (1 / total));
        }
    }
    return out;
}

inline Media::RenderBufferPtr upload(const Image& image) {
    const auto w = uint32_t(image.width), h = uint32_t(image.height);
    // The pixels go into a picture first and are then copied into a frame buffer of the same size,
    // inside a draw scope.
    auto source = MediaGpu::picture(w, h, image.pixels);
    auto buffer = MediaGpu::frame(w, h);
    Media::Direct3DService::DrawScope scope;
    MediaGpu::service().context->copyTexture(buffer->texture, source->texture);
    return buffer;
}

inline Image download(Media::RenderBuffer& buffer) {
    return Image(int32_t(buffer.width), int32_t(buffer.height), MediaGpu::read(buffer));
}

// Every pixel within `tolerance` and finite; reports the first one that is not.
inline void expectClose(const Image& actual, const Image& expected, float tolerance) {
    // A failed size check returns from this function only; the calling test runs on.
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.width; ++x) {
            const Pixel a = actual.at(x, y), e = expected.at(x, y);
            const float worst = std::max(
                {std::fabs(a.r - e.r), std::fabs(a.g - e.g), std::fabs(a.b - e.b), std::fabs(a.a - e.a)});
            if (!(worst <= tolerance)) {
                ADD_FAILURE() << "at (" << x << ", " << y << ") got (" << a.r << ", " << a.g << ", " << a.b
                              << ", " << a.a << "), expected (" << e.r << ", " << e.g << ", " << e.b << ", "
                              << e.a << ")";
                // One report is enough; a shifted picture would otherwise give a failure for
                // nearly every pixel.
                return;
            }
        }
    }
}

} // namespace BlurReference
