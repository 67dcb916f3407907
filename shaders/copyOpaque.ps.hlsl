#include "Common.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 { return float4(load(source, pixelOf(position)).rgb, 1); }
