// The object's picture at a texture coordinate: one filtered sample, or when a pixel reaches over more
// than a texel the mean of a grid over the pixel's footprint, as the resampling shader takes it. Pictures
// have one level, so level 0 is what explicit gradients would pick; a CPU rasterizer computes them per
// pixel.
float4 sampleObject(float2 uv) {
    const float2 dx = ddx(uv), dy = ddy(uv);
    // The pixel's reach along each texture axis: a turned pixel reaches over more of the picture than a
    // straight one, so a picture turned at its own size is averaged like a slightly shrunk one.
    const float2 footprint = abs(dx) + abs(dy); // in texture coordinates
    const float2 texels = float2(sizeOf(source)) * footprint;
    if (all(texels < 1.05))
        return source.SampleLevel(sampler0, uv, 0);
    const int2 n = int2(clamp(texels * 0.5 + 1.5, 1, 16));
    const float2 d = footprint / float2(n);
    const float2 first = uv - footprint / 2 + d / 2;
    float4 sum = 0;
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x)
            sum += source.SampleLevel(sampler0, first + d * float2(x, y), 0);
    return sum / (n.x * n.y);
}
