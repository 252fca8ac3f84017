#pragma once
// Float to half conversion by two table reads and shifts: the mantissa is truncated, too small
// values flush to zero or become denormals, too large ones become infinity, NaN stays NaN.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

class FloatToHalfConverter
{
public:
    // Fills both tables; idempotent. The tables are also constant-initialised, so conversions made
    // by static initialisers of other files see them.
    static void InitializePrecomputeTables();

    static uint16_t Convert(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        const uint32_t e = (bits >> 23) & 0xFF;
        const uint32_t mantissa = bits & 0x7FFFFF;
        uint32_t h = ((bits >> 16) & 0x8000) | m_ExponentTable[e] | (mantissa >> m_MantissaShift[e]);
        // A NaN whose top ten mantissa bits are zero would read as infinity: keep it a quiet NaN.
        // Rare, so a predictable branch costs less than the branch-free form.
        if (e == 0xFF && mantissa != 0 && (mantissa >> 13) == 0) [[unlikely]]
            h |= 0x0200;
        return uint16_t(h);
    }

    // Indexed by the float's 8-bit exponent field.
    static std::array<uint16_t, 256> m_ExponentTable;
    static std::array<uint8_t, 256> m_MantissaShift;
};

inline uint16_t FloatToHalf(float f)
{
    return FloatToHalfConverter::Convert(f);
}

// FloatToHalf over an array, out[i] = FloatToHalf(in[i]) bit for bit. Where the processor converts
// eight floats at once (F16C), runs of 32 take that path, values beyond the half range made
// infinities beside it; a run that holds a NaN, and the last count % 32, take the tables.
// Thread-safe.
void FloatToHalfArray(const float* in, uint16_t* out, size_t count);

// True where the processor converts eight floats to halves at once (F16C with AVX on x86-64, the
// system saving its registers), the path FloatToHalfArray takes then. Thread-safe.
bool ProcessorConvertsFloatsToHalves();

// Exact conversion of a half to float (every half is a float).
float HalfToFloat(uint16_t h);

// Would set the processor's floating-point exception mask; nothing to do on this platform.
void InitFloatExceptions();
