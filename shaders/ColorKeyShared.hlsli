#include "BlendModes.hlsli"
cbuffer Constants : register(b0) {
    float3 key; // luma, Cb, Cr
    int range;  // of the neighbourhood
    float3 len; // half sides of the key's box
    float divie; // 1 / (2·range + 1)²
};
