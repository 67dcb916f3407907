// The flat pass of blend mode 0 for a picture of one colour: its colour where the filtered sample with a
// transparent border would find it, faded over the last half texel of each edge as that sample fades,
// without a texture fetch. Inside the picture the weights add up to 1, so it also serves the texel copy.
cbuffer Constant : register(b0) {
    row_major float4x4 projection;
    float alpha;
    int blend;
    float2 pictureSize;
};
cbuffer Solid : register(b1) { float4 colour; };

// How much of a linear sample at u falls on texels of a row of `size` texels.
float inside(float u, float size) {
    const float s = u * size - 0.5;
    const float i = floor(s);
    const float f = s - i;
    return (i >= 0 && i < size ? 1 - f : 0) + (i >= -1 && i < size - 1 ? f : 0);
}

float4 main(float4 position : SV_Position, float3 uvAlpha : TEXCOORD0) : SV_Target0 {
    return colour * (inside(uvAlpha.x, pictureSize.x) * inside(uvAlpha.y, pictureSize.y) * uvAlpha.z);
}
