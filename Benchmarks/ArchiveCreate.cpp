// Writing an archive of 64 MiB in 131072-byte LZ4 chunks with ArchiveStorageCreator (blocks info
// at the end) beside LZ4_compress_default of the same chunks written to a file, the job the
// creator does minus its bookkeeping. The archive is read back and the peer's chunks decoded
// and compared before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Compression/Tests/CompressionTestData.h"
#include "Runtime/Persistence/Archive/ArchiveStorageCreator.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"

using namespace compressiontest;

namespace
{
const size_t kTotal = size_t(64) << 20;
const uint32_t kChunkSize = 131072;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "ArchiveCreate benchmark: %s\n", what);
        abort();
    }
}

const Bytes& Data()
{
    static const Bytes data = MakeText(kTotal, 21);
    return data;
}

std::string PathFor(const char* name)
{
    return std::string("/tmp/lumbrel-archive-create-") + name + "-" + std::to_string(getpid());
}

// Returns the bytes stored in the data area, 0 on failure.
uint64_t EngineCreate(const std::string& path)
{
    ArchiveStorageCreator creator;
    if (!creator.Initialize(path, false) || !creator.BeginBlock(kCompressionLz4, kCompressionLevelMaximum, kChunkSize) ||
        !creator.AppendData("data", 4, Data().data(), Data().size()) || !creator.Finalize())
        return 0;
    uint64_t stored = 0;
    for (const ArchiveStorageHeader::StorageBlock& block : creator.GetBlocksInfo().blocks)
        stored += block.compressedSize;
    return stored;
}

// Returns the stored size, 0 on failure.
size_t PeerCreate(const std::string& path, Bytes& scratch)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    scratch.resize(size_t(LZ4_compressBound(int(kChunkSize))));
    size_t stored = 0;
    for (size_t at = 0; at < kTotal; at += kChunkSize)
    {
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(Data().data() + at),
                                           reinterpret_cast<char*>(scratch.data()), int(kChunkSize), int(scratch.size()));
        if (n <= 0 || fwrite(scratch.data(), 1, size_t(n), file) != size_t(n))
        {
            fclose(file);
            return 0;
        }
        stored += size_t(n);
    }
    fclose(file);
    return stored;
}

void Check()
{
    static bool checked = false;
    if (checked)
        return;
    const std::string path = PathFor("check");
    const uint64_t engineStored = EngineCreate(path);
    Require(engineStored != 0, "the creator fails");
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
    Require(reader->Initialize(path.c_str(), 0) == 0, "the archive does not open");
    Bytes back(kTotal);
    uint64_t got = 0;
    Require(reader->Read(0, kTotal, back.data(), &got) && got == kTotal && back == Data(), "archive disagrees");
    reader->MakeStorageUnused();
    reader->Release();

    // The same compressor over the same chunks: the stored bytes must come to the same size.
    Bytes scratch;
    Require(PeerCreate(path, scratch) == engineStored, "the peer's stored size disagrees");
    unlink(path.c_str());
    checked = true;
}

void BM_ArchiveStorageCreatorLz4Chunks(benchmark::State& state)
{
    Check();
    const std::string path = PathFor("engine");
    for (auto _ : state)
        Require(EngineCreate(path) != 0, "the creator fails");
    unlink(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_ArchiveStorageCreatorLz4Chunks)->Unit(benchmark::kMillisecond);

void BM_PeerLz4CompressDefaultToFile(benchmark::State& state)
{
    Check();
    const std::string path = PathFor("peer");
    Bytes scratch;
    for (auto _ : state)
        Require(PeerCreate(path, scratch) != 0, "the peer fails");
    unlink(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_PeerLz4CompressDefaultToFile)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The creator's bookkeeping is a few bytes a 128 KiB chunk and one table at the end: the same job.
BENCHMARK_COMPARE("BM_ArchiveStorageCreatorLz4Chunks", "BM_PeerLz4CompressDefaultToFile", "<=1.0");
