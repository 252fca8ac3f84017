#pragma once
// Drops second copies of a connection's packets: remembers which of the 31 packets before the
// newest one arrived. A peer's jump far ahead moves the window with it (the skipped packets count
// as lost once), so an old packet replayed after a jump finds no reopened window.
#include <cstdint>

namespace SKIV
{
struct ReplayProtector
{
    uint32_t mask = 0xFFFFFFFFu; // bit k: packet (last - k) arrived
    uint16_t last = 0;
    uint8_t active = 0;

    void InitPacketId(uint16_t id)
    {
        last = id;
        mask = 0xFFFFFFFFu;
        active = 1;
    }
    void Reset()
    {
        active = 0;
        last = 0;
        mask = 0xFFFFFFFFu;
    }
    // True for a copy of a packet already seen; lost gets the packets this one skipped.
    bool IsPacketReplayed(uint16_t id, uint32_t* lost);
};
} // namespace SKIV
