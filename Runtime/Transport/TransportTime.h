#pragma once
// The transport's millisecond clock and the comparisons of values that wrap around: time stamps
// (32 bits, about 49.7 days) and the sequence numbers of packets and messages.
#include <cstdint>

namespace SKIV
{
uint32_t GetCurrentTimeStamp();
double GetCurrentTimeStampDouble();
} // namespace SKIV

// a is newer than b; equal values never are.
constexpr bool SkivGtrThen32(uint32_t a, uint32_t b)
{
    return (a > b && a - b < 0x80000000u) || (a < b && b - a >= 0x80000000u);
}

constexpr bool SkivGtrThen16(uint16_t a, uint16_t b)
{
    return (a > b && a - b < 0x8000) || (a < b && b - a > 0x7FFF);
}

constexpr bool SkivGtrThen8(uint8_t a, uint8_t b)
{
    return (a > b && a - b < 128) || (a < b && b - a > 127);
}
