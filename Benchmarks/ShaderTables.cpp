// A shader's program table decoded through the engine's decompressor beside the LZ4 library called
// directly on the same bytes, and a 64 KiB program data blob turned into its record beside memcpy
// of the blob. Each result is checked before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lz4.h>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Compression/Tests/CompressionTestData.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/SerializedSubProgram.h"

using namespace compressiontest;

namespace
{
// Two pairs of benchmarks work on inputs that are generated once and kept in function-local
// statics: a compressed table and a hand-assembled program blob. Both benchmarks of a pair use the
// same bytes and report throughput over the same size, so their figures compare directly. A failed
// check goes through Require, which ends the whole program and not just one benchmark.
const size_t kTableSize = 4 * 1024 * 1024;
const size_t kBlobSize = 64 * 1024;

// A plain function and not an assert, so its condition is evaluated in every build. That matters
// because callers pass the decode call itself inside the condition.
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "ShaderTables benchmark: %s\n", what);
        abort();
    }
}

struct Table
{
    // Must stay declared before packed: members are initialised in declaration order, and packed
    // is compressed from this one.
    Bytes original = MakeText(kTableSize, 72);
    Bytes packed = Lz4Compress(original, true);
};

const Table& GetTable()
{
    static const Table table;
    return table;
}

// Writes the word in the machine's own byte order. Going through memcpy means the write position
// needs no alignment.
void AppendWord(Bytes& bytes, uint32_t word)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &word, 4);
}

// Writes a length word, the characters without a terminator, then zeros until the whole blob is a
// multiple of 4 long. "PerDraw" takes 4 + 7 + 1 = 12 bytes.
void AppendString(Bytes& bytes, const char* text)
{
    const size_t length = strlen(text);
    AppendWord(bytes, uint32_t(length));
    bytes.insert(bytes.end(), text, text + length);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// A blob of about 64 KiB: mostly program bytes, with a few dozen named parameters and resources.
Bytes MakeBlob()
{
    Bytes blob;
    for (uint32_t word : {Lumivex::kGpuProgramDataMagic, 5u, 0u, 0u, 0u, 0u, 0u})
        AppendWord(blob, word);
    // That is 61440 bytes, a multiple of 4, so the words after the code stay aligned without
    // padding. The load check repeats this expression, so change both together.
    const size_t codeSize = kBlobSize - 4096;
    AppendWord(blob, uint32_t(codeSize));
    const Bytes code = MakeText(codeSize, 7);
    blob.insert(blob.end(), code.begin(), code.end());
    AppendWord(blob, 0x3);
    AppendWord(blob, 2);
    for (uint32_t word : {0u, 0u, 1u, 2u})
        AppendWord(blob, word);
    AppendWord(blob, 2);
    for (int block = 0; block < 2; ++block)
    {
        AppendString(blob, block == 0 ? "" : "PerDraw");
        AppendWord(blob, 256);
        AppendWord(blob, 24);
        for (int p = 0; p < 24; ++p)
        {
            char name[32];
            snprintf(name, sizeof(name), "_Param%d_%d", block, p);
            AppendString(blob, name);
            // The fourth word is 1 for p = 0, 3, ... 21, which is 8 of the 24 parameters. The load
            // check adds the vector and matrix counts, so it does not depend on how they are
            // split.
            for (uint32_t word : {0u, 4u, 4u, uint32_t(p % 3 == 0), 0u, uint32_t(16 * p)})
                AppendWord(blob, word);
        }
    }
    AppendWord(blob, 8);
    for (int r = 0; r < 8; ++r)
    {
        char name[32];
        snprintf(name, sizeof(name), "_Texture%d", r);
        AppendString(blob, name);
        for (uint32_t word : {0u, uint32_t(r), uint32_t((r << 8) | 2)})
            AppendWord(blob, word);
    }
    // Everything but the code comes to 2240 bytes, so this appends 1856 zeros. If the tables
    // outgrew the 4096 bytes set aside, the same call would cut off their end.
    blob.resize(kBlobSize, 0);
    return blob;
}

const Bytes& GetBlob()
{
    static const Bytes blob = MakeBlob();
    return blob;
}

void BM_TableEngineDecompressor(benchmark::State& state)
{
    const Table& table = GetTable();
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    Bytes out(kTableSize);
    size_t source = table.packed.size(), destination = out.size();
    // The && order matters: the decode has to run before destination and out are looked at.
    Require(decompressor->DecompressMemory(table.packed.data(), source, out.data(), destination) &&
                destination == kTableSize && out == table.original,
            "the engine's decode disagrees with the original");
    for (auto _ : state)
    {
        // Both sizes are set afresh for each call, because destination is read back above as the
        // decoded size and so cannot be assumed to keep its starting value.
        source = table.packed.size();
        destination = out.size();
        decompressor->DecompressMemory(table.packed.data(), source, out.data(), destination);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, not packed ones, as the peer benchmark does.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTableSize));
    TAVLO_DELETE(decompressor, kMemTempAlloc);
}
BENCHMARK(BM_TableEngineDecompressor)->Unit(benchmark::kMicrosecond);

void BM_TableLz4DecompressSafe(benchmark::State& state)
{
    const Table& table = GetTable();
    Bytes out(kTableSize);
    // The library returns the number of bytes written, or a negative value for malformed input, so
    // one comparison covers both failure and a short result. The 4 MiB size fits its int
    // parameters.
    Require(LZ4_decompress_safe(reinterpret_cast<const char*>(table.packed.data()), reinterpret_cast<char*>(out.data()),
                                int(table.packed.size()), int(out.size())) == int(kTableSize) &&
                out == table.original,
            "the library's decode disagrees with the original");
    for (auto _ : state)
    {
        LZ4_decompress_safe(reinterpret_cast<const char*>(table.packed.data()), reinterpret_cast<char*>(out.data()),
                            int(table.packed.size()), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTableSize));
}
BENCHMARK(BM_TableLz4DecompressSafe)->Unit(benchmark::kMicrosecond);

void BM_BlobLoadGpuProgramFromData(benchmark::State& state)
{
    const Bytes& blob = GetBlob();
    Lumivex::SerializedSubProgram* check = Lumivex::LoadGpuProgramFromData(blob.data(), blob.data() + blob.size());
    // The null test comes first so that the later terms can read the record. The blob lists two
    // blocks of 24 parameters, yet one constant buffer is expected, with the other block's 24 held
    // directly in the record.
    Require(check != nullptr && check->m_ProgramCode.size() == kBlobSize - 4096 && check->m_TextureParams.size() == 8 &&
                check->m_ConstantBuffers.size() == 1 &&
                check->m_VectorParams.size() + check->m_MatrixParams.size() == 24,
            "the blob did not load into the expected record");
    TAVLO_DELETE(check, kMemShader);
    for (auto _ : state)
    {
        Lumivex::SerializedSubProgram* program =
            Lumivex::LoadGpuProgramFromData(blob.data(), blob.data() + blob.size());
        benchmark::DoNotOptimize(program);
        // Deleting inside the loop keeps records from piling up, and it makes the measured time
        // cover freeing a record as well as building it.
        TAVLO_DELETE(program, kMemShader);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlobSize));
}
BENCHMARK(BM_BlobLoadGpuProgramFromData)->Unit(benchmark::kMicrosecond);

void BM_BlobMemcpy(benchmark::State& state)
{
    const Bytes& blob = GetBlob();
    // Allocated once outside the loop, so the peer's time is the copy alone.
    Bytes out(blob.size());
    for (auto _ : state)
    {
        memcpy(out.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // out starts as zeros, so this check has to follow the loop that fills it.
    Require(out == blob, "the copy disagrees with the blob");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlobSize));
}
BENCHMARK(BM_BlobMemcpy)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_TableEngineDecompressor", "BM_TableLz4DecompressSafe", "<=1.05");
BENCHMARK_COMPARE("BM_BlobLoadGpuProgramFromData", "BM_BlobMemcpy", "<=3.0");
