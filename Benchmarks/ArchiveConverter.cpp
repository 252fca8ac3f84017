// Converting a downloaded archive: one LZMA stream re-encoded into 131072-byte LZ4 chunks by the
// threaded ArchiveStorageConverter, fed from memory in 16 KiB pieces as a download arrives, beside
// `xz -dc | lz4` doing the same job (decode the LZMA stream, encode LZ4 to a file) on the same
// stream written as an .lzma file. Both outputs are decoded and compared with the original before
// timing. The fixture's stream is encoded at LZMA level 1 so that making it stays quick.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Runtime/Persistence/Archive/ArchiveStorageConverter.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Tests/Support/ArchiveTestWriter.h"

using namespace archivetest;

namespace
{
// 256 MiB, which makes 2048 chunks of kChunkSize.
const size_t kTotal = size_t(256) << 20;
// Eight pieces carry as many bytes as one output chunk, but they are compressed bytes, so input
// pieces and output chunks do not line up.
const size_t kPieceSize = 16384;
const uint32_t kChunkSize = 131072;
const int kLzmaLevel = 1;

// A failure ends the whole process, so no timing is reported for a conversion that did not work.
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "ArchiveConverter benchmark: %s\n", what);
        abort();
    }
}

// The process id keeps two runs at the same time from writing to each other's files.
std::string PathFor(const char* name)
{
    return std::string("/tmp/lumbrel-archive-converter-") + name + "-" + std::to_string(getpid());
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Require(bool(out), "fixture file not written");
}

struct Fixture
{
    Bytes data = MakeText(kTotal, 31);
    Bytes archive;
    std::string lzmaPath = PathFor("source.lzma");
    std::string engineTarget = PathFor("engine");
    std::string peerTarget = PathFor("peer.lz4");

    Fixture()
    {
        CurrentOptions options;
        options.kind = BlockKind::LzmaStream;
        options.lzmaLevel = kLzmaLevel;
        archive = WriteCurrentArchive({{"CAB-download/data", data}}, options);
        Require(!archive.empty(), "source archive not written");
        // The peer's input: the same stream as an .lzma file (properties, 64-bit size, stream).
        const Bytes stream = LzmaEncode(data, kLzmaLevel);
        // The first 5 bytes are the LZMA properties, so a usable stream must be longer than that.
        Require(stream.size() > 5, "stream not encoded");
        Bytes file(stream.begin(), stream.begin() + 5);
        // The size goes in as 8 bytes, lowest first: 268435456 is 0x10000000, giving 00 00 00 10
        // 00 00 00 00. It sits between the properties and the stream, where the .lzma header has
        // it.
        for (int i = 0; i < 8; ++i)
            file.push_back(uint8_t(uint64_t(data.size()) >> (8 * i)));
        file.insert(file.end(), stream.begin() + 5, stream.end());
        WriteFile(lzmaPath, file.data(), file.size());
    }
    ~Fixture()
    {
        unlink(lzmaPath.c_str());
        unlink(engineTarget.c_str());
        unlink(peerTarget.c_str());
    }
};

// The first call generates and encodes the data, which is slow, so the benchmarks call it before
// their timed loops.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

struct Listener : IArchiveStorageConverterListener
{
    std::string target;
    // The converter calls this once it has read the source's blocks info; the target's compression
    // and chunk size are chosen here. A false from InitializeTargetArchive is passed back to the
    // converter.
    bool OnArchiveStorageBlocksInfoProcessed(ArchiveStorageConverter* converter, ArchiveStorageReader*) override
    {
        return converter->InitializeTargetArchive(target, kCompressionLz4, kChunkSize);
    }
    bool OnArchiveStorageDirectoryInfoProcessed(ArchiveStorageConverter*, ArchiveStorageReader*) override
    {
        return true;
    }
};

bool EngineConvert(const Fixture& f)
{
    // Declared before the converter, so it outlives the converter that holds a pointer to it.
    Listener listener;
    listener.target = f.engineTarget;
    ArchiveStorageConverter converter(&listener, true);
    // The last piece is cut to what is left of the archive. A result of -1 means failure and stops
    // the feeding, leaving the target unfinalized.
    for (size_t at = 0; at < f.archive.size(); at += kPieceSize)
    {
        if (converter.ProcessData(f.archive.data() + at, std::min(kPieceSize, f.archive.size() - at)) == -1)
            return false;
    }
    // Finalizing is part of the job and falls inside the timing.
    return converter.FinalizeTargetArchive();
}

bool PeerConvert(const Fixture& f)
{
    // -f lets each iteration overwrite the previous output, and --format=lzma names the old
    // container the fixture writes. -B5 selects 256 KiB blocks, twice the engine's chunk size, and
    // -1 is lz4's fast level.
    const std::string command = "xz -dc --format=lzma '" + f.lzmaPath + "' | lz4 -1 -q -f -B5 - '" + f.peerTarget + "'";
    return system(command.c_str()) == 0;
}

void CheckEngineOutput(const Fixture& f)
{
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    Require(reader->Initialize(f.engineTarget.c_str(), 0) == 0, "converted archive does not open");
    const ArchiveStorageHeader::Node* node = reader->FindNode("CAB-download/data");
    Require(node != nullptr, "converted archive lost its node");
    // Checks the form as well as the content: a copy that kept the single LZMA stream would read
    // back correctly but is not the job being timed.
    for (const ArchiveStorageHeader::StorageBlock& block : reader->GetBlocksInfo().blocks)
        Require(!block.IsStream() && block.uncompressedSize <= kChunkSize, "converted archive is not in chunks");
    Bytes got(f.data.size());
    uint64_t read = 0;
    Require(reader->Read(node->offset, got.size(), got.data(), &read) && read == got.size() && got == f.data,
            "converted archive reads back different bytes");
    reader->MakeStorageUnused();
    reader->Release();
}

void CheckPeerOutput(const Fixture& f)
{
    FILE* pipe = popen(("lz4 -dc -q '" + f.peerTarget + "'").c_str(), "r");
    Require(pipe != nullptr, "lz4 cannot be run");
    // One spare byte, so output that is too long shows up as a count above the expected size
    // instead of being cut off unnoticed.
    Bytes got(f.data.size() + 1);
    const size_t n = fread(got.data(), 1, got.size(), pipe);
    // The count is compared before the bytes, and pclose also reports whether lz4 itself failed.
    Require(pclose(pipe) == 0 && n == f.data.size() && std::equal(f.data.begin(), f.data.end(), got.begin()),
            "xz | lz4 output decodes to different bytes");
}

void BM_EngineConvertLzmaStreamToLz4(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    // An untimed run first, so the output can be checked; the timed runs then write to the same
    // path.
    Require(EngineConvert(f), "engine conversion failed");
    CheckEngineOutput(f);
    for (auto _ : state)
        Require(EngineConvert(f), "engine conversion failed");
    // Counts the uncompressed bytes, as the peer does, so the two rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}
// Wall time is needed because the converter works on other threads, whose CPU time the benchmark's
// default clock leaves out. It also adds the "/real_time" suffix that the comparison below names.
BENCHMARK(BM_EngineConvertLzmaStreamToLz4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XzDecodePipedToLz4(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Require(PeerConvert(f), "xz | lz4 failed (are xz-utils and lz4 installed?)");
    CheckPeerOutput(f);
    for (auto _ : state)
        Require(PeerConvert(f), "xz | lz4 failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}
// The work happens in child processes, so this process's CPU time would show almost nothing. The
// wall time includes starting the shell, xz and lz4 on each iteration.
BENCHMARK(BM_XzDecodePipedToLz4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_EngineConvertLzmaStreamToLz4/real_time", "BM_XzDecodePipedToLz4/real_time", "<=1.0");
