// A float stored as an 8-bit unsigned normalised value, as a render target stores it.
uint unorm8(float x) {
    // NaN and values below 0 give 0, as in a render target; the product is rounded once, to even.
    precise float scaled = (x > 0 ? min(x, 1.0f) : 0.0f) * 255.0f;
    return uint(round(scaled));
}
