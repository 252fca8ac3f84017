// The client device: pacing against the render thread (presents, CPU fences, ownership), the
// commands a graphics-job client may not issue, resources, render state, and direct-threaded equivalence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientCoreTestClient.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Runs fn on another thread; a wait that does not end within a generous bound ends the program, as
// a hang cannot be undone.
void CoreRunBounded(const std::function<void()>& fn)
{
    // The future tells when fn has returned, which a plain thread cannot do within a time limit.
    // The caller's references captured in fn stay valid, as this returns only after the thread has
    // been joined.
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    // Two minutes is far beyond what these tests need, so a slow machine does not count as a hang.
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        fprintf(stderr, "a client wait on the render thread did not end\n");
        abort();
    }
    thread.join();
}

// Logs each ownership call with the thread it came from.
class OwnershipLogDevice : public WorkerTestDevice
{
public:
    void AcquireThreadOwnership() override { Log("acquire %s", Where()); }
    void ReleaseThreadOwnership() override { Log("release %s", Where()); }
    // Must be set on the thread that takes the ownership, before it does so; calls made earlier
    // are cleared from the log by the test.
    ThreadId caller;

private:
    const char* Where() const { return Thread::EqualsCurrentThreadID(caller) ? "caller" : "render"; }
};

// The one answer that matters is GetDisableVSync, which the test changes through disableVSync
// between two frames.
class CoreVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetDisableVSync() const override { return disableVSync; }
    bool disableVSync = true;
};

// The commands a client wrote into its live ring so far, read back on the test thread (no render
// thread runs): each identifier, and for a present its record.
struct CoreWrittenCommand
{
    uint32_t id;
    // Filled for kGfxCmd_PresentFrame alone and left zeroed for other identifiers.
    GfxCmdPresentFrame present;
};
// Reads an identifier and, for a present, the record behind it. Other commands' records are not
// skipped, so one with a record would have its bytes read as the next identifier; count must cover
// only presents and commands without a record.
std::vector<CoreWrittenCommand> CoreReadCommands(ThreadedStreamBuffer& stream, int count)
{
    std::vector<CoreWrittenCommand> commands;
    for (int i = 0; i < count; ++i)
    {
        CoreWrittenCommand command = {stream.ReadValueType<uint32_t>(), {}};
        if (command.id == kGfxCmd_PresentFrame)
            command.present = stream.ReadValueType<GfxCmdPresentFrame>();
        commands.push_back(command);
    }
    return commands;
}
} // namespace

TEST(GfxDeviceClientCore, OnlyTheFirstPresentOfAPendingPeriodAsksForTheEvent)
{
    // The worker is never given a device through StartupWithDevice, so the test thread can be the
    // ring's only reader and plays the render thread's part.
    ClientCoreTestClient client(true, 0);
    client.PresentFrame();
    client.PresentFrame();
    ASSERT_TRUE(client.IsPresentPending());
    const std::vector<CoreWrittenCommand> written = CoreReadCommands(*client.GetCurrentStream(), 2);
    ASSERT_EQ(kGfxCmd_PresentFrame, written[0].id);
    ASSERT_EQ(kGfxCmd_PresentFrame, written[1].id);
    // The second present comes while the first is pending and must not ask for a signal: two
    // signals for one wait would let a later frame through too early.
    EXPECT_TRUE(written[0].present.signalEvent);
    EXPECT_FALSE(written[1].present.signalEvent);
    EXPECT_EQ(1u, written[0].present.presentFrameNumber);
    EXPECT_EQ(2u, written[1].present.presentFrameNumber);

    // One signal serves the one wait of the next frame; a VR device pacing its own frames is not
    // waited for and the present stays pending.
    CoreVRDevice vr;
    SetIVRDevice(&vr);
    // Nothing has signalled the event yet, so a wait here would run into the time limit. Returning
    // shows that the device's answer was honoured.
    CoreRunBounded([&] { client.BeginFrame(); });
    EXPECT_TRUE(client.IsPresentPending());
    vr.disableVSync = false;
    // Signalled by hand in place of the render thread, so that the wait in the next BeginFrame can
    // end.
    client.GetGfxDeviceWorker()->SignalEvent(GfxDeviceWorker::kEventTypePresent);
    CoreRunBounded([&] { client.BeginFrame(); });
    EXPECT_FALSE(client.IsPresentPending());
    // The device is a local of this test, so its pointer is taken back before it goes out of
    // scope.
    SetIVRDevice(nullptr);
    CoreRunBounded([&] { client.BeginFrame(); }); // nothing pending: no wait
    EXPECT_EQ(1, client.GetPresentMode());
}

TEST(GfxDeviceClientCore, CPUFencesCountFromOneSkipZeroAndRefuseOnesNotYetIssued)
{
    // Without a render thread there is nothing to wait for, and 0 stands for no fence.
    ClientCoreTestClient direct(false, GfxDeviceClient::kCreateNoWorker);
    EXPECT_EQ(0u, direct.InsertCPUFence());
    EXPECT_EQ(0u, direct.GetNextCPUFence());

    ClientCoreTestClient client(true, 0);
    // Asking for the next fence does not issue it: the insertion below returns the same 1.
    EXPECT_EQ(1u, client.GetNextCPUFence());
    EXPECT_EQ(1u, client.InsertCPUFence());
    // The largest value of 32 bits: adding 1 gives 0, which is not a valid fence, so the next one
    // must be 1.
    client.SetLastIssuedFence(0xFFFFFFFFu);
    EXPECT_EQ(1u, client.GetNextCPUFence());
    {
        LogCapture log;
        // Waiting for a fence that no one has inserted could never end. The client must log and
        // return, and the time limit catches it if it waits instead.
        CoreRunBounded([&] { client.WaitOnCPUFence(client.GetNextCPUFence()); });
        EXPECT_NE(std::string::npos, log.Text().find("CPU fence is invalid or very old!"));
    }
    EXPECT_EQ(1u, client.InsertCPUFence());
}

TEST(GfxDeviceClientCore, NestedOwnershipHandsTheDeviceOverOnceEachWay)
{
    ClientCoreTestClient client(true, 0);
    OwnershipLogDevice* device = TAVLO_NEW(OwnershipLogDevice, kMemGfxDevice)();
    ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client.SetRealGfxDevice(device);
    // The render thread's own hand-over at its start is not counted.
    CoreRunBounded([&] { client.FinishRendering(); });
    device->calls.clear();

    CoreRunBounded(
        [&]
        {
            // The lambda runs on a thread made by CoreRunBounded, and that thread is the caller
            // whose calls are to be told apart from the render thread's.
            device->caller = Thread::GetCurrentThreadID();
            client.AcquireThreadOwnership();
            // The nested acquire raises a count and hands nothing over, so the log must hold one
            // pair of calls for each direction.
            client.AcquireThreadOwnership();
            EXPECT_FALSE(client.IsThreadedMode());
            client.ReleaseThreadOwnership();
            EXPECT_FALSE(client.IsThreadedMode()); // still held once
            client.ReleaseThreadOwnership();
            EXPECT_TRUE(client.IsThreadedMode());
            client.FinishRendering();
        });
    // Other calls may be logged in between; the test is about the order of the ownership calls
    // alone.
    std::vector<std::string> ownership;
    for (const std::string& call : device->calls)
        if (call.rfind("acquire", 0) == 0 || call.rfind("release", 0) == 0)
            ownership.push_back(call);
    // The side that gives the device up comes first each time. If an acquire came before the other
    // thread's release, two threads would hold the device at once.
    const std::vector<std::string> expected = {"release render", "acquire caller", "release caller", "acquire render"};
    EXPECT_EQ(expected, ownership);
}

TEST(GfxDeviceClientCore, AnUnbalancedReleaseIsRefused)
{
    // A release without an acquire handed the device to the render thread a second time.
    ClientCoreTestClient client(true, 0);
    LogCapture log;
    CoreRunBounded([&] { client.ReleaseThreadOwnership(); });
    // The count stays at 0 and does not drop to -1, which a later acquire would merely bring back
    // to 0.
    EXPECT_EQ(0, client.GetThreadOwnershipCount());
    EXPECT_TRUE(client.IsThreadedMode());
    EXPECT_NE(std::string::npos, log.Text().find("without a matching AcquireThreadOwnership"));
    // Nothing was written: the next command is the first in the ring.
    client.InvalidateState();
    client.SubmitCommands();
    // InvalidateState serves as a marker: had the refused release written anything, its identifier
    // would be read here instead.
    EXPECT_EQ(uint32_t(kGfxCmd_InvalidateState), client.GetCurrentStream()->ReadValueType<uint32_t>());
}

TEST(GfxDeviceClientCore, AGraphicsJobClientSendsNoCommandThatWaits)
{
    // A job client's synchronous command took the worker's answer meant for the main client's wait.
    ClientCoreTestClient main(true, GfxDeviceClient::kCreateNoWorker);
    ClientCoreTestClient job(true, GfxDeviceClient::kCreateJobClient);
    // Made on the main client's stream and never started, so it answers nothing. A synchronous
    // command that the job client did send would leave it waiting until the time limit.
    GfxDeviceWorker worker(4, main.GetCurrentStream());
    job.ShareWorker(&worker);
    LogCapture log;
    CoreRunBounded(
        [&]
        {
            job.FinishRendering();
            job.AcquireThreadOwnership();
            job.WaitForSignal(); // a job client never waits
        });
    // The refused acquire must not switch the client out of threaded mode or count as held, or the
    // following commands would go past its stream.
    EXPECT_TRUE(job.IsThreadedMode());
    EXPECT_EQ(0, job.GetThreadOwnershipCount());
    EXPECT_NE(std::string::npos, log.Text().find("FinishRendering is not sent"));
    EXPECT_NE(std::string::npos, log.Text().find("AcquireThreadOwnership is not sent"));
    job.InvalidateState();
    job.SubmitCommands();
    EXPECT_EQ(uint32_t(kGfxCmd_InvalidateState), job.GetCurrentStream()->ReadValueType<uint32_t>());
}

TEST(GfxDeviceClientResources, ArrayUploadSizesAreCountedIn64Bits)
{
    // Six faces of a cube array counted in 32 bits wrapped to a small size the render thread would
    // not read, putting the stream out of step.
    struct Case
    {
        // A cube array multiplies the size by its six faces as well as by the count: 6 * 8 * 2
        // gives the 96 bytes of the first case.
        bool cube;
        size_t elementSize;
        int count;
        uint32_t sent; // 0: refused
    };
    // The last case is the array without faces: 2 * 0x80000000 is 2^32, which wraps to 0 in 32
    // bits. A negative count is refused as well.
    const Case cases[] = {
        {true, 8, 2, 96},  {true, 0x2AAAAAABu, 1, 0}, // 6 × size wraps to 2 in 32 bits
        {true, 16, -1, 0}, {false, 12, 3, 36},        {false, 0x80000000u, 2, 0},
    };
    // As large as the largest accepted upload. The refused cases claim far more than that, so the
    // refusal has to come before any pixel is read.
    const std::vector<uint8_t> pixels(96, 0x5A);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.elementSize);
        ClientCoreTestClient client(true, GfxDeviceClient::kCreateNoWorker);
        LogCapture log;
        if (c.cube)
            client.UploadTextureCubeArray(TextureID(7), pixels.data(), c.elementSize, 4, c.count, 1, 1, 0, 0);
        else
            client.UploadTexture2DArray(TextureID(7), pixels.data(), c.elementSize, 4, 4, c.count, 1, 1, 0, 0);
        // Marks the end of what the upload wrote. Reading its identifier after the record and the
        // pixels shows that exactly the announced bytes are in the stream.
        client.InvalidateState();
        client.SubmitCommands();
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        if (c.sent == 0)
        {
            EXPECT_NE(std::string::npos, log.Text().find("larger than an upload can carry"));
            EXPECT_EQ(uint32_t(kGfxCmd_InvalidateState), stream.ReadValueType<uint32_t>());
            continue;
        }
        EXPECT_EQ(uint32_t(c.cube ? kGfxCmd_UploadTextureCubeArray : kGfxCmd_UploadTexture2DArray),
                  stream.ReadValueType<uint32_t>());
        // The record lies between the identifier and the pixels, and it must be read with the type
        // that was written or the pixel bytes would be read from the wrong place.
        if (c.cube)
            stream.ReadValueType<GfxCmdUploadTextureCubeArray>();
        else
            stream.ReadValueType<GfxCmdUploadTexture2DArray>();
        std::vector<uint8_t> sent(c.sent);
        stream.ReadData(sent.data(), c.sent);
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + c.sent), sent);
        EXPECT_EQ(uint32_t(kGfxCmd_InvalidateState), stream.ReadValueType<uint32_t>());
    }
}

TEST(GfxDeviceClientResources, DrawsWithTooManyStreamsOrAStreamWithoutABufferAreRefused)
{
    // A draw of more than four streams overran the direct path's copy of the streams.
    WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    {
        ClientCoreTestClient client(false, GfxDeviceClient::kCreateNoWorker);
        client.SetRealGfxDevice(device);
        GfxBuffer* buffer = client.CreateVertexBuffer();
        VertexStreamSource streams[5];
        for (VertexStreamSource& stream : streams)
        {
            stream.buffer = buffer;
            stream.stride = 12;
        }
        // The first stream is whole and the second has no buffer, so a check of the first stream
        // alone would let this draw through.
        VertexStreamSource withHole[2] = {streams[0], streams[1]};
        withHole[1].buffer = nullptr;
        DrawBuffersRange range = {};
        range.vertexCount = 3;
        struct Case
        {
            const VertexStreamSource* streams;
            int count;
            bool drawn;
        };
        // Four streams is the largest number accepted, and none at all is a valid draw.
        const Case cases[] = {{streams, 4, true}, {streams, 5, false}, {withHole, 2, false}, {streams, 0, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.count);
            device->calls.clear();
            LogCapture log;
            client.DrawBuffers(nullptr, c.streams, c.count, &range, 1, nullptr, ChannelAssigns());
            EXPECT_EQ(c.drawn ? 1u : 0u, device->calls.size());
            // A refusal is logged in one of two wordings, and an accepted draw must log neither of
            // them.
            EXPECT_EQ(!c.drawn, log.Text().find("not drawn") != std::string::npos ||
                                    log.Text().find("nothing is drawn") != std::string::npos);
        }
        client.DeleteBuffer(buffer);
    }
    TAVLO_DELETE(device, kMemGfxDevice);

    // The same refusal in threaded mode: no draw may be written, so the marker is the first
    // command in the stream.
    ClientCoreTestClient threaded(true, GfxDeviceClient::kCreateNoWorker);
    VertexStreamSource none[1] = {};
    LogCapture log;
    threaded.DrawBuffers(nullptr, none, 1, nullptr, 0, nullptr, ChannelAssigns());
    threaded.InvalidateState();
    threaded.SubmitCommands();
    EXPECT_EQ(uint32_t(kGfxCmd_InvalidateState), threaded.GetCurrentStream()->ReadValueType<uint32_t>());
}

TEST(GfxDeviceClientResources, ASurfaceTheRenderThreadCannotMakeIsFlaggedOnTheClientsSurface)
{
    // Threaded surface creation answered true and the caller never learned of the failure.
    for (bool fail : {false, true})
    {
        ClientCoreTestClient client(true, 0);
        WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        // Set before the worker starts with the device, so the render thread sees it from the
        // beginning.
        device->failSurfaceCreation = fail;
        ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
        client.SetRealGfxDevice(device);
        RenderSurfaceHandle surface;
        CoreRunBounded(
            [&]
            {
                surface = client.CreateRenderColorSurface(TextureID(9), 16, 8, 1, 1, 2, 0, 0);
                // The surface is handed out before the render thread has tried to make the real
                // one, so the flag for a failure can be trusted only after this wait.
                client.FinishRendering();
            });
        // The handle is valid in both cases; the failure shows in the flag and not in the handle.
        ASSERT_TRUE(surface.IsValid());
        EXPECT_EQ(fail, (surface.object->createFlags & kSurfaceCreateFailedPlatform) != 0);
        EXPECT_EQ(16, surface.object->width);
        client.DestroyRenderSurface(surface);
    }
}

TEST(GfxDeviceClientRenderState, AnEqualDescriptionGivesTheSameObjectAndOneCommand)
{
    ClientCoreTestClient client(true, GfxDeviceClient::kCreateNoWorker);
    GfxRasterState raster;
    // Clears padding bytes too, so the two descriptions differ in nothing but the bit changed
    // below.
    memset(&raster, 0, sizeof(raster));
    GfxRasterState other = raster;
    reinterpret_cast<uint8_t*>(&other)[sizeof(other) - 1] ^= 1; // differs in its last byte only
    // Three requests for two different descriptions must leave two create commands in the stream.
    // A hash or comparison that stopped short of the last byte would give other the first object.
    DeviceRasterState* first = client.CreateRasterState(raster);
    EXPECT_EQ(first, client.CreateRasterState(raster));
    EXPECT_NE(first, client.CreateRasterState(other));
    client.InvalidateState();
    client.SubmitCommands();
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    EXPECT_EQ(uint32_t(kGfxCmd_CreateRasterState), stream.ReadValueType<uint32_t>());
    // The command carries the address of the client's object as 64 bits, so the render thread can
    // fill in the real state behind the pointer that the caller already has.
    EXPECT_EQ(uint64_t(uintptr_t(first)), stream.ReadValueType<uint64_t>());
    EXPECT_EQ(uint32_t(kGfxCmd_CreateRasterState), stream.ReadValueType<uint32_t>());
    stream.ReadValueType<uint64_t>();
    EXPECT_EQ(uint32_t(kGfxCmd_InvalidateState), stream.ReadValueType<uint32_t>());

    // The queries answer from the client, before the render thread has seen anything.
    EXPECT_FALSE(client.IsScissorEnabled());
    client.SetScissorRect(RectInt(1, 2, 3, 4));
    client.SetViewport(RectInt(5, 6, 7, 8));
    client.SetWireframe(true);
    client.SetSRGBWrite(true);
    EXPECT_TRUE(client.IsScissorEnabled());
    EXPECT_EQ(RectInt(1, 2, 3, 4), client.GetScissorRect());
    EXPECT_EQ(RectInt(5, 6, 7, 8), client.GetViewport());
    EXPECT_TRUE(client.GetWireframe());
    EXPECT_TRUE(client.GetSRGBWrite());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());
}

namespace
{
// The calls the real device received, with addresses taken out (each run makes its own objects).
std::vector<std::string> CoreCallsWithoutAddresses(const std::vector<std::string>& calls)
{
    std::vector<std::string> result;
    for (std::string call : calls)
    {
        // The search goes on behind the P just written, so several addresses in one line are all
        // replaced.
        for (size_t at = call.find("0x"); at != std::string::npos; at = call.find("0x", at + 1))
        {
            size_t end = at + 2;
            // isxdigit is undefined for negative values, which a plain char may hold, hence the
            // cast.
            while (end < call.size() && isxdigit(static_cast<unsigned char>(call[end])))
                ++end;
            call.replace(at, end - at, "P");
        }
        result.push_back(call);
    }
    return result;
}

// One frame of state, matrices, a clear and a draw, through whatever client is given.
void CoreScriptedFrame(GfxDeviceClient& client)
{
    client.BeginFrame();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    client.SetViewport(RectInt(0, 0, 64, 32));
    client.SetScissorRect(RectInt(1, 1, 30, 20));
    client.Clear(7, color, 1.0f, 3);
    client.SetUserBackfaceMode(true);
    client.SetBackfaceMode(true);
    GfxStencilState stencil;
    // The description is cleared as a whole so that both runs ask for the same state.
    memset(&stencil, 0, sizeof(stencil));
    client.SetStencilState(client.CreateStencilState(stencil), 5);
    Matrix4x4f world;
    world.SetIdentity();
    // One element that differs from the identity, so a matrix that was lost or replaced on the way
    // would show; it is the 3 in the expected "SetWorldMatrix 1 0 1 1 3 1".
    world.GetPtr()[12] = 3.0f;
    client.SetWorldMatrix(world);
    GfxBuffer* buffer = client.CreateVertexBuffer();
    VertexStreamSource stream = {};
    stream.buffer = buffer;
    stream.stride = 12;
    DrawBuffersRange range = {};
    range.vertexCount = 3;
    client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    // Deleted straight after the draw, when a render thread may not have drawn yet. The deletion
    // has to stay behind the draw in the command order.
    client.DeleteBuffer(buffer);
    client.EndFrame();
    client.PresentFrame();
    // The caller reads the device's calls next, so they must be complete by now.
    client.FinishRendering();
}
} // namespace

TEST(GfxDeviceClientRenderState, AFrameReachesTheRealDeviceAlikeDirectAndThreaded)
{
    std::vector<std::string> logs[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ClientCoreTestClient client(threaded != 0, threaded != 0 ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker));
        WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        if (threaded != 0)
        {
            ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
            // Waits for start-up so that its calls can be cleared; the direct run has none, and
            // the two lists must match in full.
            CoreRunBounded([&] { client.FinishRendering(); });
            device->calls.clear();
        }
        client.SetRealGfxDevice(device);
        CoreRunBounded([&] { CoreScriptedFrame(client); });
        logs[threaded] = CoreCallsWithoutAddresses(device->calls);
        if (threaded == 0)
        {
            // The client lives to the end of this pass, so it must let go of the device before the
            // test deletes it. In the threaded pass the device has been handed to the worker.
            client.SetRealGfxDevice(nullptr);
            TAVLO_DELETE(device, kMemGfxDevice);
        }
    }
    std::string all;
    for (const std::string& call : logs[0])
        all += call + "\n";
    // Two empty logs would be equal too, so the main steps of the frame are looked for in the
    // direct log first.
    for (const char* expected : {"SetViewport 0 0 64 32", "SetScissorRect 1 1 30 20", "Clear 7 0.25", "SetStencilState",
                                 "SetWorldMatrix 1 0 1 1 3 1", "DrawBuffers", "SetUserBackfaceMode 1"})
        EXPECT_NE(std::string::npos, all.find(expected)) << expected << " in\n" << all;
    EXPECT_EQ(logs[0], logs[1]);
}

TEST(GfxDeviceClientStats, SynchronizedStatisticsAreOneSynchronisationLate)
{
    ClientCoreTestClient client(true, 0);
    WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client.SetRealGfxDevice(device);
    int seen[3] = {};
    CoreRunBounded(
        [&]
        {
            // Writes the statistics commands straight into the client's stream, which lets the
            // test decide exactly how many passes the render thread counts.
            GfxCommandWriter writer(*client.GetCurrentStream());
            const auto passes = [&](int count)
            {
                for (int i = 0; i < count; ++i)
                    writer.Command(kGfxCmd_AddSetPassStat);
            };
            client.FinishRendering();
            // The counts are not reset by the test, so the expected values are differences from
            // this start.
            const int start = client.GetFrameStats().GetDrawStats().setPassCalls;
            passes(2);
            // Sends a command that takes the counts at this place in the stream. The values it
            // collects become visible at the next SynchronizeStats, so seen[0] is 0 although the
            // render thread has already counted 2.
            client.SynchronizeStats();
            client.FinishRendering();
            seen[0] = client.GetFrameStats().GetDrawStats().setPassCalls - start;
            passes(3);
            client.SynchronizeStats(); // the first command's values: 2
            seen[1] = client.GetFrameStats().GetDrawStats().setPassCalls - start;
            client.FinishRendering();
            client.SynchronizeStats(); // the second's: 5
            // The counts add up over both groups: 2 + 3 gives the 5 picked up here.
            seen[2] = client.GetFrameStats().GetDrawStats().setPassCalls - start;
        });
    EXPECT_EQ(0, seen[0]);
    EXPECT_EQ(2, seen[1]);
    EXPECT_EQ(5, seen[2]);
}

// A recording that lost a patch to a failed allocation is done once and not kept: a call would
// not rewrite the value that patch marks.
TEST(GfxDeviceClientRecording, AListIsDoneOnceAndOneThatNamesATextureOrLostAPatchIsNotKept)
{
    ClientCoreTestClient client(true, 0);
    WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client.SetRealGfxDevice(device);
    ShaderPropertySheet properties(kMemTempAlloc);
    // Starts as something other than null, as does lost below, so a null afterwards shows that
    // EndRecording cleared it.
    GfxDisplayList* named = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    GfxDisplayList* kept = nullptr;
    GfxDisplayList* lost = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    // Each value starts as the opposite of what is expected, so a lambda that ended early would
    // fail the checks.
    bool namedResult = true, keptResult = false, lostResult = true, resetAfter = false;
    CoreRunBounded(
        [&]
        {
            // Call on the kept list is given properties but no client, so the client is made known
            // here and taken back before the lambda ends.
            SetThreadedGfxDevice(&client);
            client.FinishRendering();
            device->calls.clear();
            ASSERT_TRUE(client.BeginRecording());
            client.SetTextureName(TextureID(5), "albedo");
            namedResult = client.EndRecording(&named, properties);
            ASSERT_TRUE(client.BeginRecording());
            client.SetViewport(RectInt(1, 2, 3, 4));
            keptResult = client.EndRecording(&kept, properties);
            ASSERT_TRUE(client.BeginRecording());
            client.SetScissorRect(RectInt(5, 6, 7, 8));
            // Set by hand in place of a failed allocation, which would be hard to bring about at
            // the right moment.
            client.RecordingPatches().lostPatch = true;
            lostResult = client.EndRecording(&lost, properties);
            // The flag must not stay set, or the recordings that follow would be discarded as
            // well.
            resetAfter = !client.RecordingPatches().lostPatch;
            EXPECT_TRUE(client.IsThreadedMode());
            kept->Call(properties);
            client.FinishRendering();
            SetThreadedGfxDevice(nullptr);
        });
    EXPECT_FALSE(namedResult);
    EXPECT_EQ(nullptr, named);
    EXPECT_TRUE(keptResult);
    EXPECT_FALSE(lostResult);
    EXPECT_EQ(nullptr, lost);
    EXPECT_TRUE(resetAfter);
    ASSERT_NE(nullptr, kept);
    // Each recording is done once, in order, whether it is kept or not. The second SetViewport
    // comes from calling the kept list.
    const std::vector<std::string> expected = {"SetTextureName 5 albedo", "SetViewport 1 2 3 4",
                                               "SetScissorRect 5 6 7 8", "SetViewport 1 2 3 4"};
    EXPECT_EQ(expected, device->calls);
    kept->Release();
}

// A recording whose stream could not hold what was written is never replayed (its bytes are cut
// short): its work is lost, nothing is kept, and the next recording is whole again.
TEST(GfxDeviceClientRecording, ARecordingTheStreamCouldNotHoldIsNeitherReplayedNorKept)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a refused allocation";
#endif
    // 96 MiB, made before the ceiling of 64 MiB applies, so the allocation that fails is the
    // recording's own and not the source of the data.
    const std::vector<uint8_t> constants(96u << 20, 0x5A);
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            // Failures inside are reported as a number, as the function passed in returns an int.
            // Each step has a number of its own: 2 for the start-up, 3 and 4 for the cut
            // recording, 5 and 6 for the whole one, 7 for the calls.
            int code = 0;
            ClientCoreTestClient client(true, 0);
            WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
            if (client.GetGfxDeviceWorker()->StartupWithDevice(device, true) != device)
                return 2;
            client.SetRealGfxDevice(device);
            ShaderPropertySheet properties(kMemTempAlloc);
            CoreRunBounded(
                [&]
                {
                    SetThreadedGfxDevice(&client);
                    client.FinishRendering();
                    device->calls.clear();
                    GfxDisplayList* cut = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
                    if (!client.BeginRecording())
                        code = 3;
                    client.SetViewport(RectInt(1, 2, 3, 4));
                    // Placed between two small commands, so a replay of the cut stream would show
                    // at the device at least as the viewport 1 2 3 4 in front of it.
                    client.UpdateConstantBuffer(7, constants.size(), constants.data());
                    client.SetScissorRect(RectInt(5, 6, 7, 8));
                    if (client.EndRecording(&cut, properties) || cut != nullptr)
                        code = 4;
                    GfxDisplayList* whole = nullptr;
                    if (!client.BeginRecording())
                        code = 5;
                    // Another viewport than in the lost recording, so the one expected call can be
                    // traced to this recording.
                    client.SetViewport(RectInt(9, 9, 9, 9));
                    if (!client.EndRecording(&whole, properties) || whole == nullptr)
                        code = 6;
                    client.FinishRendering();
                    if (whole != nullptr)
                        whole->Release();
                    SetThreadedGfxDevice(nullptr);
                });
            // Checked only if nothing failed before, so an earlier number is not overwritten. The
            // one call must be the second recording's.
            if (code == 0 && device->calls != std::vector<std::string>{"SetViewport 9 9 9 9"})
                code = 7;
            return code;
        });
    ASSERT_NE(-1, result) << "the ceiling could not be set";
    EXPECT_EQ(0, result);
}

TEST(GfxDeviceClientCore, LockstepReturnsOnceTheRenderThreadRanWhatWasWrittenBefore)
{
    ClientCoreTestClient client(true, 0);
    WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client.SetRealGfxDevice(device);
    CoreRunBounded([&] { client.FinishRendering(); });
    device->calls.clear();

    // Neither command is submitted: only the lockstep publishes them, and it returns after both ran.
    // The test body runs on the main thread, the one thread the lockstep acts on.
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    client.SetViewport(RectInt(1, 2, 3, 4));
    client.SetScissorRect(RectInt(5, 6, 7, 8));
    // Called from the test body and not through CoreRunBounded, which would move it to another
    // thread, where it does nothing.
    client.DoLockstep();
    const std::vector<std::string> expected = {"SetViewport 1 2 3 4", "SetScissorRect 5 6 7 8"};
    EXPECT_EQ(expected, device->calls);
    // A lockstep that does its work issues a fence, so an unchanged next fence shows that the two
    // calls below did nothing.
    const uint32_t nextFence = client.GetNextCPUFence();

    // Off the main thread and inside a recording it does nothing: no fence is issued.
    CoreRunBounded([&] { client.DoLockstep(); });
    EXPECT_EQ(nextFence, client.GetNextCPUFence());
    SetThreadedGfxDevice(&client);
    ASSERT_TRUE(client.BeginRecording());
    // Waiting inside a recording would make no sense to the render thread, as the recorded
    // commands have not been sent yet.
    client.DoLockstep();
    GfxDisplayList* list = nullptr;
    ShaderPropertySheet properties(kMemTempAlloc);
    EXPECT_TRUE(client.EndRecording(&list, properties));
    EXPECT_EQ(nextFence, client.GetNextCPUFence());
    if (list != nullptr)
        list->Release();
    CoreRunBounded([&] { client.FinishRendering(); });
    SetThreadedGfxDevice(nullptr);

    // A client without a render thread has nothing to wait for.
    ClientCoreTestClient direct(false, GfxDeviceClient::kCreateNoWorker);
    direct.DoLockstep();
    EXPECT_EQ(0u, direct.GetNextCPUFence());
}

TEST(GfxDeviceClientCore, CommandQueuesAreMadeAgainInTheStreamTheWorkerReads)
{
    ClientCoreTestClient client(true, 0);
    // Kept to show that the stream object itself stays: releasing the queue frees its buffer,
    // while the worker goes on pointing at the same object.
    ThreadedStreamBuffer* live = client.GetCurrentStream();
    client.ReleaseCommandQueue();
    EXPECT_EQ(nullptr, client.GetCurrentStream());
    EXPECT_EQ(nullptr, live->GetBuffer());
    client.AllocCommandQueue(4096);
    ASSERT_EQ(live, client.GetCurrentStream());
    EXPECT_EQ(ThreadedStreamBuffer::kModeThreaded, live->GetMode());
    EXPECT_NE(nullptr, live->GetBuffer());

    // The worker, made with the first queue, reads the one made again: commands reach the device.
    WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
    // The worker starts with the device only after the queue has been made again, so no thread
    // reads the ring while its buffer is missing.
    ASSERT_EQ(device, client.GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client.SetRealGfxDevice(device);
    CoreRunBounded(
        [&]
        {
            client.SetViewport(RectInt(9, 8, 7, 6));
            client.FinishRendering();
        });
    // Start-up calls have not been cleared here, so the command is searched for rather than
    // compared with the whole list.
    EXPECT_NE(std::find(device->calls.begin(), device->calls.end(), "SetViewport 9 8 7 6"), device->calls.end());

    // A client that does not serialize never gets a live ring, only the recording queue.
    ClientCoreTestClient direct(false, GfxDeviceClient::kCreateNoWorker);
    direct.AllocCommandQueue(4096);
    EXPECT_EQ(ThreadedStreamBuffer::kModeGrowable, direct.GetCurrentStream()->GetMode());
    // Allocating the queue gives the recording stream no memory yet, so its buffer is still null.
    EXPECT_EQ(nullptr, direct.GetCurrentStream()->GetBuffer());
}
