#define SAMPLED false
#include "BlurLens.hlsli"
float4 readAt(float2 p) {
    uint w, h;
    source.GetDimensions(w, h);
    return source.Load(int3(clamp(int2(p), int2(0, 0), int2(w, h) - 1), 0));
}
