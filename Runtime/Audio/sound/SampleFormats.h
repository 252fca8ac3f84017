#pragma once
// Conversion between scripts' float samples (full scale -1 to just below 1) and a sound's own
// sample format. Integers are scaled and truncated toward zero, then held to the format's range
// (1.0 stores the largest value, not a wrapped one; NaN and infinities store 0); 24-bit samples are three bytes,
// least significant first.
#include <cstdint>

#include "Kits/FMOD/FMODSystem.h"

namespace audio
{
// Bytes of one sample of the format; 0 for a format scripts cannot reach (compressed, unknown).
uint32_t SampleBytes(FMOD_SOUND_FORMAT format);
// Writes count samples of the format from the floats.
void FloatsToSamples(FMOD_SOUND_FORMAT format, const float* from, uint32_t count, void* to);
// Reads count samples of the format into floats (x 2^-7, 2^-15, 2^-23 for the integer formats).
void SamplesToFloats(FMOD_SOUND_FORMAT format, const void* from, uint32_t count, float* to);
} // namespace audio
