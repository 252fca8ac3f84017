#include "Runtime/Textures/Image/Half.h"

#include <cstring>

uint32_t half::_toFloat[65536];
uint16_t half::_eLut[512];
bool half::_itWorks = false;

namespace
{
uint32_t HalfBitsToFloatBits(uint32_t h)
{
    const uint32_t sign = (h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    if (exponent == 31)
        return sign | 0x7F800000u | (mantissa << 13);
    if (exponent == 0)
    {
        if (mantissa == 0)
            return sign;
        int shifts = 0;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            ++shifts;
        }
        mantissa &= 0x3FF;
        return sign | (uint32_t(113 - shifts) << 23) | (mantissa << 13);
    }
    return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

// Before any engine code runs; a conversion from float made earlier still takes the full path.
const bool s_HalfTablesBuilt = half::selftest();
} // namespace

bool half::selftest()
{
    for (uint32_t h = 0; h < 65536; ++h)
        _toFloat[h] = HalfBitsToFloatBits(h);
    for (int j = 0; j < 256; ++j)
    {
        const bool fast = j >= 113 && j <= 141;
        const uint16_t e = fast ? uint16_t((j - 112) * 1024) : 0;
        _eLut[j] = e;
        _eLut[j + 256] = fast ? uint16_t(e + 0x8000) : 0;
    }
    _itWorks = true;
    return true;
}

half::operator float() const
{
    float f;
    std::memcpy(&f, &_toFloat[_h], sizeof(f));
    return f;
}

float half::overflow()
{
    volatile float f = 1e10f;
    for (int i = 0; i < 10; ++i)
        f = f * f;
    return f;
}

uint16_t half::convert(int i)
{
    const int s = (i >> 16) & 0x8000;
    int e = ((i >> 23) & 0xFF) - 112;
    int m = i & 0x7FFFFF;
    if (e <= 0)
    {
        // Too small even for a denormal: +0, the sign is not kept.
        if (e < -10)
            return 0;
        m = (m | 0x800000) >> (1 - e);
        if (m & 0x1000)
            m += 0x2000;
        return uint16_t(s | (m >> 13));
    }
    if (e == 0xFF - 112)
    {
        if (m == 0)
            return uint16_t(s | 0x7C00);
        // A NaN stays a NaN: keep the top payload bits, and where the payload lies only in the
        // bits a half drops, set the quiet bit so the result is not infinity.
        m >>= 13;
        return uint16_t(s | 0x7C00 | m | (m == 0 ? 0x200 : 0));
    }
    if (m & 0x1000)
    {
        m += 0x2000;
        if (m & 0x800000)
        {
            m = 0;
            e += 1;
        }
    }
    if (e > 30)
    {
        overflow();
        return uint16_t(s | 0x7C00);
    }
    return uint16_t(s | (e << 10) | (m >> 13));
}

uint16_t half::FromFloat(float f)
{
    if (f == 0.0f)
        return 0;
    int32_t i;
    std::memcpy(&i, &f, sizeof(i));
    const uint32_t bits = uint32_t(i);
    const uint16_t e = _eLut[bits >> 23];
    if (e != 0)
        return uint16_t(e + (((bits & 0x7FFFFF) + 0x1000) >> 13));
    return convert(i);
}
