#pragma once
// Matrices held as four columns of four lanes, for callers that chain products, transposes and
// the affine inverse without a trip through memory between them (a draw's built-in matrices).
// The array functions of Matrix4x4.h are made of these, so both give the same bits; where the
// processor has no four-lane unit the columns are plain floats and the scalar forms run.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAVLO_MATRIX_LANES 1
#endif

bool InvertMatrix4x4_General3DREF(const float* in, float* out);
void TransposeMatrix4x4REF(const float* in, float* out);
void MultiplyMatrices4x4REF(const float* a, const float* b, float* out);

namespace matrixlanes
{
#if TAVLO_MATRIX_LANES
#define TAVLO_LANES_INLINE [[gnu::always_inline]] inline

struct Columns
{
    __m128 c0, c1, c2, c3;
};

TAVLO_LANES_INLINE Columns Load(const float* m)
{
    return Columns{_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

TAVLO_LANES_INLINE void Store(const Columns& m, float* out)
{
    _mm_storeu_ps(out, m.c0);
    _mm_storeu_ps(out + 4, m.c1);
    _mm_storeu_ps(out + 8, m.c2);
    _mm_storeu_ps(out + 12, m.c3);
}

TAVLO_LANES_INLINE Columns Transpose(Columns m)
{
    _MM_TRANSPOSE4_PS(m.c0, m.c1, m.c2, m.c3);
    return m;
}

// Column c of a x b is the sum over k of a's column k times b's element (c, k), formed in the
// scalar form's order.
TAVLO_LANES_INLINE __m128 ProductColumn(const Columns& a, __m128 bc)
{
    __m128 r = _mm_mul_ps(a.c0, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(0, 0, 0, 0)));
    r = _mm_add_ps(r, _mm_mul_ps(a.c1, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(1, 1, 1, 1))));
    r = _mm_add_ps(r, _mm_mul_ps(a.c2, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(2, 2, 2, 2))));
    return _mm_add_ps(r, _mm_mul_ps(a.c3, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(3, 3, 3, 3))));
}

TAVLO_LANES_INLINE Columns Multiply(const Columns& a, const Columns& b)
{
    return Columns{ProductColumn(a, b.c0), ProductColumn(a, b.c1), ProductColumn(a, b.c2), ProductColumn(a, b.c3)};
}

// a x b in the first three lanes: a.yzx * b.zxy - a.zxy * b.yzx.
TAVLO_LANES_INLINE __m128 Cross3(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

// The upper 3x3 determinant of the scalar form: its six products four wide, each multiplied in
// the scalar order (a negated product is the product of the negated first factor, exactly), the
// non-negative and the negative ones summed apart in the same order.
TAVLO_LANES_INLINE float General3DDeterminant(__m128 c0, __m128 c1, __m128 c2)
{
    const __m128 plus = _mm_mul_ps(_mm_mul_ps(c0, _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(3, 0, 2, 1))),
                                   _mm_shuffle_ps(c2, c2, _MM_SHUFFLE(3, 1, 0, 2)));
    const __m128 minus = _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(_mm_shuffle_ps(c0, c0, _MM_SHUFFLE(3, 0, 1, 2)),
                                                          _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(3, 2, 0, 1))),
                                               _mm_shuffle_ps(c2, c2, _MM_SHUFFLE(3, 1, 2, 0))),
                                    _mm_set1_ps(-0.0F));
    const __m128 zero = _mm_setzero_ps();
    // Not-less-than-zero as the scalar form's p >= 0: false for NaN, which goes to the negatives.
    const __m128 plusMask = _mm_cmpge_ps(plus, zero), minusMask = _mm_cmpge_ps(minus, zero);
    // The positive sum in lane 0 and the negative one in lane 1, each added in the scalar order,
    // both chains in one register. The scalar form starts from 0, which changes a sum only when
    // every term is a zero (then the sign of a zero determinant, which is refused either way).
    const __m128 plusTerms = _mm_unpacklo_ps(_mm_and_ps(plusMask, plus), _mm_andnot_ps(plusMask, plus));
    const __m128 plusLast = _mm_unpackhi_ps(_mm_and_ps(plusMask, plus), _mm_andnot_ps(plusMask, plus));
    const __m128 minusTerms = _mm_unpacklo_ps(_mm_and_ps(minusMask, minus), _mm_andnot_ps(minusMask, minus));
    const __m128 minusLast = _mm_unpackhi_ps(_mm_and_ps(minusMask, minus), _mm_andnot_ps(minusMask, minus));
    __m128 sums = _mm_add_ps(plusTerms, _mm_movehl_ps(plusTerms, plusTerms));
    sums = _mm_add_ps(sums, plusLast);
    sums = _mm_add_ps(sums, minusTerms);
    sums = _mm_add_ps(sums, _mm_movehl_ps(minusTerms, minusTerms));
    sums = _mm_add_ps(sums, minusLast);
    return _mm_cvtss_f32(_mm_add_ss(sums, _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1))));
}

// The inverse of an affine matrix (its bottom row ignored); false, with all zeros, when the
// squared determinant is below 1e-25.
TAVLO_LANES_INLINE bool InvertGeneral3D(const Columns& m, Columns& out)
{
    const float det = General3DDeterminant(m.c0, m.c1, m.c2);
    if (double(det * det) < 1e-25)
    {
        out = Columns{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        return false;
    }
    // The inverse's rows are the columns' cross products c1 x c2, c2 x c0 and c0 x c1 over the
    // determinant: the products and differences of the scalar form (negated ones as the reversed
    // difference, which is exact), four at a time. Transposed before the division, which scales
    // each element alone, so the transpose waits for no division; the last row is then cleared,
    // as a NaN determinant would leave NaNs there.
    __m128 r0 = Cross3(m.c1, m.c2), r1 = Cross3(m.c2, m.c0), r2 = Cross3(m.c0, m.c1), r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 inv = _mm_set1_ps(1.0F / det);
    const __m128 firstThree = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    r0 = _mm_and_ps(_mm_mul_ps(r0, inv), firstThree);
    r1 = _mm_and_ps(_mm_mul_ps(r1, inv), firstThree);
    r2 = _mm_and_ps(_mm_mul_ps(r2, inv), firstThree);
    // Columns 0-2 now; the translation column in the scalar form's order, its last lane (a
    // negated zero) made 1.
    const __m128 tx = _mm_shuffle_ps(m.c3, m.c3, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 ty = _mm_shuffle_ps(m.c3, m.c3, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 tz = _mm_shuffle_ps(m.c3, m.c3, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, tx), _mm_mul_ps(r1, ty)), _mm_mul_ps(r2, tz));
    const __m128 c3 =
        _mm_or_ps(_mm_and_ps(_mm_xor_ps(sum, _mm_set1_ps(-0.0F)), firstThree), _mm_set_ps(1.0F, 0.0F, 0.0F, 0.0F));
    out = Columns{r0, r1, r2, c3};
    return true;
}

// The bits of a and b are the same (a bitwise comparison: NaNs and zeros of either sign by their bits).
TAVLO_LANES_INLINE bool BitEqual(const Columns& a, const Columns& b)
{
    const __m128i e0 = _mm_cmpeq_epi32(_mm_castps_si128(a.c0), _mm_castps_si128(b.c0));
    const __m128i e1 = _mm_cmpeq_epi32(_mm_castps_si128(a.c1), _mm_castps_si128(b.c1));
    const __m128i e2 = _mm_cmpeq_epi32(_mm_castps_si128(a.c2), _mm_castps_si128(b.c2));
    const __m128i e3 = _mm_cmpeq_epi32(_mm_castps_si128(a.c3), _mm_castps_si128(b.c3));
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) == 0xFFFF;
}

#undef TAVLO_LANES_INLINE
#else
struct Columns
{
    float m[16];
};

inline Columns Load(const float* m)
{
    Columns c;
    std::memcpy(c.m, m, sizeof(c.m));
    return c;
}

inline void Store(const Columns& m, float* out)
{
    std::memcpy(out, m.m, sizeof(m.m));
}

inline Columns Transpose(const Columns& m)
{
    Columns c;
    TransposeMatrix4x4REF(m.m, c.m);
    return c;
}

inline Columns Multiply(const Columns& a, const Columns& b)
{
    Columns c;
    MultiplyMatrices4x4REF(a.m, b.m, c.m);
    return c;
}

inline bool InvertGeneral3D(const Columns& m, Columns& out)
{
    return InvertMatrix4x4_General3DREF(m.m, out.m);
}

inline bool BitEqual(const Columns& a, const Columns& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}
#endif
} // namespace matrixlanes
