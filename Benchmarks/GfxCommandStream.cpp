// The threaded device's command stream: a frame of 10,000 world matrices and draws written by the
// client thread and run by the render thread onto a device that draws nothing, beside the same items
// handed through moodycamel::ReaderWriterQueue to a thread that makes the same calls, and memcpy of
// the frame's bytes (the ceiling). Also a 64 MiB upload streamed through the 8 MiB ring beside
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

namespace
{
constexpr int kDrawsPerFrame = 10000;
constexpr uint32_t kRingSize = 0x800000;
constexpr uint32_t kUploadSize = 64u << 20;

// Draws nothing, but sums what it is given, so that both paths can be shown to deliver the same.
class SummingDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& m) override { sum += double(m.GetPtr()[12]); }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        sum += double(ranges[0].indexCount + streams[0].stride);
        ++draws;
    }
    double sum = 0;
    long draws = 0;
};

Matrix4x4f FrameMatrix(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.GetPtr()[12] = float(i % 977);
    return m;
}

// The engine path: a worker with its render thread on the client's 8 MiB ring.
class EngineStream
{
public:
    EngineStream()
    {
        m_Stream.Create(ThreadedStreamBuffer::kModeThreaded, kRingSize);
        m_Worker = TAVLO_NEW(GfxDeviceWorker, kMemGfxThread)(4, &m_Stream);
        m_Device = TAVLO_NEW(SummingDevice, kMemGfxDevice)();
        m_Worker->StartupWithDevice(m_Device, true);
        m_Proxy.realBuffer = m_Device->CreateVertexBuffer();
    }
    ~EngineStream()
    {
        m_Writer.Command(kGfxCmd_Quit);
        m_Writer.Submit();
        m_Worker->WaitForSignal();
        m_Device->DeleteBuffer(m_Proxy.realBuffer);
        TAVLO_DELETE(m_Worker, kMemGfxThread);
        m_Stream.Destroy();
    }
    void Frame()
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            m_Writer.Command(kGfxCmd_SetWorldMatrix);
            m_Writer.Matrix(FrameMatrix(i).GetPtr());
            m_Writer.Command(kGfxCmd_DrawBuffers);
            m_Writer.Value(GfxCmdDrawBuffers{nullptr, 1, 1, &m_Declaration, 1, 0});
            m_Writer.Value(VertexStreamSource{&m_Proxy, 32});
            m_Writer.Value(DrawBuffersRange{0, 0, uint32_t(i % 61), 0, 0, 24, 1, 0});
            if ((i & 63) == 63)
                m_Writer.Submit();
        }
        Sync();
    }
    void Upload(const uint8_t* bytes)
    {
        m_Writer.Command(kGfxCmd_SetComputeBufferData);
        m_Writer.Value<ComputeBufferID>(1);
        m_Writer.Value<uint64_t>(kUploadSize);
        m_Writer.Streamed(bytes, kUploadSize);
        Sync();
    }
    void Sync()
    {
        m_Writer.Command(kGfxCmd_FinishRendering);
        m_Writer.Submit();
        m_Worker->WaitForSignal();
    }
    double Sum() const { return m_Device->sum; }

private:
    ThreadedStreamBuffer m_Stream;
    GfxCommandWriter m_Writer{m_Stream};
    GfxDeviceWorker* m_Worker = nullptr;
    SummingDevice* m_Device = nullptr;
    ThreadedBuffer m_Proxy{kGfxBufferTargetVertex};
    ThreadedVertexDeclaration m_Declaration;
};

// The peer: the same items as records through a single-producer queue to a thread that calls the
// same device.
class QueuePeer
{
public:
    struct Item
    {
        Matrix4x4f matrix;
        VertexStreamSource stream;
        DrawBuffersRange range;
        bool endOfFrame;
        bool quit;
    };
    QueuePeer() : m_Queue(kRingSize / sizeof(Item))
    {
        m_Done.Create();
        m_Buffer = m_Device.CreateVertexBuffer();
        m_Thread = std::thread([this] { Consume(); });
    }
    ~QueuePeer()
    {
        Item item{};
        item.quit = true;
        m_Queue.enqueue(item);
        m_Thread.join();
        m_Device.DeleteBuffer(m_Buffer);
        m_Done.Destroy();
    }
    void Frame()
    {
        Item item{};
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            item.matrix = FrameMatrix(i);
            item.stream = VertexStreamSource{m_Buffer, 32};
            item.range = DrawBuffersRange{0, 0, uint32_t(i % 61), 0, 0, 24, 1, 0};
            m_Queue.enqueue(item);
        }
        item.endOfFrame = true;
        m_Queue.enqueue(item);
        m_Done.WaitForSignal();
    }
    double Sum() const { return m_Device.sum; }

private:
    void Consume()
    {
        Item item;
        for (;;)
        {
            if (!m_Queue.try_dequeue(item))
                continue;
            if (item.quit)
                return;
            if (item.endOfFrame)
            {
                m_Done.Signal();
                continue;
            }
            m_Device.SetWorldMatrix(item.matrix);
            m_Device.DrawBuffers(nullptr, &item.stream, 1, &item.range, 1, nullptr, ChannelAssigns());
        }
    }

    moodycamel::ReaderWriterQueue<Item> m_Queue;
    SummingDevice m_Device;
    GfxBuffer* m_Buffer = nullptr;
    PlatformSemaphore m_Done;
    std::thread m_Thread;
};

// Bytes of one frame in the command stream: each matrix 68, each draw 4 + 4 + 32 + 16 + 32.
constexpr size_t kFrameBytes = size_t(kDrawsPerFrame) * (68 + 88);

void BM_Frame_CommandStream(benchmark::State& state)
{
    EngineStream engine;
    for (auto _ : state)
        engine.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerFrame * 2);
}

void BM_Frame_ReaderWriterQueue(benchmark::State& state)
{
    QueuePeer peer;
    for (auto _ : state)
        peer.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerFrame * 2);
}

void BM_Frame_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kFrameBytes, 1), destination(kFrameBytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void BM_Upload_Streamed(benchmark::State& state)
{
    EngineStream engine;
    std::vector<uint8_t> bytes(kUploadSize, 3);
    for (auto _ : state)
        engine.Upload(bytes.data());
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadSize);
}

void BM_Upload_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kUploadSize, 3), destination(kUploadSize);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kUploadSize);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadSize);
}

// Both paths must deliver the same calls before either is timed.
bool SameFrameOnBothPaths()
{
    double engineSum, peerSum;
    {
        EngineStream engine;
        engine.Frame();
        engineSum = engine.Sum();
    }
    {
        QueuePeer peer;
        peer.Frame();
        peerSum = peer.Sum();
    }
    return engineSum == peerSum && engineSum > 0;
}
} // namespace

BENCHMARK(BM_Frame_CommandStream)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_ReaderWriterQueue)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_Streamed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv,
                               {{SameFrameOnBothPaths, "the command stream and the queue delivered different frames"}});
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Frame_CommandStream/real_time", "BM_Frame_ReaderWriterQueue/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_Frame_CommandStream/real_time", "BM_Frame_Memcpy/real_time", "<=2.0");
BENCHMARK_COMPARE("BM_Upload_Streamed/real_time", "BM_Upload_Memcpy/real_time", "<=2.0");
