#include "ChromaKeyShared.hlsli"
float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = pixelOf(position);
    float w = load(keyMap, p).w;
    if (w < 0.001)
        return 0;
    return keyed(p, w);
}
