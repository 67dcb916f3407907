#include "Common.hlsli"
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 { return source.Sample(sampler0, uv); }
