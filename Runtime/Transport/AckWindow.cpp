/*
 * Decides whether a reliable message may be taken by placing its identifier relative to the newest
 * one, modulo 65536. An identifier at or behind the newest is looked up in the mask; one ahead
 * slides the window forward. Without commit, newest and the mask stay unchanged, but ackCounter
 * may still be set.
 */
#include "Runtime/Transport/AckWindow.h"

namespace SKIV
{
bool update_connection_remote_acks(ReliableReceiveWindow& window, uint16_t id, bool commit)
{
    if (window.ackMode == 0)
        return false;
    const uint32_t size = window.ackMode == 2 ? 64 : 32;
    // The short mode's 32 bits are the mask's upper half: bit k of the window is bit (63 - (31 - k)).
    const uint32_t base = 64 - size;
    auto bit = [&](uint32_t k) { return (window.mask >> (base + k)) & 1ull; };
    // Survives wrap-around: newest 2 and id 65534 give d = 4, while the reverse gives d = 65532
    // and so n = 4 below.
    const uint16_t d = uint16_t(window.newest - id);
    if (d < 32767)
    {
        if (d >= size)
        {
            printf_console("Warning: receive reliable message older then window size\n");
            return false;
        }
        // Set before the duplicate test, so a repeated message renews the owed acknowledgements
        // too.
        window.ackCounter = 3;
        if (bit(d))
            return false;
        if (commit)
            window.mask |= 1ull << (base + d);
        return true;
    }
    const uint32_t n = 65536u - d;
    if (n > size)
    {
        printf_console("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n",
                       int(window.newest), int(id));
        return false;
    }
    window.ackCounter = 3;
    // The n oldest entries are the ones the shift drops: with size 32 and n = 2, bits 30 and 31.
    for (uint32_t k = size - n; k < size; ++k)
    {
        if (!bit(k))
        {
            printf_console("Warning: not all old messages was acknowledged\n");
            return false;
        }
    }
    if (commit)
    {
        uint64_t m = window.mask >> base;
        // Shifting a 64-bit value by 64 is undefined, hence the separate case for n = size.
        m = n >= size ? 0 : (m << n);
        if (size == 32)
            m &= 0xFFFFFFFFull;
        window.mask = (m | 1ull) << base | (window.mask & ((1ull << base) - 1));
        window.newest = id;
    }
    return true;
}
} // namespace SKIV
