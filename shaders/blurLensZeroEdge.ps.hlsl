#define SAMPLED false
#include "BlurLens.hlsli"
float4 readAt(float2 p) { return source.Load(int3(int2(p), 0)); }
