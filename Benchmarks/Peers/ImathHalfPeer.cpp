/*
 * Converts floats to half bits and back with Imath, passing halves as plain uint16_t so its type
 * stays inside.
 */
#include "Benchmarks/Peers/ImathHalfPeer.h"

#include <Imath/half.h>

namespace peer
{
void ImathFloatsToHalves(const float* values, uint16_t* halves, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        halves[i] = Imath::half(values[i]).bits();
}

float ImathHalfToFloat(uint16_t bits)
{
    return float(Imath::half(Imath::half::FromBits, bits));
}
} // namespace peer
