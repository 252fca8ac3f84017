#pragma once
// A layer mask's stored form: a version-2 bit field; a version-1 mask kept 16 layers, so one
// whose bit 5 is set covers the upper 16 layers too.
#include <cstdint>

#include "Runtime/Persistence/Transfer/TransferFlags.h"

struct StoredLayerMask
{
    uint32_t& bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
        if (transfer.IsReading() && transfer.IsOldVersion(1) && (bits & 0x20u) != 0)
            bits |= 0xFFFF0000u;
    }
};
