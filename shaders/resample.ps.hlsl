#include "Common.hlsli"
cbuffer Constants : register(b0) { float2 inverseRatio; }; // source pixels per output pixel
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 size = float2(sizeOf(source));
    float2 uv = position.xy * inverseRatio / size;
    if (all(abs(inverseRatio) < 1.05))
        return source.Sample(sampler0, uv);
    // Shrinking: average a grid of samples over the output pixel's footprint.
    float2 footprint = inverseRatio / size;
    int2 n = int2(min(abs(inverseRatio) * 0.5 + 1.5, 16));
    float2 d = footprint / float2(n);
    float2 first = uv - footprint / 2 + d / 2;
    float4 sum = 0;
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x)
            sum += source.SampleGrad(sampler0, first + d * float2(x, y), float2(d.x, 0), float2(0, d.y));
    return sum / (n.x * n.y);
}
