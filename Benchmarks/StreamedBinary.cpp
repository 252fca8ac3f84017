// The streamed binary reader and writer beside their natural peers in the same run: 64 MiB of float
// arrays through memory block cachers beside memcpy of the same blocks (the byte-swapped read beside
// memcpy and a reversal loop), and mixed 1/4/8-byte fields (plain and byte-swapped) beside a
// hand-written pointer-bump reader on the same bytes. Each benchmark first checks that both paths
// produce the same values.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

namespace
{
// The memcpy peers split their data by this same size, so their copies break at the same 1 MiB
// offsets as the streamed paths.
const size_t kBlockSize = 1 << 20;
// 16,777,216 floats, or 64 MiB. With the 4-byte count in front, the stream is 67,108,868 bytes: 64
// full blocks and 4 bytes in a 65th.
const size_t kFloatCount = (64u << 20) / sizeof(float);

// One Transfer serves both directions: the writer stores the vector, and the reader sizes and
// fills it, so reading into an empty target works.
struct FloatArrays
{
    std::vector<float> values;
    static const char* GetTypeString() { return "FloatArrays"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "values");
    }
};

// A stream of bytes in blocks of kBlockSize, readable by the memory block cacher.
struct BlockStream
{
    std::vector<std::vector<uint8_t>> storage;
    // Pointers into storage, in stream order. A copied BlockStream would still point into the
    // blocks of the one it was copied from, so the streams below are handed out by reference.
    std::vector<uint8_t*> blocks;
    size_t length = 0;

    explicit BlockStream(const std::vector<uint8_t>& bytes) : length(bytes.size())
    {
        for (size_t at = 0; at < bytes.size(); at += kBlockSize)
        {
            // Each block is allocated at full size and the last keeps zeros after its data, so
            // length, not the number of blocks, tells where the stream ends.
            storage.emplace_back(kBlockSize, 0);
            memcpy(storage.back().data(), bytes.data() + at, std::min(kBlockSize, bytes.size() - at));
        }
        for (auto& block : storage)
            blocks.push_back(block.data());
    }
};

// Marks the run as failed and repeats the reason on stderr. It does not leave the benchmark
// function, so a check made before the timed loop has to return as well.
void Fail(benchmark::State& state, const char* what)
{
    state.SkipWithError(what);
    fprintf(stderr, "%s\n", what);
}

// Serializes the value into one contiguous vector. The stream must be read back with the same
// kSwap, since nothing here records which byte order was used.
template<bool kSwap, class T>
std::vector<uint8_t> WriteAll(T& value)
{
    MemoryBlockWriter cacher(kBlockSize);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    value.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// False when the read went past the stream's length. Wrong values within bounds are not noticed
// here, so the callers also compare the result with the source.
template<bool kSwap, class T>
bool ReadAll(T& value, BlockStream& stream)
{
    // The length is narrowed to int32_t, so a stream must stay below 2 GiB; the largest one here
    // is about 64 MiB.
    MemoryCacherReadBlocks cacher(stream.blocks.data(), int32_t(stream.length), kBlockSize);
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(cacher, 0, stream.length);
    value.Transfer(reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

// Built once on first use. Each index is below 2^24 and so exact in a float, and a quarter of it
// is exact too: index 5 gives 1.25, and no two elements are equal.
FloatArrays& SourceFloats()
{
    static FloatArrays source = []
    {
        FloatArrays f;
        f.values.resize(kFloatCount);
        for (size_t i = 0; i < kFloatCount; ++i)
            f.values[i] = float(i) * 0.25f;
        return f;
    }();
    return source;
}

BlockStream& FloatStream()
{
    static BlockStream stream(WriteAll<false>(SourceFloats()));
    return stream;
}

// The peer: the same blocks copied with memcpy into the same destination.
void MemcpyFromBlocks(const BlockStream& stream, std::vector<float>& out)
{
    uint8_t* destination = reinterpret_cast<uint8_t*>(out.data());
    size_t skip = 4; // the count
    size_t left = out.size() * sizeof(float);
    for (size_t b = 0; left > 0; ++b)
    {
        // A piece ends at the block's end or the data's end. For the full array that is 1,048,572
        // bytes after the count, then 63 whole blocks, then the 4 bytes left over in the last
        // block.
        const size_t piece = std::min(kBlockSize - skip, left);
        memcpy(destination, stream.blocks[b] + skip, piece);
        destination += piece;
        left -= piece;
        // Only the first block starts with the count; the later ones hold floats from their first
        // byte.
        skip = 0;
    }
}

void BM_FloatArraysRead_Streamed(benchmark::State& state)
{
    BlockStream& stream = FloatStream();
    FloatArrays target;
    // This untimed read also builds the static source and stream and brings the target to its full
    // size, so the loop reads into a vector that already has kFloatCount elements.
    if (!ReadAll<false>(target, stream) || target.values != SourceFloats().values)
        return Fail(state, "streamed read disagrees with the source");
    for (auto _ : state)
    {
        // The result can be ignored: the same read of the same stream was checked above.
        ReadAll<false>(target, stream);
        benchmark::DoNotOptimize(target.values.data());
    }
    // Counts the floats alone, without the 4-byte count, so that the streamed runs and their peers
    // report the same number of bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_FloatArraysRead_Streamed)->Unit(benchmark::kMillisecond);

void BM_FloatArraysRead_Memcpy(benchmark::State& state)
{
    BlockStream& stream = FloatStream();
    std::vector<float> target(kFloatCount);
    MemcpyFromBlocks(stream, target);
    if (target != SourceFloats().values)
        return Fail(state, "memcpy disagrees with the source");
    for (auto _ : state)
    {
        MemcpyFromBlocks(stream, target);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_FloatArraysRead_Memcpy)->Unit(benchmark::kMillisecond);

// The same floats with their bytes reversed. The memcpy peer can use this stream too, because it
// skips the count without reading it.
BlockStream& SwappedFloatStream()
{
    static BlockStream stream(WriteAll<true>(SourceFloats()));
    return stream;
}

void BM_FloatArraysReadSwapped_Streamed(benchmark::State& state)
{
    BlockStream& stream = SwappedFloatStream();
    FloatArrays target;
    if (!ReadAll<true>(target, stream) || target.values != SourceFloats().values)
        return Fail(state, "swapped streamed read disagrees with the source");
    for (auto _ : state)
    {
        ReadAll<true>(target, stream);
        benchmark::DoNotOptimize(target.values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_FloatArraysReadSwapped_Streamed)->Unit(benchmark::kMillisecond);

// The peer: memcpy of the same blocks, then each value reversed in place.
void BM_FloatArraysReadSwapped_MemcpyBswap(benchmark::State& state)
{
    BlockStream& stream = SwappedFloatStream();
    std::vector<float> target(kFloatCount);
    auto readSwapped = [&]
    {
        // The copy has to be repeated before each reversal: reversing the same words twice would
        // bring back the stored order. On a little-endian host 0.25f (0x3E800000) arrives as
        // 0x0000803E and is turned back by the loop below.
        MemcpyFromBlocks(stream, target);
        uint32_t* words = reinterpret_cast<uint32_t*>(target.data());
        for (size_t i = 0; i < kFloatCount; ++i)
            words[i] = __builtin_bswap32(words[i]);
    };
    readSwapped();
    if (target != SourceFloats().values)
        return Fail(state, "memcpy and bswap disagree with the source");
    for (auto _ : state)
    {
        readSwapped();
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_FloatArraysReadSwapped_MemcpyBswap)->Unit(benchmark::kMillisecond);

void BM_FloatArraysWrite_Streamed(benchmark::State& state)
{
    // Besides comparing sizes, this builds the source and the reference stream before anything is
    // timed.
    if (WriteAll<false>(SourceFloats()).size() != FloatStream().length)
        return Fail(state, "streamed write has the wrong size");
    MemoryBlockWriter cacher(kBlockSize); // blocks stay allocated across iterations
    // The blocks are made and touched once before timing, as the peer's are: the first touch of
    // fresh pages is not the writer's work.
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        SourceFloats().Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    for (auto _ : state)
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        SourceFloats().Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        // Makes the compiler treat memory as observed, so the stores of this pass cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    // The size would be wrong if a pass appended to the blocks of the one before instead of
    // starting over. The 64 bytes compared are the count and the first 15 floats.
    if (cacher.Bytes().size() != FloatStream().length ||
        memcmp(cacher.Bytes().data(), FloatStream().blocks[0], 64) != 0)
        Fail(state, "streamed write disagrees with the stream");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_FloatArraysWrite_Streamed)->Unit(benchmark::kMillisecond);

void BM_FloatArraysWrite_Memcpy(benchmark::State& state)
{
    BlockStream& stream = FloatStream();
    // The vectors are zero-filled here, which touches their pages before timing. There are as many
    // blocks as in the stream, so the last 4 bytes have a block to go to.
    std::vector<std::vector<uint8_t>> blocks(stream.storage.size(), std::vector<uint8_t>(kBlockSize));
    for (auto _ : state)
    {
        const uint8_t* source = reinterpret_cast<const uint8_t*>(SourceFloats().values.data());
        // Leaves room for the count, which is not written, so that the pieces fall at the same
        // offsets as in the stream.
        size_t skip = 4;
        size_t left = kFloatCount * sizeof(float);
        for (size_t b = 0; left > 0; ++b)
        {
            const size_t piece = std::min(kBlockSize - skip, left);
            memcpy(blocks[b].data() + skip, source, piece);
            source += piece;
            left -= piece;
            skip = 0;
        }
        benchmark::ClobberMemory();
    }
    // Block 1 is compared because it holds nothing but floats. Block 0 would differ: its first 4
    // bytes stay zero here, while the stream has the count there.
    if (memcmp(blocks[1].data(), stream.blocks[1], kBlockSize) != 0)
        Fail(state, "memcpy write disagrees with the stream");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_FloatArraysWrite_Memcpy)->Unit(benchmark::kMillisecond);

// ---- mixed fields

const size_t kRecordCount = 1 << 20;

// The order of the calls in Transfer is the stored layout: 1, 4 and 8 bytes with no padding, 13
// bytes a record. PointerBumpRead relies on it and must change along with it.
struct Record
{
    uint8_t a = 0;
    uint32_t b = 0;
    uint64_t c = 0;
    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// Stores no count, unlike FloatArrays. A reader must size the vector first, since Transfer visits
// just the records already there.
struct Records
{
    std::vector<Record> records;
    static const char* GetTypeString() { return "Records"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (Record& r : records)
            r.Transfer(transfer);
    }
};

Records& SourceRecords()
{
    static Records source = []
    {
        Records r;
        r.records.resize(kRecordCount);
        // The products wrap and are cut to the field's width, which is well defined for unsigned
        // types. The wide fields get varied bytes, so a shifted or wrongly swapped read shows up
        // in the comparison.
        for (size_t i = 0; i < kRecordCount; ++i)
            r.records[i] = Record{uint8_t(i), uint32_t(i * 2654435761u), uint64_t(i) * 0x9E3779B97F4A7C15ull};
        return r;
    }();
    return source;
}

// Each kSwap has its own static stream. It is 13 MiB, and fields can straddle blocks: record
// 80,659 starts 9 bytes before the end of block 0, so its c lies half in block 0 and half in block
// 1.
template<bool kSwap>
BlockStream& RecordStream()
{
    static BlockStream stream(WriteAll<kSwap>(SourceRecords()));
    return stream;
}

// The peer: a pointer bump over one contiguous copy of the same bytes.
template<bool kSwap>
void PointerBumpRead(const uint8_t* p, std::vector<Record>& out)
{
    // The size of out decides how much is read: p must have 13 bytes for each record.
    for (Record& r : out)
    {
        r.a = *p++;
        uint32_t b;
        // Copied with memcpy because the packed fields are not aligned: b of the first record is
        // at offset 1, that of the second at 14.
        memcpy(&b, p, 4);
        p += 4;
        uint64_t c;
        memcpy(&c, p, 8);
        p += 8;
        if constexpr (kSwap)
        {
            b = __builtin_bswap32(b);
            c = __builtin_bswap64(c);
        }
        r.b = b;
        r.c = c;
    }
}

// Compares field by field, as Record usually has padding after a whose bytes a memcmp would also
// compare.
bool SameRecords(const std::vector<Record>& x, const std::vector<Record>& y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].a != y[i].a || x[i].b != y[i].b || x[i].c != y[i].c)
            return false;
    return true;
}

template<bool kSwap>
void BM_MixedFieldsRead_Streamed(benchmark::State& state)
{
    BlockStream& stream = RecordStream<kSwap>();
    Records target;
    // Needed before the read, as the stream does not say how many records it holds.
    target.records.resize(kRecordCount);
    if (!ReadAll<kSwap>(target, stream) || !SameRecords(target.records, SourceRecords().records))
        return Fail(state, "streamed read disagrees with the source");
    for (auto _ : state)
    {
        ReadAll<kSwap>(target, stream);
        benchmark::DoNotOptimize(target.records.data());
    }
    // Three fields a record. Rate and invert together give elapsed seconds per field: 10 passes in
    // 0.1 s are 31,457,280 fields, about 3.2e-9.
    state.counters["ns_per_field"] = benchmark::Counter(double(state.iterations()) * kRecordCount * 3,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixedFieldsRead_Streamed<false>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedFieldsRead_Streamed<true>)->Unit(benchmark::kMillisecond);

template<bool kSwap>
void BM_MixedFieldsRead_PointerBump(benchmark::State& state)
{
    BlockStream& stream = RecordStream<kSwap>();
    // Joins the blocks before timing, so the peer never meets a block boundary; the last piece is
    // cut to the stream's length.
    std::vector<uint8_t> contiguous(stream.length);
    for (size_t at = 0, b = 0; at < stream.length; at += kBlockSize, ++b)
        memcpy(contiguous.data() + at, stream.blocks[b], std::min(kBlockSize, stream.length - at));
    std::vector<Record> target(kRecordCount);
    PointerBumpRead<kSwap>(contiguous.data(), target);
    if (!SameRecords(target, SourceRecords().records))
        return Fail(state, "pointer-bump read disagrees with the source");
    for (auto _ : state)
    {
        PointerBumpRead<kSwap>(contiguous.data(), target);
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["ns_per_field"] = benchmark::Counter(double(state.iterations()) * kRecordCount * 3,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixedFieldsRead_PointerBump<false>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedFieldsRead_PointerBump<true>)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// An array's count, then its bytes block by block, as the copies move them: the write's aim.
BENCHMARK_COMPARE("BM_FloatArraysRead_Streamed", "BM_FloatArraysRead_Memcpy", "<=1.05");
// Both sides reverse every float, so the aim leaves the streamed read 5 percent over the copy and
// its reversal loop.
BENCHMARK_COMPARE("BM_FloatArraysReadSwapped_Streamed", "BM_FloatArraysReadSwapped_MemcpyBswap", "<=1.05");
BENCHMARK_COMPARE("BM_FloatArraysWrite_Streamed", "BM_FloatArraysWrite_Memcpy", "<=1.05");
// The names carry the template argument, as the registered benchmarks do. The wider aim is for a
// reader that works across blocks, beside a peer with contiguous bytes.
BENCHMARK_COMPARE("BM_MixedFieldsRead_Streamed<false>", "BM_MixedFieldsRead_PointerBump<false>", "<=1.3");
BENCHMARK_COMPARE("BM_MixedFieldsRead_Streamed<true>", "BM_MixedFieldsRead_PointerBump<true>", "<=1.3");
