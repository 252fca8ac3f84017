// Bundle loads beside their peers. The checksum of an archive opened where it lies (the bundle
// load's open: header, then the CRC-32 of all uncompressed data read through the archive reader
// in 32 KiB pieces) over 256 MiB in stored and in LZ4 chunks of 128 KiB, beside zlib's crc32 over
// the same bytes already in memory. And the download cache's index scan of 5,000 entries (each
// entry's "__info" read for its time stamp, its files' sizes summed) beside an nftw walk doing the
// same job: stat every file and read every entry's "__info". Both sides are checked to agree
// before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Tests/Support/ArchiveTestWriter.h"

using namespace archivetest;

namespace
{
const size_t kArchiveData = size_t(256) << 20;
const int kCacheEntries = 5000;
const char kCacheName[] = "Bench";

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "BundleLoad benchmark: %s\n", what);
        abort();
    }
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Require(bool(out), "cannot write a fixture file");
}

uint32_t ZlibCrc(const Bytes& data)
{
    return uint32_t(crc32_z(crc32_z(0, nullptr, 0), data.data(), data.size()));
}

struct CrcFixture
{
    std::string storedPath = "/tmp/lumbrel-bundle-load-stored-" + std::to_string(getpid());
    std::string lz4Path = "/tmp/lumbrel-bundle-load-lz4-" + std::to_string(getpid());
    Bytes data = MakeText(kArchiveData, 21);
    uint32_t crc = ZlibCrc(data);

    CrcFixture()
    {
        CurrentOptions options;
        options.kind = BlockKind::Stored;
        WriteBytes(storedPath, WriteCurrentArchive({{"CAB-bench", data, 4}}, options));
        options.kind = BlockKind::Lz4Chunk;
        WriteBytes(lz4Path, WriteCurrentArchive({{"CAB-bench", data, 4}}, options));
    }
    ~CrcFixture()
    {
        unlink(storedPath.c_str());
        unlink(lz4Path.c_str());
    }
};

CrcFixture& Crc()
{
    static CrcFixture fixture;
    return fixture;
}

// One open with the checksum test; false when the archive did not open in place.
bool OpenChecked(const std::string& path, uint32_t crc)
{
    AssetBundleLoadFromAsyncOperation* op = new AssetBundleLoadFromAsyncOperation(path);
    op->SetCrc(crc);
    const bool inPlace = op->InitializeAssetBundleStorage(path, 0) == AssetBundleLoadFromAsyncOperation::kStorageInPlace;
    op->Release();
    op->Release();
    return inPlace;
}

void CheckCrcAgreement(const std::string& path)
{
    Require(OpenChecked(path, Crc().crc), "the archive's checksum differs from zlib's");
    Require(!OpenChecked(path, Crc().crc ^ 1u), "a wrong checksum passes");
}

void BM_InPlaceArchiveCrc(benchmark::State& state, bool lz4)
{
    const std::string& path = lz4 ? Crc().lz4Path : Crc().storedPath;
    CheckCrcAgreement(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenChecked(path, Crc().crc));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveData));
}
void BM_InPlaceArchiveCrcStored(benchmark::State& state)
{
    BM_InPlaceArchiveCrc(state, false);
}
void BM_InPlaceArchiveCrcLz4(benchmark::State& state)
{
    BM_InPlaceArchiveCrc(state, true);
}

void BM_ZlibCrc32InMemory(benchmark::State& state)
{
    const Bytes& data = Crc().data;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZlibCrc(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

struct CacheFixture
{
    std::string root = "/tmp/lumbrel-bundle-load-cache-" + std::to_string(getpid());
    std::string folder = root + "/" + kCacheName;
    int64_t expectedBytes = 0;

    CacheFixture()
    {
        GetFileSystem().SetUserAppCacheFolder(root);
        const int64_t now = CachingManager::GenerateTimeStamp();
        for (int i = 0; i < kCacheEntries; ++i)
        {
            char name[48];
            snprintf(name, sizeof(name), "%040x", i);
            const std::string entry = folder + "/" + name;
            std::filesystem::create_directories(entry);
            WriteBytes(entry + "/__data", Bytes(size_t(512 + (i % 97) * 16), uint8_t(i)));
            Require(CachingManager::WriteInfoFile(entry, {"__data"}, now - i) != 0, "cannot write an entry's __info");
            expectedBytes += int64_t(std::filesystem::file_size(entry + "/__data") +
                                     std::filesystem::file_size(entry + "/__info"));
        }
    }
    ~CacheFixture() { std::filesystem::remove_all(root); }
};

CacheFixture& CacheFolder()
{
    static CacheFixture fixture;
    return fixture;
}

// The cache's own job: the index of every entry with its size and time stamp.
int64_t ScanCacheIndex()
{
    Cache cache;
    cache.ReadCacheIndex(kCacheName, true);
    while (!cache.IsReady())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    Require(cache.GetCachedFiles().size() == size_t(kCacheEntries), "the index misses entries");
    return cache.GetBytesUsed();
}

// The peer: nftw stats every file below the cache and reads each entry's "__info" time stamp.
int64_t s_WalkBytes = 0;
int64_t s_WalkStamps = 0;
int WalkEntry(const char* path, const struct stat* info, int flag, struct FTW* position)
{
    if (flag != FTW_F || position->level < 2)
        return 0;
    s_WalkBytes += info->st_size;
    if (strcmp(path + position->base, "__info") == 0)
    {
        FILE* file = fopen(path, "r");
        long long first = 0, stamp = 0;
        if (file != nullptr && fscanf(file, "%lld\n%lld", &first, &stamp) == 2)
            s_WalkStamps += stamp != 0 ? 1 : 0;
        if (file != nullptr)
            fclose(file);
    }
    return 0;
}

int64_t WalkWithNftw()
{
    s_WalkBytes = 0;
    s_WalkStamps = 0;
    Require(nftw(CacheFolder().folder.c_str(), &WalkEntry, 64, FTW_PHYS) == 0, "nftw failed");
    Require(s_WalkStamps == kCacheEntries, "the walk misses time stamps");
    return s_WalkBytes;
}

void BM_CacheIndexScan(benchmark::State& state)
{
    const int64_t expected = CacheFolder().expectedBytes; // made before the first scan
    Require(ScanCacheIndex() == expected, "the index's bytes differ from the files'");
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanCacheIndex());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheEntries);
}

void BM_NftwSizeWalk(benchmark::State& state)
{
    const int64_t expected = CacheFolder().expectedBytes;
    Require(WalkWithNftw() == expected, "the walk's bytes differ from the files'");
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkWithNftw());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheEntries);
}
} // namespace

BENCHMARK(BM_InPlaceArchiveCrcStored)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InPlaceArchiveCrcLz4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCrc32InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CacheIndexScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NftwSizeWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The archive's checksum reads its data through the reader in 32 KiB pieces, where the peer sums bytes
// already in memory: one copy beside the CRC, about half the CRC's time (zlib's crc32 runs near
// 4.5 GB/s), so at most 1.5 times the peer. Its LZ4 chunks are also decoded first, about 1.6 times
// the CRC's time more (the library decodes near 2.9 GB/s): at most 3.
BENCHMARK_COMPARE("BM_InPlaceArchiveCrcStored/real_time", "BM_ZlibCrc32InMemory/real_time", "<=1.5");
BENCHMARK_COMPARE("BM_InPlaceArchiveCrcLz4/real_time", "BM_ZlibCrc32InMemory/real_time", "<=3.0");
// The same stats and reads on both sides.
BENCHMARK_COMPARE("BM_CacheIndexScan/real_time", "BM_NftwSizeWalk/real_time", "<=1.0");
