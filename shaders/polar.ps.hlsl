// Wraps the picture round the target's centre: the picture's columns run round the circle, its rows
// outward from the hole of the centre width to the rim.
#include "Common.hlsli"
// Sampler 0: linear, U mirrored, V outside transparent.
cbuffer Constants : register(b0) {
    float rsize;  // the rim's radius
    float offset; // the centre width
    float pix;    // the turn of the first column, 3.5π plus the rotation
    float pia;    // the swirl's turn per pixel towards the centre
    float pio;    // the swirl's widening of the footprint along the row
    float kx;     // source columns per radian
    float ky;     // source rows per pixel of radius
};
static const float pi2 = 6.283185307;
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 size = float2(sizeOf(source));
    float2 d = position.xy - rsize;
    float r = length(d);
    float u = (pia * (rsize - r) + pix - atan2(d.y, d.x)) * kx;
    u -= size.x * trunc(u / size.x);
    if (u < 0)
        u += size.x;
    float v = r * ky - offset;
    // Columns squeeze together towards the centre: their spread across one pixel.
    float footprint = kx / max(r, 1) * 1.414213562 + pio;
    if (abs(footprint) < 1.05)
        return source.Sample(sampler0, float2(u, v) / size);
    int n = int(min(abs(footprint) * 0.5 + 1.5, 16));
    float step = footprint / n;
    float2 gradient = float2(step, 0.5) / size;
    float4 sum = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < n; ++i) {
            float2 at = float2(u - footprint / 2 + (i + 0.5) * step, v - 0.25 + 0.5 * j);
            sum += source.SampleGrad(sampler0, at / size, float2(gradient.x, 0), float2(0, gradient.y));
        }
    return sum / (2 * n);
}
