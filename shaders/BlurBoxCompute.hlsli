// The compute program of a box pass: each thread keeps a running sum along one line, so the cost per
// pixel does not grow with the range. A group takes kLines neighbouring lines side by side, which lets a
// CPU rasterizer run them in its vector lanes.
#include "BlurBox.hlsli"
Texture2D<float4> source : register(t0);
[[spv::format_rgba16f]] RWTexture2D<float4> target : register(u0);

#define kLines 32

[numthreads(kLines, 1, 1)] void main(uint3 id : SV_DispatchThreadID) {
    int lane = int(id.x);
    if (lane >= (AXIS == 0 ? height : width))
        return;
    int length = AXIS == 0 ? width : height;
    int end = lastOnAxis(source);
    // Centred passes lead by range pixels, growing ones by none.
    int lead = EDGE == 0 ? 0 : range;
    float4 sum = 0;
    for (int k = -lead; k < lead; ++k)
        sum += readAlong(source, k, lane, end);
    for (int x = 0; x < length; ++x) {
        sum += readAlong(source, x + lead, lane, end);
        target[along(x, lane)] = sum * divide;
        sum -= readAlong(source, firstOf(x), lane, end);
    }
}
