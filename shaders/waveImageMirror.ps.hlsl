// The mirrored bar spectrum: the cells are counted from the middle line out to both edges, and the middle
// row is always lit.
#include "WaveImage.hlsli"

float4 main(float4 position : SV_Position) : SV_Target0 {
    const float u = float(res.x) * position.x / float(size.x);
    const float v = float(res.y) * abs(float(size.y) - 2 * position.y) / float(size.y);
    if (inGap(u, v))
        return float4(0, 0, 0, 0);
    const float m = trunc(float(res.y) * valueAt(int(trunc(u))) * vol);
    return trunc(v) <= m ? color : float4(0, 0, 0, 0);
}
