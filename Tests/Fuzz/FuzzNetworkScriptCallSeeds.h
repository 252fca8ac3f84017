#pragma once
// Records of the network harness for the parameter blocks of script calls on the server's scripted
// view, made with the packer and the string compressor the views use: a call of every type whole
// and cut at every length, texts that lie about their length, end within a code or do not fit,
// arrays that lie about their count, and blocks too short or too long for each declaration. A
// record is a kind byte, a 16-bit little-endian length and that many bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/StringCompressor.h"
#include "Tests/Fuzz/FuzzNetworkRPCSeeds.h"

namespace fuzznetworkscriptcall
{
// The parts of a parameter block, in the wire's forms.
struct Block
{
    fuzz::Bytes bytes;
    BitstreamPacker out{bytes};

    Block& Int(uint32_t value)
    {
        out.Serialize(value);
        return *this;
    }
    Block& Float(float value)
    {
        out.Serialize(value, 0);
        return *this;
    }
    Block& Bool(bool value)
    {
        out.Serialize(value);
        return *this;
    }
    Block& Text(const std::string& text, int limit = 4096)
    {
        StringCompressor::Instance().EncodeString(text.c_str(), limit, out);
        return *this;
    }
    // A text whose stated bit count is given, followed by the codes of the text.
    Block& LyingText(uint32_t bits, const std::string& text)
    {
        out.Serialize(bits);
        for (char c : text)
            out.WriteBits(uint8_t(c), 8);
        return *this;
    }
    Block& ViewID(NetworkViewID id)
    {
        out.Serialize(id);
        return *this;
    }
    // An array: its count, then raw bytes (as many as given, whatever the count says).
    Block& Array(uint32_t count, const fuzz::Bytes& raw)
    {
        out.Serialize(count);
        fuzz::Bytes copy = raw;
        out.SerializeBytes(copy.data(), copy.size());
        return *this;
    }
};

inline fuzz::Bytes Repeat(size_t count, const fuzz::Bytes& element)
{
    fuzz::Bytes raw;
    for (size_t i = 0; i < count; ++i)
        fuzz::Append(raw, element);
    return raw;
}

// Every(int, float, string, NetworkPlayer, NetworkViewID, byte[], bool[], int[], float[],
// NetworkPlayer[], NetworkViewID[], Vector3[], Quaternion[]).
inline fuzz::Bytes Every(NetworkViewID id)
{
    Block b;
    b.Int(uint32_t(-7)).Float(-2.5f).Text("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC").Int(3).ViewID(id);
    b.Array(3, {0, 200, 255}).Array(3, {1, 0, 1}).Array(2, Repeat(2, {1, 0, 0, 0}));
    b.Array(2, Repeat(2, {0, 0, 0xC0, 0x3F})).Array(2, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    b.Array(1, {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    b.Array(3, Repeat(3, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}));
    b.Array(1, {0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0x3F});
    return b.bytes;
}

// Hit(int, string, Vector3, int[], NetworkMessageInfo) with the text and the array given.
inline fuzz::Bytes Hit(const std::function<void(Block&)>& text, uint32_t count, const fuzz::Bytes& raw)
{
    Block b;
    b.Int(5);
    text(b);
    b.Float(1).Float(2).Float(3).Array(count, raw);
    return b.bytes;
}

inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds(uint8_t toServer, uint8_t pump, NetworkViewID view)
{
    using fuzznetworkrpc::AppendRecord;
    using fuzznetworkrpc::Call;
    using fuzznetworkrpc::CallBlock;
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    const auto call = [&](fuzz::Bytes& seed, const char* name, const fuzz::Bytes& parameters, uint32_t mode = 0)
    { AppendRecord(seed, toServer, Call(name, CallBlock(view, mode, false, 0, parameters))); };

    // A call of every type, then the same cut at every length.
    fuzz::Bytes every;
    const fuzz::Bytes whole = Every(view);
    call(every, "Every", whole);
    call(every, "Every", whole, 2 | 4);
    for (size_t length = 0; length < whole.size(); ++length)
        call(every, "Every", fuzz::Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
    AppendRecord(every, pump, {});
    seeds.emplace_back("rpc-params-every", every);

    // Texts: honest, empty, the longest, a length beyond the block, one bit beyond, one bit short
    // of the codes (ending within a code), none at all, and one longer than the receiver's buffer.
    fuzz::Bytes texts;
    const fuzz::Bytes ints = {0, 0, 0, 1, 0, 0, 0, 2};
    call(texts, "Hit", Hit([](Block& b) { b.Text("text"); }, 2, ints));
    call(texts, "Hit", Hit([](Block& b) { b.Text(""); }, 0, {}));
    call(texts, "Hit", Hit([](Block& b) { b.Text(std::string(4095, 'e')); }, 0, {}));
    call(texts, "Hit", Hit([](Block& b) { b.Text(std::string(5000, 'e'), 6000); }, 0, {}));
    for (uint32_t bits : {0x7FFFFFFFu, 0xFFFFFFFFu, 33u, 31u, 1u, 0u})
        call(texts, "Hit", Hit([bits](Block& b) { b.LyingText(bits, "text"); }, 0, {}));
    fuzz::Bytes textOnly;
    {
        Block b;
        b.Int(5).Text("Hello, peer");
        textOnly = b.bytes;
    }
    for (size_t length = 4; length < textOnly.size(); ++length)
        call(texts, "Hit", fuzz::Bytes(textOnly.begin(), textOnly.begin() + ptrdiff_t(length)));
    AppendRecord(texts, pump, {});
    seeds.emplace_back("rpc-params-texts", texts);

    // Arrays whose count lies: none, a billion, the largest, one element short, one byte short.
    fuzz::Bytes arrays;
    for (uint32_t count : {0u, 1000000000u, 0xFFFFFFFFu, 3u, 0x40000000u})
        call(arrays, "Hit", Hit([](Block& b) { b.Text("a"); }, count, ints));
    call(arrays, "Hit", Hit([](Block& b) { b.Text("a"); }, 2, {0, 0, 0, 1, 0, 0, 0}));
    {
        Block b;
        b.Int(uint32_t(-7)).Float(-2.5f).Text("x").Int(3).ViewID(view);
        for (uint32_t count : {0xFFFFFFFFu, 1u, 100u})
        {
            Block lying;
            lying.bytes = b.bytes;
            BitstreamPacker tail(lying.bytes);
            tail.Serialize(count);
            call(arrays, "Every", lying.bytes);
        }
    }
    AppendRecord(arrays, pump, {});
    seeds.emplace_back("rpc-params-arrays", arrays);

    // Each declaration with blocks too short, too long and of the wrong shape.
    fuzz::Bytes shapes;
    for (const char* name : {"Turn", "Later", "Throws", "Hit", "Every", "Odd", "Ping", "Plain"})
        for (const fuzz::Bytes& parameters :
             {fuzz::Bytes{}, fuzz::Bytes{0x80}, fuzz::Bytes{0, 0, 0, 3}, fuzz::Bytes(17, 0xFF), fuzz::Bytes(64, 0x55)})
            call(shapes, name, parameters);
    {
        Block turn;
        turn.Bool(true).Float(0).Float(0.5f).Float(0).Float(1);
        call(shapes, "Turn", turn.bytes);
    }
    AppendRecord(shapes, pump, {});
    seeds.emplace_back("rpc-params-shapes", shapes);
    return seeds;
}
} // namespace fuzznetworkscriptcall
