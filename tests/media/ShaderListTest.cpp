/*
 * Runs the built-in shaders on pictures of a few pixels and compares what the GPU wrote with the
 * same formula evaluated on the CPU. Most tests take pixels from pattern, upload them, run a
 * shader through draw and hand the result to expectAll, with V doing the arithmetic. Tests that
 * bind state by hand on the shared context hold a DrawScope from the first bind to the last draw.
 * Expected values can be computed from the CPU pixels where these are exact in half precision;
 * otherwise the stored pixels are read back first.
 */
#include "MediaGpu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace Media;
using MediaGpu::Pixel;

// Each built-in shader on small pictures against its formula computed here on the CPU.
namespace {

// Four-component value for the CPU formulas. It converts to and from Pixel implicitly, so formulas
// and GPU results mix freely. The operators work on alpha like on the colours, so multiplying by a
// float scales a premultiplied colour as a whole. A default V is transparent black, which the
// tests use for pixels outside a picture.
struct V {
    float r, g, b, a;
    V() : r(0), g(0), b(0), a(0) {}
    V(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    V(const Pixel& p) : r(p.r), g(p.g), b(p.b), a(p.a) {}
    operator Pixel() const { return {r, g, b, a}; }
    V operator+(const V& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    V operator-(const V& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    V operator*(const V& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    V operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    V operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
    template <typename F> V map(F f) const { return {f(r), f(g), f(b), f(a)}; }
};

float dot(const V& x, const float* row) {
    return x.r * row[0] + x.g * row[1] + x.b * row[2] + x.a * row[3];
}
V clamp01(const V& v) {
    return v.map([](float x) { return std::clamp(x, 0.0f, 1.0f); });
}

class ShaderListTest : public MediaGpu::Test {
protected:
    // Premultiplied test colours of varied alpha; every value exact in half precision.
    static std::vector<Pixel> pattern(uint32_t width, uint32_t height, uint32_t seed = 1) {
        std::vector<Pixel> out;
        for (uint32_t i = 0; i < width * height; ++i) {
            // The product wraps modulo 2^32, and the fields are cut from its bits, so the same
            // seed gives the same picture in each run. Alpha is a multiple of 1/8 and a colour is
            // alpha times a multiple of 1/4, so no colour exceeds its alpha. With seed 1 the first
            // pixel is {0.75, 0, 0.5625, 0.75}.
            const uint32_t k = (i + 1) * 2654435761u * seed;
            const float a = float((k >> 4) % 9) / 8;
            auto part = [&](int shift) { return a * float((k >> shift) % 5) / 4; };
            out.push_back({part(8), part(12), part(16), a});
        }
        return out;
    }

    // Draws into a fresh target of the given size and returns its pixels row by row. The target is
    // cleared to zero first, so a pixel the shader does not write reads as transparent black. A
    // null source stands for one transparent pixel. Some callers already hold a DrawScope, so the
    // one taken here nests inside theirs.
    static std::vector<Pixel> draw(PixelShader& shader, uint32_t width, uint32_t height,
                                   ResourceBuffer* source,
                                   const std::shared_ptr<Gpu::Buffer>& constants = nullptr,
                                   const BlendState* blend = nullptr) {
        auto target = MediaGpu::frame(width, height);
        const float zero[4] = {0, 0, 0, 0};
        target->createRenderTargetView();
        Media::Direct3DService::DrawScope scope;
        MediaGpu::service().context->clearRenderTarget(*target->renderTargetView, zero);
        auto empty = MediaGpu::filled(1, 1, {0, 0, 0, 0});
        shader.drawToRenderBufferWithConstants(*target, source ? *source : *empty, constants, blend);
        return MediaGpu::read(*target);
    }

    // Under the test's draw scope, which covers the draws that sample through it.
    static void bindSampler(size_t index) {
        auto& service = MediaGpu::service();
        auto& state = *(*MediaGpu::shared().samplers)[index].createResource();
        service.context->setSampler(Gpu::ShaderStage::Pixel, 0, state.sampler);
        // The sampler was set on the context directly, so the cache is told by hand; otherwise the
        // two would disagree about which sampler is bound.
        service.cache().currentSampler = &state;
    }

    static void expectAll(const std::vector<Pixel>& actual, const std::vector<V>& expected,
                          float tolerance = 4e-3f) {
        // The size is checked before indexing. ASSERT_EQ leaves this helper and not the calling
        // test, which goes on with its next check.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pixel " << i);
            MediaGpu::expectPixel(actual[i], expected[i], tolerance);
        }
    }
};

// Shaders whose output at a pixel depends only on the source pixel there.
struct PointCase {
    const char* name;
    // A pointer to member lets the table name a shader without holding it; it is applied to the
    // shared list when the case runs.
    PixelShader Shader::ShaderList::*member;
    std::function<V(const V&)> formula;
};

} // namespace

TEST_F(ShaderListTest, PerPixelShaders) {
    const uint32_t w = 4, h = 3;
    // Include out-of-range colours so that clamping is seen.
    auto pixels = pattern(w, h);
    pixels[1] = {1.5f, -0.25f, 0.5f, 0.75f};
    // Colour with alpha 0 is the case where unpremultiply would divide by zero; its formula
    // expects black. Pixel 1 covers the clamps: clampPremultiplied turns it into {0.75, 0, 0.5,
    // 0.75} and copySaturate into {1, 0, 0.5, 0.75}.
    pixels[2] = {0.5f, 0.25f, 0.125f, 0};
    auto source = MediaGpu::picture(w, h, pixels);
    const PointCase cases[] = {
        {"copy", &Shader::ShaderList::copy, [](const V& c) { return c; }},
        {"fillWhite", &Shader::ShaderList::fillWhite, [](const V&) { return V(1, 1, 1, 1); }},
        {"premultiply", &Shader::ShaderList::premultiply,
         [](const V& c) { return V(c.r * c.a, c.g * c.a, c.b * c.a, c.a); }},
        {"unpremultiply", &Shader::ShaderList::unpremultiply,
         [](const V& c) { return c.a > 0 ? V(c.r / c.a, c.g / c.a, c.b / c.a, c.a) : V(0, 0, 0, c.a); }},
        {"copyOpaque", &Shader::ShaderList::copyOpaque, [](const V& c) { return V(c.r, c.g, c.b, 1); }},
        {"clampPremultiplied", &Shader::ShaderList::clampPremultiplied,
         [](const V& c) {
             // Colour is held between 0 and the pixel's own alpha, the range of a premultiplied
             // colour, rather than between 0 and 1.
             auto f = [&](float x) { return std::min(c.a, std::max(x, 0.0f)); };
             return V(f(c.r), f(c.g), f(c.b), c.a);
         }},
        {"copySaturate", &Shader::ShaderList::copySaturate, [](const V& c) { return clamp01(c); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<V> expected;
        for (const auto& p : pixels)
            expected.push_back(c.formula(p));
        expectAll(draw(MediaGpu::shaders().*c.member, w, h, source.get()), expected);
    }
}

TEST_F(ShaderListTest, ShadersWithOneRowOfConstants) {
    const uint32_t w = 3, h = 2;
    auto pixels = pattern(w, h, 7);
    pixels[0] = {0.75f, 0.5f, 0.25f, 1}; // a bright pixel for the bright pass
    pixels[5] = {1.25f, 2, 0.5f, 1};
    auto source = MediaGpu::picture(w, h, pixels);
    auto& list = MediaGpu::shaders();

    {
        SCOPED_TRACE("fillColor");
        Shader::ColorConstants k{{0.25f, 0.5f, 0.75f, 1}};
        expectAll(draw(list.fillColor, w, h, source.get(), MediaGpu::constants(k)),
                  std::vector<V>(w * h, V(0.25f, 0.5f, 0.75f, 1)));
    }
    {
        SCOPED_TRACE("colorFromAlpha");
        Shader::ColorConstants k{{0.5f, 1, 0.25f, 1}};
        std::vector<V> expected;
        // The source contributes its alpha alone; its colours are ignored. A source alpha of 0.5
        // gives {0.25, 0.5, 0.125, 0.5}.
        for (const auto& p : pixels)
            expected.push_back(V(0.5f, 1, 0.25f, 1) * p.a);
        expectAll(draw(list.colorFromAlpha, w, h, source.get(), MediaGpu::constants(k)), expected);
    }
    {
        SCOPED_TRACE("multiplyAlpha");
        Shader::AlphaConstants k{0.5f, {}};
        std::vector<V> expected;
        // The pixels are premultiplied, so fading them scales the colours together with alpha.
        for (const auto& p : pixels)
            expected.push_back(V(p) * 0.5f);
        expectAll(draw(list.multiplyAlpha, w, h, source.get(), MediaGpu::constants(k)), expected);
    }
    {
        SCOPED_TRACE("brightPass");
        Shader::BrightPassConstants k{0.25f, 2, 0.8f, 0};
        std::vector<V> expected;
        for (const auto& p : pixels) {
            const float y = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
            // The weight grows with the luminance above the threshold and is 0 at or below it,
            // which leaves such a pixel fully transparent. Colours are capped at the limit, while
            // alpha is the weight itself capped at 1; the source alpha plays no part. Pixel 0 has
            // a luminance of 0.22425 + 0.2935 + 0.0285 = 0.54625.
            const float weight = std::max(y - k.threshold, 0.0f) * k.ratio;
            auto f = [&](float x) { return std::min(x * weight, k.limit); };
            expected.push_back(V(f(p.r), f(p.g), f(p.b), std::min(weight, 1.0f)));
        }
        expectAll(draw(list.brightPass, w, h, source.get(), MediaGpu::constants(k)), expected);
    }
    {
        SCOPED_TRACE("fromLogScale");
        Shader::LogScaleConstants k{1.5f, {}};
        std::vector<V> expected;
        for (const auto& p : pixels) {
            // The input is clamped before the exponential, so 0 and below give e, and 1 and above
            // give exp(base + 1). Alpha passes through unchanged.
            auto f = [&](float x) { return std::exp(std::clamp(x, 0.0f, 1.0f) * k.base + 1); };
            expected.push_back(V(f(p.r), f(p.g), f(p.b), p.a));
        }
        expectAll(draw(list.fromLogScale, w, h, source.get(), MediaGpu::constants(k)), expected);
    }
    {
        SCOPED_TRACE("toLogScale");
        std::vector<Pixel> positive;
        // The added amounts also keep every input above 0, where the logarithm is defined. Red
        // stays below e and tests the floor at 0; blue stays above it. In toLogScale the base
        // multiplies the result too, so undoing fromLogScale takes the reciprocal base.
        for (const auto& p : pixels)
            positive.push_back({p.r + 0.5f, p.g + 2.5f, p.b + 3, p.a}); // below and above e
        auto logSource = MediaGpu::picture(w, h, positive);
        Shader::LogScaleConstants k{0.5f, {}};
        std::vector<V> expected;
        for (const auto& p : positive) {
            // Values below e would give negative colour: none is kept instead.
            auto f = [&](float x) { return std::max((std::log(x) - 1) * k.base, 0.0f); };
            expected.push_back(V(f(p.r), f(p.g), f(p.b), p.a));
        }
        expectAll(draw(list.toLogScale, w, h, logSource.get(), MediaGpu::constants(k)), expected);
    }
}

TEST_F(ShaderListTest, ColourMatricesUseTheRowsAsStored) {
    const uint32_t w = 2, h = 2;
    auto pixels = pattern(w, h, 3);
    pixels[3] = {1.5f, -0.5f, 0.25f, 0.5f};
    auto source = MediaGpu::picture(w, h, pixels);
    // The matrix is not symmetric, so a shader that read columns for rows would give other
    // colours.
    Shader::TransformColorConstants k{
        {{0.5f, 0.25f, 0, 0.125f}, {0, 1, 0.5f, 0}, {0.25f, 0, 0.75f, 0.5f}, {0, 0, 0.5f, 0.5f}},
        {0.125f, 0.25f, -0.5f, 0.75f}};
    auto buffer = MediaGpu::constants(k);
    std::vector<V> opaque, clamped;
    for (const auto& p : pixels) {
        // The opaque variant replaces alpha by 1 and adds the offset before the matrix, without
        // clamping. Pixel 3 becomes {1.625, -0.25, -0.25, 1.75}, whose red is 0.8125 - 0.0625 +
        // 0.21875 = 0.96875.
        const V v = V(p.r, p.g, p.b, 1) + V(k.offset[0], k.offset[1], k.offset[2], k.offset[3]);
        opaque.push_back(V(dot(v, k.transform[0]), dot(v, k.transform[1]), dot(v, k.transform[2]),
                           dot(v, k.transform[3])));
        // The other variant clamps the colour first, keeps its alpha and adds the offset after the
        // matrix. Pixel 3 becomes {1, 0, 0.25, 0.5}, whose red is 0.5 + 0.0625 + 0.125 = 0.6875.
        const V c = clamp01(p);
        clamped.push_back(V(dot(c, k.transform[0]) + k.offset[0], dot(c, k.transform[1]) + k.offset[1],
                            dot(c, k.transform[2]) + k.offset[2], dot(c, k.transform[3]) + k.offset[3]));
    }
    expectAll(draw(MediaGpu::shaders().transformColorOpaque, w, h, source.get(), buffer), opaque);
    expectAll(draw(MediaGpu::shaders().transformColor, w, h, source.get(), buffer), clamped);
}

TEST_F(ShaderListTest, OffsetCopiesReadZeroOutsideOrClampToTheEdge) {
    const uint32_t w = 4, h = 3;
    auto pixels = pattern(w, h, 5);
    auto source = MediaGpu::picture(w, h, pixels);
    auto at = [&](int x, int y) -> V {
        if (x < 0 || y < 0 || x >= int(w) || y >= int(h))
            return V();
        return pixels[y * w + x];
    };
    const int dx = 1, dy = -1;
    std::vector<V> offset, clamped, faded;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            // The offset is added to the output position to find the source pixel, so the picture
            // moves the opposite way. Output (0, 0) asks for (1, -1), which is outside: the plain
            // copy gives zero there and the clamped copy gives pixel (1, 0). The top row and the
            // right column are the ones that fall outside.
            offset.push_back(at(x + dx, y + dy));
            clamped.push_back(at(std::clamp(x + dx, 0, int(w) - 1), std::clamp(y + dy, 0, int(h) - 1)));
            faded.push_back(at(x + dx, y + dy) * 0.25f);
        }
    auto& list = MediaGpu::shaders();
    Shader::OffsetConstants k{{dx, dy}, {}};
    expectAll(draw(list.copyOffset, w, h, source.get(), MediaGpu::constants(k)), offset);
    expectAll(draw(list.copyClamped, w, h, source.get(), MediaGpu::constants(k)), clamped);
    Shader::AlphaOffsetConstants a{0.25f, {dx, dy}, 0};
    expectAll(draw(list.multiplyAlphaOffset, w, h, source.get(), MediaGpu::constants(a)), faded);
}

TEST_F(ShaderListTest, CopyTwoWritesTwoTargets) {
    // Held for the whole test, because targets and sources are bound by hand on the context that
    // other threads may draw through.
    Media::Direct3DService::DrawScope scope;
    auto first = MediaGpu::picture(2, 2, pattern(2, 2, 11));
    auto second = MediaGpu::picture(2, 2, pattern(2, 2, 13));
    auto target0 = MediaGpu::frame(2, 2), target1 = MediaGpu::frame(2, 2);
    target0->createRenderTargetView();
    target1->createRenderTargetView();
    first->createShaderResourceView();
    second->createShaderResourceView();
    auto& service = MediaGpu::service();
    const std::shared_ptr<Gpu::View> targets[] = {target0->renderTargetView, target1->renderTargetView};
    service.context->setRenderTargets(targets, {}, 2, 2);
    service.context->setShaderResource(Gpu::ShaderStage::Pixel, 0, first->shaderResourceView);
    service.context->setShaderResource(Gpu::ShaderStage::Pixel, 1, second->shaderResourceView);
    auto& copyTwo = MediaGpu::shaders().copyTwo;
    // Targets and both sources are already bound, so the shader's binder is called directly
    // instead of one of the draw helpers, which take a single target.
    copyTwo.binder(copyTwo, nullptr, nullptr);
    // The slots and targets are emptied again so that later draws on the shared context do not
    // inherit them.
    service.context->setShaderResource(Gpu::ShaderStage::Pixel, 0, nullptr);
    service.context->setShaderResource(Gpu::ShaderStage::Pixel, 1, nullptr);
    service.context->setRenderTargets({}, {}, 0, 0);
    auto a = MediaGpu::read(*first), b = MediaGpu::read(*second);
    expectAll(MediaGpu::read(*target0), std::vector<V>(a.begin(), a.end()));
    expectAll(MediaGpu::read(*target1), std::vector<V>(b.begin(), b.end()));
}

TEST_F(ShaderListTest, BoxAveragesTakeStepPixelsFromTheOffset) {
    const uint32_t w = 12, h = 2;
    auto pixels = pattern(w, h, 17);
    auto source = MediaGpu::picture(w, h, pixels);
    // With step 4 and offset 0, output pixel x averages source pixels 4x to 4x + 3 of its row, so
    // out[2] covers pixels 8 to 11.
    Shader::BoxAverageConstants k{4, 0, {}};
    auto out = draw(MediaGpu::shaders().boxAverageHorizontal, 3, h, source.get(), MediaGpu::constants(k));
    V mean;
    for (int i = 8; i < 12; ++i)
        mean = mean + V(pixels[i]);
    MediaGpu::expectPixel(out[2], mean / 4, 4e-3f);

    // An offset past the edge repeats the edge pixel.
    Shader::BoxAverageConstants shifted{4, 3, {}};
    out = draw(MediaGpu::shaders().boxAverageHorizontal, 3, h, source.get(), MediaGpu::constants(shifted));
    mean = V();
    // Output pixel 2 now starts at 2 * 4 + 3 = 11, the last pixel of the row, so all four samples
    // are that pixel. Both indices pick row 1: w + 11 in the source and 3 + 2 in the output.
    for (int i = 11; i < 15; ++i)
        mean = mean + V(pixels[w + std::min(i, 11)]);
    MediaGpu::expectPixel(out[3 + 2], mean / 4, 4e-3f);

    auto tall = MediaGpu::picture(2, 6, pattern(2, 6, 19));
    auto tallPixels = MediaGpu::read(*tall);
    Shader::BoxAverageConstants vertical{3, 0, {}};
    out = draw(MediaGpu::shaders().boxAverageVertical, 2, 2, tall.get(), MediaGpu::constants(vertical));
    mean = (V(tallPixels[1 * 2 + 1]) + V(tallPixels[2 * 2 + 1]) + V(tallPixels[3 * 2 + 1])) / 3;
    (void)mean;
    // With step 3, output row 1 averages source rows 3 to 5. The pictures are two pixels wide, so
    // row * 2 + 1 is the right-hand column.
    const V second = (V(tallPixels[3 * 2 + 1]) + V(tallPixels[4 * 2 + 1]) + V(tallPixels[5 * 2 + 1])) / 3;
    MediaGpu::expectPixel(out[1 * 2 + 1], second, 4e-3f);

    // A step of 0 has no pixels to average; the result must be exactly transparent black instead
    // of a division by zero.
    Shader::BoxAverageConstants none{0, 0, {}};
    out = draw(MediaGpu::shaders().boxAverageHorizontal, 3, h, source.get(), MediaGpu::constants(none));
    MediaGpu::expectPixel(out[0], V(), 0);
}

namespace {

// Bilinear sampling with clamped edges, as the linear clamp sampler does.
V bilinear(const std::vector<Pixel>& pixels, int w, int h, float u, float v) {
    // Texel centres lie at half positions, hence the 0.5. With w = 4, u = 0.5 gives x = 1.5, an
    // even mix of texels 1 and 2.
    const float x = u * w - 0.5f, y = v * h - 0.5f;
    // Floor, not a plain cast, because x can be negative: u = 0 gives -0.5, which must round down
    // to -1 so that fx stays between 0 and 1. Clamping then makes both neighbours texel 0.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) -> V {
        return pixels[std::clamp(py, 0, h - 1) * w + std::clamp(px, 0, w - 1)];
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

} // namespace

TEST_F(ShaderListTest, ResampleAveragesAGridWhenShrinking) {
    // The sampler bound below has to stay in place through all the draws, so the scope covers the
    // loop.
    Media::Direct3DService::DrawScope scope;
    const int w = 8, h = 8;
    auto pixels = pattern(w, h, 23);
    auto source = MediaGpu::picture(w, h, pixels);
    bindSampler(1);
    struct Case {
        float ratio;
        int outputSize;
        int samples;
    };
    // The sample count is an expectation and is not passed on: the constants carry the ratio
    // alone, so the shader has to arrive at the same count itself.
    for (const Case c : {Case{4, 2, 3}, Case{1, 8, 1}, Case{2, 4, 2}, Case{40, 1, 16}}) {
        SCOPED_TRACE(c.ratio);
        Shader::ResampleConstants k{{c.ratio, c.ratio}, {}};
        auto out = draw(MediaGpu::shaders().resample, c.outputSize, c.outputSize, source.get(),
                        MediaGpu::constants(k));
        std::vector<V> expected;
        for (int py = 0; py < c.outputSize; ++py)
            for (int px = 0; px < c.outputSize; ++px) {
                // Centre of the output pixel's footprint in source coordinates. At ratio 40 it is
                // 2.5, outside the picture; the footprint runs from 0 to 5, and 13 of the 16
                // samples along an axis lie past the edge and read the edge texels.
                const float u = (px + 0.5f) * c.ratio / w, v = (py + 0.5f) * c.ratio / h;
                if (c.ratio < 1.05f) {
                    expected.push_back(bilinear(pixels, w, h, u, v));
                    continue;
                }
                // Here f is the footprint's width and d the distance between samples, which sit in
                // the middle of equal cells. For ratio 4 and output pixel 0, f is 0.5 and d is
                // 1/6, so u takes about 0.083, 0.25 and 0.417.
                const float f = c.ratio / w, d = f / c.samples;
                V sum;
                for (int sy = 0; sy < c.samples; ++sy)
                    for (int sx = 0; sx < c.samples; ++sx)
                        sum = sum +
                              bilinear(pixels, w, h, u - f / 2 + d / 2 + d * sx, v - f / 2 + d / 2 + d * sy);
                expected.push_back(sum / float(c.samples * c.samples));
            }
        expectAll(out, expected, 1e-2f);
    }
}

TEST_F(ShaderListTest, TexturedShadersSampleThroughTheBoundSampler) {
    Media::Direct3DService::DrawScope scope;
    const int w = 4, h = 4;
    auto pixels = pattern(w, h, 29);
    auto source = MediaGpu::picture(w, h, pixels);
    bindSampler(6); // point, clamp: an exact copy at the same size
    expectAll(draw(MediaGpu::shaders().sampleCopy, w, h, source.get()),
              std::vector<V>(pixels.begin(), pixels.end()));

    Shader::MaskFromLuminanceConstants k{0.25f, 0.75f, {1, 1}};
    std::vector<V> expected;
    for (const auto& p : pixels) {
        const float y = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
        // The mask is taken from 1 - y, so dark pixels become opaque and bright ones transparent,
        // with a smooth curve between the limits. A luminance of 0.5 gives t = 0.5 and alpha 0.5;
        // black gives 1, and 0.75 or brighter gives 0.
        const float t = std::clamp(((1 - y) - k.limitMin) / (k.limitMax - k.limitMin), 0.0f, 1.0f);
        expected.push_back(V(0, 0, 0, t * t * (3 - 2 * t)));
    }
    expectAll(draw(MediaGpu::shaders().maskFromLuminance, w, h, source.get(), MediaGpu::constants(k)),
              expected);

    // Scaled about the centre: with the point sampler bound, output pixel i reads texel
    // clamp(floor(((i + 0.5) / 4 - 0.5) * 2 + 0.5) * 4), that is 0, 1, 3, 3.
    Shader::MaskFromLuminanceConstants scaled{0.25f, 0.75f, {2, 2}};
    // Point sampling picks whole texels, so the scaled mask is the unscaled one with its pixels
    // rearranged. For i = 2 the formula gives (0.125 * 2 + 0.5) * 4 = 3.
    const int texel[] = {0, 1, 3, 3};
    std::vector<V> zoomed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            zoomed.push_back(expected[texel[y] * w + texel[x]]);
    expectAll(draw(MediaGpu::shaders().maskFromLuminance, w, h, source.get(), MediaGpu::constants(scaled)),
              zoomed);

    // Equal limits: a hard step, never NaN.
    Shader::MaskFromLuminanceConstants step{0.5f, 0.5f, {1, 1}};
    // NaN equals neither 0 nor 1, so this comparison catches it as well.
    for (const auto& p :
         draw(MediaGpu::shaders().maskFromLuminance, w, h, source.get(), MediaGpu::constants(step)))
        EXPECT_TRUE(p.a == 0 || p.a == 1) << p.a;
}

namespace {

// Packs luma into r and the two signed chroma values into g and b; a grey gives zero chroma. Alpha
// is left 0, and callers set it themselves.
V luma(const V& c) {
    return V(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, -0.169f * c.r - 0.331f * c.g + 0.5f * c.b,
             0.5f * c.r - 0.419f * c.g - 0.081f * c.b, 0);
}
V fromLuma(float y, float cb, float cr) {
    return V(y + 1.402f * cr, y - 0.344f * cb - 0.714f * cr, y + 1.772f * cb, 0);
}

// The blend-mode formulas; `discarded` when the frame keeps its pixel.
V blendFormula(int mode, float alpha, const V& S, const V& D) {
    const float a = S.a, da = D.a;
    // Brings a premultiplied colour to alpha A while keeping its ratio of colour to alpha. An
    // empty q returns empty, which avoids the division by zero. In mode 20, a grey source of 0.5
    // at alpha 0.75 on white sums to 1.375 in all channels and is scaled back to 1.
    auto rescale = [](const V& q, float A) { return q.a > 0 ? q / q.a * A : V(); };
    switch (mode) {
    case 20:
        return rescale(S * alpha + D, std::min(a * alpha + da, 1.0f));
    case 21:
        return rescale(S * alpha + D * (1 - a * alpha), std::min(a * alpha + da, 1.0f));
    case 22:
        return rescale(S * alpha + D, std::max(da, a * alpha));
    case 23:
        // Erases: the source's alpha is taken off the frame's and its colour is ignored. A frame
        // alpha of 0.75 less 0.5 leaves 0.25, so the frame pixel is scaled to a third.
        return da > 0 ? D / da * std::max(da - a * alpha, 0.0f) : V();
    default:
        break;
    }
    auto each = [&](auto f) { return V(f(S.r, D.r), f(S.g, D.g), f(S.b, D.b), 0); };
    V c;
    switch (mode) {
    case 1:
        // s already contains the source alpha, so d is multiplied by a wherever the two are added,
        // subtracted or compared, to give them the same weight.
        c = each([&](float s, float d) { return s + d * a; });
        break;
    case 2:
        c = each([&](float s, float d) { return d * a - s; });
        break;
    case 3:
        c = each([&](float s, float d) { return s * d; });
        break;
    case 4:
        c = each([&](float s, float d) { return s + d * (a - s); });
        break;
    case 5:
        // The frame's colour chooses the branch, and both give s at d = 0.5, so there is no jump.
        // With s = 0.25 and a = 0.5, d = 0.25 gives 0.125 and d = 0.75 gives 0.375.
        c = each([&](float s, float d) { return d < 0.5f ? 2 * d * s : 2 * (s + d * (a - s)) - a; });
        break;
    case 6:
        c = each([&](float s, float d) { return std::max(s, a * d); });
        break;
    case 7:
        c = each([&](float s, float d) { return std::min(s, a * d); });
        break;
    case 8: {
        const V ys = luma(S), yd = luma(D * a);
        // Mode 8 takes luma from the source and chroma from the frame; mode 9 does the reverse.
        c = fromLuma(ys.r, yd.g, yd.b);
        break;
    }
    case 9: {
        const V ys = luma(S), yd = luma(D * a);
        c = fromLuma(yd.r, ys.g, ys.b);
        break;
    }
    case 10:
        // The upper bound is a, not 1, so the result remains a valid premultiplied colour.
        c = each([&](float s, float d) { return std::clamp(s + d * a - a, 0.0f, a); });
        break;
    case 11:
        c = each([&](float s, float d) { return std::clamp(2 * s + d * a - a, 0.0f, a); });
        break;
    case 12:
        c = each([&](float s, float d) { return std::fabs(d * a - s); });
        break;
    default:
        c = each([](float s, float) { return s; });
        break;
    }
    // Alpha is applied once, here, to colour and coverage together; the cases above work with the
    // unfaded source.
    return V(c.r, c.g, c.b, a) * alpha;
}

} // namespace

TEST_F(ShaderListTest, BlendModesCompositeByTheirFormulas) {
    Media::Direct3DService::DrawScope scope;
    const uint32_t w = 4, h = 4;
    auto sourcePixels = pattern(w, h, 31);
    sourcePixels[0] = {0.5f, 0.5f, 0.5f, 0.5f};
    sourcePixels[1] = {0.0005f, 0, 0, 0.0005f}; // discarded in every mode
    sourcePixels[2] = {0.25f, 0.125f, 0.5f, 0.5f};
    auto framePixels = pattern(w, h, 37);
    framePixels[0] = {1, 1, 1, 1};
    framePixels[2] = {0, 0, 0, 0}; // an empty frame pixel
    auto source = MediaGpu::picture(w, h, sourcePixels);
    auto frameCopy = MediaGpu::picture(w, h, framePixels);
    // The value 0.0005 is not exact in half precision, so the expected results are computed from
    // the pixels as stored on the GPU.
    sourcePixels = MediaGpu::read(*source);
    framePixels = MediaGpu::read(*frameCopy);
    auto& service = MediaGpu::service();
    // With alpha 0 the composites of modes 20 to 22 are empty where the frame is: no division by 0.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 99})
        for (const float alpha : {0.75f, 0.0f})
            for (const bool offset : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << " alpha " << alpha << (offset ? " offset" : ""));
                const int dx = offset ? 1 : 0, dy = offset ? 1 : 0;
                Shader::BlendModeConstants k{mode, alpha, {dx, dy}};
                auto target = MediaGpu::frame(w, h);
                // The target starts as the frame itself, so a pixel the shader discards shows the
                // frame's colour. The shader reads the frame from the separate copy while it draws
                // into the target.
                service.context->copyTexture(target->texture, frameCopy->texture);
                service.context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, MediaGpu::constants(k));
                auto& shader = offset ? MediaGpu::shaders().blendModesOffset : MediaGpu::shaders().blendModes;
                shader.drawTwoToRenderBuffer(*target, *source, *frameCopy);
                auto out = MediaGpu::read(*target);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t sx = x + dx, sy = y + dy;
                        // Source pixels beyond the edge count as empty. Their alpha is below the
                        // discard limit, so with the offset the right column and bottom row keep
                        // the frame.
                        const V S = sx < w && sy < h ? V(sourcePixels[sy * w + sx]) : V();
                        const V D = framePixels[y * w + x];
                        // The discard looks at the source alpha before the alpha constant is
                        // applied. With alpha 0, a visible source pixel in modes 0 to 12 therefore
                        // writes transparent black instead of keeping the frame, as no blend state
                        // is passed.
                        const V expected = S.a < 0.001f ? D : blendFormula(mode, alpha, S, D);
                        const Pixel& p = out[y * w + x];
                        ASSERT_FALSE(std::isnan(p.r) || std::isnan(p.g) || std::isnan(p.b) ||
                                     std::isnan(p.a));
                        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                        MediaGpu::expectPixel(p, expected, 6e-3f);
                    }
            }
}

TEST_F(ShaderListTest, MultiplyModeThenOverGivesWhite) {
    Media::Direct3DService::DrawScope scope;
    auto source = MediaGpu::filled(1, 1, {0.5f, 0.5f, 0.5f, 0.5f});
    auto frameCopy = MediaGpu::filled(1, 1, {1, 1, 1, 1});
    auto target = MediaGpu::frame(1, 1);
    auto& service = MediaGpu::service();
    service.context->copyTexture(target->texture, frameCopy->texture);
    // Mode 3 multiplies 0.5 by 1 and keeps alpha 0.5; the over blend then adds half of the white
    // frame, 0.5 + 1 * (1 - 0.5) = 1.
    Shader::BlendModeConstants k{3, 1, {}};
    service.context->setConstantBuffer(Gpu::ShaderStage::Pixel, 0, MediaGpu::constants(k));
    auto& over = *(*MediaGpu::shared().blends)[0].createResource();
    MediaGpu::shaders().blendModes.drawTwoToRenderBuffer(*target, *source, *frameCopy, &over);
    MediaGpu::expectPixel(MediaGpu::read(*target)[0], {1, 1, 1, 1});
}

namespace {

// Unlike blendFormula, this includes the composite over the old pixel, because the compute shaders
// write the final value themselves. Modes outside 0 to 3 replace the pixel. With C.r = 0.25, C.a =
// 0.5 and D.r = 0.25, red becomes 0.5 in mode 1, 0 in mode 2 and 0.1875 in mode 3.
V pixelBlend(int mode, const V& C, const V& D) {
    const V under = D * (1 - C.a);
    switch (mode) {
    case 0:
        return C + under;
    case 1:
        return V(D.r * C.a + C.r, D.g * C.a + C.g, D.b * C.a + C.b, C.a) + under;
    case 2:
        return V(D.r * C.a - C.r, D.g * C.a - C.g, D.b * C.a - C.b, C.a) + under;
    case 3:
        return V(D.r * C.r, D.g * C.g, D.b * C.b, C.a) + under;
    default:
        return C;
    }
}

} // namespace

TEST_F(ShaderListTest, PixelComputeShadersBlendOnePixel) {
    Media::Direct3DService::DrawScope scope;
    auto& service = MediaGpu::service();
    auto& list = MediaGpu::shaders();
    const std::vector<Pixel> start = {
        {0.5f, 0.25f, 0, 0.5f}, {0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0}, {0.125f, 0, 0.25f, 0.25f}};
    for (int mode : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        auto dst = MediaGpu::picture(2, 2, start);
        auto src = MediaGpu::picture(
            2, 2, {{0.25f, 0.25f, 0.25f, 0.5f}, {1, 0, 0, 1}, {0, 0.5f, 0, 0.5f}, {0, 0, 0, 0}});
        // The picture stays bound at slot 0 for the three dispatches below. They write pixels 1, 2
        // and 3 in turn, so each expectation can still start from the original value of its pixel.
        service.setComputeUnorderedAccessView(0, *dst);

        Shader::PutPixelConstants put{{0.25f, 0.125f, 0.5f, 0.5f}, {1, 0}, mode, 0};
        service.context->setConstantBuffer(Gpu::ShaderStage::Compute, 0, MediaGpu::constants(put));
        list.putPixel.dispatch(1, 1, 1);
        auto out = MediaGpu::read(*dst);
        MediaGpu::expectPixel(out[1], pixelBlend(mode, V(0.25f, 0.125f, 0.5f, 0.5f), start[1]));
        MediaGpu::expectPixel(out[0], start[0]);

        // The destination comes first and the source second: pixel (0, 0) is blended into (0, 1),
        // which is index 2. It relies on pixel 0 being untouched by the step before.
        Shader::CopyPixelConstants within{{0, 1}, {0, 0}, mode, {}};
        service.context->setConstantBuffer(Gpu::ShaderStage::Compute, 0, MediaGpu::constants(within));
        list.copyPixelWithin.dispatch(1, 1, 1);
        MediaGpu::expectPixel(MediaGpu::read(*dst)[2], pixelBlend(mode, start[0], start[2]));

        Shader::CopyPixelConstants between{{1, 1}, {0, 1}, mode, {}};
        service.context->setConstantBuffer(Gpu::ShaderStage::Compute, 0, MediaGpu::constants(between));
        service.setComputeUnorderedAccessView(1, *src);
        list.copyPixel.dispatch(1, 1, 1);
        MediaGpu::expectPixel(MediaGpu::read(*dst)[3], pixelBlend(mode, V(0, 0.5f, 0, 0.5f), start[3]));
        // Both slots are emptied before dst and src go out of scope at the end of the round.
        service.context->setComputeUnorderedAccess(0, nullptr);
        service.context->setComputeUnorderedAccess(1, nullptr);
    }
}

TEST_F(ShaderListTest, PremultiplyThenUnpremultiplyRestoresStraightColour) {
    // No alpha is 0 here, since unpremultiply gives black for such a pixel and the straight colour
    // could not come back. Pixel 1 goes to {0.25, 0, 0.1875, 0.25} and returns to {1, 0, 0.75,
    // 0.25}.
    const std::vector<Pixel> straight = {
        {0.5f, 0.25f, 1, 0.5f}, {1, 0, 0.75f, 0.25f}, {0.125f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.75f}};
    auto source = MediaGpu::picture(2, 2, straight);
    auto premultiplied = ResourceBuffer::makeUnique(2, 2, Dxgi::R16G16B16A16_FLOAT);
    MediaGpu::shaders().premultiply.drawToResourceBuffer(*premultiplied, *source);
    auto back = ResourceBuffer::makeUnique(2, 2, Dxgi::R16G16B16A16_FLOAT);
    MediaGpu::shaders().unpremultiply.drawToResourceBuffer(*back, *premultiplied);
    auto out = MediaGpu::read(*back);
    for (size_t i = 0; i < straight.size(); ++i)
        MediaGpu::expectPixel(out[i], straight[i]);
}
