#include "ColorChangeShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float4 k = load(keyMap, p);
    return changed(p, k, k.w);
}
