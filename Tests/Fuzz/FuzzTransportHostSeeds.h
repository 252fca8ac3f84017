#pragma once
// Seeds of the host harness: what one host sends another while they connect, ping, exchange
// messages on every channel type (small reliable ones combined, long ones in fragments) and
// disconnect, recorded datagram by datagram. Each datagram is a 2-byte little-endian length and
// its bytes; the harness addresses them to its own host.
#include <arpa/inet.h>

#include "Runtime/Transport/Host.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
struct TransportHostRecording
{
    Bytes seed;
    size_t datagrams = 0;
};

inline bool RecordTransportHostDatagram(void* user, const uint8_t* data, size_t size)
{
    TransportHostRecording* r = static_cast<TransportHostRecording*>(user);
    Append(r->seed, uint16_t(size));
    r->seed.insert(r->seed.end(), data, data + size);
    ++r->datagrams;
    return true;
}

// The configuration of both ends: a channel of each type.
inline SKIVConnectionConfig TransportHostFuzzConfig()
{
    SKIVConnectionConfig config;
    for (uint8_t type = 0; type < SKIV::kQosTypeCount; ++type)
        config.AddChannel(type);
    return config;
}

inline void WriteTransportHostSeeds(const std::string& folder)
{
    using namespace SKIV;
    const SKIVConnectionConfig config = TransportHostFuzzConfig();
    // One seed per kind of traffic after the handshake, and one of the handshake alone.
    for (int kind = 0; kind < 4; ++kind)
    {
        uint32_t now = 1000;
        Host a(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
        Host b(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
        TransportHostRecording recording;
        a.SetSendHook(&RecordTransportHostDatagram, &recording);
        uint8_t error = 0;
        const uint16_t slot = a.Connect("127.0.0.1", b.GetPort(), &error);
        auto step = [&]
        {
            now += 10;
            uint16_t budget = 100;
            a.UpdateReceive(now, budget);
            budget = 100;
            b.UpdateReceive(now, budget);
            a.UpdateSend(now);
            b.UpdateSend(now);
            uint8_t buffer[4096];
            uint16_t s = 0, n = 0;
            uint8_t channel = 0;
            while (a.PopData(&s, &channel, buffer, sizeof(buffer), &n, &error) != kHostNothing)
            {
            }
            while (b.PopData(&s, &channel, buffer, sizeof(buffer), &n, &error) != kHostNothing)
            {
            }
        };
        for (int i = 0; i < 20; ++i)
            step();
        Bytes message(1201);
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = uint8_t(i * 13);
        for (uint8_t channel = 0; channel < kQosTypeCount && kind > 0; ++channel)
        {
            const bool fragmented = (convert_qos(channel).flags & kQosFragmented) != 0;
            const size_t size = kind == 1 ? 20 : (kind == 2 && fragmented ? message.size() - 1 : 300);
            a.Send(slot, channel, message.data(), size, &error);
            a.Send(slot, channel, message.data() + 1, size, &error);
        }
        for (int i = 0; i < (kind == 3 ? 120 : 20); ++i)
            step();
        if (kind == 3)
        {
            a.Disconnect(slot, &error);
            step();
        }
        static const char* names[] = {"handshake", "small_messages", "fragments", "pings_and_disconnect"};
        WriteSeed(folder, names[kind], recording.seed);
    }
}
} // namespace fuzz
