// The waveform: each column lights the cells between its level and the next column's, with a soft edge
// towards the levels before and after.
#include "WaveImage.hlsli"

float levelAt(int k) {
    return trunc(float(res.y) * (0.5 + valueAt(k) * vol));
}

// A 0 / 0 edge gives 0: saturate would keep a NaN undefined on this device.
float ratio(float n, float d) {
    return d == 0 ? 0 : n / d;
}

float4 main(float4 position : SV_Position) : SV_Target0 {
    const float u = float(res.x) * position.x / float(size.x);
    const float v = float(res.y) * position.y / float(size.y);
    if (inGap(u, v))
        return float4(0, 0, 0, 0);
    const int cx = int(trunc(u));
    const float cy = trunc(v);
    const float A = levelAt(cx - 1);
    const float B = levelAt(cx);
    const float D = levelAt(cx + 1);
    const float E = levelAt(cx + 2);
    if ((B <= cy && cy <= D + 1) || (D <= cy && cy <= B + 1))
        return color;
    float base = 0;
    if (A <= cy && cy <= B + 1)
        base = ratio(cy - A, B + 1 - A);
    else if (B <= cy && cy <= A + 1)
        base = ratio(cy - A - 1, B - A - 1);
    float x = base;
    if (D <= cy && cy <= E + 1)
        x = ratio(cy - E - 1, D - E - 1) + base;
    else if (E <= cy && cy <= D + 1)
        x = ratio(cy - E, D + 1 - E) + base;
    return color * saturate(x);
}
