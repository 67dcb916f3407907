// The lens blur: the picture weighted by a figure mask of sampleNum x sampleNum. Mask row j reads
// the picture row one step above row j - 1, so the figure lands upside down.
Texture2D<float4> source : register(t0);
Texture2D<float4> mask : register(t1);
SamplerState sampler0 : register(s0);
cbuffer Constants : register(b0) {
    float2 ratio; // 1 / the picture's size before downscaling (sampled program)
    float2 step;  // between samples (sampled program; one pixel in the others)
    float2 offset;
    int sampleNum;
};

float4 readAt(float2 p);

float4 main(float4 position : SV_Position) : SV_Target0 {
    float2 p = SAMPLED ? position.xy * ratio + offset : position.xy + offset;
    float2 d = SAMPLED ? step : float2(1, 1);
    float4 sum = 0;
    float total = 0;
    float2 q = p;
    for (int j = 0; j < sampleNum; ++j) {
        q.y -= d.y;
        q.x = p.x;
        for (int i = 0; i < sampleNum; ++i) {
            float w = mask.Load(int3(i, j, 0)).a;
            sum += w * readAt(q);
            total += w;
            q.x += d.x;
        }
    }
    return total > 0 ? sum / total : float4(0, 0, 0, 0);
}
