// Alternate bands of the picture slide apart: rows by offsetX, then columns by offsetY.
#include "Common.hlsli"
cbuffer Constants : register(b0) {
    uint offsetX;
    uint offsetY;
    uint divide;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    int2 size = sizeOf(source);
    uint row = (uint(p.y) * divide) / uint(size.y);
    int sx = p.x + int(offsetX) * ((row & 1) == 0 ? -1 : 1);
    uint column = (uint(sx) * divide) / uint(size.x);
    int sy = p.y + int(offsetY) * ((column & 1) == 0 ? -1 : 1);
    if (sx < 0 || sy < 0 || sx >= size.x || sy >= size.y)
        discard;
    return load(source, int2(sx, sy));
}
