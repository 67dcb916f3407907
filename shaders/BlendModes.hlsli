#include "Common.hlsli"

float3 toYCbCr(float3 c) {
    return float3(dot(c, lumaWeights), dot(c, float3(-0.169, -0.331, 0.5)), dot(c, float3(0.5, -0.419, -0.081)));
}

float3 fromYCbCr(float3 y) {
    return float3(y.x + 1.402 * y.z, y.x - 0.344 * y.y - 0.714 * y.z, y.x + 1.772 * y.y);
}

// Divides the composite by its alpha and scales it to the new alpha; nothing for an empty composite.
float4 rescale(float4 q, float alpha) { return q.a > 0 ? q / q.a * alpha : float4(0, 0, 0, 0); }

// S and D premultiplied; S the object's pixel, D the frame's.
float4 blendPixel(int mode, float alpha, float4 S, float4 D) {
    float3 s = S.rgb, d = D.rgb;
    float a = S.a, da = D.a;
    if (mode == 20)
        return rescale(S * alpha + D, min(a * alpha + da, 1));
    if (mode == 21)
        return rescale(S * alpha + D * (1 - a * alpha), min(a * alpha + da, 1));
    if (mode == 22)
        return rescale(S * alpha + D, max(da, a * alpha));
    if (mode == 23)
        return da > 0 ? D / da * max(da - a * alpha, 0) : float4(0, 0, 0, 0);

    float3 c = s;
    switch (mode) {
    case 1: c = s + d * a; break;
    case 2: c = d * a - s; break;
    case 3: c = s * d; break;
    case 4: c = s + d * (a - s); break;
    case 5: c = d < 0.5 ? 2 * d * s : 2 * (s + d * (a - s)) - a; break;
    case 6: c = max(s, a * d); break;
    case 7: c = min(s, a * d); break;
    case 8: c = fromYCbCr(float3(toYCbCr(s).x, toYCbCr(a * d).yz)); break;
    case 9: c = fromYCbCr(float3(toYCbCr(a * d).x, toYCbCr(s).yz)); break;
    case 10: c = clamp(s + d * a - a, 0, a); break;
    case 11: c = clamp(2 * s + d * a - a, 0, a); break;
    case 12: c = abs(d * a - s); break;
    default: break;
    }
    return float4(c, a) * alpha;
}
