// The constants of the chroma key programs and of the colour-range change's key map.
#include "BlendModes.hlsli"
Texture2D<float4> keyMap : register(t1);
Texture2D<float4> columnSums : register(t2); // of the key alpha over the neighbourhood's height
cbuffer Constants : register(b0) {
    float keyH; // hue of the key over π, -1 ... 1
    float keyS; // saturation of the key, at least 0.001
    float lenH;
    float lenS;
    float keyU;
    float keyV;
    int range; // of the neighbourhood
    float divie; // 1 / (2·range + 1)²
    float correct;
    float transparent;
};

// The key alpha thinned near keyed pixels: each pixel loses what its neighbourhood lacks.
float erodedKey(int2 p, float w) {
    float sum = 0;
    for (int k = -range; k <= range; ++k)
        sum += load(columnSums, p + int2(k, 0)).r;
    return max((w * divie * sum - 1) * range + 1, 0);
}

// The colour pushed away from the key by the correction weight x (0 < x < 1), at luma y.
float3 corrected(float y, float2 chroma, float x) {
    float2 key = float2(keyU, keyV);
    float2 uv = clamp((chroma - key) / x + key, -0.5, 0.5);
    return fromYCbCr(float3(y, uv));
}

float4 keyed(int2 p, float w) {
    float4 k = load(keyMap, p);
    w *= min(max(k.x, transparent), 1);
    float4 c = load(source, p);
    float x = k.x * correct;
    if (x < 0.001 || x >= 1)
        return w * c;
    float y = dot(c.rgb / c.a, lumaWeights);
    return w * float4(corrected(y, k.yz, x) * c.a, c.a);
}
