// Hash throughput beside peers: CRC-32 beside zlib's crc32, MurmurHash3_x64_128 beside the system
// MurmurHash3 library, SpookyHash and MurmurHash64A beside XXH3 and memcpy bandwidth. Each peer pair
// is checked to agree on the same buffer before it is timed.
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Core/Hashing/SpookyV2.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <vector>
#include <xxhash.h>
#include <zlib.h>

// The library's own names; its header also declares C symbols that clash with the engine's.
extern "C" void lmmh_x64_128(const void* addr, unsigned int len, uint32_t seed, uint64_t out[2]);

namespace
{
const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = []
    {
        std::vector<uint8_t> v((1 << 20) + 64);
        uint32_t x = 2463534242u;
        for (auto& b : v)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
        return v;
    }();
    return data;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n = 16; n <= (1 << 20); n *= 8)
        b->Arg(n);
    b->Arg(1 << 20);
}

void Finish(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_CRC32_Engine(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const uint8_t* p = Data().data() + 1; // unaligned on purpose
    if (CRC32(p, n) != uint32_t(crc32(0, p, uInt(n))))
        state.SkipWithError("CRC-32 disagrees with zlib");
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32(p, n));
    Finish(state);
}
BENCHMARK(BM_CRC32_Engine)->Apply(Sizes);

void BM_CRC32_Zlib(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const uint8_t* p = Data().data() + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, p, uInt(n)));
    Finish(state);
}
BENCHMARK(BM_CRC32_Zlib)->Apply(Sizes);

void BM_Murmur3x64_Engine(benchmark::State& state)
{
    const int n = int(state.range(0));
    const uint8_t* p = Data().data() + 1;
    uint64_t a[2], r[2];
    MurmurHash3_x64_128(p, n, 42, a);
    lmmh_x64_128(p, unsigned(n), 42, r);
    if (memcmp(a, r, 16) != 0)
        state.SkipWithError("MurmurHash3_x64_128 disagrees with the reference library");
    for (auto _ : state)
    {
        MurmurHash3_x64_128(p, n, 42, a);
        benchmark::DoNotOptimize(a);
    }
    Finish(state);
}
BENCHMARK(BM_Murmur3x64_Engine)->Apply(Sizes);

void BM_Murmur3x64_Reference(benchmark::State& state)
{
    const int n = int(state.range(0));
    const uint8_t* p = Data().data() + 1;
    uint64_t r[2];
    for (auto _ : state)
    {
        lmmh_x64_128(p, unsigned(n), 42, r);
        benchmark::DoNotOptimize(r);
    }
    Finish(state);
}
BENCHMARK(BM_Murmur3x64_Reference)->Apply(Sizes);

void BM_Spooky128(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const uint8_t* p = Data().data() + 1;
    // The incremental form must agree with the one-shot form on the timed buffer.
    uint64_t a1 = 1, a2 = 2, b1, b2;
    SpookyHash::Hash128(p, n, &a1, &a2);
    SpookyHash h;
    h.Init(1, 2);
    h.Update(p, n / 3);
    h.Update(p + n / 3, n - n / 3);
    h.Final(&b1, &b2);
    if (a1 != b1 || a2 != b2)
        state.SkipWithError("SpookyHash incremental and one-shot disagree");
    for (auto _ : state)
    {
        uint64_t h1 = 1, h2 = 2;
        SpookyHash::Hash128(p, n, &h1, &h2);
        benchmark::DoNotOptimize(h1);
        benchmark::DoNotOptimize(h2);
    }
    Finish(state);
}
BENCHMARK(BM_Spooky128)->Apply(Sizes);

void BM_MurmurHash64A(benchmark::State& state)
{
    const int n = int(state.range(0));
    const uint8_t* p = Data().data() + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash64A(p, n, 42));
    Finish(state);
}
BENCHMARK(BM_MurmurHash64A)->Apply(Sizes);

void BM_XXH3_128(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const uint8_t* p = Data().data() + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH3_128bits(p, n));
    Finish(state);
}
BENCHMARK(BM_XXH3_128)->Apply(Sizes);

void BM_XXH3_64(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const uint8_t* p = Data().data() + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH3_64bits(p, n));
    Finish(state);
}
BENCHMARK(BM_XXH3_64)->Apply(Sizes);

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const uint8_t* p = Data().data() + 1;
    std::vector<uint8_t> out(n);
    for (auto _ : state)
    {
        memcpy(out.data(), p, n);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_Memcpy)->Apply(Sizes);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same function on both sides.
BENCHMARK_COMPARE("BM_CRC32_Engine", "BM_CRC32_Zlib", "<=1.0");
BENCHMARK_COMPARE("BM_Murmur3x64_Engine", "BM_Murmur3x64_Reference", "<=1.0");
// The same job by another function: the engine's hashes are fixed by the values it stores and
// compares, XXH3 is the quickest general hash at hand. Within a fifth of it, as the message-name
// hash is held against it (SendMessage).
BENCHMARK_COMPARE("BM_Spooky128", "BM_XXH3_128", "<=1.2");
BENCHMARK_COMPARE("BM_MurmurHash64A", "BM_XXH3_64", "<=1.2");
