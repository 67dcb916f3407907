// Shared by the clipping masks: the mask is the alpha the target is multiplied by.
float smoothUnit(float t) {
    t = saturate(t);
    return t * t * (3 - 2 * t);
}

float4 maskOf(float m) { return float4(0, 0, 0, m); }
