// Shared declarations of the built-in pixel shaders.
Texture2D<float4> source : register(t0);
Texture2D<float4> frame : register(t1);
SamplerState sampler0 : register(s0);

int2 pixelOf(float4 position) { return int2(position.xy); }

float4 load(Texture2D<float4> picture, int2 p) { return picture.Load(int3(p, 0)); }

int2 sizeOf(Texture2D<float4> picture) {
    uint width, height;
    picture.GetDimensions(width, height);
    return int2(width, height);
}

static const float3 lumaWeights = float3(0.299, 0.587, 0.114);
