// The render thread and its hand-shakes: bulk data through a small ring, CPU fences across the
// counter's wrap, presents, GPU-program requests, the quit, and the client-device pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Runs fn on another thread and fails (ending the program, as a hang cannot be undone) when it
// does not finish within a generous bound.
void RtRunBounded(const std::function<void()>& fn)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        fprintf(stderr, "a wait on the render thread did not end\n");
        abort();
    }
    thread.join();
}

// A worker with its render thread on a ring stream; the test thread is the client.
class RenderThreadTest : public testing::Test
{
protected:
    void Start(uint32_t ringSize)
    {
        m_Stream.Create(ThreadedStreamBuffer::kModeThreaded, ringSize);
        m_Worker = std::make_unique<GfxDeviceWorker>(4, &m_Stream);
        m_Device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        ASSERT_EQ(m_Device, m_Worker->StartupWithDevice(m_Device, true));
        ASSERT_TRUE(m_Worker->IsThreaded());
    }
    // A synchronous command: once it answers, everything before it has run.
    void Sync()
    {
        m_Writer.Command(kGfxCmd_FinishRendering);
        m_Writer.Submit();
        RtRunBounded([this] { m_Worker->WaitForSignal(); });
    }
    void Quit()
    {
        m_Writer.Command(kGfxCmd_Quit);
        m_Writer.Submit();
        RtRunBounded([this] { m_Worker->WaitForSignal(); });
    }
    void TearDown() override
    {
        if (m_Worker != nullptr && !m_Worker->IsQuitting())
            Quit();
        m_Worker.reset();
        m_Stream.Destroy();
    }
    bool InRing(const void* p) const
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(p);
        return bytes >= m_Stream.GetBuffer() && bytes < m_Stream.GetBuffer() + m_RingSize;
    }

    uint32_t m_RingSize = 64 * 1024;
    ThreadedStreamBuffer m_Stream;
    GfxCommandWriter m_Writer{m_Stream};
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    WorkerTestDevice* m_Device = nullptr;
};

std::vector<uint8_t> RtPattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST(GfxDeviceWorkerStartup, WithoutAThreadTheDeviceIsReturnedAndNothingIsPresentedYet)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096);
    GfxDeviceWorker worker(4, &stream);
    WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    EXPECT_EQ(device, worker.StartupWithDevice(device, false));
    EXPECT_FALSE(worker.IsThreaded());
    EXPECT_EQ(device, GetUncheckedRealGfxDevice());
    EXPECT_TRUE(worker.DidPresentFrame(0));
    EXPECT_FALSE(worker.DidPresentFrame(1));
}

// Bulk data up to half the ring travels inline (read in place), above it streamed through the
// worker's temporary buffer, so that a block three times the ring still arrives whole.
TEST_F(RenderThreadTest, BulkDataTakesTheFormItsSizeCalls)
{
    Start(m_RingSize);
    ThreadedBuffer proxy(kGfxBufferTargetVertex);
    GfxBuffer* real = m_Device->CreateVertexBuffer();
    proxy.realBuffer = real;
    struct Case
    {
        uint32_t size;
        bool inRing;
    };
    const Case cases[] = {{m_RingSize / 2, true}, {m_RingSize / 2 + 1, false}, {3 * m_RingSize, false}, {12, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        const std::vector<uint8_t> bytes = RtPattern(c.size);
        m_Writer.Command(kGfxCmd_UpdateBuffer);
        m_Writer.Value(GfxCmdUpdateBuffer{&proxy, 0, 0, c.size, 0, 1});
        m_Writer.BufferData(bytes.data(), c.size, false);
        Sync();
        EXPECT_EQ(c.inRing, InRing(m_Device->lastData));
        EXPECT_TRUE(m_Device->lastBytes == bytes);
    }
    m_Device->DeleteBuffer(real);
}

// Fences handed out from just before the counter wraps: a waiter on earlier fences is released in
// order, and a fence behind the counter (across the wrap) returns at once.
TEST_F(RenderThreadTest, CPUFencesKeepTheirOrderAcrossTheWrap)
{
    m_Stream.Create(ThreadedStreamBuffer::kModeThreaded, m_RingSize);
    m_Worker = std::make_unique<GfxDeviceWorker>(4, &m_Stream);
    m_Worker->SetCPUFenceCounterForTesting(0xFFFFFFF0u);
    m_Device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    m_Worker->StartupWithDevice(m_Device, true);
    constexpr uint32_t kFences = 100000;
    // Fence k of this run: the counter skips 0 as it wraps.
    const auto fence = [](uint32_t k)
    {
        const uint32_t value = 0xFFFFFFF0u + k;
        return k >= 16 ? value + 1 : value;
    };
    std::atomic<bool> inOrder{true};
    std::thread waiter(
        [&]
        {
            for (uint32_t k = 1; k <= kFences; k += 997)
            {
                m_Worker->WaitOnCPUFence(fence(k));
                if (int32_t(m_Worker->GetCPUFenceCounter() - fence(k)) < 0)
                    inOrder = false;
            }
        });
    for (uint32_t k = 1; k <= kFences; ++k)
    {
        m_Writer.Command(kGfxCmd_InsertCPUFence);
        if (k % 64 == 0)
            m_Writer.Submit();
    }
    m_Writer.Submit();
    // One waiting side at a time: the waiter first, then the last fence.
    RtRunBounded(
        [&]
        {
            waiter.join();
            m_Worker->WaitOnCPUFence(fence(kFences));
        });
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(fence(kFences), m_Worker->GetCPUFenceCounter());
    EXPECT_NE(0u, fence(16));
    EXPECT_EQ(1u, fence(16));
    // Behind the counter across the wrap: no wait.
    RtRunBounded([&] { m_Worker->WaitOnCPUFence(0xFFFFFFF5u); });
}

TEST_F(RenderThreadTest, PresentRecordsItsFrameAndSignalsOnlyWhenAsked)
{
    Start(m_RingSize);
    EXPECT_TRUE(m_Worker->DidPresentFrame(0));
    m_Writer.Command(kGfxCmd_PresentFrame);
    m_Writer.Value(GfxCmdPresentFrame{false, false, {}, 1});
    Sync();
    EXPECT_TRUE(m_Worker->DidPresentFrame(1));
    m_Writer.Command(kGfxCmd_PresentFrame);
    m_Writer.Value(GfxCmdPresentFrame{true, true, {}, 2});
    m_Writer.Value<uint32_t>(0x9);
    m_Writer.Submit();
    RtRunBounded([this] { m_Worker->WaitForEvent(GfxDeviceWorker::kEventTypePresent); });
    Sync();
    EXPECT_TRUE(m_Worker->DidPresentFrame(2));
    EXPECT_EQ((std::vector<std::string>{"PresentFrame", "PresentFrame 9"}), m_Device->calls);
}

TEST_F(RenderThreadTest, OneProgramCommandServesEveryQueuedRequestInOrder)
{
    Start(m_RingSize);
    CreateGpuProgramOutput output;
    GpuProgram* results[3] = {};
    std::vector<CreateGpuProgramQueue::Command*> requests;
    const char* sources[3] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i)
    {
        dynamic_array<uint8_t> source(kMemTempAlloc);
        source.assign(reinterpret_cast<const uint8_t*>(sources[i]),
                      reinterpret_cast<const uint8_t*>(sources[i]) + strlen(sources[i]));
        requests.push_back(m_Worker->GetGpuProgramQueue().Enqueue(i, source, output, &results[i]));
    }
    m_Writer.Command(kGfxCmd_CreateGpuProgram);
    m_Writer.Submit();
    RtRunBounded(
        [&]
        {
            for (CreateGpuProgramQueue::Command* request : requests)
                CreateGpuProgramQueue::WaitAndDestroy(request);
        });
    // An empty queue: nothing happens.
    m_Writer.Command(kGfxCmd_CreateGpuProgram);
    Sync();
    EXPECT_EQ(
        (std::vector<std::string>{"CreateGpuProgram 0 first", "CreateGpuProgram 1 second", "CreateGpuProgram 2 third"}),
        m_Device->calls);
    EXPECT_NE(results[0], results[1]);
    EXPECT_NE(nullptr, results[2]);
}

// The worker released stream space after Quit when Quit was the 128th command since the last
// release, racing with the client destroying the stream (the thread sanitizer sees the race).
TEST_F(RenderThreadTest, QuitAsTheReleaseIntervalsLastCommandTouchesNoStream)
{
    Start(m_RingSize);
    for (uint32_t i = 1; i < GfxDeviceWorker::kReleaseInterval; ++i)
    {
        m_Writer.Command(kGfxCmd_SetMaxBufferedFrames);
        m_Writer.Value<int32_t>(int32_t(i));
    }
    Quit();
    EXPECT_EQ(GfxDeviceWorker::kReleaseInterval - 1, m_Device->calls.size());
    // The client's shutdown: the stream goes at once, the thread is joined after.
    m_Stream.Destroy();
    m_Worker.reset();
}

// Draws do not release the ring one by one: within an interval of commands, what was read is
// released once it comes to a sixteenth of a small ring. Draws of 24 ranges fill this ring in about
// 20; released only at the interval's end, the client waited for space that the render thread,
// waiting for the next draw, never gave back.
TEST_F(RenderThreadTest, DrawsWithinAReleaseIntervalGiveTheRingBackAsTheyFillIt)
{
    m_RingSize = 16 * 1024;
    Start(m_RingSize);
    ThreadedBuffer vertices(kGfxBufferTargetVertex);
    vertices.realBuffer = m_Device->CreateVertexBuffer();
    ThreadedVertexDeclaration declaration;
    constexpr int kRanges = 24;
    constexpr int kDraws = int(GfxDeviceWorker::kReleaseInterval) - 8;
    static_assert(kDraws * kRanges * sizeof(DrawBuffersRange) > 4 * 16 * 1024, "the draws pass the ring four times");
    RtRunBounded(
        [&]
        {
            for (int draw = 0; draw < kDraws; ++draw)
            {
                m_Writer.Command(kGfxCmd_DrawBuffers);
                m_Writer.Value(GfxCmdDrawBuffers{nullptr, 1, kRanges, &declaration, 1, 0});
                m_Writer.Value(VertexStreamSource{&vertices, 20});
                DrawBuffersRange ranges[kRanges];
                for (int range = 0; range < kRanges; ++range)
                    ranges[range] = DrawBuffersRange{0, 0, uint32_t(draw), 0, 0, uint32_t(range), 1, 0};
                m_Writer.Bytes(ranges, sizeof(ranges));
            }
        });
    Sync();
    ASSERT_EQ(size_t(kDraws), m_Device->calls.size());
    for (int draw = 0; draw < kDraws; draw += kDraws - 1)
    {
        const std::string& call = m_Device->calls[size_t(draw)];
        EXPECT_NE(std::string::npos, call.find(Format(" range 0 0 %d 0 0 %d 1 0", draw, kRanges - 1))) << call;
    }
    m_Device->DeleteBuffer(vertices.realBuffer);
}

// Replays whose length divides the release interval, phased so that every interval ended inside a
// replay: the release went to the replayed list instead of the ring, so the ring filled with data
// already read and the client waited for space that never came.
TEST_F(RenderThreadTest, ReplaysInStepWithTheReleaseIntervalStillFreeTheRing)
{
    Start(m_RingSize);
    DisplayListContext recording(ThreadedStreamBuffer::kModeGrowable, 4096);
    GfxCommandWriter recorder(*recording.stream, true);
    constexpr int kListCommands = 6;
    for (int i = 0; i < kListCommands; ++i)
    {
        recorder.Command(kGfxCmd_SetMaxBufferedFrames);
        recorder.Value<int32_t>(i + 1);
    }
    recorder.Command(kGfxCmd_EndDisplayList);
    ThreadedDisplayList* list = TAVLO_NEW(ThreadedDisplayList, kMemGfxThread)(
        recording.stream->GetBuffer(), recording.stream->GetCurrentSize(), recording);
    static_assert(GfxDeviceWorker::kReleaseInterval % (kListCommands + 2) == 0, "a call and its list divide it");

    // One command ahead of the calls puts every interval's last command inside a replay; the calls
    // (12 bytes each) pass through the ring twice.
    const int calls = int(2 * m_RingSize / 12);
    RtRunBounded(
        [&]
        {
            m_Writer.Command(kGfxCmd_SetMaxBufferedFrames);
            m_Writer.Value<int32_t>(0);
            for (int i = 0; i < calls; ++i)
            {
                list->Retain();
                m_Writer.Command(kGfxCmd_DisplayListCall);
                m_Writer.Pointer(list);
            }
        });
    Sync();
    EXPECT_EQ(size_t(1 + calls * kListCommands), m_Device->calls.size());
    list->Release();
}

// Statistics reach the client only through the hand-over, a copy taken under the lock.
TEST_F(RenderThreadTest, StatisticsArriveAtTheSynchronisation)
{
    Start(m_RingSize);
    m_Writer.Command(kGfxCmd_AddSetPassStat);
    m_Writer.Command(kGfxCmd_AddSetPassStat);
    Sync();
    GfxDeviceStats stats;
    m_Worker->GetLastFrameStats(stats);
    EXPECT_EQ(0, stats.GetDrawStats().setPassCalls);
    m_Writer.Command(kGfxCmd_SynchronizeStats);
    Sync();
    m_Worker->GetLastFrameStats(stats);
    EXPECT_EQ(2, stats.GetDrawStats().setPassCalls);
}

// Job streams run where their ExecuteAsync stands in the main stream, each without interruption.
TEST_F(RenderThreadTest, JobStreamsRunInMainStreamOrder)
{
    Start(m_RingSize);
    ThreadedStreamBuffer jobs[2];
    for (ThreadedStreamBuffer& job : jobs)
        job.Create(ThreadedStreamBuffer::kModeThreaded, 4096);
    m_Writer.Command(kGfxCmd_ExecuteAsync);
    m_Writer.Pointer(&jobs[0]);
    m_Writer.Command(kGfxCmd_ExecuteAsync);
    m_Writer.Pointer(nullptr); // leaves the current stream as it is: read from job 0's stream
    m_Writer.Command(kGfxCmd_SetMaxBufferedFrames);
    m_Writer.Value<int32_t>(100);
    m_Writer.Command(kGfxCmd_ExecuteAsync);
    m_Writer.Pointer(&jobs[1]);
    m_Writer.Command(kGfxCmd_SetMaxBufferedFrames);
    m_Writer.Value<int32_t>(200);
    m_Writer.Submit();
    // The jobs finish in the other order.
    for (int j : {1, 0})
    {
        GfxCommandWriter job(jobs[j]);
        job.Command(kGfxCmd_SetMaxBufferedFrames);
        job.Value<int32_t>(j + 1);
        if (j == 0)
        {
            job.Command(kGfxCmd_ExecuteAsync);
            job.Pointer(nullptr);
        }
        job.Command(kGfxCmd_ReleaseClientDevice);
        job.Pointer(nullptr);
        job.Submit();
    }
    Sync();
    EXPECT_EQ((std::vector<std::string>{"SetMaxBufferedFrames 1", "SetMaxBufferedFrames 100", "SetMaxBufferedFrames 2",
                                        "SetMaxBufferedFrames 200"}),
              m_Device->calls);
    Quit();
    m_Worker.reset();
    for (ThreadedStreamBuffer& job : jobs)
        job.Destroy();
}

TEST(GfxClientDevicePool, ReleasedDevicesAreReusedMostRecentFirst)
{
    LogCapture log;
    const int savedRenderer = g_ForcedGfxRenderer;
    g_ForcedGfxRenderer = kGfxRendererNull;
    GfxDevice* a = ReserveClientDevice();
    GfxDevice* b = ReserveClientDevice();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(2, GetReservedClientDeviceCount());
    // The main thread gives nothing back.
    ReleaseClientDevice(a);
    EXPECT_EQ(2, GetReservedClientDeviceCount());
    int stranger = 0;
    std::thread(
        [&]
        {
            ReleaseClientDevice(reinterpret_cast<GfxDevice*>(&stranger));
            ReleaseClientDevice(a);
            ReleaseClientDevice(b);
            ReleaseClientDevice(b); // no longer reserved: nothing
        })
        .join();
    EXPECT_EQ(0, GetReservedClientDeviceCount());
    EXPECT_EQ(2, GetReleasedClientDeviceCount());
    EXPECT_EQ(b, ReserveClientDevice());
    EXPECT_EQ(a, ReserveClientDevice());
    EXPECT_EQ(0, GetReleasedClientDeviceCount());
    ReleaseThreadedDevices(nullptr);
    EXPECT_EQ(0, GetReservedClientDeviceCount());
    g_ForcedGfxRenderer = savedRenderer;
}

TEST(GfxDeviceWorkerStartup, TheRenderThreadTakesTheRealDeviceUntilQuit)
{
    LogCapture log;
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096);
    auto worker = std::make_unique<GfxDeviceWorker>(4, &stream);
    EXPECT_EQ(nullptr, worker->Startup(kGfxRendererMetal, true, false));
    EXPECT_FALSE(worker->IsThreaded());
    GfxThreadableDevice* device = worker->Startup(kGfxRendererNull, true, false);
    ASSERT_NE(nullptr, dynamic_cast<NullGfxDevice*>(device));
    EXPECT_TRUE(worker->IsThreaded());
    EXPECT_EQ(device, GetUncheckedRealGfxDevice());
    GfxCommandWriter writer(stream);
    writer.Command(kGfxCmd_Quit);
    writer.Submit();
    RtRunBounded([&] { worker->WaitForSignal(); });
    worker.reset();
    // The worker's end destroyed the real device on this thread.
    EXPECT_NE(device, GetUncheckedRealGfxDevice());
}

TEST(GfxClientDevicePool, DeviceShutdownReleasesThePool)
{
    LogCapture log;
    const int savedRenderer = g_ForcedGfxRenderer;
    g_ForcedGfxRenderer = kGfxRendererNull;
    ASSERT_NE(nullptr, ReserveClientDevice());
    EXPECT_EQ(1, GetReservedClientDeviceCount());
    DestroyGfxDevice();
    EXPECT_EQ(0, GetReservedClientDeviceCount());
    EXPECT_EQ(0, GetReleasedClientDeviceCount());
    g_ForcedGfxRenderer = savedRenderer;
}
