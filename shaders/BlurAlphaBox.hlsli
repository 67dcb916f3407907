#include "BlurShared.hlsli"
Texture2D<float4> source : register(t0);

float4 main(float4 position : SV_Position) : SV_Target0 {
    int2 p = int2(position.xy);
    int2 axis = AXIS == 0 ? int2(1, 0) : int2(0, 1);
    int reach = AXIS == 0 ? range.x : range.y;
    float sum = 0;
    for (int k = -reach; k <= reach; ++k)
        sum += source.Load(int3(p + axis * k, 0)).a;
    return float4(0, 0, 0, sum * (AXIS == 0 ? divide.x : divide.y));
}
