/*
 * Keeps a connection's counters and turns them into the percentages its pings report.
 */
#include "Runtime/Transport/ConnectionStats.h"

namespace SKIV
{
void ConnectionStats::Reset(uint32_t interval, uint32_t now)
{
    *this = ConnectionStats();
    peerPingArrivalTime = now;
    startTime = now;
    nextSendTime = now;
    sendInterval = interval;
}

void ConnectionStats::CalculateDropRate()
{
    // Returning here also leaves the network rate and its counters as they are.
    if (bytesReceived == 0)
    {
        overflowDropRate = 0;
        return;
    }
    overflowDropRate = uint8_t(float(bytesDropped) / float(bytesReceived) * 100.0f);
    bytesReceived = 0;
    bytesDropped = 0;
    // The counters run on until 101 packets were expected; 30 lost of 120 then gives 25.
    if (packetsExpected >= 101)
    {
        networkDropRate = uint8_t(float(packetsLost) / float(packetsExpected) * 100.0f);
        packetsExpected = 0;
        packetsLost = 0;
    }
}

bool ConnectionStats::IsPingTimeoutReduced()
{
    if (reducedPingCountdown == 0)
        return false;
    --reducedPingCountdown;
    return true;
}
} // namespace SKIV
