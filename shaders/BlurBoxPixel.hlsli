// The pixel program of a box pass: 2·range + 1 reads per pixel.
#include "BlurBox.hlsli"
Texture2D<float4> source : register(t0);

float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = int2(position.xy);
    int at = AXIS == 0 ? p.x : p.y;
    int lane = AXIS == 0 ? p.y : p.x;
    int end = lastOnAxis(source);
    float4 sum = 0;
    for (int k = firstOf(at); k <= firstOf(at) + 2 * range; ++k)
        sum += readAlong(source, k, lane, end);
    return sum * divide;
}
