#include "Common.hlsli"
cbuffer Constants : register(b0) { float alpha; };
float4 main(float4 position : SV_Position) : SV_Target0 { return load(source, pixelOf(position)) * alpha; }
