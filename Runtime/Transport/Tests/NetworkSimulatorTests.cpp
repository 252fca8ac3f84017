/*
 * Feeds the simulator packets on a clock the tests supply, and checks how long it holds them, how
 * many it loses and which it will not take. One test pushes ten thousand numbered packets through
 * each of four set-ups and judges the tallies; the other gives a tiny simulator packets it has to
 * refuse. An add call that returns false leaves the packet for the caller to send at once.
 * Accepted packets come back as a due list for the current time, and that list is released to the
 * simulator once it has been read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Transport/NetworkSimulator.h"
#include "Tests/Support/LogCapture.h"

namespace SKIV
{
namespace
{
struct Outcome
{
    uint32_t dropped = 0;
    uint32_t immediate = 0;
    uint32_t delivered = 0;
    uint32_t outOfOrder = 0;
    // Starts at the top so the first delivery lowers it. With nothing delivered it stays there,
    // and adding 10 to it would wrap to 9.
    uint32_t shortestWait = UINT32_MAX;
    uint32_t longestWait = 0;
};

// Sends count numbered packets, one a millisecond, on each connection in turn, then runs the clock
// until the wheel is empty; packets are told apart by their first four bytes.
Outcome RunPackets(NetworkSimulator& simulator, std::vector<SimulatedConnection>& connections, uint32_t count,
                   bool outgoing)
{
    Outcome o;
    uint32_t now = 1000;
    std::vector<uint32_t> sentAt(count * connections.size());
    // Starting at -1 lets packet 0 pass the order check. Ids are dealt out in turn, so id %
    // connections.size() finds the connection: with two, even ids belong to the first.
    std::vector<int64_t> lastSeen(connections.size(), -1);
    const auto drain = [&]
    {
        NetworkSimulator::PacketList* due = outgoing ? simulator.GetSendPackets(now) : simulator.GetReceivePackets(now);
        if (due == nullptr)
            return;
        for (SimulatedPacket* p : *due)
        {
            uint32_t id = 0;
            memcpy(&id, p->bytes.data(), 4);
            const size_t c = id % connections.size();
            if (int64_t(id) < lastSeen[c])
                ++o.outOfOrder;
            lastSeen[c] = id;
            const uint32_t waited = now - sentAt[id];
            o.shortestWait = std::min(o.shortestWait, waited);
            o.longestWait = std::max(o.longestWait, waited);
            ++o.delivered;
        }
        simulator.ReleasePackets(due);
    };
    uint32_t id = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        for (SimulatedConnection& c : connections)
        {
            uint8_t packet[32] = {};
            memcpy(packet, &id, 4);
            sentAt[id] = now;
            const bool taken = outgoing ? simulator.AddSendPacket(c, packet, sizeof packet, now)
                                        : simulator.AddReceivePacket(c, packet, sizeof packet, now);
            if (!taken)
                ++o.immediate;
            ++id;
        }
        ++now;
        drain();
    }
    // The limit keeps a packet that never comes due from hanging the run; the caller's check on
    // GetWaitingCount then reports it.
    for (int i = 0; i < 100000 && simulator.GetWaitingCount() > 0; ++i)
    {
        ++now;
        drain();
    }
    // A lost packet is still reported as taken, so losses show only as the remainder. One left
    // waiting would be counted here too, which is why the waiting count is checked separately.
    o.dropped = id - o.delivered - o.immediate;
    return o;
}

TEST(TransportNetworkSimulator, DelaysAndLossesOverTenThousandPacketsKeepEachConnectionsOrder)
{
    struct Case
    {
        const char* name;
        bool outgoing;
        int32_t smallest, average;
        float loss;
        uint32_t connections;
    };
    const Case cases[] = {
        {"no loss, fixed delay", true, 50, 50, 0.0f, 1},
        {"all lost", true, 50, 80, 100.0f, 1},
        {"ten percent, spread delays, two connections", true, 20, 100, 10.0f, 2},
        {"incoming, ten percent", false, 30, 60, 10.0f, 1},
    };
    for (const Case& c : cases)
    {
        NetworkSimulator simulator(1500, 100000, 10, 1000, 1000);
        ConnectionSimulatorParams params(c.smallest, c.average, c.smallest, c.average, c.loss);
        std::vector<SimulatedConnection> connections(c.connections);
        for (SimulatedConnection& s : connections)
            s.params = &params;
        const uint32_t count = 10000 / c.connections;
        const Outcome o = RunPackets(simulator, connections, count, c.outgoing);
        const double total = double(count * c.connections);
        EXPECT_EQ(0u, o.immediate) << c.name;
        EXPECT_EQ(0u, o.outOfOrder) << c.name;
        EXPECT_EQ(0u, simulator.GetWaitingCount()) << c.name;
        // Losses are random, so the share may stray by less than two percentage points: at ten
        // percent of 10000 packets, 801 to 1199 drops pass.
        EXPECT_LT(std::fabs(100.0 * o.dropped / total - c.loss), 2.0) << c.name << ": " << o.dropped;
        if (o.delivered == 0)
            continue;
        // Never earlier than the smallest delay less the tick it is placed in.
        EXPECT_GE(o.shortestWait + 10, uint32_t(c.smallest)) << c.name;
        EXPECT_LE(o.longestWait, 1000u + 20u) << c.name;
        if (c.smallest == c.average)
        {
            // With a fixed delay the wait is held to one tick either way: for 50 ms, from 40 to
            // 60.
            EXPECT_LE(o.longestWait, uint32_t(c.smallest) + 10u) << c.name;
        }
    }
}

TEST(TransportNetworkSimulator, PacketsItCannotDelayAreHandedBackToBeSentAtOnce)
{
    LogCapture log;
    NetworkSimulator simulator(100, 2, 10, 1000, 0);
    ConnectionSimulatorParams shortDelay(3, 3, 3, 3, 0.0f);
    ConnectionSimulatorParams delayed(40, 40, 40, 40, 0.0f);
    SimulatedConnection plain;
    SimulatedConnection fast;
    fast.params = &shortDelay;
    SimulatedConnection slow;
    slow.params = &delayed;
    uint8_t packet[101] = {};
    // No parameters, a delay below the tick: sent now.
    EXPECT_FALSE(simulator.AddSendPacket(plain, packet, 10, 5));
    EXPECT_FALSE(simulator.AddSendPacket(fast, packet, 10, 5));
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // Longer than the largest packet: refused with its line, each direction its own.
    EXPECT_FALSE(simulator.AddSendPacket(slow, packet, 101, 5));
    EXPECT_EQ(0u, log.Text().find("packet length too big; packet length {101}, max length {100}")) << log.Text();
    log.Clear();
    EXPECT_FALSE(simulator.AddPingPacket(slow, packet, 101, 5));
    EXPECT_EQ(0u, log.Text().find("packet length to big; packet length {101}, max length {100}")) << log.Text();
    // The pool holds two: a third waits for none and goes at once.
    EXPECT_TRUE(simulator.AddSendPacket(slow, packet, 10, 5));
    // Both adds fit although four packets were refused before them, so a refusal uses up no pool
    // entry. The time stays at 5, so neither is released before the third add.
    EXPECT_TRUE(simulator.AddSendPacket(slow, packet, 10, 5));
    EXPECT_FALSE(simulator.AddSendPacket(slow, packet, 10, 5));
    EXPECT_EQ(2u, simulator.GetWaitingCount());
}
} // namespace
} // namespace SKIV
