#include "Runtime/Textures/Image/Half.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Pixel rows are bytes: read and write them by copies.
float LoadFloat(const float* at)
{
    float f;
    std::memcpy(&f, at, sizeof(f));
    return f;
}

void StoreHalf(uint16_t* at, uint16_t h)
{
    std::memcpy(at, &h, sizeof(h));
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

void half::FromFloats(const float* values, uint16_t* halves, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Eight at a time while every value is 0 or takes FromFloat's table path (a normal half, with
    // exponent table entries 113..141): there its sum of the exponent entry and the rounded mantissa
    // is the float's magnitude bits, rounded by adding 0x1000, shifted to the half's place and
    // rebased, which is what the lanes compute. Any other value sends its group of eight through
    // FromFloat.
    const __m128i magnitudeMask = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i smallest = _mm_set1_epi32(113 << 23);
    const __m128i beyond = _mm_set1_epi32(142 << 23);
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi32(0x1000);
    const __m128i rebase = _mm_set1_epi32(112 << 10);
    const __m128i signBit = _mm_set1_epi32(0x8000);
    auto convert = [&](__m128i bits, __m128i& out) -> __m128i
    {
        const __m128i magnitude = _mm_and_si128(bits, magnitudeMask);
        const __m128i isZero = _mm_cmpeq_epi32(magnitude, zero);
        const __m128i inTable =
            _mm_andnot_si128(_mm_cmplt_epi32(magnitude, smallest), _mm_cmplt_epi32(magnitude, beyond));
        const __m128i rounded = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(magnitude, rounding), 13), rebase);
        const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), signBit);
        out = _mm_andnot_si128(isZero, _mm_or_si128(rounded, sign));
        return _mm_or_si128(isZero, inTable);
    };
    for (; i + 8 <= count; i += 8)
    {
        __m128i low, high;
        const __m128i fastLow = convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), low);
        const __m128i fastHigh = convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 4)), high);
        if (_mm_movemask_epi8(_mm_and_si128(fastLow, fastHigh)) != 0xFFFF)
        {
            for (size_t k = i; k < i + 8; ++k)
                StoreHalf(halves + k, FromFloat(LoadFloat(values + k)));
            continue;
        }
        // The signed pack saturates: bias the 16-bit results into its range and back.
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, signBit), _mm_sub_epi32(high, signBit)),
                                             _mm_set1_epi16(int16_t(0x8000)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + i), packed);
    }
#endif
    for (; i < count; ++i)
        StoreHalf(halves + i, FromFloat(LoadFloat(values + i)));
}
