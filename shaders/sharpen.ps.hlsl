// Unsharp masking against a blurred copy; the colour stays premultiplied.
Texture2D<float4> source : register(t0);
Texture2D<float4> blurred : register(t1);
cbuffer Constants : register(b0) { float level; };

float4 main(float4 position : SV_Position) : SV_Target0 {
    int3 p = int3(position.xy, 0);
    float4 c = source.Load(p);
    float3 rgb = c.rgb + (c.rgb - blurred.Load(p).rgb) * level;
    return float4(clamp(rgb, 0, c.a), c.a);
}
