/*
 * Converts runs of samples between float and FMOD's 8-, 16- and 24-bit integer and float formats,
 * in both directions. Integer writes share one helper that scales and holds the value, and reads
 * multiply by the reciprocal scale, so a float from -1 to 1 comes back within one integer step.
 * Counts are samples, not frames: a stereo block of 480 frames is 960. The three switches must
 * know the same formats, as callers size buffers by the byte count.
 */
#include "Runtime/Audio/sound/SampleFormats.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Kits/FMOD/FMODFiniteSamples.h"

namespace
{
// The value scaled by top (a power of two), held to -top..top - 1 and truncated toward zero; NaN
// and infinities give 0. Float arithmetic throughout, so the loops below run on vectors.
inline int32_t ToInteger(float value, float top)
{
    value = std::fabs(value) <= FLT_MAX ? value : 0.0f;
    float scaled = value * top;
    // Scaling comes first because an overflow to infinity is still caught here. With top 128, 1.0
    // scales to 128 and is held to 127, while -1.0 gives -128.
    scaled = scaled < top - 1.0f ? scaled : top - 1.0f;
    scaled = scaled > -top ? scaled : -top;
    return int32_t(scaled);
}
} // namespace

uint32_t audio::SampleBytes(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
    }
}

void audio::FloatsToSamples(FMOD_SOUND_FORMAT format, const float* from, uint32_t count, void* to)
{
    uint8_t* bytes = static_cast<uint8_t*>(to);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(ToInteger(from[i], 128.0f));
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (uint32_t i = 0; i < count; ++i)
        {
            const int16_t value = int16_t(ToInteger(from[i], 32768.0f));
            std::memcpy(bytes + 2 * size_t(i), &value, 2);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (uint32_t i = 0; i < count; ++i)
        {
            // Unsigned, so the shifts take plain two's complement bytes: -1.0 becomes 0xff800000
            // and is stored as 00 00 80.
            const uint32_t value = uint32_t(ToInteger(from[i], 8388608.0f));
            bytes[3 * size_t(i)] = uint8_t(value);
            bytes[3 * size_t(i) + 1] = uint8_t(value >> 8);
            bytes[3 * size_t(i) + 2] = uint8_t(value >> 16);
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        std::memcpy(to, from, size_t(count) * sizeof(float));
        FMOD::ZeroNonFiniteSamples(static_cast<float*>(to), count);
        break;
    // Nothing is written for other formats; the destination keeps its contents.
    default: break;
    }
}

void audio::SamplesToFloats(FMOD_SOUND_FORMAT format, const void* from, uint32_t count, float* to)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(from);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (uint32_t i = 0; i < count; ++i)
            to[i] = float(int8_t(bytes[i])) * 0.0078125f;
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (uint32_t i = 0; i < count; ++i)
        {
            int16_t value;
            std::memcpy(&value, bytes + 2 * size_t(i), 2);
            to[i] = float(value) * (1.0f / 32768.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* sample = bytes + 3 * size_t(i);
            const uint32_t raw = uint32_t(sample[0]) | uint32_t(sample[1]) << 8 | uint32_t(sample[2]) << 16;
            // Moves the sample's sign bit 23 up to bit 31 and back, which extends the sign: raw
            // 0x800000 becomes -8388608 and reads as -1.0.
            const int32_t value = int32_t(raw << 8) >> 8;
            to[i] = float(value) * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(to, from, size_t(count) * sizeof(float)); break;
    default: break;
    }
}
