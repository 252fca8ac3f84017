/*
 * Holds packets back in three timing wheels, one per direction. Take decides whether a packet is
 * dropped, handed back to the caller or filed in the slot of its due time. Due gives out one slot
 * at a time, and ReleasePackets recycles its packets for later calls to Take. The count of waiting
 * packets and the pool limit are shared by all three wheels.
 */
#include "Runtime/Transport/NetworkSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/TransportRandom.h"
#include "Runtime/Transport/TransportTime.h"

namespace SKIV
{
NetworkSimulator::NetworkSimulator(uint32_t largestPacket, uint32_t poolCount, uint32_t tick, uint32_t largestDelay,
                                   uint32_t now)
    : m_LargestPacket(largestPacket), m_PoolCount(poolCount), m_Tick(std::max<uint32_t>(tick, 1)),
      m_LargestDelay(largestDelay)
{
    for (Wheel& wheel : m_Wheels)
    {
        // One slot per tick of the largest delay plus one: 500 ms at a tick of 10 gives 51 slots.
        wheel.slots.resize(size_t(m_LargestDelay / m_Tick) + 1);
        wheel.tick = m_Tick;
        wheel.nextTick = now;
    }
}

NetworkSimulator::~NetworkSimulator()
{
    // Slots hold raw owning pointers; the recycled packets free themselves through m_Free.
    for (Wheel& wheel : m_Wheels)
        for (PacketList& slot : wheel.slots)
            for (SimulatedPacket* p : slot)
                delete p;
}

// Moves at most one slot per call, so a caller that is several ticks late must call again until it
// gets null. The longest delay maps to the slot just returned, so release the list before adding
// packets to this wheel.
NetworkSimulator::PacketList* NetworkSimulator::Wheel::Due(uint32_t now)
{
    if (!SkivGtrThen32(now, nextTick))
        return nullptr;
    PacketList* list = &slots[current];
    current = (current + 1) % uint32_t(slots.size());
    nextTick += tick;
    return list;
}

void NetworkSimulator::ReleasePackets(PacketList* list)
{
    if (list == nullptr)
        return;
    for (SimulatedPacket* p : *list)
    {
        m_Free.emplace_back(p);
        --m_Waiting;
    }
    // m_Free owns these packets now; pointers left here would be deleted twice.
    list->clear();
}

bool NetworkSimulator::AddSendPacket(SimulatedConnection& connection, const uint8_t* bytes, uint32_t length,
                                     uint32_t now)
{
    return Take(kSend, connection, bytes, length, now);
}

bool NetworkSimulator::AddReceivePacket(SimulatedConnection& connection, const uint8_t* bytes, uint32_t length,
                                        uint32_t now)
{
    return Take(kReceive, connection, bytes, length, now);
}

bool NetworkSimulator::AddPingPacket(SimulatedConnection& connection, const uint8_t* bytes, uint32_t length,
                                     uint32_t now)
{
    return Take(kPing, connection, bytes, length, now);
}

bool NetworkSimulator::Take(Direction direction, SimulatedConnection& connection, const uint8_t* bytes, uint32_t length,
                            uint32_t now)
{
    // Pings use the incoming delays and share lastIncomingDue with received packets.
    const bool outgoing = direction == kSend;
    if (length > m_LargestPacket)
    {
        ErrorString(Format(outgoing ? "packet length too big; packet length {%d}, max length {%zu}"
                                    : "packet length to big; packet length {%d}, max length {%zu}",
                           int(length), size_t(m_LargestPacket))
                        .c_str());
        return false;
    }
    const ConnectionSimulatorParams* params = connection.params;
    if (params == nullptr)
        return false;
    const float loss = params->PacketLossPercentage;
    const float drawn = float(GetRand()) * 2.3283064e-10f * 100.0f;
    // A NaN loss never drops: both comparisons are false.
    if (outgoing ? loss > drawn : loss >= drawn)
        return true;
    const int32_t smallest = outgoing ? params->OutMinDelay : params->InMinDelay;
    const int32_t average = outgoing ? params->OutAvgDelay : params->InAvgDelay;
    const double u = double(GetRand()) / 4294967295.0;
    // Averages to average - smallest. With 20 and 50, u = 0.5 gives about 20.8, so a delay of 40.
    // The floor keeps log away from zero when u is 1.
    const double spread = -std::log(std::max(1.0 - u, 1e-300)) * (double(average) - double(smallest));
    double computed = double(smallest) + spread;
    computed = std::clamp(computed, 0.0, double(m_LargestDelay));
    uint32_t delay = uint32_t(computed);
    if (delay < m_Tick)
        return false;
    uint32_t& lastDue = outgoing ? connection.lastOutgoingDue : connection.lastIncomingDue;
    // In order: never due before the packet ahead of it.
    if (lastDue != 0 && SkivGtrThen32(lastDue, now + delay))
        delay = lastDue - now;
    // Zero means no earlier packet, so a due time of 0 is stored as 1.
    lastDue = now + delay == 0 ? 1 : now + delay;
    if (m_Waiting >= m_PoolCount)
        return false;
    std::unique_ptr<SimulatedPacket> packet;
    if (!m_Free.empty())
    {
        packet = std::move(m_Free.back());
        m_Free.pop_back();
    }
    else
        packet.reset(new SimulatedPacket);
    packet->peer = connection.peer;
    packet->peerLength = connection.peerLength;
    packet->bytes.assign(bytes, bytes + length);
    Wheel& wheel = m_Wheels[direction];
    // The slot from the due time against the wheel's own clock, so a later due time never lands in
    // an earlier slot, whenever the packet came.
    const uint32_t count = uint32_t(wheel.slots.size());
    const int64_t untilDue = int64_t(int32_t(now + delay - wheel.nextTick));
    // Rounds up so no packet leaves early: nextTick 100, tick 10 and due 125 give 3 ticks, the
    // slot that opens after 130.
    const int64_t ticks = untilDue <= 0 ? 1 : (untilDue + m_Tick - 1) / m_Tick;
    const uint32_t ahead = uint32_t(std::clamp<int64_t>(ticks, 1, std::max<int64_t>(int64_t(count) - 1, 1)));
    wheel.slots[(wheel.current + ahead) % count].push_back(packet.release());
    ++m_Waiting;
    return true;
}
} // namespace SKIV
