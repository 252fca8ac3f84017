#pragma once
// Seeds of the broadcast harness: what a discovery host broadcasts (the packet writer's own
// output) with the listener's credentials and others, with no payload, a short one, the longest
// that fits the listener's packets, one byte more, one past the receive buffer, and a header cut
// short. Each datagram is a
// 2-byte little-endian length and its bytes.
#include <string>
#include <vector>

#include "Runtime/Transport/BroadcastDiscovery.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
constexpr uint32_t kBroadcastFuzzKey = 1234, kBroadcastFuzzVersion = 2, kBroadcastFuzzSubversion = 3;
// The listener's packets are 1500 bytes: 1451 bytes of payload fit.
constexpr size_t kBroadcastFuzzLongestPayload = 1500 - 49;

inline void AppendBroadcast(Bytes& seed, const std::vector<uint8_t>& packet)
{
    Append(seed, uint16_t(packet.size()));
    seed.insert(seed.end(), packet.begin(), packet.end());
}

inline void WriteBroadcastDiscoverySeeds(const std::string& folder)
{
    const std::vector<uint8_t> payload(1600, 0x42);
    std::vector<uint8_t> packet;
    struct Seed
    {
        const char* name;
        uint32_t key;
        size_t size;
        size_t cut;
    };
    const Seed seeds[] = {
        {"empty", kBroadcastFuzzKey, 0, 0},
        {"short", kBroadcastFuzzKey, 5, 0},
        {"longest", kBroadcastFuzzKey, kBroadcastFuzzLongestPayload, 0},
        {"one-past", kBroadcastFuzzKey, kBroadcastFuzzLongestPayload + 1, 0},
        {"past-packets", kBroadcastFuzzKey, 1600, 0},
        {"other-key", kBroadcastFuzzKey + 1, 5, 0},
        {"cut-header", kBroadcastFuzzKey, 0, 1},
    };
    Bytes all;
    for (const Seed& s : seeds)
    {
        SKIV::WriteBroadcastPacket(packet, 0x1234, s.key, kBroadcastFuzzVersion, kBroadcastFuzzSubversion,
                                   payload.data(), s.size);
        packet.resize(packet.size() - s.cut);
        Bytes seed;
        AppendBroadcast(seed, packet);
        WriteSeed(folder, s.name, seed);
        AppendBroadcast(all, packet);
    }
    WriteSeed(folder, "all", all);
}
} // namespace fuzz
