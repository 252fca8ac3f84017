// The texts of remote calls: 1,000 short game texts (names, chat lines, commands, 8 to 60 bytes),
// each coded and decoded on its own through the string compressor, as a call carries one, beside
// zlib's deflate and inflate of each text alone (raw deflate at its default level, the smallest
// stream of a general compressor). Besides the time, each run counts the bytes its texts take on
// the wire ("wire_bytes"). Before anything is timed, every text must decode to itself both ways.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/StringCompressor.h"

namespace
{
// The seed is fixed, so each call returns the same thousand texts, and the read-back check and
// both benchmarks work on identical data.
std::vector<std::string> Texts()
{
    const char* words[] = {"player", "joined", "the",   "red", "team",    "took", "flag", "at",      "base", "gg",
                           "Hello",  "peer",   "score", "42",  "respawn", "in",   "5",    "seconds", "blue", "lost"};
    std::vector<std::string> texts;
    uint32_t seed = 12345;
    for (int i = 0; i < 1000; ++i)
    {
        std::string text;
        // Runs from 8 (i = 0) to 60 (i = 52) and starts again at 8 for i = 53.
        const size_t length = 8 + i % 53;
        while (text.size() < length)
        {
            seed = seed * 1664525u + 1013904223u;
            if (!text.empty())
                text += ' ';
            // The word is picked from the upper half of the seed because the low bits of such a
            // generator repeat after short periods.
            text += words[(seed >> 16) % 20];
        }
        // Cuts to the exact length, often inside a word: "player joined" at length 8 becomes
        // "player j".
        texts.push_back(text.substr(0, length));
    }
    return texts;
}

size_t Compress(const std::string& text, std::vector<uint8_t>& block)
{
    block.clear();
    BitstreamPacker out(block);
    StringCompressor::Instance().EncodeString(text.c_str(), 4096, out);
    return block.size();
}

// Resetting keeps the stream's memory and settings but drops its history, so no text profits from
// the one before. The result is 4 more than block.size(), as the length is counted but not stored.
size_t Deflate(z_stream& stream, const std::string& text, std::vector<uint8_t>& block)
{
    // Room for the worst case lets a single deflate call with Z_FINISH complete the stream.
    block.resize(deflateBound(&stream, uLong(text.size())));
    deflateReset(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = block.data();
    stream.avail_out = uInt(block.size());
    deflate(&stream, Z_FINISH);
    // What is left in avail_out was not used: 70 bytes of room with 30 left makes a 40-byte
    // stream.
    block.resize(block.size() - stream.avail_out);
    // A call would carry the length too.
    return block.size() + 4;
}

// The stream holds no terminating zero, so one byte of room is kept back for it; room must be at
// least 1. True only if the whole stream ended within that room.
bool Inflate(z_stream& stream, const std::vector<uint8_t>& block, char* text, size_t room)
{
    inflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(block.data());
    stream.avail_in = uInt(block.size());
    stream.next_out = reinterpret_cast<Bytef*>(text);
    stream.avail_out = uInt(room - 1);
    const int result = inflate(&stream, Z_FINISH);
    // The index is the number of bytes produced: with room 4096 and an 8-byte text, avail_out ends
    // at 4087 and the zero lands at 8.
    text[room - 1 - stream.avail_out] = 0;
    return result == Z_STREAM_END;
}

struct Zlib
{
    // Zeroed members matter here: null allocator pointers tell zlib to use its own allocation
    // functions.
    z_stream deflater{}, inflater{};
    Zlib()
    {
        // A negative window size selects raw deflate, without header or checksum; the inflater
        // needs the same sign to read it.
        deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        inflateInit2(&inflater, -15);
    }
    ~Zlib()
    {
        deflateEnd(&deflater);
        inflateEnd(&inflater);
    }
};

bool BothWaysReadBack()
{
    Zlib zlib;
    std::vector<uint8_t> block;
    std::vector<char> text(4096);
    for (const std::string& original : Texts())
    {
        Compress(original, block);
        BitstreamPacker in(block.data(), block.size());
        // The comparison reads the buffer as a C string, so a missing or misplaced terminator also
        // fails the check.
        if (!StringCompressor::Instance().DecodeString(text.data(), 4096, in) || original != text.data())
            return false;
        Deflate(zlib.deflater, original, block);
        if (!Inflate(zlib.inflater, block, text.data(), text.size()) || original != text.data())
            return false;
    }
    return true;
}

void BM_RPCTextCompression_StringCompressor(benchmark::State& state)
{
    const std::vector<std::string> texts = Texts();
    std::vector<uint8_t> block;
    block.reserve(4096);
    std::vector<char> text(4096);
    size_t wire = 0;
    for (auto _ : state)
    {
        // Started afresh each iteration, so the counter reports one pass over the texts however
        // many iterations run.
        wire = 0;
        for (const std::string& original : texts)
        {
            wire += Compress(original, block);
            BitstreamPacker in(block.data(), block.size());
            StringCompressor::Instance().DecodeString(text.data(), 4096, in);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["wire_bytes"] = double(wire);
}

void BM_RPCTextCompression_Zlib(benchmark::State& state)
{
    const std::vector<std::string> texts = Texts();
    // Set up once outside the loop: the timing covers a reset per text, not zlib's allocations.
    Zlib zlib;
    std::vector<uint8_t> block;
    block.reserve(4096);
    std::vector<char> text(4096);
    size_t wire = 0;
    for (auto _ : state)
    {
        wire = 0;
        for (const std::string& original : texts)
        {
            wire += Deflate(zlib.deflater, original, block);
            Inflate(zlib.inflater, block, text.data(), text.size());
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["wire_bytes"] = double(wire);
}
} // namespace

int main(int argc, char** argv)
{
    // The benchmarks below are already registered when this runs, since BENCHMARK registers during
    // static initialization.
    return RunCheckedBenchmarks(argc, argv, {{BothWaysReadBack, "RPCTextCompression: a text did not read back"}});
}

BENCHMARK(BM_RPCTextCompression_StringCompressor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RPCTextCompression_Zlib)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_RPCTextCompression_StringCompressor", "BM_RPCTextCompression_Zlib", "<=1.0");
// The counter name must match the key both benchmarks set in state.counters.
BENCHMARK_COMPARE_COUNTER("BM_RPCTextCompression_StringCompressor", "BM_RPCTextCompression_Zlib", "wire_bytes",
                          "<=1.0");
