#pragma once
// Delays and drops the packets of connections that run under simulated latency and loss. A host
// hands each outgoing packet, incoming packet and incoming ping of such a connection here instead
// of sending or handling it; the packets come back from the wheel slot they are due in. Delays
// follow an exponential distribution above the smallest delay; packets of one connection and
// direction leave in the order they came.
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Transport/ConnectionConfig.h"

namespace SKIV
{
// A connection as the simulator sees it: its parameters, its peer's address and the due times
// of the last packet each way (0 at start).
struct SimulatedConnection
{
    const ConnectionSimulatorParams* params = nullptr;
    sockaddr_storage peer = {};
    uint32_t peerLength = 0;
    uint32_t lastOutgoingDue = 0;
    uint32_t lastIncomingDue = 0;
};

struct SimulatedPacket
{
    sockaddr_storage peer;
    uint32_t peerLength;
    std::vector<uint8_t> bytes;
};

class NetworkSimulator
{
public:
    using PacketList = std::vector<SimulatedPacket*>;

    // At most poolCount packets wait at once; a packet that finds the pool full is handed back.
    NetworkSimulator(uint32_t largestPacket, uint32_t poolCount, uint32_t tick, uint32_t largestDelay, uint32_t now);
    ~NetworkSimulator();
    NetworkSimulator(const NetworkSimulator&) = delete;
    NetworkSimulator& operator=(const NetworkSimulator&) = delete;

    // True when the simulator took the packet (delayed or dropped); false: the caller sends or
    // handles it now.
    bool AddSendPacket(SimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now);
    bool AddReceivePacket(SimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now);
    bool AddPingPacket(SimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now);

    // The due slot's packets once now has passed the wheel's next tick, else null. The caller
    // takes every packet of the list and then releases it.
    PacketList* GetSendPackets(uint32_t now) { return m_Wheels[kSend].Due(now); }
    PacketList* GetReceivePackets(uint32_t now) { return m_Wheels[kReceive].Due(now); }
    PacketList* GetPingPackets(uint32_t now) { return m_Wheels[kPing].Due(now); }
    void ReleasePackets(PacketList* list);

    uint32_t GetWaitingCount() const { return m_Waiting; }

private:
    enum Direction
    {
        kSend = 0,
        kReceive = 1,
        kPing = 2,
    };
    struct Wheel
    {
        std::vector<PacketList> slots;
        uint32_t tick = 1;
        uint32_t current = 0;
        uint32_t nextTick = 0;
        PacketList* Due(uint32_t now);
    };

    bool Take(Direction direction, SimulatedConnection& connection, const uint8_t* bytes, uint32_t length,
              uint32_t now);

    uint32_t m_LargestPacket;
    uint32_t m_PoolCount;
    uint32_t m_Tick;
    uint32_t m_LargestDelay;
    uint32_t m_Waiting = 0;
    Wheel m_Wheels[3];
    std::vector<std::unique_ptr<SimulatedPacket>> m_Free;
};
} // namespace SKIV
