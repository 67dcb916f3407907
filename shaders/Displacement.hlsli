// Moves, scales or turns the picture locally by the red and green of a map laid over it. The map
// holds premultiplied values: half its alpha means no change, so transparent parts change nothing.
Texture2D<float4> source : register(t0);
Texture2D<float4> map : register(t1);
SamplerState sampler0 : register(s0); // linear, outside transparent
cbuffer Constants : register(b0) {
    float2 offset;          // of the map's centre from the target's origin, negated
    float2 len;             // red and green to pixels (move), scale (scale) or angle (turn)
    float2 inverseMaskSize; // 1 / the map's size on the picture
    float angleS;           // the map's turn
    float angleC;
    int type; // 0 move, 1 scale, 2 turn
};

// The signed red and green of the map under the four corners of the pixel; q is the pixel's
// position from the map's centre.
void mapCorners(float2 q, out float2 values[4]) {
    float2 turned = float2((q.x + 0.5) * angleC + (q.y + 0.5) * angleS,
                           -(q.x + 0.5) * angleS + (q.y + 0.5) * angleC);
    float2 m0 = (turned - 0.5) * inverseMaskSize + 0.5;
    float2 corner[4] = {float2(0, 0), float2(1, 0), float2(0, 1), float2(1, 1)};
    for (int i = 0; i < 4; ++i) {
        float4 texel = map.Sample(sampler0, m0 + corner[i] * inverseMaskSize);
        values[i] = texel.rg - texel.a / 2;
    }
}

// The picture over the box [low, high] of displacements from pixel centre p: one sample where the
// box is small, else the average of a grid of samples across it.
float4 sampleBox(float2 p, float2 low, float2 high) {
    uint width, height;
    source.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 centre = p + (low + high) / 2;
    float2 footprint = high - low;
    if (all(abs(footprint) < 1.05))
        return source.Sample(sampler0, centre / size);
    int2 n = int2(min(abs(footprint) * 0.5 + 1.5, 16));
    float2 step = footprint / float2(n);
    float2 first = centre - footprint / 2 + step / 2;
    float4 sum = 0;
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x)
            sum += source.SampleGrad(sampler0, (first + step * float2(x, y)) / size,
                                     float2(step.x / size.x, 0), float2(0, step.y / size.y));
    return sum / (n.x * n.y);
}
