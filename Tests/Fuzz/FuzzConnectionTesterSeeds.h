#pragma once
// The replies of the connection-tester service and the master server's redirects, as records of
// the connection tester's harness: a kind byte, a 16-bit little-endian length and that many bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzconntester
{
enum RecordKind : uint8_t
{
    kTesterReply = 0,        // a packet from the tester to the tester's peer
    kManagerPacket = 1,      // a packet to the network manager from the tester's address
    kMasterServerPacket = 2, // a packet to the network manager from the master server
    kRestartTest = 3,        // byte 0: force the NAT test, byte 1: force a new test
    kFrame = 4,              // the manager's per-frame update
    kRecordKindCount = 5
};

inline void AppendRecord(fuzz::Bytes& out, RecordKind kind, const fuzz::Bytes& bytes)
{
    out.push_back(kind);
    out.push_back(uint8_t(bytes.size()));
    out.push_back(uint8_t(bytes.size() >> 8));
    fuzz::Append(out, bytes);
}

inline fuzz::Bytes Redirect(uint32_t master, uint16_t masterPort, uint32_t facilitator, uint16_t facilitatorPort)
{
    fuzz::Bytes bytes{201};
    for (const auto& [address, port] : {std::pair{master, masterPort}, std::pair{facilitator, facilitatorPort}})
    {
        fuzz::Append(bytes, uint32_t(~address));
        bytes.push_back(uint8_t(port >> 8));
        bytes.push_back(uint8_t(port));
    }
    return bytes;
}

// The first byte of each seed picks the machine's address (even: private, odd: public) and whether
// the game runs as server (bit 1).
inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds()
{
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    for (int type = 0; type <= 9; ++type)
    {
        fuzz::Bytes seed{0};
        AppendRecord(seed, kTesterReply, {14});
        AppendRecord(seed, kTesterReply, {108, uint8_t(type)});
        AppendRecord(seed, kFrame, {});
        AppendRecord(seed, kRestartTest, {1, 1});
        seeds.emplace_back("nat-type-" + std::to_string(type), seed);
    }
    fuzz::Bytes shortResult{0};
    AppendRecord(shortResult, kTesterReply, {108});
    seeds.emplace_back("nat-result-short", shortResult);
    // The public test: the request (253 with the port) is what the engine sends; 254 and a connection
    // back are the answers.
    fuzz::Bytes publicTest{3};
    AppendRecord(publicTest, kTesterReply, {14});
    AppendRecord(publicTest, kTesterReply, {253, 0, 0, 0x1F, 0x90});
    AppendRecord(publicTest, kTesterReply, {254});
    AppendRecord(publicTest, kRestartTest, {0, 1});
    AppendRecord(publicTest, kManagerPacket, {17});
    seeds.emplace_back("public-test", publicTest);
    for (const uint8_t final : {15, 16, 18, 19, 20, 22, 99})
    {
        fuzz::Bytes seed{0};
        AppendRecord(seed, kTesterReply, {final});
        AppendRecord(seed, kFrame, {});
        seeds.emplace_back("tester-event-" + std::to_string(final), seed);
    }
    fuzz::Bytes redirect{2};
    AppendRecord(redirect, kMasterServerPacket, Redirect(0x0100007F, 23466, 0x0100007F, 50006));
    AppendRecord(redirect, kManagerPacket, {19});
    AppendRecord(redirect, kMasterServerPacket, {201, 1, 2});
    seeds.emplace_back("redirect", redirect);
    return seeds;
}
} // namespace fuzzconntester
