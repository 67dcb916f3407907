#include "BoxSum.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 { return boxSum(position, int2(1, 0)); }
