// Lightens the colour where the shape lies towards -step and darkens it where it lies towards step.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    float2 step;
    float depth;
    int sampleNum;
};

float alphaAt(float2 p) { return load(source, int2(p)).a; }

float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    if (c.a < 0.001)
        return c;
    float s = 0;
    for (int i = 1; i <= sampleNum; ++i)
        s += alphaAt(position.xy + i * step) - alphaAt(position.xy - i * step);
    return float4(saturate(c.rgb / c.a + s * depth) * c.a, c.a);
}
