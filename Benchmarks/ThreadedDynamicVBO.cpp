// The threaded client's dynamic vertex buffer: chunks of 64 KiB to 4 MiB written on the client thread
// and released through the 8 MiB ring into the real device's buffer on the render thread (a device
// that draws nothing), beside the same chunks moved across in 4096-byte pieces through
// moodycamel::ReaderWriterQueue to a thread that copies them out, and memcpy of the chunk's bytes.
// Each run moves 8 MiB a round (at least one chunk) and waits for the far side at its end.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

namespace
{
constexpr uint32_t kRingSize = 0x800000;
constexpr size_t kRoundBytes = 8u << 20;
constexpr uint32_t kStride = 16;
constexpr size_t kPiece = 4096;

uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = sum * 131 + bytes[i];
    return sum;
}

std::vector<uint8_t> Geometry(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 29 + i / 4099);
    return bytes;
}

// The real buffer: one block reused for every chunk; its checksum when asked for.
class SinkVBO : public DynamicVBO
{
public:
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &m_Chunk; }
    bool checksum = false;
    uint64_t lastSum = 0;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        if (m_Memory.size() < bytes)
            m_Memory.resize(bytes);
        return m_Memory.data();
    }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t) override
    {
        if (checksum)
            lastSum = Checksum(m_Memory.data(), size_t(vertexCount) * m_Chunk.vertexStride);
    }

private:
    DynamicVBOChunk m_Chunk;
    std::vector<uint8_t> m_Memory;
};

class SinkDevice : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(SinkVBO, kMemGfxDevice)(); }
};

// The engine path: a threaded client, its worker and the sink device.
class EngineVBO
{
public:
    EngineVBO()
    {
        m_Client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, kRingSize);
        m_Device = TAVLO_NEW(SinkDevice, kMemGfxDevice)();
        m_Client->GetGfxDeviceWorker()->StartupWithDevice(m_Device, true);
        m_Client->SetRealGfxDevice(m_Device);
        m_Client->FinishRendering();
    }
    ~EngineVBO()
    {
        TAVLO_DELETE(m_Client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
    }
    void Send(const uint8_t* bytes, size_t size)
    {
        DynamicVBO& vbo = m_Client->GetDynamicVBO();
        DynamicVBOChunkHandle handle;
        const uint32_t vertices = uint32_t(size / kStride);
        if (!vbo.GetChunk(kStride, vertices, 0, kPrimitiveTriangles, handle))
            return;
        memcpy(handle.vbPtr, bytes, size);
        vbo.ReleaseChunk(handle, vertices, 0);
    }
    void Sync() { m_Client->FinishRendering(); }
    // The far side's checksum of the next chunk sent.
    uint64_t Check(const uint8_t* bytes, size_t size)
    {
        SinkVBO& sink = static_cast<SinkVBO&>(m_Device->GetDynamicVBO());
        sink.checksum = true;
        Send(bytes, size);
        Sync();
        sink.checksum = false;
        return sink.lastSum;
    }

private:
    GfxDeviceClient* m_Client = nullptr;
    SinkDevice* m_Device = nullptr;
};

// The peer: the chunk in 4096-byte pieces through a single-producer queue of the ring's size to a
// thread that copies each piece into its destination.
class QueuePeer
{
public:
    struct Piece
    {
        Piece() = default;
        Piece(const uint8_t* source, uint32_t length, bool last) : size(length), endOfRound(last)
        {
            memcpy(bytes.data(), source, length);
        }
        std::array<uint8_t, kPiece> bytes;
        uint32_t size = 0;
        bool endOfRound = false;
        bool quit = false;
    };
    QueuePeer() : m_Queue(kRingSize / sizeof(Piece)), m_Destination(4u << 20)
    {
        m_Done.Create();
        m_Thread = std::thread([this] { Consume(); });
    }
    ~QueuePeer()
    {
        Piece piece;
        piece.quit = true;
        while (!m_Queue.try_enqueue(piece))
        {
        }
        m_Thread.join();
        m_Done.Destroy();
    }
    // The producer's bytes go straight into the queue's slot, as the ring's writer copies them.
    void Send(const uint8_t* bytes, size_t size)
    {
        for (size_t offset = 0; offset < size; offset += kPiece)
        {
            const uint32_t length = uint32_t(size - offset < kPiece ? size - offset : kPiece);
            while (!m_Queue.try_emplace(bytes + offset, length, offset + length == size))
            {
            }
        }
    }
    void Sync() { m_Done.WaitForSignal(); }
    uint64_t Check(const uint8_t* bytes, size_t size)
    {
        m_Expected = size;
        Send(bytes, size);
        Sync();
        return Checksum(m_Destination.data(), size);
    }
    // A round ends after this many bytes.
    void SetRound(size_t bytes) { m_Expected = bytes; }

private:
    // The consumer copies each piece out of its slot, as the render thread copies out of the ring.
    void Consume()
    {
        size_t received = 0, offset = 0;
        for (;;)
        {
            const Piece* piece = m_Queue.peek();
            if (piece == nullptr)
                continue;
            if (piece->quit)
                return;
            if (offset + piece->size > m_Destination.size())
                offset = 0;
            memcpy(m_Destination.data() + offset, piece->bytes.data(), piece->size);
            offset = piece->endOfRound ? 0 : offset + piece->size;
            received += piece->size;
            m_Queue.pop();
            if (received >= m_Expected)
            {
                received = 0;
                m_Done.Signal();
            }
        }
    }

    moodycamel::ReaderWriterQueue<Piece> m_Queue;
    std::vector<uint8_t> m_Destination;
    size_t m_Expected = kRoundBytes;
    PlatformSemaphore m_Done;
    std::thread m_Thread;
};

size_t ChunksPerRound(size_t size)
{
    return size >= kRoundBytes ? 1 : kRoundBytes / size;
}

void BM_Chunks_ThreadedDynamicVBO(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const std::vector<uint8_t> bytes = Geometry(size);
    EngineVBO engine;
    const size_t chunks = ChunksPerRound(size);
    for (auto _ : state)
    {
        for (size_t i = 0; i < chunks; ++i)
            engine.Send(bytes.data(), size);
        engine.Sync();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunks * size));
}

void BM_Chunks_ReaderWriterQueue(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const std::vector<uint8_t> bytes = Geometry(size);
    QueuePeer peer;
    const size_t chunks = ChunksPerRound(size);
    peer.SetRound(chunks * size);
    for (auto _ : state)
    {
        for (size_t i = 0; i < chunks; ++i)
            peer.Send(bytes.data(), size);
        peer.Sync();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunks * size));
}

void BM_Chunks_Memcpy(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const std::vector<uint8_t> bytes = Geometry(size);
    std::vector<uint8_t> destination(size);
    const size_t chunks = ChunksPerRound(size);
    for (auto _ : state)
    {
        for (size_t i = 0; i < chunks; ++i)
        {
            memcpy(destination.data(), bytes.data(), size);
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunks * size));
}

// Both paths must deliver every chunk size byte for byte before either is timed.
bool SameBytesOnBothPaths()
{
    EngineVBO engine;
    QueuePeer peer;
    for (size_t size : {size_t(64) << 10, size_t(1) << 20, size_t(4) << 20})
    {
        const std::vector<uint8_t> bytes = Geometry(size);
        const uint64_t expected = Checksum(bytes.data(), size);
        if (engine.Check(bytes.data(), size) != expected || peer.Check(bytes.data(), size) != expected)
            return false;
    }
    return true;
}
} // namespace

BENCHMARK(BM_Chunks_ThreadedDynamicVBO)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->UseRealTime();
BENCHMARK(BM_Chunks_ReaderWriterQueue)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->UseRealTime();
BENCHMARK(BM_Chunks_Memcpy)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->UseRealTime();

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv,
                               {{SameBytesOnBothPaths, "the dynamic buffer and the queue delivered different bytes"}});
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Chunks_ThreadedDynamicVBO/1048576/real_time", "BM_Chunks_ReaderWriterQueue/1048576/real_time",
                  "<=1.0");
BENCHMARK_COMPARE("BM_Chunks_ThreadedDynamicVBO/1048576/real_time", "BM_Chunks_Memcpy/1048576/real_time", "<=2.5");
