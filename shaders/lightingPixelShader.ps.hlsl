// Lights a layer from its normal and depth pictures; the caller multiplies the frame by the output.
Texture2D<float4> normals : register(t0);
Texture2D<float> depths : register(t1);
Texture2D<float2> shadow0 : register(t2);
Texture2D<float2> shadow1 : register(t3);
Texture2D<float2> shadow2 : register(t4);
Texture2D<float2> shadow3 : register(t5);
Texture2D<float2> shadow4 : register(t6);
Texture2D<float2> shadow5 : register(t7);
Texture2D<float2> shadow6 : register(t8);
Texture2D<float2> shadow7 : register(t9);
SamplerState sampler0 : register(s0);

cbuffer Constant : register(b0) {
    row_major float4x4 projection[8]; // per light: pixel position and depth to the light's clip space
    // Eight 48-byte light records as three rows each: (type, pos), col, (range, depth, dummy).
    float4 source[24];
    int lightNum;
    float3 ambient;
};

static const int typeDirectional = 1;
static const int typeShadowed = 2;

// A zero vector stays zero instead of becoming NaN.
float3 safeNormalize(float3 v) {
    const float lengthSquared = dot(v, v);
    return lengthSquared > 0 ? v * rsqrt(lengthSquared) : float3(0, 0, 0);
}

float2 shadowTexel(int i, float2 uv) {
    switch (i) {
    case 0: return shadow0.SampleLevel(sampler0, uv, 0);
    case 1: return shadow1.SampleLevel(sampler0, uv, 0);
    case 2: return shadow2.SampleLevel(sampler0, uv, 0);
    case 3: return shadow3.SampleLevel(sampler0, uv, 0);
    case 4: return shadow4.SampleLevel(sampler0, uv, 0);
    case 5: return shadow5.SampleLevel(sampler0, uv, 0);
    case 6: return shadow6.SampleLevel(sampler0, uv, 0);
    default: return shadow7.SampleLevel(sampler0, uv, 0);
    }
}

float2 shadowSize(int i) {
    uint width = 1, height = 1;
    switch (i) {
    case 0: shadow0.GetDimensions(width, height); break;
    case 1: shadow1.GetDimensions(width, height); break;
    case 2: shadow2.GetDimensions(width, height); break;
    case 3: shadow3.GetDimensions(width, height); break;
    case 4: shadow4.GetDimensions(width, height); break;
    case 5: shadow5.GetDimensions(width, height); break;
    case 6: shadow6.GetDimensions(width, height); break;
    default: shadow7.GetDimensions(width, height); break;
    }
    return float2(max(width, 1), max(height, 1));
}

// Variance shadow test of light i for the pixel at `pixel` with depth d.
float shadowFactor(int i, float2 pixel, float d) {
    const float4 p = mul(projection[i], float4(pixel, d, 1));
    const float3 l = p.xyz / p.w;
    const float2 uv = l.xy * 0.5 + 0.5;
    const float2 texel = 1 / shadowSize(i);
    static const float weights[5] = {1, 4, 6, 4, 1};
    float2 moments = 0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            moments += weights[x + 2] * weights[y + 2] * shadowTexel(i, uv + float2(x, y) * texel);
    moments /= 256;
    if (l.z < moments.x)
        return 1;
    const float variance = saturate(moments.y - moments.x * moments.x + 0.0001);
    const float distance = l.z - moments.x;
    return variance / (variance + distance * distance);
}

// The share of a light from direction L: specular (GGX distribution, height-correlated visibility,
// Schlick's Fresnel) plus the diffuse rest.
float lightTerm(float3 N, float3 V, float3 L, float r2) {
    const float3 H = safeNormalize(V + L);
    const float F = 0.04 + 0.96 * pow(1 - saturate(dot(H, L)), 5);
    const float NdotL = saturate(dot(N, L));
    const float NdotH = saturate(dot(N, H));
    const float NdotV = saturate(dot(N, V));
    const float g = NdotH * NdotH * (r2 - 1) + 1;
    const float distribution = r2 / (g * g);
    const float visibility = 0.5 / (NdotL * sqrt(NdotV * NdotV * (1 - r2) + r2) +
                                    NdotV * sqrt(NdotL * NdotL * (1 - r2) + r2) + 0.00001);
    return (distribution * visibility * F + (1 - F)) * NdotL;
}

// What light i adds at a pixel; nothing past the frame's lights or for an ambient record. No branch
// tests the constants alone: a driver may then build a shader of its own for every constant buffer
// bound and keep each one, and this pass binds new constants every frame.
float4 lightShare(int i, float3 N, float3 V, float r2, float2 pixel, float d) {
    const int type = asint(source[i * 3].x);
    const bool lit = i < lightNum && (type == typeDirectional || type == typeShadowed);
    const float3 L = source[i * 3].yzw;
    const float4 contribution = lit ? source[i * 3 + 1] * lightTerm(N, V, L, r2) : float4(0, 0, 0, 0);
    // Only where the light adds something is its shadow map read.
    if (type == typeShadowed && any(contribution != 0))
        return contribution * shadowFactor(i, pixel, d);
    return contribution;
}

float4 main(float4 position : SV_Position, float3 ray : NORMAL0) : SV_Target0 {
    const int3 P = int3(int2(position.xy), 0);
    const float4 nb = normals.Load(P);
    if (nb.w < 0)
        discard;
    const float d = depths.Load(P);
    const float3 V = safeNormalize(ray);
    const float3 N = safeNormalize(nb.xyz);
    const float r = (1 - nb.w) * (1 - nb.w);
    const float r2 = r * r;
    // Each light by a constant index: the compiler then reads its shadow map directly instead of going
    // through every case of shadowTexel for each of the 25 taps.
    float4 sum = float4(ambient, 0);
    sum += lightShare(0, N, V, r2, position.xy, d);
    sum += lightShare(1, N, V, r2, position.xy, d);
    sum += lightShare(2, N, V, r2, position.xy, d);
    sum += lightShare(3, N, V, r2, position.xy, d);
    sum += lightShare(4, N, V, r2, position.xy, d);
    sum += lightShare(5, N, V, r2, position.xy, d);
    sum += lightShare(6, N, V, r2, position.xy, d);
    sum += lightShare(7, N, V, r2, position.xy, d);
    return sum;
}
