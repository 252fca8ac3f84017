// 64 cached procedural outputs (512 x 512 RGBA with their full mip chains, one file each) read back
// through the cache reader, which checks every stored size against the output before it
// decompresses, beside the plain work underneath: one read of each file and LZ4_decompress_safe of
// its block. Before timing, both must give the written chain byte for byte.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <lz4.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
constexpr int kSide = 512;
constexpr int kOutputs = 64;

struct Files
{
    std::string folder;
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> chains;
    // The description shared by all outputs, with no buffer of its own. Writing fills in a copy of
    // it, and reading passes it as what the file must match.
    SubstanceTexture expected{};

    Files()
    {
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        char pattern[] = "/tmp/ProceduralCacheBenchXXXXXX";
        // mkdtemp writes the chosen name over the X's, hence the writable array. On failure the
        // folder and paths stay empty, and BothGiveTheChains reports that through its count.
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        expected.level0Width = kSide;
        expected.level0Height = kSide;
        expected.pixelFormat = kSubstancePixelRGBA8;
        // The top level alone takes 512 * 512 * 4 = 1,048,576 bytes; the smaller mips add about a
        // third.
        const size_t bytes = GetProceduralChainBytes(kSubstancePixelRGBA8, kSide, kSide, 0);
        for (int i = 0; i < kOutputs; ++i)
        {
            // Smooth gradients with a little hashed grain: about as compressible as a generated map.
            std::vector<uint8_t> chain(bytes);
            uint32_t h = 2166136261u ^ uint32_t(i);
            for (size_t b = 0; b < bytes; ++b)
            {
                h = (h ^ uint32_t(b)) * 16777619u;
                // b / 4 is the pixel, so its four channels share one gradient value and differ
                // only in the grain of 0 to 3. For output 3 and b = 409800, the pixel is 102450,
                // column 50 of row 200: 25 + 50 + 3 = 78 plus grain. Sums over 255 wrap in the
                // cast. Bytes past the top level simply continue as further rows of 512.
                chain[b] = uint8_t((b / 4 % kSide) / 2 + (b / 4 / kSide) / 4 + i + ((h >> 29) & 3));
            }
            SubstanceTexture image = expected;
            image.buffer = chain.data();
            const std::string path = folder + "/" + std::to_string(i) + ".cache";
            if (!WriteCachedTexture(path, image, nullptr))
                return;
            // Recorded only once written, so after a failure the list is short and still names the
            // finished files for removal.
            paths.push_back(path);
            chains.push_back(std::move(chain));
        }
    }
    ~Files()
    {
        // Files go first, because std::remove takes a folder away only when it is empty.
        for (const std::string& path : paths)
            std::remove(path.c_str());
        if (!folder.empty())
            std::remove(folder.c_str());
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// The peer: the whole file in one read, then the block decompressed into a fresh buffer.
bool PlainRead(const std::string& path, std::vector<uint8_t>& file, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fseek(f, 0, SEEK_END);
    // The caller's vector is reused between calls, so files of similar size need few new
    // allocations.
    file.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool read = std::fread(file.data(), 1, file.size(), f) == file.size();
    std::fclose(f);
    if (!read || file.size() < kProceduralCacheHeaderSize)
        return false;
    uint32_t compressed = 0, uncompressed = 0;
    // The sizes of the block before and after decompression come from the file's header. memcpy
    // reads them without any alignment requirement.
    std::memcpy(&compressed, file.data() + 12, 4);
    std::memcpy(&uncompressed, file.data() + 16, 4);
    // malloc leaves the memory unfilled, so the peer isn't charged for clearing it as a
    // std::vector would.
    char* buffer = static_cast<char*>(std::malloc(uncompressed));
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(file.data()) + kProceduralCacheHeaderSize,
                                             buffer, int(compressed), int(uncompressed));
    benchmark::DoNotOptimize(buffer);
    // The copy is made only for the check before timing; timed runs pass null and skip it.
    if (out != nullptr && produced > 0)
        out->assign(buffer, buffer + produced);
    std::free(buffer);
    // LZ4 returns the number of bytes written, or a negative value for a malformed block, so this
    // also refuses a failed or short result.
    return produced == int(uncompressed);
}

bool BothGiveTheChains()
{
    Files& files = TheFiles();
    // Catches a setup that stopped early, before any path is indexed.
    if (int(files.paths.size()) != kOutputs)
        return false;
    std::vector<uint8_t> file, plain;
    for (int i = 0; i < kOutputs; ++i)
    {
        SubstanceTexture read{};
        if (!ReadCachedTexture(files.paths[i], files.expected, &read))
            return false;
        const bool same = std::memcmp(read.buffer, files.chains[i].data(), files.chains[i].size()) == 0;
        // Freed before the result is acted on, so a mismatch doesn't leak the image.
        SubstanceSystem::FreeImage(read);
        if (!same || !PlainRead(files.paths[i], file, &plain) || plain != files.chains[i])
            return false;
    }
    return true;
}

void BM_ProceduralCache_Read(benchmark::State& state)
{
    // Each benchmark runs the check itself, so it still happens when a filter selects just one of
    // them. It also reads each file once before timing starts.
    if (!BothGiveTheChains())
    {
        state.SkipWithError("the cache reader and the plain read disagree with the written chains");
        return;
    }
    Files& files = TheFiles();
    for (auto _ : state)
        for (const std::string& path : files.paths)
        {
            SubstanceTexture read{};
            if (!ReadCachedTexture(path, files.expected, &read))
            {
                state.SkipWithError("a cache file was refused");
                return;
            }
            benchmark::DoNotOptimize(read.buffer);
            // Freeing is part of the timed work here, as it is in PlainRead.
            SubstanceSystem::FreeImage(read);
        }
    state.SetItemsProcessed(state.iterations() * kOutputs);
}
// Wall time includes waiting for the file reads, which CPU time would leave out. It also adds the
// /real_time suffix used in the comparison below.
BENCHMARK(BM_ProceduralCache_Read)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProceduralCache_PlainLz4(benchmark::State& state)
{
    if (!BothGiveTheChains())
    {
        state.SkipWithError("the cache reader and the plain read disagree with the written chains");
        return;
    }
    Files& files = TheFiles();
    std::vector<uint8_t> file;
    for (auto _ : state)
        for (const std::string& path : files.paths)
            if (!PlainRead(path, file, nullptr))
            {
                state.SkipWithError("a plain read failed");
                return;
            }
    state.SetItemsProcessed(state.iterations() * kOutputs);
}
BENCHMARK(BM_ProceduralCache_PlainLz4)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_COMPARE("BM_ProceduralCache_Read/real_time", "BM_ProceduralCache_PlainLz4/real_time", "<=1.2");
} // namespace
