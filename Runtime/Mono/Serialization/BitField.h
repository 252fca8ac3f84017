#pragma once
// The native form of a layer mask: 32 bits, one per layer.
#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;
};
