#pragma once
// What a connection measures of itself and learns of its peer: round-trip times, clock offset,
// drop rates (own and reported), packet and byte counters between ping intervals, and its send
// pacing. Belongs to the network thread.
#include <cstdint>

namespace SKIV
{
struct ConnectionStats
{
    uint32_t rtt = 0;
    uint32_t minRtt = 0xFFFFFFFFu;
    uint32_t peerPingSendTime = 0;
    uint32_t peerPingArrivalTime = 0;
    uint32_t clockOffset = 0;
    uint32_t startTime = 0;
    uint8_t overflowDropRate = 0;
    uint8_t networkDropRate = 0;
    uint8_t peerOverflowDropRate = 0;
    uint8_t peerNetworkDropRate = 0;
    uint32_t bytesReceived = 0;
    uint32_t bytesDropped = 0;
    uint8_t packetsSentSincePing = 0;
    uint8_t packetsSentLastInterval = 0;
    uint32_t packetsExpected = 0;
    uint32_t packetsLost = 0;
    uint32_t packetsLostTotal = 0;
    uint8_t packetsReceivedSincePing = 0;
    uint8_t packetsReceivedLastInterval = 0;
    uint32_t nextSendTime = 0;
    uint32_t sendInterval = 0;
    uint8_t reducedPingCountdown = 32;

    void Reset(uint32_t interval, uint32_t now);
    // Run when a ping is sent: the overflow rate from the bytes since the last computation, and
    // the network rate once more than a hundred packets were expected.
    void CalculateDropRate();
    // True while the connection is young, counting down.
    bool IsPingTimeoutReduced();
};
} // namespace SKIV
