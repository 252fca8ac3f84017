#pragma once
// Imath's half conversions for Benchmarks/ImageBlit. Imath names its type half in the global
// namespace, as the engine does, so the two meet only through these functions.
#include <cstddef>
#include <cstdint>

namespace peer
{
// halves[i] = Imath::half(values[i]).bits() for every i: the loop a caller of Imath writes.
void ImathFloatsToHalves(const float* values, uint16_t* halves, size_t count);
float ImathHalfToFloat(uint16_t bits);
} // namespace peer
