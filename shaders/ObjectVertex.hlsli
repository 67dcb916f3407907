// Vertex shaders of the object passes. The including file defines TEXTURED for the texture-coordinate
// vertices (else coloured), and LIT (normal output) or SHADOW (light's projection) for its pass.
#include "ObjectConstants.hlsli"
#ifdef SHADOW
cbuffer LightConstant : register(b1) { row_major float4x4 lightProjection; };
#endif

struct Output {
    float4 position : SV_Position;
#ifdef TEXTURED
    float3 uvAlpha : TEXCOORD0; // the vertex alpha rides in z
#else
    float4 color : COLOR0;
#endif
#ifdef LIT
    float4 normal : NORMAL0; // world normal, glossiness in w
#endif
};

Output main(float3 position : POSITION,
#ifdef LIT
            float3 normal : NORMAL,
#endif
#ifdef TEXTURED
            float2 uv : TEXUV, float vertexAlpha : COLOR
#else
            float4 color : COLOR
#endif
) {
    Output o;
    const float4 p = float4(position, 1);
#ifdef SHADOW
    o.position = mul(lightProjection, p);
#else
    o.position = mul(projection, p);
#endif
#ifdef TEXTURED
    o.uvAlpha = float3(uv, vertexAlpha * alpha);
#else
    o.color = float4(color.rgb * color.a, color.a) * alpha;
#endif
#ifdef LIT
    const float lengthSquared = dot(normal, normal);
    const float3 m = lengthSquared > 0 ? normal * rsqrt(lengthSquared) : float3(0, 0, 0);
    o.normal = float4(dot(m, normalWorld[0].xyz), dot(m, normalWorld[1].xyz), dot(m, normalWorld[2].xyz), shine);
#endif
    return o;
}
