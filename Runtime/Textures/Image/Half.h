#pragma once
// half: a 16-bit IEEE binary16 number, the storage of half-format pixels. From float it rounds
// the mantissa to nearest with halves upward (too large values become infinity and raise the
// processor's overflow flag, too small ones +0); to float it is exact. The conversion tables are
// filled by a static initialiser of the library and read-only afterwards: any thread.
#include <cstddef>
#include <cstdint>

class half
{
public:
    half() = default;
    half(float f) : _h(FromFloat(f)) {}
    operator float() const;

    uint16_t bits() const { return _h; }
    void setBits(uint16_t bits) { _h = bits; }

    // The rounding conversion from float bits, by the fast table path when it applies.
    static uint16_t FromFloat(float f);
    // halves[i] = FromFloat(values[i]) for count values, several at a time where the processor
    // allows. The two arrays do not overlap.
    static void FromFloats(const float* values, uint16_t* halves, size_t count);
    // The full conversion from the bits of a float, for every case.
    static uint16_t convert(int i);
    // Positive infinity, made so that the processor's overflow flag is raised.
    static float overflow();
    // Builds both tables; true.
    static bool selftest();

    static uint32_t _toFloat[65536];
    static uint16_t _eLut[512];
    static bool _itWorks;

private:
    uint16_t _h = 0;
};
