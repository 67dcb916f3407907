// Fades the picture toward its edges over range pixels per axis.
#include "BlurShared.hlsli"
Texture2D<float4> source : register(t0);

float fadeOf(float inside, int reach) {
    if (reach <= 0)
        return 0;
    float t = saturate(inside / reach);
    return 1 - t * t * (3 - 2 * t);
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    uint w, h;
    source.GetDimensions(w, h);
    float fx = fadeOf(min(position.x, w - position.x), range.x);
    float fy = fadeOf(min(position.y, h - position.y), range.y);
    return source.Load(int3(int2(position.xy), 0)) * max(0, 1 - sqrt(fx * fx + fy * fy));
}
