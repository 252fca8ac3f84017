// Decoding 128 KiB blocks through the engine's decompressors beside the libraries called directly,
// and memcpy of the same bytes as the bandwidth ceiling. Each peer's output is checked against the
// original before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lzma/LzmaDec.h>
#include <memory>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Compression/Tests/CompressionTestData.h"

using namespace compressiontest;

namespace
{
const size_t kBlockSize = 128 * 1024;

// Members are initialised in declaration order, so original must stay first: the three packed
// forms are made from it.
struct Blocks
{
    Bytes original = MakeText(kBlockSize, 2024);
    Bytes lz4 = Lz4Compress(original, false);
    Bytes lz4hc = Lz4Compress(original, true);
    Bytes lzma = LzmaCompress(original, false);
};

const Blocks& GetBlocks()
{
    static const Blocks blocks;
    return blocks;
}

// Unlike assert, this check also runs in release builds.
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "Decompress benchmark: %s disagrees with the original\n", what);
        abort();
    }
}

// out must already be kBlockSize long, since its size is passed as the room available. Success
// needs both a true result and a final dstSize of the full block.
bool WrapperDecode(const Decompressor& decompressor, const Bytes& packed, Bytes& out)
{
    size_t srcSize = packed.size(), dstSize = out.size();
    return decompressor.DecompressMemory(packed.data(), srcSize, out.data(), dstSize) && dstSize == kBlockSize;
}

// LZ4_decompress_safe returns the decoded byte count, or a negative value on malformed input, so
// the one comparison with 131072 rejects both errors and short output.
bool DirectLz4(const Bytes& packed, Bytes& out)
{
    return LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                               int(packed.size()), int(out.size())) == int(kBlockSize);
}

void* SdkAlloc(void*, size_t size)
{
    return malloc(size);
}
void SdkFree(void*, void* address)
{
    free(address);
}
// Positional initialisation: the allocate callback comes first, then the free callback.
ISzAlloc s_SdkAlloc = {SdkAlloc, SdkFree};

// packed begins with LZMA_PROPS_SIZE bytes of coder properties and the stream follows, so packed
// must be at least that long or the unsigned subtraction wraps. LZMA_FINISH_ANY accepts a stream
// that has not ended when the output is full, and outLen returns the bytes really written, hence
// the separate length check.
bool DirectLzma(const Bytes& packed, Bytes& out)
{
    SizeT outLen = out.size(), inLen = packed.size() - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    return LzmaDecode(out.data(), &outLen, packed.data() + LZMA_PROPS_SIZE, &inLen, packed.data(), LZMA_PROPS_SIZE,
                      LZMA_FINISH_ANY, &status, &s_SdkAlloc) == SZ_OK &&
           outLen == kBlockSize;
}

// Lets unique_ptr release a decompressor with the same memory label, kMemDefault, that
// CreateDecompressor was given.
struct DecompressorDeleter
{
    void operator()(Decompressor* d) const { TAVLO_DELETE(d, kMemDefault); }
};

// decode fills a buffer of kBlockSize bytes and returns whether it succeeded. One checked call
// comes before the loop; the timed calls ignore the result, and all reuse the same output buffer.
template<typename Decode>
void RunDecode(benchmark::State& state, const char* what, Decode&& decode)
{
    const Blocks& blocks = GetBlocks();
    Bytes out(kBlockSize);
    Require(decode(out) && out == blocks.original, what);
    for (auto _ : state)
    {
        decode(out);
        // The two calls together make the compiler treat the decoded bytes as read, so the writes
        // can't be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, not packed ones, so codecs with different ratios and memcpy share one
    // scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlockSize));
}

void BM_Lz4_Engine(benchmark::State& state)
{
    // Created outside RunDecode's loop, so the timing covers decoding with an existing
    // decompressor, not its creation.
    std::unique_ptr<Decompressor, DecompressorDeleter> d(CreateDecompressor(kCompressionLz4, kMemDefault));
    RunDecode(state, "engine LZ4", [&](Bytes& out) { return WrapperDecode(*d, GetBlocks().lz4, out); });
}
void BM_Lz4_Library(benchmark::State& state)
{
    RunDecode(state, "liblz4", [&](Bytes& out) { return DirectLz4(GetBlocks().lz4, out); });
}
void BM_Lz4HC_Engine(benchmark::State& state)
{
    std::unique_ptr<Decompressor, DecompressorDeleter> d(CreateDecompressor(kCompressionLz4HC, kMemDefault));
    RunDecode(state, "engine LZ4HC", [&](Bytes& out) { return WrapperDecode(*d, GetBlocks().lz4hc, out); });
}
// HC changes only how the compressor searches for matches; the block format is the same, so
// DirectLz4 decodes it too.
void BM_Lz4HC_Library(benchmark::State& state)
{
    RunDecode(state, "liblz4 HC", [&](Bytes& out) { return DirectLz4(GetBlocks().lz4hc, out); });
}
void BM_Lzma_Engine(benchmark::State& state)
{
    std::unique_ptr<Decompressor, DecompressorDeleter> d(CreateDecompressor(kCompressionLzma, kMemDefault));
    RunDecode(state, "engine LZMA", [&](Bytes& out) { return WrapperDecode(*d, GetBlocks().lzma, out); });
}
// LzmaDecode allocates and frees its probability tables through s_SdkAlloc on each call, so that
// cost is part of every iteration.
void BM_Lzma_Library(benchmark::State& state)
{
    RunDecode(state, "LZMA SDK", [&](Bytes& out) { return DirectLzma(GetBlocks().lzma, out); });
}
// Returns true unconditionally, yet RunDecode still compares the copied bytes with the original.
void BM_Memcpy(benchmark::State& state)
{
    RunDecode(state, "memcpy",
              [&](Bytes& out)
              {
                  memcpy(out.data(), GetBlocks().original.data(), kBlockSize);
                  return true;
              });
}
} // namespace

BENCHMARK(BM_Lz4_Engine);
BENCHMARK(BM_Lz4_Library);
BENCHMARK(BM_Lz4HC_Engine);
BENCHMARK(BM_Lz4HC_Library);
BENCHMARK(BM_Lzma_Engine);
BENCHMARK(BM_Lzma_Library);
BENCHMARK(BM_Memcpy);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Lz4_Engine", "BM_Lz4_Library", ">=0.98");
BENCHMARK_COMPARE("BM_Lz4HC_Engine", "BM_Lz4HC_Library", ">=0.98");
BENCHMARK_COMPARE("BM_Lzma_Engine", "BM_Lzma_Library", ">=0.98");
