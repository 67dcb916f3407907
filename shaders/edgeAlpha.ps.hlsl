#include "Edge.hlsli"
float edgeOf(float4 gx, float4 gy) { return magnitude(gx, gy, float4(0, 0, 0, 1)); }
