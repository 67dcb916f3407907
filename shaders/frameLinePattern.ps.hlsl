// The band tiles the pattern from the target's top-left corner.
#include "FrameLine.hlsli"
Texture2D<float4> pattern : register(t1);
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 size;
    pattern.GetDimensions(size.x, size.y);
    int2 p = int2(position.xy);
    return frameLine(position, pattern.Load(int3(p % size, 0)));
}
