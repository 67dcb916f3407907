// Per pixel, the key map's alpha summed over the column of the neighbourhood.
#include "Common.hlsli"
cbuffer Constants : register(b0) { int range; };
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float sum = 0;
    for (int k = -range; k <= range; ++k)
        sum += load(source, p + int2(0, k)).a;
    return float4(sum, 0, 0, 0);
}
