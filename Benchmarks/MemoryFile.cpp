// Memory files beside their natural peers: 64 MiB written and read back in 64 KiB pieces through a
// MemoryFile over a multi-block store, beside memcpy into and out of one buffer; and 64 MiB
// streamed between two threads through a ring-buffer store (32 KiB blocks, at most 4, not
// growable) beside a pipe. Every peer's bytes are compared with the source before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Persistence/FileSystem/MemoryFile.h"
#include "Runtime/Persistence/FileSystem/RingBufferMemoryFileData.h"

namespace
{
using Bytes = std::vector<uint8_t>;
const size_t kTotal = size_t(64) << 20;
const size_t kPiece = 65536;
const size_t kStreamPiece = 32768;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "MemoryFile benchmark: %s\n", what);
        abort();
    }
}

const Bytes& Source()
{
    static const Bytes source = [] {
        Bytes bytes(kTotal);
        uint32_t state = 7;
        for (uint8_t& b : bytes)
        {
            state = state * 1664525u + 1013904223u;
            b = uint8_t(state >> 24);
        }
        return bytes;
    }();
    return source;
}

void EngineWriteRead(Bytes& out)
{
    MemoryFile file(kMemFile, nullptr, kReadWritePermission);
    for (size_t at = 0; at < kTotal; at += kPiece)
        file.Write(at, kPiece, Source().data() + at, nullptr);
    for (size_t at = 0; at < kTotal; at += kPiece)
        file.Read(at, kPiece, out.data() + at, nullptr);
}

void PeerWriteRead(Bytes& buffer, Bytes& out)
{
    for (size_t at = 0; at < kTotal; at += kPiece)
        memcpy(buffer.data() + at, Source().data() + at, kPiece);
    for (size_t at = 0; at < kTotal; at += kPiece)
        memcpy(out.data() + at, buffer.data() + at, kPiece);
}

void BM_MemoryFileMultiBlockWriteRead(benchmark::State& state)
{
    Bytes out(kTotal);
    EngineWriteRead(out);
    Require(out == Source(), "memory file bytes disagree");
    for (auto _ : state)
    {
        EngineWriteRead(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal * 2));
}
BENCHMARK(BM_MemoryFileMultiBlockWriteRead)->Unit(benchmark::kMillisecond);

void BM_PeerMemcpyWriteRead(benchmark::State& state)
{
    Bytes buffer(kTotal), out(kTotal);
    PeerWriteRead(buffer, out);
    Require(out == Source(), "memcpy bytes disagree");
    for (auto _ : state)
    {
        // A fresh buffer each round, as the memory file allocates its blocks each round.
        Bytes fresh(kTotal);
        PeerWriteRead(fresh, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal * 2));
}
BENCHMARK(BM_PeerMemcpyWriteRead)->Unit(benchmark::kMillisecond);

void RingStream(Bytes& out)
{
    RingBufferMemoryFileData* ring = TAVLO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile);
    ring->SetGrowable(false);
    std::thread writer([ring] {
        for (size_t at = 0; at < kTotal; at += kStreamPiece)
            ring->Write(0, kStreamPiece, Source().data() + at);
        ring->NotifyWriteDone();
    });
    uint64_t position = 0;
    while (position < kTotal)
    {
        const uint64_t n = ring->Read(position, kStreamPiece, out.data() + position);
        if (n == 0)
            break;
        position += n;
        ring->ConsumeReadBytes(position);
    }
    writer.join();
    ring->Release();
}

void PipeStream(Bytes& out)
{
    int fds[2];
    Require(pipe(fds) == 0, "no pipe");
    std::thread writer([&] {
        for (size_t at = 0; at < kTotal;)
        {
            const ssize_t n = write(fds[1], Source().data() + at, std::min(kStreamPiece, kTotal - at));
            if (n <= 0)
                break;
            at += size_t(n);
        }
        close(fds[1]);
    });
    size_t position = 0;
    while (position < kTotal)
    {
        const ssize_t n = read(fds[0], out.data() + position, std::min(kStreamPiece, kTotal - position));
        if (n <= 0)
            break;
        position += size_t(n);
    }
    writer.join();
    close(fds[0]);
}

void BM_RingBufferStreamBetweenThreads(benchmark::State& state)
{
    Bytes out(kTotal);
    RingStream(out);
    Require(out == Source(), "ring buffer bytes disagree");
    for (auto _ : state)
    {
        RingStream(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_RingBufferStreamBetweenThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerPipeStreamBetweenThreads(benchmark::State& state)
{
    Bytes out(kTotal);
    PipeStream(out);
    Require(out == Source(), "pipe bytes disagree");
    for (auto _ : state)
    {
        PipeStream(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_PeerPipeStreamBetweenThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same bytes written and read back, into memory allocated each round on both sides; the same
// stream between two threads: at or better than the peers.
BENCHMARK_COMPARE("BM_MemoryFileMultiBlockWriteRead", "BM_PeerMemcpyWriteRead", "<=1.0");
BENCHMARK_COMPARE("BM_RingBufferStreamBetweenThreads/real_time", "BM_PeerPipeStreamBetweenThreads/real_time", "<=1.0");
