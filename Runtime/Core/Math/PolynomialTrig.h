#pragma once
// Single-precision polynomial atan2 and sine/cosine for geometry built every frame, one value at a time
// or four lanes at once. Both forms perform the same single-precision operations in the same order (the
// selects and min/max are placed so that NaN and signed zeros come out alike), so with contraction off a
// lane gives the bits of the scalar call: code may mix the two freely and stay deterministic.
//
// Accuracy against the double-precision library functions, measured over dense sweeps by the tests:
// PolynomialAtan2 within 2.6e-7 radians for finite arguments (about one unit in the last place of pi;
// the library's own single-precision atan2 reaches 2.5e-7) (a NaN argument gives NaN, two infinite ones
// NaN, (±0, ±0) the library's ±0 or ±pi); PolynomialSinCos within 7.8e-8 for |angle| <= 8192 (Cody-Waite
// reduction by pi/2 in three parts; far beyond that the values lose meaning, NaN stays NaN).
// Thread-safe: pure functions.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PolynomialTrig
{
constexpr float kPi = 3.14159265358979323846F;
constexpr float kHalfPi = 1.57079632679489661923F;
constexpr float kQuarterPi = 0.78539816339744830962F;
constexpr float kTanEighthPi = 0.41421356237309504880F;
constexpr float kTwoOverPi = 0.63661977236758134308F;
// pi / 2 in three parts; the first two hold few enough bits that k times each is exact for |k| < 2^13.
constexpr float kHalfPiPart1 = 1.5703125F;
constexpr float kHalfPiPart2 = 4.837512969970703125e-4F;
constexpr float kHalfPiPart3 = 7.54978995489188216e-8F;
// The quotient is clamped before it becomes an integer, so that no conversion leaves the int range.
constexpr float kQuotientLimit = 8388608.0F;
constexpr uint32_t kQuietNaNBits = 0x7FC00000u;

// Minimax coefficients of atan on [-tan(pi/8), tan(pi/8)], and of sin and cos on [-pi/4, pi/4].
constexpr float kAtan0 = 8.05374449538e-2F;
constexpr float kAtan1 = -1.38776856032e-1F;
constexpr float kAtan2 = 1.99777106478e-1F;
constexpr float kAtan3 = -3.33329491539e-1F;
constexpr float kSin0 = -1.9515295891e-4F;
constexpr float kSin1 = 8.3321608736e-3F;
constexpr float kSin2 = -1.6666654611e-1F;
constexpr float kCos0 = 2.443315711809948e-5F;
constexpr float kCos1 = -1.388731625493765e-3F;
constexpr float kCos2 = 4.166664568298827e-2F;

inline uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
inline float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
// What minss and maxss give: the second operand when the comparison fails (NaN included).
inline float MinLane(float a, float b)
{
    return a < b ? a : b;
}
inline float MaxLane(float a, float b)
{
    return a > b ? a : b;
}

// atan2(y, x) in -pi ... pi.
inline float PolynomialAtan2(float y, float x)
{
    const float ax = FromBits(Bits(x) & 0x7FFFFFFFu);
    const float ay = FromBits(Bits(y) & 0x7FFFFFFFu);
    const float largest = MaxLane(ax, ay);
    const float smallest = MinLane(ax, ay);
    // Ratios above tan(pi/8) are taken from pi/4: atan(q) = pi/4 + atan((q - 1) / (q + 1)).
    const bool upper = smallest > kTanEighthPi * largest;
    const float numerator = upper ? smallest - largest : smallest;
    const float denominator = upper ? smallest + largest : largest;
    const float quotient = numerator / denominator;
    const float t = denominator > 0.0F ? quotient : 0.0F;
    const float z = t * t;
    const float polynomial = ((kAtan0 * z + kAtan1) * z + kAtan2) * z + kAtan3;
    float r = (upper ? kQuarterPi : 0.0F) + (polynomial * z * t + t);
    if (ay > ax)
        r = kHalfPi - r;
    if (Bits(x) & 0x80000000u)
        r = kPi - r;
    r = FromBits(Bits(r) ^ (Bits(y) & 0x80000000u));
    // One quiet NaN for any NaN argument, whatever its payload.
    if (x != x || y != y)
        r = FromBits(kQuietNaNBits);
    return r;
}

// sine and cosine of angle (radians).
inline void PolynomialSinCos(float angle, float& sine, float& cosine)
{
    float quotient = angle * kTwoOverPi;
    quotient = MinLane(MaxLane(quotient, -kQuotientLimit), kQuotientLimit);
    const int32_t k = int32_t(quotient + (quotient >= 0.0F ? 0.5F : -0.5F));
    const float kf = float(k);
    const float r = ((angle - kf * kHalfPiPart1) - kf * kHalfPiPart2) - kf * kHalfPiPart3;
    const float z = r * r;
    const float s = ((kSin0 * z + kSin1) * z + kSin2) * z * r + r;
    const float c = ((((kCos0 * z + kCos1) * z + kCos2) * z * z) - 0.5F * z) + 1.0F;
    const bool odd = (k & 1) != 0;
    sine = odd ? c : s;
    cosine = odd ? s : c;
    if (k & 2)
        sine = -sine;
    if ((k + 1) & 2)
        cosine = -cosine;
}

#if defined(__SSE2__)
inline __m128 Select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// PolynomialAtan2 of four lanes.
inline __m128 PolynomialAtan2x4(__m128 y, __m128 x)
{
    const __m128 sign = _mm_set1_ps(-0.0F);
    const __m128 ax = _mm_andnot_ps(sign, x);
    const __m128 ay = _mm_andnot_ps(sign, y);
    const __m128 largest = _mm_max_ps(ax, ay);
    const __m128 smallest = _mm_min_ps(ax, ay);
    const __m128 upper = _mm_cmpgt_ps(smallest, _mm_mul_ps(_mm_set1_ps(kTanEighthPi), largest));
    const __m128 numerator = Select(upper, _mm_sub_ps(smallest, largest), smallest);
    const __m128 denominator = Select(upper, _mm_add_ps(smallest, largest), largest);
    const __m128 quotient = _mm_div_ps(numerator, denominator);
    const __m128 t = _mm_and_ps(_mm_cmpgt_ps(denominator, _mm_setzero_ps()), quotient);
    const __m128 z = _mm_mul_ps(t, t);
    __m128 polynomial = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kAtan0), z), _mm_set1_ps(kAtan1));
    polynomial = _mm_add_ps(_mm_mul_ps(polynomial, z), _mm_set1_ps(kAtan2));
    polynomial = _mm_add_ps(_mm_mul_ps(polynomial, z), _mm_set1_ps(kAtan3));
    const __m128 offset = _mm_and_ps(upper, _mm_set1_ps(kQuarterPi));
    __m128 r = _mm_add_ps(offset, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(polynomial, z), t), t));
    r = Select(_mm_cmpgt_ps(ay, ax), _mm_sub_ps(_mm_set1_ps(kHalfPi), r), r);
    const __m128 negativeX = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
    r = Select(negativeX, _mm_sub_ps(_mm_set1_ps(kPi), r), r);
    r = _mm_xor_ps(r, _mm_and_ps(sign, y));
    return Select(_mm_cmpunord_ps(x, y), _mm_castsi128_ps(_mm_set1_epi32(int(kQuietNaNBits))), r);
}

// PolynomialSinCos of four lanes.
inline void PolynomialSinCos4(__m128 angle, __m128& sine, __m128& cosine)
{
    __m128 quotient = _mm_mul_ps(angle, _mm_set1_ps(kTwoOverPi));
    quotient = _mm_min_ps(_mm_max_ps(quotient, _mm_set1_ps(-kQuotientLimit)), _mm_set1_ps(kQuotientLimit));
    const __m128 half = Select(_mm_cmpge_ps(quotient, _mm_setzero_ps()), _mm_set1_ps(0.5F), _mm_set1_ps(-0.5F));
    const __m128i k = _mm_cvttps_epi32(_mm_add_ps(quotient, half));
    const __m128 kf = _mm_cvtepi32_ps(k);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(angle, _mm_mul_ps(kf, _mm_set1_ps(kHalfPiPart1))),
                                           _mm_mul_ps(kf, _mm_set1_ps(kHalfPiPart2))),
                                _mm_mul_ps(kf, _mm_set1_ps(kHalfPiPart3)));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kSin0), z), _mm_set1_ps(kSin1));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(kSin2));
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), r), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kCos0), z), _mm_set1_ps(kCos1));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(kCos2));
    c = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(c, z), z), _mm_mul_ps(_mm_set1_ps(0.5F), z)), _mm_set1_ps(1.0F));
    const __m128i one = _mm_set1_epi32(1);
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, one), one));
    const __m128 sineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(k, _mm_set1_epi32(2)), 30));
    const __m128 cosineSign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(k, one), _mm_set1_epi32(2)), 30));
    sine = _mm_xor_ps(Select(odd, c, s), sineSign);
    cosine = _mm_xor_ps(Select(odd, s, c), cosineSign);
}
#endif
} // namespace PolynomialTrig

using PolynomialTrig::PolynomialAtan2;
using PolynomialTrig::PolynomialSinCos;
#if defined(__SSE2__)
using PolynomialTrig::PolynomialAtan2x4;
using PolynomialTrig::PolynomialSinCos4;
#endif
