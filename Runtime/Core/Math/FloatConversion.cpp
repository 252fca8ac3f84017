#include "Runtime/Core/Math/FloatConversion.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Entry e of each table, for the float exponent field e (eps = e - 127).
constexpr uint16_t ExponentEntry(int e)
{
    const int eps = e - 127;
    if (eps <= -25)
        return 0;
    if (eps <= -15)
        return uint16_t(1024 >> (-eps - 14)); // denormal halves: the implicit one moves into the mantissa
    if (eps <= 15)
        return uint16_t((eps + 15) << 10);
    return 0x7C00; // too large, infinity and NaN
}

constexpr uint8_t ShiftEntry(int e)
{
    const int eps = e - 127;
    if (eps <= -25)
        return 24;
    if (eps <= -15)
        return uint8_t(-eps - 1);
    if (eps <= 15)
        return 13;
    if (eps <= 127)
        return 24;
    return 13; // infinity and NaN keep the top ten mantissa bits
}

constexpr std::array<uint16_t, 256> MakeExponentTable()
{
    std::array<uint16_t, 256> t{};
    for (int e = 0; e < 256; ++e)
        t[e] = ExponentEntry(e);
    return t;
}

constexpr std::array<uint8_t, 256> MakeShiftTable()
{
    std::array<uint8_t, 256> t{};
    for (int e = 0; e < 256; ++e)
        t[e] = ShiftEntry(e);
    return t;
}
} // namespace

constinit std::array<uint16_t, 256> FloatToHalfConverter::m_ExponentTable = MakeExponentTable();
constinit std::array<uint8_t, 256> FloatToHalfConverter::m_MantissaShift = MakeShiftTable();

void FloatToHalfConverter::InitializePrecomputeTables()
{
    m_ExponentTable = MakeExponentTable();
    m_MantissaShift = MakeShiftTable();
}

namespace
{
void InitializeHalfTables(void*)
{
    FloatToHalfConverter::InitializePrecomputeTables();
}

RegisterRuntimeInitializeAndCleanup s_HalfTablesRegistration(InitializeHalfTables, nullptr, 0);
} // namespace

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t e = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (e == 0x1F)
        bits = sign | 0x7F800000U | (mantissa << 13);
    else if (e != 0)
        bits = sign | ((e + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Denormal: normalise the mantissa.
        int exponent = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (uint32_t(exponent) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

void InitFloatExceptions()
{
}
