/*
 * Checks the arithmetic of SKIV::ConnectionStats with no host or clock, by setting its counters
 * directly and reading back the rates.
 */
#include <gtest/gtest.h>

#include "Runtime/Transport/ConnectionStats.h"

namespace
{
TEST(ConnectionStats, DropRatesFromTheCountersSinceTheLastComputation)
{
    SKIV::ConnectionStats stats;
    stats.Reset(10, 500);
    EXPECT_EQ(10u, stats.sendInterval);
    EXPECT_EQ(500u, stats.startTime);
    EXPECT_EQ(0xFFFFFFFFu, stats.minRtt);

    // Nothing received: the overflow rate falls to 0 and the loss counters wait.
    stats.overflowDropRate = 40;
    stats.packetsExpected = 200;
    stats.packetsLost = 20;
    stats.CalculateDropRate();
    EXPECT_EQ(0, stats.overflowDropRate);
    EXPECT_EQ(0, stats.networkDropRate);
    EXPECT_EQ(200u, stats.packetsExpected);

    stats.bytesReceived = 3000;
    stats.bytesDropped = 1000;
    stats.CalculateDropRate();
    // Dropped against received bytes: 1000 of 3000, rounded down. The network rate uses the loss
    // counters kept from before, 20 of 200, and both sets then restart from zero.
    EXPECT_EQ(33, stats.overflowDropRate);
    EXPECT_EQ(10, stats.networkDropRate);
    EXPECT_EQ(0u, stats.bytesReceived);
    EXPECT_EQ(0u, stats.packetsExpected);

    // A hundred packets are too few to judge the network by.
    stats.bytesReceived = 10;
    stats.packetsExpected = 100;
    stats.packetsLost = 50;
    stats.CalculateDropRate();
    // A computed rate would be 50; the old one stays and the counters keep growing.
    EXPECT_EQ(10, stats.networkDropRate);
    EXPECT_EQ(100u, stats.packetsExpected);
}

TEST(ConnectionStats, AYoungConnectionPingsFasterForThirtyTwoPings)
{
    SKIV::ConnectionStats stats;
    stats.Reset(10, 0);
    // Each call counts as a ping, so asking changes the answer: the 33rd is false.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(stats.IsPingTimeoutReduced()) << i;
    EXPECT_FALSE(stats.IsPingTimeoutReduced());
}
} // namespace
