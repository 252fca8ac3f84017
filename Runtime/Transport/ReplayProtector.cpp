#include "Runtime/Transport/ReplayProtector.h"

namespace SKIV
{
bool ReplayProtector::IsPacketReplayed(uint16_t id, uint32_t* lost)
{
    *lost = 0;
    if (!active)
        return false;
    const uint16_t d = uint16_t(id - last);
    if (d == 0)
        return false;
    if (d < 32767)
    {
        // Newer: everything skipped is lost once, and the window follows the packet.
        *lost = uint32_t(d) - 1;
        mask = d >= 32 ? 1u : (mask << d) | 1u;
        last = id;
        return false;
    }
    const uint32_t older = 65536u - d;
    if (older >= 32)
        return false;
    return (mask >> older) & 1u;
}
} // namespace SKIV
