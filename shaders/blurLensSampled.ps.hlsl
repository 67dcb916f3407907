#define SAMPLED true
#include "BlurLens.hlsli"
float4 readAt(float2 p) { return source.SampleLevel(sampler0, p, 0); }
