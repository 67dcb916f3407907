// Keeps the picture where its blurred alpha stays high, so the transparent borders turn soft.
Texture2D<float4> source : register(t0);
Texture2D<float4> blurred : register(t1);
float4 main(float4 position : SV_Position) : SV_Target0 {
    int3 p = int3(int2(position.xy), 0);
    float4 c = source.Load(p);
    return c * saturate(2 * blurred.Load(p).a * c.a - 1);
}
