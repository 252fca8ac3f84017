#pragma once
// What the line builder's sources share: the lane instructions and whether the eight-lane forms are
// built, the clamp of corner and cap counts, the 2D vector steps, and the lane selects, clamps and
// pair loads that the per-point data and the ribbon writer both use.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Eight-lane forms for processors with AVX2, chosen when the build runs.
#define LINE_BUILDER_WIDE_LANES 1
#define LINE_BUILDER_WIDE __attribute__((target("avx2")))
#endif

#include "Runtime/Renderers/LineBuilder.h"

inline int ClampCount(int count)
{
    return std::clamp(count, 0, kMaxLineCornerOrCapVertices);
}

inline Vector2f Sub2(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f Add2(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f Scale2(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}

#if defined(__SSE2__)
// min and max are the instructions with the operands placed so that NaN and signed zeros come out as
// the scalar forms' std::clamp gives them.
inline __m128 SelectLanes(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}
inline __m128 ClampLanes(__m128 v, float lo, float hi)
{
    return _mm_min_ps(_mm_set1_ps(hi), _mm_max_ps(_mm_set1_ps(lo), v));
}
#endif

#if defined(LINE_BUILDER_WIDE_LANES)
LINE_BUILDER_WIDE inline __m256 SelectLanes8(__m256 mask, __m256 ifSet, __m256 ifClear)
{
    return _mm256_or_ps(_mm256_and_ps(mask, ifSet), _mm256_andnot_ps(mask, ifClear));
}
// Eight (x, y) pairs loaded as a register of x lanes and one of y lanes.
LINE_BUILDER_WIDE inline void LoadPairs8(const float* in, __m256& x, __m256& y)
{
    const __m256 a = _mm256_loadu_ps(in), b = _mm256_loadu_ps(in + 8);
    const __m256 low = _mm256_permute2f128_ps(a, b, 0x20), high = _mm256_permute2f128_ps(a, b, 0x31);
    x = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    y = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

// Whether the eight-lane forms run: the processor has AVX2 and SetLineBuilderWideLanesAllowed allows
// them.
bool HasWideLanes();
#endif
