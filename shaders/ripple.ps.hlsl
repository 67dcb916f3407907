// Rings travel out from the centre; inside a ring each pixel reads the picture along its radius.
#include "Common.hlsli"
// Sampler 0: linear, outside transparent.
cbuffer Constants : register(b0) {
    float2 center;
    float2 multiply; // 1 / the wave length, half the height
    float offset;    // how far the front ring has travelled
    int rippleNum;   // the ring slots drawn, 0 for all
    int interval;    // every interval-th slot holds a ring
    int amplifier;   // slots over which the rings grow (> 0) or fade (< 0)
};
static const float pi2 = 6.283185307;
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 size = float2(sizeOf(source));
    float2 d = position.xy - center;
    float r = length(d);
    if (r <= 0)
        return load(source, pixelOf(position));
    float s = (offset - r) * multiply.x;
    int k = int(s) - (s < 0 ? 1 : 0);
    bool outside = rippleNum > 0 && (k < 0 || k >= rippleNum);
    bool empty = interval > 0 && k % interval != 0;
    if (outside || empty)
        return load(source, pixelOf(position));
    float f = (cos(pi2 * (s - k)) - 1) * multiply.y / r;
    if (amplifier > 0 && k < amplifier)
        f *= float(k) / amplifier;
    if (amplifier < 0)
        f = k < -amplifier ? f * (float(k) / -amplifier - 1) : 0;
    return source.Sample(sampler0, (position.xy + d * f) / size);
}
