#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Half floats of the working format, converted on the CPU to fill and check pictures.
namespace GpuTest {

inline uint16_t toHalf(float value) {
    // Exact for the values the tests use (normal numbers and zero).
    if (value == 0)
        return std::signbit(value) ? 0x8000 : 0;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00);
    if (exponent <= 0)
        return uint16_t(sign);
    mantissa += 0x1000; // round to nearest
    if (mantissa & 0x800000)
        return uint16_t(sign | ((exponent + 1) << 10));
    return uint16_t(sign | (exponent << 10) | (mantissa >> 13));
}

inline float fromHalf(uint16_t h) {
    const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
    if (exponent == 31)
        return mantissa ? NAN : (sign ? -INFINITY : INFINITY);
    float value = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                : std::ldexp(float(mantissa | 1024), int(exponent) - 25);
    return sign ? -value : value;
}

} // namespace GpuTest
