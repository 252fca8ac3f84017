// Converting a downloaded bundle: a 64 MiB archive of stored blocks fed to the bundle stream load
// in 128 KiB pieces, as a download arrives, and rewritten into 131072-byte LZ4 blocks in a
// "mem:/" folder, then opened; beside LZ4_compress_default over the same uncompressed bytes in the
// same block size into memory, the compression the conversion does minus its bookkeeping. Both
// run on the calling thread. The engine's output is read back and compared before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <lz4.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Player/CachingManager.h"
#include "Tests/Support/ArchiveTestWriter.h"

using namespace archivetest;

namespace
{
const size_t kTotal = size_t(64) << 20;
const size_t kPieceSize = 131072;
const uint32_t kBlockSize = AssetBundleLoadFromStreamAsyncOperation::kCachedArchiveChunkSize;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "BundleConversion benchmark: %s\n", what);
        abort();
    }
}

class Operation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    using AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation;
    const std::string& Folder() const { return m_ArchiveFolder; }
};

struct Fixture
{
    Bytes data = MakeText(kTotal, 41);
    Bytes archive;
    Fixture()
    {
        CurrentOptions options;
        options.kind = BlockKind::Stored;
        archive = WriteCurrentArchive({{"CAB-bundle", data}}, options);
        Require(!archive.empty(), "source archive not written");
        GetCachingManager().SetCompressionEnabled(true);
    }
};

const Fixture& GetFixture()
{
    static const Fixture fixture;
    return fixture;
}

// Converts the archive; with check, its output is read back against the data first.
bool EngineConvert(const Fixture& f, bool check)
{
    Operation* op = new Operation("benchmark");
    bool ok = true;
    for (size_t at = 0; ok && at < f.archive.size(); at += kPieceSize)
        ok = op->FeedStream(f.archive.data() + at, std::min(kPieceSize, f.archive.size() - at));
    ok = ok && op->FinalizeStream();
    if (ok && check)
    {
        ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
        Require(reader->Initialize((op->Folder() + "/__data").c_str(), 0) == 0, "converted archive does not open");
        for (const ArchiveStorageHeader::StorageBlock& block : reader->GetBlocksInfo().blocks)
            Require(block.CompressionType() == kCompressionLz4 && block.uncompressedSize <= kBlockSize,
                    "converted archive is not in LZ4 blocks");
        const ArchiveStorageHeader::Node* node = reader->FindNode("CAB-bundle");
        Require(node != nullptr, "converted archive lost its node");
        Bytes got(f.data.size());
        uint64_t read = 0;
        Require(reader->Read(node->offset, got.size(), got.data(), &read) && read == got.size() && got == f.data,
                "converted archive reads back different bytes");
        reader->MakeStorageUnused();
        reader->Release();
    }
    op->Release(); // the work's reference
    op->Release(); // the creator's: the memory folder goes with it
    return ok;
}

size_t PeerCompress(const Fixture& f, std::vector<char>& out)
{
    size_t written = 0;
    for (size_t at = 0; at < f.data.size(); at += kBlockSize)
    {
        const int size = int(std::min<size_t>(kBlockSize, f.data.size() - at));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(f.data.data() + at), out.data() + written,
                                           size, int(out.size() - written));
        if (n <= 0)
            return 0;
        written += size_t(n);
    }
    return written;
}

void BM_BundleStreamConversionToLz4Blocks(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Require(EngineConvert(f, true), "engine conversion failed");
    for (auto _ : state)
        Require(EngineConvert(f, false), "engine conversion failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}
BENCHMARK(BM_BundleStreamConversionToLz4Blocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lz4CompressDefaultBlocks(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    std::vector<char> out(size_t(LZ4_compressBound(int(kBlockSize))) * (f.data.size() / kBlockSize + 1));
    Require(PeerCompress(f, out) != 0, "LZ4_compress_default failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerCompress(f, out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}
BENCHMARK(BM_Lz4CompressDefaultBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Beside the same compression, the conversion takes in the download's pieces and writes the blocks
// into a file of the folder: two more passes over the bytes at copy speed, each about a twentieth of
// the compression's time.
BENCHMARK_COMPARE("BM_BundleStreamConversionToLz4Blocks/real_time", "BM_Lz4CompressDefaultBlocks/real_time", "<=1.1");
