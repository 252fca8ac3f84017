#pragma once
// Silence in place of NaN and infinite samples. One such sample summed into a mix makes the whole
// mix NaN, and a filter that feeds back its output keeps it for good: samples from outside (a
// decoded file, a script's data, a script's filter) are cleaned before they reach a mix or a
// unit. Branch-free on the bits, so a block is cleaned at the speed of a copy. Any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FMOD
{
// Sets every NaN and infinite sample of the block to 0; true when there was one.
inline bool ZeroNonFiniteSamples(float* samples, size_t count)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    uint32_t found = 0;
    // Whole pieces of eight run on vectors; the rest one at a time.
    constexpr size_t kPiece = 8;
    size_t i = 0;
    for (; i + kPiece <= count; i += kPiece)
    {
        uint32_t bits[kPiece];
        std::memcpy(bits, samples + i, sizeof(bits));
        for (size_t k = 0; k < kPiece; ++k)
        {
            const uint32_t bad = (bits[k] & kExponent) == kExponent ? ~0u : 0u;
            found |= bad;
            bits[k] &= ~bad;
        }
        std::memcpy(samples + i, bits, sizeof(bits));
    }
    for (; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof(bits));
        const uint32_t bad = (bits & kExponent) == kExponent ? ~0u : 0u;
        found |= bad;
        bits &= ~bad;
        std::memcpy(samples + i, &bits, sizeof(bits));
    }
    return found != 0;
}
} // namespace FMOD
