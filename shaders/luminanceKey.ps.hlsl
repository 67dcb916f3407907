#include "Common.hlsli"
cbuffer Constants : register(b0) {
    int type;
    float offset; // the reference luma
    float range;
};

// How much of the pixel stays, from q = (luma - offset) / range.
float kept(float q) {
    switch (type) {
    case 0: return q + 1;
    case 1: return 1 - q;
    case 2: return 1 - abs(q);
    case 3: return 1 - abs(q) >= 0 ? 1 : 0;
    case 4: return abs(q);
    case 5: return abs(q) >= 1 ? 1 : 0;
    default: return 0;
    }
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    if (c.a < 0.001)
        return c;
    float d = dot(c.rgb / c.a, lumaWeights) - offset;
    // A range of 0 divides by zero: ±infinity keeps the sign, 0 / 0 keys the pixel out.
    if (range == 0 && d == 0)
        return 0;
    float q = range == 0 ? sign(d) * 1e30 : d / range;
    return c * saturate(kept(q));
}
