// A line blur with weights falling off as 1 - i²/N² on both sides of the pixel.
Texture2D<float4> source : register(t0);
cbuffer Constants : register(b0) {
    float2 offset; // of the target's origin in source pixels
    float2 step;
    float stepRatio; // of the backward steps to the forward ones
    int sampleNum;
};
float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = position.xy + offset;
    float n2 = float(sampleNum) * sampleNum;
    float4 sum = source.Load(int3(int2(p), 0));
    float total = 1;
    for (int i = 1; i < sampleNum; ++i) {
        float w = 1 - i * i / n2;
        sum += w * source.Load(int3(int2(p + step * i), 0));
        sum += w * source.Load(int3(int2(p - step * (i * stepRatio)), 0));
        total += 2 * w;
    }
    return sum / total;
}
