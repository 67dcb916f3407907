// Rebuilds the rows of one field from their neighbours (type 0 or 1), or blends each row with both
// neighbours (type 2); rows clamped to the picture.
#include "Common.hlsli"
cbuffer Constants : register(b0) { int type; };

float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    int last = sizeOf(source).y - 1;
    float4 above = load(source, int2(p.x, max(p.y - 1, 0)));
    float4 below = load(source, int2(p.x, min(p.y + 1, last)));
    if (type == 2)
        return (2 * load(source, p) + above + below) * 0.25;
    if ((p.y & 1) != type)
        return (above + below) * 0.5;
    return load(source, p);
}
