#pragma once
// The native form of a layer mask: 32 bits, one per layer.
#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    // Stored as version 2; masks stored before it kept 16 layers, so a version-1 mask whose bit 5
    // is set covers the upper 16 layers too.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits");
        if constexpr (requires { transfer.IsOldVersion(1); })
        {
            if (transfer.IsOldVersion(1) && (m_Bits & 0x20u) != 0)
                m_Bits |= 0xFFFF0000u;
        }
    }
};
