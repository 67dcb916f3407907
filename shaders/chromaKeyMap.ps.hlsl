// Per pixel: x the correction weight, yz its Cb and Cr, w the key alpha (0 inside the key's range).
#include "ChromaKeyShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    float4 c = load(source, pixelOf(position));
    if (c.a < 0.001)
        return 0;
    float2 chroma = toYCbCr(c.rgb / c.a).yz;
    // A grey has no hue: atan2(0, 0) is left undefined by SPIR-V.
    float h = all(chroma == 0) ? 0 : atan2(chroma.y, chroma.x) / 3.14159265;
    float dh = abs(h - keyH);
    if (dh >= 1)
        dh = 2 - dh;
    float s = length(chroma);
    float hueOut = max(dh - lenH, 0);
    float w = min(8 * (hueOut + max(abs(s - keyS) - lenS, 0)), 1);
    float x = max(abs(keyS - s) / keyS, 8 * hueOut);
    return float4(x, chroma, w);
}
