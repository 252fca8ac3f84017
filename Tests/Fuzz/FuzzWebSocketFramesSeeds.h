#pragma once
// Seeds of the WebSocket frame harness: the frames a browser sends for the host's own messages
// (a channel byte and the message, as the host writes them), an empty frame without a channel
// byte, a one-byte frame, the longest message, one byte more, a message in two pieces whose total
// passes the limit, a ping, a text frame and a frame whose head claims more than follows. Each
// record: a byte of flags and opcode (0x80 final), a 3-byte little-endian length the head claims,
// then the payload bytes (as many as the input still has, at most the claimed length).
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// The harness's host carries messages of at most this many bytes.
constexpr uint32_t kWsFuzzMaxMessage = 1024;

// A frame as the host writes one: the channel byte, then the message.
inline Bytes WsFrame(uint8_t channel, const Bytes& message)
{
    Bytes frame{channel};
    Append(frame, message);
    return frame;
}

inline void AppendWsRecord(Bytes& seed, uint8_t flags, uint32_t claimed, const Bytes& payload)
{
    seed.push_back(flags);
    seed.push_back(uint8_t(claimed));
    seed.push_back(uint8_t(claimed >> 8));
    seed.push_back(uint8_t(claimed >> 16));
    Append(seed, payload);
}

inline void AppendWsFrame(Bytes& seed, uint8_t flags, const Bytes& payload)
{
    AppendWsRecord(seed, flags, uint32_t(payload.size()), payload);
}

inline void WriteWebSocketFramesSeeds(const std::string& folder)
{
    const Bytes ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Seed
    {
        const char* name;
        Bytes bytes;
    };
    std::vector<Seed> seeds;
    Bytes s;
    AppendWsFrame(s, 0x82, WsFrame(3, ten));
    seeds.push_back({"channel-3", s});
    s.clear();
    AppendWsFrame(s, 0x82, {});
    AppendWsFrame(s, 0x82, WsFrame(1, {'o', 'k'}));
    seeds.push_back({"empty-then-message", s});
    s.clear();
    AppendWsFrame(s, 0x82, WsFrame(200, {}));
    seeds.push_back({"one-byte", s});
    s.clear();
    AppendWsFrame(s, 0x82, WsFrame(7, Bytes(kWsFuzzMaxMessage, 0x5A)));
    seeds.push_back({"longest", s});
    s.clear();
    AppendWsFrame(s, 0x82, WsFrame(7, Bytes(kWsFuzzMaxMessage + 1, 0x5A)));
    AppendWsFrame(s, 0x82, WsFrame(2, ten));
    seeds.push_back({"one-past-then-message", s});
    s.clear();
    AppendWsFrame(s, 0x02, WsFrame(4, Bytes(kWsFuzzMaxMessage / 2 + 1, 0x11)));
    AppendWsFrame(s, 0x80, Bytes(kWsFuzzMaxMessage / 2 + 1, 0x22));
    seeds.push_back({"pieces-past-limit", s});
    s.clear();
    AppendWsFrame(s, 0x89, {'p', 'i', 'n', 'g', 0});
    AppendWsFrame(s, 0x81, {5, 'h', 'i'});
    seeds.push_back({"ping-and-text", s});
    s.clear();
    AppendWsRecord(s, 0x82, 0xFFFFFF, WsFrame(3, ten));
    seeds.push_back({"claims-more", s});
    Bytes all;
    for (const Seed& seed : seeds)
    {
        WriteSeed(folder, seed.name, seed.bytes);
        Append(all, seed.bytes);
    }
    WriteSeed(folder, "all", all);
}
} // namespace fuzz
