#pragma once
// The first position in [begin, end) of a list of property names holding the name, or -1. Property
// sheets and saved properties are searched by name on every set and get: sixteen names are
// compared at once where the processor can, and callers inline the search (a call per look-up was
// a third of a set's time).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>

#include "Runtime/Shaders/FastPropertyName.h"

namespace Lumivex
{
inline __attribute__((always_inline)) int FindPropertyNameInRange(const FastPropertyName* names, int begin, int end,
                                                                  FastPropertyName name)
{
    static_assert(sizeof(FastPropertyName) == sizeof(int), "names are searched as plain integers");
    int i = begin;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(name.index);
    for (; i + 16 <= end; i += 16)
    {
        const __m128i* at = reinterpret_cast<const __m128i*>(names + i);
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(at), wanted);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), wanted);
        const __m128i c = _mm_cmpeq_epi32(_mm_loadu_si128(at + 2), wanted);
        const __m128i d = _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), wanted);
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(any) != 0)
        {
            const unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                                  unsigned(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4 |
                                  unsigned(_mm_movemask_ps(_mm_castsi128_ps(c))) << 8 |
                                  unsigned(_mm_movemask_ps(_mm_castsi128_ps(d))) << 12;
            return i + __builtin_ctz(mask);
        }
    }
    for (; i + 4 <= end; i += 4)
    {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i < end; ++i)
        if (names[i] == name)
            return i;
    return -1;
}

// The same answer, trying the position `hint` first: a caller that keeps where it last found a name
// (a material does, per setter) compares one name instead of searching. The hint is only ever a
// guess: it is checked here, and set to a found position (one past 65535 stores a wrong guess that
// the next check refuses).
// Whether the guess `hint` holds the name, without a search.
inline __attribute__((always_inline)) bool PropertyNameHintHolds(const FastPropertyName* names, int begin, int end,
                                                                 FastPropertyName name, uint16_t hint)
{
    const int guess = hint;
    return guess >= begin && guess < end && names[guess] == name;
}

inline __attribute__((always_inline)) int FindPropertyNameFromHint(const FastPropertyName* names, int begin, int end,
                                                                   FastPropertyName name, uint16_t& hint)
{
    if (PropertyNameHintHolds(names, begin, end, name, hint))
        return hint;
    const int found = FindPropertyNameInRange(names, begin, end, name);
    if (found >= 0)
        hint = uint16_t(found);
    return found;
}

} // namespace Lumivex
