#include "Runtime/Core/Math/FloatConversion.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace
{
// Entry e of each table, for the float exponent field e (eps = e - 127).
constexpr uint16_t ExponentEntry(int e)
{
    const int eps = e - 127;
    if (eps <= -25)
        return 0;
    if (eps <= -15)
        return uint16_t(1024 >> (-eps - 14)); // denormal halves: the implicit one moves into the mantissa
    if (eps <= 15)
        return uint16_t((eps + 15) << 10);
    return 0x7C00; // too large, infinity and NaN
}

constexpr uint8_t ShiftEntry(int e)
{
    const int eps = e - 127;
    if (eps <= -25)
        return 24;
    if (eps <= -15)
        return uint8_t(-eps - 1);
    if (eps <= 15)
        return 13;
    if (eps <= 127)
        return 24;
    return 13; // infinity and NaN keep the top ten mantissa bits
}

constexpr std::array<uint16_t, 256> MakeExponentTable()
{
    std::array<uint16_t, 256> t{};
    for (int e = 0; e < 256; ++e)
        t[e] = ExponentEntry(e);
    return t;
}

constexpr std::array<uint8_t, 256> MakeShiftTable()
{
    std::array<uint8_t, 256> t{};
    for (int e = 0; e < 256; ++e)
        t[e] = ShiftEntry(e);
    return t;
}
} // namespace

constinit std::array<uint16_t, 256> FloatToHalfConverter::m_ExponentTable = MakeExponentTable();
constinit std::array<uint8_t, 256> FloatToHalfConverter::m_MantissaShift = MakeShiftTable();

void FloatToHalfConverter::InitializePrecomputeTables()
{
    m_ExponentTable = MakeExponentTable();
    m_MantissaShift = MakeShiftTable();
}

namespace
{
void InitializeHalfTables(void*)
{
    FloatToHalfConverter::InitializePrecomputeTables();
}

RegisterRuntimeInitializeAndCleanup s_HalfTablesRegistration(InitializeHalfTables, nullptr, 0);
} // namespace

namespace
{
void FloatToHalfTables(const float* in, uint16_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = FloatToHalfConverter::Convert(in[i]);
}

#if defined(__x86_64__)
// Eight floats through the hardware, which truncates (rounding mode 3) as the tables do, denormals
// included, for every finite value below 65536. At and above it the hardware saturates to 0x7BFF
// where the tables give infinity, so those lanes take the converted signed infinity.
__attribute__((target("avx,f16c"))) inline __m128i EightToHalf(__m256 v)
{
    const __m256 signMask = _mm256_castsi256_ps(_mm256_set1_epi32(int(0x80000000U)));
    const __m256 infinity = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
    const __m256 beyond = _mm256_cmp_ps(_mm256_andnot_ps(signMask, v), _mm256_set1_ps(65536.0F), _CMP_GE_OQ);
    const __m128i wide = _mm_packs_epi32(_mm256_castsi256_si128(_mm256_castps_si256(beyond)),
                                         _mm256_extractf128_si256(_mm256_castps_si256(beyond), 1));
    const __m256 signedInfinity = _mm256_or_ps(_mm256_and_ps(v, signMask), infinity);
    return _mm_blendv_epi8(_mm256_cvtps_ph(v, 3), _mm256_cvtps_ph(signedInfinity, 3), wide);
}

// The hardware also quiets signalling NaNs: a run of 32 that holds a NaN is written again from
// the tables (the check is made once a run, as NaNs are rare).
__attribute__((target("avx,f16c"))) void FloatToHalfF16C(const float* in, uint16_t* out, size_t count)
{
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        __m256 unordered = _mm256_setzero_ps();
        for (size_t k = 0; k < 32; k += 8)
        {
            const __m256 v = _mm256_loadu_ps(in + i + k);
            unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + k), EightToHalf(v));
        }
        if (_mm256_movemask_ps(unordered) != 0) [[unlikely]]
            FloatToHalfTables(in + i, out + i, 32);
    }
    FloatToHalfTables(in + i, out + i, count - i);
}

#endif
} // namespace

bool ProcessorConvertsFloatsToHalves()
{
#if defined(__x86_64__)
    // AVX and F16C from the processor's feature bits, and the system saving the YMM registers (some
    // compilers know no "f16c" to ask __builtin_cpu_supports for).
    static const bool s_Has = []
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0)
            return false;
        const unsigned needed = (1u << 27) | (1u << 28) | (1u << 29); // OSXSAVE, AVX, F16C
        if ((c & needed) != needed)
            return false;
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return (low & 6u) == 6u;
    }();
    return s_Has;
#else
    return false;
#endif
}

void FloatToHalfArray(const float* in, uint16_t* out, size_t count)
{
#if defined(__x86_64__)
    if (ProcessorConvertsFloatsToHalves())
        return FloatToHalfF16C(in, out, count);
#endif
    FloatToHalfTables(in, out, count);
}

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t e = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (e == 0x1F)
        bits = sign | 0x7F800000U | (mantissa << 13);
    else if (e != 0)
        bits = sign | ((e + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Denormal: normalise the mantissa.
        int exponent = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (uint32_t(exponent) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

void InitFloatExceptions()
{
}
