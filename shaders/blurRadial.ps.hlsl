// Each pixel averages the picture along the line from itself toward the centre.
Texture2D<float4> source : register(t0);
cbuffer Constants : register(b0) {
    int sampleNum;
    float sampleStep; // the share of the way to the centre between two samples
    float2 center;    // in source pixels
    float2 offset;    // of the target's origin in source pixels
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = position.xy + offset;
    float2 d = (center - p) * sampleStep;
    float4 sum = 0;
    for (int i = 0; i < sampleNum; ++i)
        sum += source.Load(int3(int2(p + d * i), 0));
    return sum / sampleNum;
}
