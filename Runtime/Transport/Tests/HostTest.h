#pragma once
// The transport host tests' fixture: configurations, the event recorder and a connected pair of
// hosts on the loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/TransportPacket.h"
#include "Runtime/Transport/TransportTime.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TestRelayServer.h"

namespace SKIV::hosttests
{
inline SKIVConnectionConfig Config(std::vector<uint8_t> channels)
{
    SKIVConnectionConfig config;
    for (uint8_t type : channels)
        config.AddChannel(type);
    return config;
}

// A datagram the host under test sent, with the clock of the step that sent it.
struct Sent
{
    uint32_t time;
    std::vector<uint8_t> bytes;
};

struct Recorder
{
    std::vector<Sent>* sent;
    uint32_t* now;
    bool fail = false;
};

inline bool Record(void* user, const uint8_t* data, size_t size)
{
    Recorder* r = static_cast<Recorder*>(user);
    r->sent->push_back({*r->now, std::vector<uint8_t>(data, data + size)});
    return !r->fail;
}

// Two hosts in one process, driven by one clock in steps of 10 ms. Loopback datagrams are queued
// at the receiver before the send returns, so every step sees what the step before sent.
struct Pair
{
    Pair(const SKIVConnectionConfig& a, const SKIVConnectionConfig& b, uint16_t bConnections = 4)
        : hostA(SKIVHostTopology(a, 4), "127.0.0.1", 0, now),
          hostB(SKIVHostTopology(b, bConnections), "127.0.0.1", 0, now)
    {
    }
    void Step(bool driveB = true)
    {
        now += 10;
        uint16_t budget = 1000;
        hostA.UpdateReceive(now, budget);
        budget = 1000;
        if (driveB)
            hostB.UpdateReceive(now, budget);
        hostA.UpdateSend(now);
        if (driveB)
            hostB.UpdateSend(now);
    }
    // Pops events of a host until one of kind arrives or the steps run out.
    HostEventKind StepUntil(Host& host, HostEventKind kind, uint16_t* slot, std::vector<uint8_t>* data, uint8_t* error,
                            int steps = 400, bool driveB = true)
    {
        std::vector<uint8_t> buffer(70000);
        for (int i = 0; i < steps; ++i)
        {
            uint8_t channel = 0;
            uint16_t received = 0;
            const HostEventKind got = host.PopData(slot, &channel, buffer.data(), uint16_t(65535), &received, error);
            if (got == kind)
            {
                if (data)
                    data->assign(buffer.begin(), buffer.begin() + received);
                return got;
            }
            if (got == kHostNothing)
                Step(driveB);
        }
        return kHostNothing;
    }
    uint16_t ConnectBoth()
    {
        uint8_t error = 0;
        const uint16_t slot = hostA.Connect("127.0.0.1", hostB.GetPort(), &error);
        EXPECT_EQ(kErrorNone, error);
        uint16_t s = 0;
        EXPECT_EQ(kHostConnectEvent, StepUntil(hostA, kHostConnectEvent, &s, nullptr, &error));
        EXPECT_EQ(slot, s);
        EXPECT_EQ(kHostConnectEvent, StepUntil(hostB, kHostConnectEvent, &bSlot, nullptr, &error));
        return slot;
    }
    uint32_t now = 1000;
    Host hostA;
    Host hostB;
    uint16_t bSlot = 0;
};

// Two hosts in one process that reach each other through the tests' relay server: B registers,
// A connects to B's node (held to bytesPerSecond, with a burst of bytesPerSecond × bucketFactor; 0 is
// no limit).
struct RelayedPair
{
    explicit RelayedPair(const SKIVConnectionConfig& config)
        : hostA(SKIVHostTopology(config, 2), "127.0.0.1", 0, now),
          hostB(SKIVHostTopology(config, 2), "127.0.0.1", 0, now)
    {
    }
    void Step()
    {
        now += 10;
        relay.Serve();
        uint16_t budget = 1000;
        hostA.UpdateReceive(now, budget);
        budget = 1000;
        hostB.UpdateReceive(now, budget);
        hostA.UpdateSend(now);
        hostB.UpdateSend(now);
    }
    // The slot on A, 0 when the registration or the connection did not come about.
    uint16_t ConnectBoth(uint32_t bytesPerSecond = 0, float bucketFactor = 1.0f)
    {
        uint8_t error = 0;
        if (!relay.IsOpen() || !hostB.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 77, 1, 0, &error))
            return 0;
        HostEventKind registered = kHostNothing;
        for (int i = 0; i < 20 && registered == kHostNothing; ++i)
        {
            Step();
            registered = hostB.PopRelayHostData(&error);
        }
        if (registered != kHostConnectEvent)
            return 0;
        const uint16_t slot = hostA.ConnectToNetworkPeer("127.0.0.1", relay.Port(), hostB.GetRelayNodeId(), 77, 2, 0,
                                                         bytesPerSecond, bucketFactor, &error);
        bool aConnected = false, bConnected = false;
        uint8_t buffer[16];
        for (int i = 0; slot != 0 && i < 100 && !(aConnected && bConnected); ++i)
        {
            Step();
            uint8_t channel = 0;
            uint16_t from = 0, received = 0;
            aConnected |=
                hostA.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) == kHostConnectEvent;
            bConnected |=
                hostB.PopData(&bSlot, &channel, buffer, sizeof(buffer), &received, &error) == kHostConnectEvent;
        }
        return aConnected && bConnected ? slot : 0;
    }
    uint32_t now = 1000;
    TestRelayServer relay;
    Host hostA;
    Host hostB;
    uint16_t bSlot = 0;
};
} // namespace SKIV::hosttests
