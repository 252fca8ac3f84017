// Reading archives through ArchiveStorageReader beside decoding the same blocks with the libraries
// directly: random 64 KiB reads of 256 MiB held in 131072-byte LZ4 chunks on 1, 4 and 8 threads,
// where the peer reads each touched chunk from the same file with pread and decodes it (the
// engine's cache almost never holds a random block, so both decode every chunk they touch), and a sequential read of one LZMA stream in 64 KiB windows beside liblzma decoding the
// same stream in the same windows. Both sides are checked against the original before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <lz4.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Tests/Support/ArchiveTestWriter.h"

using namespace archivetest;

namespace
{
const size_t kChunkTotal = size_t(256) << 20;
const size_t kStreamTotal = size_t(16) << 20; // LZMA encoding is slow; a stream is read in order
const uint32_t kChunkSize = 131072;
const uint64_t kReadSize = 65536;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "ArchiveRead benchmark: %s\n", what);
        abort();
    }
}

struct Fixture
{
    std::string chunkPath = "/tmp/lumbrel-archive-read-chunks-" + std::to_string(getpid());
    std::string streamPath = "/tmp/lumbrel-archive-read-stream-" + std::to_string(getpid());
    Bytes chunkData = MakeText(kChunkTotal, 11);
    Bytes streamData = MakeText(kStreamTotal, 12);
    std::vector<Bytes> lz4Blocks;
    std::vector<uint64_t> lz4Offsets; // absolute positions in the chunk archive's file
    int chunkFile = -1;
    Bytes lzmaStream;
    ArchiveStorageReader* chunkReader = nullptr;
    ArchiveStorageReader* streamReader = nullptr;

    Fixture()
    {
        CurrentOptions options;
        options.chunkSize = kChunkSize;
        Write(chunkPath, WriteCurrentArchive({{"chunks", chunkData}}, options));
        options.kind = BlockKind::LzmaStream;
        const Bytes stream = WriteCurrentArchive({{"stream", streamData}}, options);
        Write(streamPath, stream);
        for (size_t at = 0; at < chunkData.size(); at += kChunkSize)
            lz4Blocks.push_back(Lz4Encode(Bytes(chunkData.begin() + at, chunkData.begin() + at + kChunkSize)));
        lzmaStream = LzmaEncode(streamData);

        chunkReader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
        streamReader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
        Require(chunkReader->Initialize(chunkPath.c_str(), 0) == 0, "chunk archive does not open");
        Require(streamReader->Initialize(streamPath.c_str(), 0) == 0, "stream archive does not open");
        uint64_t offset = chunkReader->GetDataOffset();
        for (const Bytes& block : lz4Blocks)
        {
            lz4Offsets.push_back(offset);
            offset += block.size();
        }
        chunkFile = open(chunkPath.c_str(), O_RDONLY);
        Require(chunkFile != -1, "chunk archive cannot be opened for the peer");
        unlink(chunkPath.c_str()); // the open descriptors keep the data
        unlink(streamPath.c_str());
    }
    static void Write(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// The blocks a read touches, decoded fresh, then the wanted bytes copied out.
bool PeerLz4Read(const Fixture& f, uint64_t position, uint64_t size, uint8_t* out, Bytes& block, Bytes& packed)
{
    block.resize(kChunkSize);
    packed.resize(size_t(LZ4_compressBound(int(kChunkSize))));
    for (uint64_t done = 0; done < size;)
    {
        const uint64_t at = position + done;
        const size_t index = size_t(at / kChunkSize);
        const size_t stored = f.lz4Blocks[index].size();
        if (pread(f.chunkFile, packed.data(), stored, off_t(f.lz4Offsets[index])) != ssize_t(stored) ||
            LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(block.data()),
                                int(stored), int(kChunkSize)) != int(kChunkSize))
            return false;
        const uint64_t offset = at % kChunkSize;
        const uint64_t n = std::min(size - done, kChunkSize - offset);
        memcpy(out + done, block.data() + offset, size_t(n));
        done += n;
    }
    return true;
}

void CheckChunks()
{
    static bool checked = false;
    if (checked)
        return;
    Fixture& f = Get();
    Bytes a(kReadSize), b(kReadSize), scratch, packed;
    for (uint64_t position : {uint64_t(0), uint64_t(kChunkSize - 7), uint64_t(kChunkTotal - kReadSize)})
    {
        uint64_t got = 0;
        Require(f.chunkReader->Read(position, kReadSize, a.data(), &got) && got == kReadSize, "engine chunk read");
        Require(PeerLz4Read(f, position, kReadSize, b.data(), scratch, packed), "peer chunk read");
        Require(a == b && memcmp(a.data(), f.chunkData.data() + position, kReadSize) == 0, "chunk reads disagree");
    }
    checked = true;
}

void BM_ArchiveReaderLz4RandomRead(benchmark::State& state)
{
    if (state.thread_index() == 0)
        CheckChunks();
    Fixture& f = Get();
    std::mt19937_64 random(uint64_t(state.thread_index()) * 7919 + 1);
    Bytes out(kReadSize);
    for (auto _ : state)
    {
        const uint64_t position = random() % (kChunkTotal - kReadSize);
        uint64_t got = 0;
        f.chunkReader->Read(position, kReadSize, out.data(), &got);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kReadSize));
}
BENCHMARK(BM_ArchiveReaderLz4RandomRead)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_PeerLz4DecompressSafeRandomRead(benchmark::State& state)
{
    if (state.thread_index() == 0)
        CheckChunks();
    Fixture& f = Get();
    std::mt19937_64 random(uint64_t(state.thread_index()) * 7919 + 1);
    Bytes out(kReadSize), block, packed;
    for (auto _ : state)
    {
        const uint64_t position = random() % (kChunkTotal - kReadSize);
        PeerLz4Read(f, position, kReadSize, out.data(), block, packed);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kReadSize));
}
BENCHMARK(BM_PeerLz4DecompressSafeRandomRead)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// liblzma over the same properties and raw data: the 8-byte size field of its container is
// inserted after the properties, then the stream is decoded in 64 KiB windows.
bool PeerLzmaStream(const Bytes& packed, Bytes& out)
{
    Bytes framed(packed.begin(), packed.begin() + 5);
    for (int i = 0; i < 8; ++i)
        framed.push_back(uint8_t(uint64_t(out.size()) >> (8 * i)));
    framed.insert(framed.end(), packed.begin() + 5, packed.end());
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        return false;
    stream.next_in = framed.data();
    stream.avail_in = framed.size();
    size_t produced = 0;
    lzma_ret result = LZMA_OK;
    while (produced < out.size() && result == LZMA_OK)
    {
        stream.next_out = out.data() + produced;
        stream.avail_out = std::min<size_t>(kReadSize, out.size() - produced);
        const size_t before = stream.avail_out;
        result = lzma_code(&stream, LZMA_RUN);
        produced += before - stream.avail_out;
    }
    lzma_end(&stream);
    return produced == out.size();
}

bool EngineStream(ArchiveStorageReader& reader, Bytes& out)
{
    for (uint64_t position = 0; position < out.size(); position += kReadSize)
    {
        uint64_t got = 0;
        const uint64_t n = std::min<uint64_t>(kReadSize, out.size() - position);
        if (!reader.Read(position, n, out.data() + position, &got) || got != n)
            return false;
    }
    return true;
}

void BM_ArchiveReaderLzmaStreamSequential(benchmark::State& state)
{
    Fixture& f = Get();
    Bytes out(kStreamTotal);
    Require(EngineStream(*f.streamReader, out) && out == f.streamData, "engine stream read");
    for (auto _ : state)
    {
        EngineStream(*f.streamReader, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kStreamTotal));
}
BENCHMARK(BM_ArchiveReaderLzmaStreamSequential)->Unit(benchmark::kMillisecond);

void BM_PeerLiblzmaStreamSequential(benchmark::State& state)
{
    Fixture& f = Get();
    Bytes out(kStreamTotal);
    Require(PeerLzmaStream(f.lzmaStream, out) && out == f.streamData, "liblzma stream read");
    for (auto _ : state)
    {
        PeerLzmaStream(f.lzmaStream, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kStreamTotal));
}
BENCHMARK(BM_PeerLiblzmaStreamSequential)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Both read and decode every chunk a read touches; the reader also looks each chunk up in, and adds it
// to, the block cache its threads share: a look-up and an insertion beside a 128 KiB decode.
BENCHMARK_COMPARE("BM_ArchiveReaderLz4RandomRead", "BM_PeerLz4DecompressSafeRandomRead", "<=1.05");
BENCHMARK_COMPARE("BM_ArchiveReaderLzmaStreamSequential", "BM_PeerLiblzmaStreamSequential", "<=1.0");
