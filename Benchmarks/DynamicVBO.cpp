// A frame of per-frame geometry through the generic dynamic buffer in its ring mode: 10,000 chunks of
// 96 bytes (four 24-byte vertices) each taken, written and released, then the frame swapped, on a
// device whose buffers are plain memory; beside memcpy of the same 10,000 pieces to the same running
// offsets. Before timing, the device buffer is checked to hold every chunk's bytes where its record
// says it lies.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"

namespace
{
// A frame is 10,000 * 96 = 960,000 bytes, which fits the 1,048,576 bytes of BM_Frame_Memcpy's
// destination. More or larger chunks would need a larger one there.
const uint32_t kChunks = 10000;
const uint32_t kStride = 24;
const uint32_t kVertices = 4;
const uint32_t kChunkBytes = kStride * kVertices;

// Buffers are plain memory of the size each was last given.
class PlainMemoryDevice : public NullGfxDevice
{
public:
    // The base class does its own bookkeeping first, then the memory is set to the new size and
    // zeroed. The data argument is not copied in here, and earlier contents are dropped, so
    // pointers from BeginBufferWrite do not outlive a call.
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        NullGfxDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        Memory(buffer).assign(size, 0);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& bytes = Memory(buffer);
        // A range past the end gives null: offset 90 with size 20 in a 100-byte buffer is refused.
        // A buffer that was never sized has no bytes, so a non-empty write to it is refused too.
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    // Writers already wrote straight into the buffer's memory, so there is nothing to hand over.
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    // A linear search, which suits a handful of buffers. An unknown buffer gets an empty entry, so
    // the call never fails. Adding an entry may move the list, so do not hold the returned
    // reference across a call for another buffer; the bytes themselves stay where they are.
    std::vector<uint8_t>& Memory(GfxBuffer* buffer)
    {
        for (auto& entry : m_Buffers)
            if (entry.first == buffer)
                return entry.second;
        m_Buffers.emplace_back(buffer, std::vector<uint8_t>());
        return m_Buffers.back().second;
    }

private:
    std::vector<std::pair<GfxBuffer*, std::vector<uint8_t>>> m_Buffers;
};

std::vector<uint8_t> Geometry()
{
    std::vector<uint8_t> bytes(size_t(kChunks) * kChunkBytes);
    // i * 31 alone would repeat every 256 bytes; the slow i / 977 term shifts the pattern along
    // the data. Byte 0 is 0 and byte 256 is 0 again, but byte 1,024 is 1. A chunk that landed in
    // the wrong place is thus likely to show in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31 + i / 977);
    return bytes;
}

// One frame; false when a chunk was refused. Keeps the handles when asked.
bool Frame(GenericDynamicVBO& vbo, const uint8_t* bytes, std::vector<DynamicVBOChunkHandle>* handles)
{
    for (uint32_t i = 0; i < kChunks; ++i)
    {
        DynamicVBOChunkHandle handle;
        // Four vertices and no indices are asked for, and ReleaseChunk below reports the same
        // numbers as used.
        if (!vbo.GetChunk(kStride, kVertices, 0, kPrimitiveTriangles, handle))
            return false;
        memcpy(handle.vbPtr, bytes + size_t(i) * kChunkBytes, kChunkBytes);
        vbo.ReleaseChunk(handle, kVertices, 0);
        // Kept for the check alone; the timed run passes null and does not pay for the list.
        if (handles != nullptr)
            handles->push_back(handle);
    }
    return true;
}

bool ChunksLandWhereTheirRecordsSay(PlainMemoryDevice& device, GenericDynamicVBO& vbo,
                                    const std::vector<uint8_t>& bytes)
{
    std::vector<DynamicVBOChunkHandle> handles;
    if (!Frame(vbo, bytes.data(), &handles))
        return false;
    for (uint32_t i = 0; i < kChunks; ++i)
    {
        // The handles are resolved before SwapBuffers ends the frame they were taken in.
        const auto* chunk = static_cast<const GenericDynamicVBOChunk*>(vbo.HandleToChunk(handles[i], false));
        if (chunk == nullptr || chunk->vertexBuffer == nullptr || chunk->vertexCount != kVertices)
            return false;
        const std::vector<uint8_t>& memory = device.Memory(chunk->vertexBuffer);
        // The bounds are tested first, so memcmp does not read past the buffer when a record is
        // wrong.
        if (size_t(chunk->vertexByteOffset) + kChunkBytes > memory.size() ||
            memcmp(memory.data() + chunk->vertexByteOffset, bytes.data() + size_t(i) * kChunkBytes, kChunkBytes) != 0)
            return false;
    }
    // Ends the frame so that the function can be called again on the same buffer, as main does.
    vbo.SwapBuffers(DynamicVBO::NextFrame());
    return true;
}

void BM_Frame_GenericDynamicVBO(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Geometry();
    // Declared before the buffer object, which is given a reference to it, so that the device is
    // destroyed last.
    PlainMemoryDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kCircularMode, 1048576, 65536);
    for (auto _ : state)
    {
        if (!Frame(vbo, bytes.data(), nullptr))
        {
            state.SkipWithError("a chunk was refused");
            return;
        }
        // The swap is part of the timed frame, since a real frame pays for it too.
        vbo.SwapBuffers(DynamicVBO::NextFrame());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Frame_GenericDynamicVBO)->Unit(benchmark::kMicrosecond);

void BM_Frame_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Geometry();
    std::vector<uint8_t> destination(1048576);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kChunks; ++i)
        {
            memcpy(destination.data() + size_t(i) * kChunkBytes, bytes.data() + size_t(i) * kChunkBytes, kChunkBytes);
            // Makes the compiler treat each piece as observed, so it cannot merge the 10,000 small
            // copies into one large one.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Frame_Memcpy)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Two frames go through one buffer object, so the second is checked with the state the first
    // left behind. When the first fails, the second is not run.
    const auto chunksLandTwice = []
    {
        PlainMemoryDevice device;
        GenericDynamicVBO vbo(device, GenericDynamicVBO::kCircularMode, 1048576, 65536);
        const std::vector<uint8_t> bytes = Geometry();
        return ChunksLandWhereTheirRecordsSay(device, vbo, bytes) && ChunksLandWhereTheirRecordsSay(device, vbo, bytes);
    };
    return RunEngineBenchmarks(argc, argv,
                               {{chunksLandTwice, "DynamicVBO: a chunk's bytes are not where its record says"}});
}

BENCHMARK_COMPARE("BM_Frame_GenericDynamicVBO", "BM_Frame_Memcpy", ">=0.3");
