#pragma once
// What the network manager's sources share: the names of the engine's own calls, the bounds of
// view identifier batches, and two small helpers.
#include <cstdint>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"

// File-local in each source, as they were when the manager was one source: the call names would
// clash with the script method slots of the same names.
namespace
{
const char kRequestViewIDBatch[] = "__RPCRequestViewIDBatch";
const char kReceiveViewIDBatch[] = "__RPCReceiveViewIDBatch";
const char kNetworkDestroy[] = "__RPCNetworkDestroy";
const char kNetworkInstantiate[] = "__RPCNetworkInstantiate";
// Far more batches than any game allocates; it keeps allocated numbers far below 2^29.
const uint32_t kMaxViewIDBatches = 1u << 20;
const uint32_t kMaxClientInitBatches = 4096;

inline uint32_t GroupBit(unsigned group)
{
    return 1u << (group % 32);
}

inline void PutInt(std::vector<uint8_t>& out, uint32_t value)
{
    BitstreamPacker packer(out);
    packer.Serialize(value);
}
} // namespace
