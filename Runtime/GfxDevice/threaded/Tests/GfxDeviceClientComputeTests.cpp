// The client's compute, draws without vertex input, stereo, displays and names reach the real
// device alike with and without a render thread; a program handle works in the commands that follow
// its creation at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/Textures/AsyncFence.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Logs compute, display and surface calls as text into the call list, so that a direct and a
// threaded run can be compared by comparing two lists of strings. What it hands back is fixed or
// derived from the arguments, which keeps the expected lines the same from run to run.
class CcDevice : public WorkerTestDevice
{
public:
    // Answer of SetDisplayTarget for displays other than 0. RunComputeFrame sets it before the
    // device is handed to the client or the worker, so the render thread does not see it change.
    bool displayAnswer = true;

    void AsyncResourceUpload(int timeSlice, int bufferSize, TextureID waitFor) override
    {
        Log("AsyncResourceUpload %d %d %u", timeSlice, bufferSize, waitFor.m_ID);
    }
    // Which surfaces arrive: the real ones behind the client's, by the size the test gave them.
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        // A null surface is logged as -1, which tells it apart from a surface whose width is 0.
        Log("SetBackBufferColorDepthSurface %d %d", color != nullptr ? int(color->width) : -1,
            depth != nullptr ? int(depth->width) : -1);
    }

    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        // The size with the first and last byte shows whether the whole code arrived: "[", 70000
        // letters and "]" give "70002 []". The last byte is read at size - 1, so the code must not
        // be empty.
        Log("CreateComputeProgram %zu %c%c", size, char(code[0]), char(code[size - 1]));
        // A fixed value instead of a pointer: CcRealHandle lets it through the address filter, so
        // a later "SetComputeProgram 0x7000" proves that the client passed on this very handle.
        return ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(0x7000)));
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        Log("DestroyComputeProgram %p", program.object);
        program.Reset();
    }
    void SetComputeProgram(ComputeProgramHandle program) override { Log("SetComputeProgram %p", program.object); }
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t offset) override
    {
        Log("DispatchIndirect %p %u %u", program.object, arguments, offset);
    }
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override
    {
        Log("CreateComputeBuffer %u %zu %zu %u", id, count, stride, flags);
    }
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override
    {
        // The sum depends on the order of the bytes as well as their values, so swapped or
        // repeated pieces of an upload change it. For "abcd" it runs 97, 3105, 96354, 2987074,
        // which is logged as 002d9442.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uint32_t sum = 0;
        for (size_t i = 0; i < size; ++i)
            sum = sum * 31 + bytes[i];
        Log("SetComputeBufferData %u %zu %08x", id, size, sum);
    }
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override
    {
        Log("GetComputeBufferData %u %zu", id, size);
        // Fills the caller's memory with a value that differs from the zeros CcFrame starts with,
        // so the test can tell that the read-back reached the destination.
        memset(destination, 0x3C, size);
    }
    void CopyComputeBufferCount(ComputeBufferID a, ComputeBufferID b, uint32_t offset) override
    {
        Log("CopyComputeBufferCount %u %u %u", a, b, offset);
    }
    void DestroyComputeBuffer(ComputeBufferID id) override { Log("DestroyComputeBuffer %u", id); }
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* handles) override
    {
        // The handle is derived from the size, so buffers of 16 and 32 bytes become 0x8010 and
        // 0x8020. Two handles delivered in the wrong order would show in the log.
        for (uint32_t i = 0; i < count; ++i)
            handles[i] = ConstantBufferHandle(reinterpret_cast<void*>(uintptr_t(0x8000 + sizes[i])));
        Log("CreateComputeConstantBuffers %u", count);
    }
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override
    {
        // Logs the first handle alone, so count must be at least 1 here.
        Log("DestroyComputeConstantBuffers %u %p", count, handles[0].object);
    }
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* dimensions,
                                const int* textureBinds, uint32_t samplerCount, const uint32_t* samplers,
                                uint32_t inCount, const ComputeBufferID* inBuffers, const int* inBinds,
                                const ComputeBufferCounter* inCounters, uint32_t outCount,
                                const ComputeBufferID* outBuffers, const TextureID* outTextures, const int*,
                                const uint32_t* outBinds, const ComputeBufferCounter* outCounters) override
    {
        // The counts come first and then one group per element, so a count that arrives with the
        // wrong array, or an array shifted by one, changes the text. The unnamed parameter takes
        // the output dimensions, which are not logged.
        std::string text =
            Format("UpdateComputeResources t%u s%u i%u o%u", textureCount, samplerCount, inCount, outCount);
        for (uint32_t i = 0; i < textureCount; ++i)
            text += Format(" tex %u/%d/%d", textures[i].m_ID, dimensions[i], textureBinds[i]);
        for (uint32_t i = 0; i < samplerCount; ++i)
            text += Format(" sampler %u", samplers[i]);
        for (uint32_t i = 0; i < inCount; ++i)
            text += Format(" in %u/%d/%d,%d", inBuffers[i], inBinds[i], inCounters[i].bindpoint, inCounters[i].offset);
        // The bind is printed in hexadecimal because its top bit may be set: 0x80000004 appears as
        // 80000004.
        for (uint32_t i = 0; i < outCount; ++i)
            text += Format(" out %u/%u/%x/%d,%d", outBuffers[i], outTextures[i].m_ID, outBinds[i],
                           outCounters[i].bindpoint, outCounters[i].offset);
        calls.push_back(text);
    }
    void SetSinglePassStereo(SinglePassStereo mode) override { Log("SetSinglePassStereo %d", int(mode)); }
    void SendVRDeviceEvent(uint32_t id, uint32_t data) override { Log("SendVRDeviceEvent %u %u", id, data); }
    bool SetDisplayTarget(uint32_t display) override
    {
        Log("SetDisplayTarget %u", display);
        // The player's window is always there, as on every device.
        return display == 0 || displayAnswer;
    }
};

// The real device's own handles stay: they show the cell was filled before use.
bool CcRealHandle(const std::string& value)
{
    // Keeps 0x7000 from CreateComputeProgram and the 0x8010 and 0x8020 that
    // CreateComputeConstantBuffers makes out of the sizes.
    return value == "0x7000" || value.rfind("0x80", 0) == 0;
}

// Addresses differ from run to run, so they must go before two call lists can be compared; the
// handles that CcRealHandle accepts are left in place.
std::vector<std::string> CcWithoutAddresses(const std::vector<std::string>& calls)
{
    return ClientCallsWithoutAddresses(calls, CcRealHandle);
}

// What the client answered during a frame, as opposed to what the device was asked. The defaults
// are the values the full-frame test does not expect, so an answer that was never written fails
// there.
struct CcFrame
{
    std::vector<uint8_t> readBack = std::vector<uint8_t>(8, 0);
    bool display = false;
    bool randomWrite = false;
};

// Issues one run of compute commands through whichever client it is given. The commands that
// should be dropped on the way (null programs, a count of 0, a repeated mode, identifier 0) have
// no line in the expected list, so one that got through would fail the comparison.
void CcScriptedFrame(GfxDeviceClient& client, CcFrame& out)
{
    // 70002 bytes of code, more than the 64 * 1024 the client is constructed with, so the code
    // cannot pass as one small piece of that size.
    const std::string code = "[" + std::string(70000, 'k') + "]";
    ComputeProgramHandle program =
        client.CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    // At once, before the render thread has compiled anything.
    client.SetComputeProgram(program);
    client.DispatchComputeProgram(program, 2, 3, 4);
    // The overload with a buffer and an offset is the indirect dispatch; the device logs it as
    // "DispatchIndirect 0x7000 9 16".
    client.DispatchComputeProgram(program, 9, 16);
    // A program that was never created. Neither setting it nor dispatching it may reach the
    // device, so the expected list goes straight from the indirect dispatch to
    // CreateComputeBuffer.
    ComputeProgramHandle none;
    client.SetComputeProgram(none);
    client.DispatchComputeProgram(none, 1, 1, 1);
    client.CreateComputeBuffer(9, 100, 4, 2);
    std::vector<uint8_t> bytes(200 * 1024);
    // i * 5 alone repeats every 256 bytes, so the slower i / 4093 is added to tell equal-looking
    // blocks apart. Byte 0 is 0 while byte 4096 is 1, and a 4096-byte block sent twice would
    // change the device's sum.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 5 + i / 4093);
    client.SetComputeBufferData(9, bytes.data(), bytes.size());
    client.SetComputeBufferCounterValue(9, 17);
    client.CopyComputeBufferCount(9, 9, 8);
    // The values differ from one another so that arguments passed in the wrong place show in the
    // log. It prints the texture bind 0x10003 as 65539 and the sampler 0x20000 as 131072.
    const TextureID texture(31);
    const int dimension = 2, textureBind = 0x10003;
    const uint32_t sampler = 0x20000;
    const ComputeBufferID inBuffer = 9;
    const int inBind = 1;
    const ComputeBufferCounter inCounter = {2, 8};
    // Output buffer 0 goes together with texture 32, so this output is a texture; its counter of
    // -1, -1 must arrive unchanged as well.
    const ComputeBufferID outBuffer = 0;
    const TextureID outTexture(32);
    const uint32_t outBind = 0x80000004u;
    const ComputeBufferCounter outCounter = {-1, -1};
    client.UpdateComputeResources(1, &texture, &dimension, &textureBind, 1, &sampler, 1, &inBuffer, &inBind, &inCounter,
                                  1, &outBuffer, &outTexture, &dimension, &outBind, &outCounter);
    const uint32_t sizes[2] = {16, 32};
    ConstantBufferHandle buffers[2];
    client.CreateComputeConstantBuffers(2, sizes, buffers);
    // 48 bytes are exactly the two buffers: 16 at offset 0 and 32 at offset 16. The bytes after
    // the first eight are zero, which gives the 80 zero digits in the expected line.
    const uint8_t data[48] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t offsets[2] = {0, 16};
    const int binds[2] = {0, 1};
    client.UpdateComputeConstantBuffers(2, buffers, 3, sizeof(data), data, sizes, offsets, binds);
    // The same call with a count of 0 must leave no trace at the device; the expected list holds a
    // single UpdateComputeConstantBuffers.
    client.UpdateComputeConstantBuffers(0, buffers, 3, sizeof(data), data, sizes, offsets, binds);
    // The client clears the caller's handles at once, which the next line checks before the render
    // thread has necessarily run the command.
    client.DestroyComputeConstantBuffers(2, buffers);
    EXPECT_FALSE(buffers[0].IsValid());
    client.SetRandomWriteTargetBuffer(1, 9);
    // Asked with no FinishRendering in between, so the client has to know the answer even while
    // the render thread lags behind.
    out.randomWrite = client.HasActiveRandomWriteTarget();
    client.ClearRandomWriteTargets();
    EXPECT_FALSE(client.HasActiveRandomWriteTarget());
    client.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    client.SetSinglePassStereo(kSinglePassStereoSideBySide);
    client.SetSinglePassStereo(kSinglePassStereoSideBySide); // the current mode: nothing
    client.SendVRDeviceEvent(4, 5);
    // The direct run returns the device's own answer here, while the threaded run returns true
    // without asking the device.
    out.display = client.SetDisplayTarget(1);
    // The destination belongs to out, which outlives the frame, and its bytes are compared after
    // the run has ended.
    client.GetComputeBufferData(9, out.readBack.data(), out.readBack.size());
    client.DestroyComputeBuffer(0); // nothing for identifier 0
    client.DestroyComputeBuffer(9);
    client.DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
    client.DestroyComputeProgram(program); // null: nothing
    // Makes sure the render thread has run everything before the caller reads the device's call
    // list and the captured log on another thread.
    client.FinishRendering();
}

// Everything kept from one run after its client and device are gone: the filtered calls, the
// client's answers and the log text.
struct CcRun
{
    std::vector<std::string> calls;
    CcFrame frame;
    std::string log;
};

// Runs a frame through a fresh client and a fresh device, either directly or with a render thread,
// and returns copies of the results. Both ways use the same frame function and the same clean-up
// of addresses, so any difference between two results comes from the client's path.
CcRun RunComputeFrame(bool threaded, bool displayAnswer, void (*frame)(GfxDeviceClient&, CcFrame&) = CcScriptedFrame)
{
    CcRun run;
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
        threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    // Who ends the device depends on the mode. Started with StartupWithDevice it is handed to the
    // worker and not deleted here; in the direct run no worker takes it, and it is deleted below.
    CcDevice* device = TAVLO_NEW(CcDevice, kMemGfxDevice)();
    device->displayAnswer = displayAnswer;
    if (threaded)
    {
        EXPECT_EQ(device, client->GetGfxDeviceWorker()->StartupWithDevice(device, true));
        // Start-up on the render thread may log calls of its own. Waiting for it here lets the
        // clear below remove them, so that the threaded list begins with the frame as the direct
        // one does.
        RunClientThreadBounded([&] { client->FinishRendering(); });
    }
    client->SetRealGfxDevice(device);
    device->calls.clear();
    {
        // The capture spans the frame alone, so messages from start-up or from taking the client
        // down do not end up in the log that the tests compare with an empty string.
        LogCapture log;
        RunClientThreadBounded([&] { frame(*client, run.frame); });
        run.log = log.Text();
    }
    // Copied before the client is deleted, because the device may not outlive it and taking it
    // down could add further calls.
    run.calls = CcWithoutAddresses(device->calls);
    if (!threaded)
    {
        // The client still points at the device, so the pointer is taken away before the device is
        // deleted and the client's own destruction cannot reach it.
        client->SetRealGfxDevice(nullptr);
        TAVLO_DELETE(device, kMemGfxDevice);
    }
    TAVLO_DELETE(client, kMemGfxDevice);
    // The free function, not the client's method of the same name: no pointer to this run's device
    // may stay behind for the next test.
    SetRealGfxDevice(nullptr);
    return run;
}

TEST(GfxDeviceClientCompute, AFrameOfComputeReachesTheRealDeviceAlikeDirectAndThreaded)
{
    const CcRun direct = RunComputeFrame(false, true);
    const CcRun threaded = RunComputeFrame(true, true);
    // The sixth entry is taken from the direct run because it ends in the sum over 200 KiB.
    // Comparing it with itself proves nothing; the prefix check below pins its readable part, and
    // the comparison with the threaded run checks the sum.
    const std::vector<std::string> expected = {
        "CreateComputeProgram 70002 []",
        "SetComputeProgram 0x7000",
        "DispatchComputeProgram 0x7000 2 3 4",
        "DispatchIndirect 0x7000 9 16",
        "CreateComputeBuffer 9 100 4 2",
        direct.calls.size() > 5 ? direct.calls[5] : "SetComputeBufferData",
        "SetComputeBufferCounterValue 9 17",
        "CopyComputeBufferCount 9 9 8",
        "UpdateComputeResources t1 s1 i1 o1 tex 31/2/65539 sampler 131072 in 9/1/2,8 out 0/32/80000004/-1,-1",
        "CreateComputeConstantBuffers 2",
        "UpdateComputeConstantBuffers 2 3 48 0102030405060708" + std::string(80, '0') + " 0x8010/16/0/0 0x8020/32/16/1",
        "DestroyComputeConstantBuffers 2 0x8010",
        "DrawNullGeometry 0 3 2",
        Format("SetSinglePassStereo %d", int(kSinglePassStereoSideBySide)),
        "SendVRDeviceEvent 4 5",
        "SetDisplayTarget 1",
        "GetComputeBufferData 9 8",
        "DestroyComputeBuffer 9",
        "DestroyComputeProgram 0x7000"};
    EXPECT_EQ(0u, direct.calls[5].rfind("SetComputeBufferData 9 204800 ", 0)) << direct.calls[5];
    EXPECT_EQ(expected, direct.calls);
    EXPECT_EQ(direct.calls, threaded.calls);
    // These answers come from the client, so equal call lists do not cover them; they are checked
    // for both runs.
    for (const CcRun* run : {&direct, &threaded})
    {
        EXPECT_EQ(std::vector<uint8_t>(8, 0x3C), run->frame.readBack);
        EXPECT_TRUE(run->frame.display);
        EXPECT_TRUE(run->frame.randomWrite);
        EXPECT_EQ("", run->log);
    }
}

// Direct, the real device's answer; threaded, true at once and the render thread logs a refusal.
TEST(GfxDeviceClientCompute, SetDisplayTargetAnswersWhatTheDeviceCanWhereItCanBeKnown)
{
    // Display 1 is refused by the device in both runs. The direct caller gets the refusal as its
    // answer, so nothing needs to be logged.
    const CcRun direct = RunComputeFrame(false, false);
    EXPECT_FALSE(direct.frame.display);
    EXPECT_EQ("", direct.log);
    const CcRun threaded = RunComputeFrame(true, false);
    EXPECT_TRUE(threaded.frame.display);
    EXPECT_NE(std::string::npos, threaded.log.find("The graphics device could not render to display 1"))
        << threaded.log;
}

// Every frame of a windowed player logged "could not render to display 0": the player window has
// no display record of its own, so the device always refused it.
TEST(GfxDeviceClientCompute, ARefusedDisplayIsLoggedOnceAndThePlayerWindowNever)
{
    // A frame of its own that switches between both displays three times, with the device refusing
    // display 1 throughout. The worker therefore meets the same refusal three times and may report
    // it once.
    const CcRun threaded = RunComputeFrame(true, false,
                                           [](GfxDeviceClient& client, CcFrame&)
                                           {
                                               for (int frame = 0; frame < 3; ++frame)
                                               {
                                                   client.SetDisplayTarget(0);
                                                   client.SetDisplayTarget(1);
                                               }
                                               // The log is read right after the frame function
                                               // returns, so the render thread must have handled
                                               // all six commands by then.
                                               client.FinishRendering();
                                           });
    const std::string line = "The graphics device could not render to display 1";
    const size_t first = threaded.log.find(line);
    EXPECT_NE(std::string::npos, first) << threaded.log;
    // Searching again from first + 1 finds any second copy of the line, so no hit means it was
    // logged exactly once.
    EXPECT_EQ(std::string::npos, threaded.log.find(line, first + 1)) << threaded.log;
    EXPECT_EQ(std::string::npos, threaded.log.find("display 0")) << threaded.log;
}

// Each operation is recorded on its own. EndRecording must answer false and hand out no list, yet
// the recorded command still has to reach the device.
TEST(GfxDeviceClientCompute, ARecordingAroundBufferDataAProgramOrANameIsDiscarded)
{
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, 64 * 1024);
    CcDevice* device = TAVLO_NEW(CcDevice, kMemGfxDevice)();
    ASSERT_EQ(device, client->GetGfxDeviceWorker()->StartupWithDevice(device, true));
    client->SetRealGfxDevice(device);
    ShaderPropertySheet properties(kMemTempAlloc);
    // The four letters give both lines their expected text: the upload's sum 002d9442 and the
    // program's first and last byte, "ad".
    const uint8_t bytes[4] = {'a', 'b', 'c', 'd'};
    const std::function<void()> operations[] = {
        [&] { client->SetComputeBufferData(3, bytes, 4); },
        [&]
        {
            ComputeProgramHandle program = client->CreateComputeProgram(bytes, 4);
            client->DestroyComputeProgram(program);
        },
        [&] { client->SetTextureName(TextureID(5), "name"); },
        [&] { client->SetBufferName(nullptr, "name"); },
    };
    int discarded = 0;
    RunClientThreadBounded(
        [&]
        {
            SetThreadedGfxDevice(client);
            client->FinishRendering();
            // Start-up calls are removed once the render thread is idle, so the list compared
            // below holds the recorded work alone.
            device->calls.clear();
            for (const auto& operation : operations)
            {
                ASSERT_TRUE(client->BeginRecording());
                operation();
                // A value that is not null to begin with, so finding null afterwards shows that
                // EndRecording cleared it rather than left it alone.
                GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
                if (!client->EndRecording(&list, properties) && list == nullptr)
                    ++discarded;
            }
            client->FinishRendering();
            SetThreadedGfxDevice(nullptr);
        });
    EXPECT_EQ(4, discarded);
    // The recorded work is still done once.
    const std::vector<std::string> expected = {"SetComputeBufferData 3 4 002d9442", "CreateComputeProgram 4 ad",
                                               "DestroyComputeProgram 0x7000", "SetTextureName 5 name"};
    // Read before the client is deleted, as the device has been handed over to the client's
    // worker.
    EXPECT_EQ(expected, CcWithoutAddresses(device->calls));
    TAVLO_DELETE(client, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
}
// Uploads go to the render thread without a wait; the back-buffer surfaces reach the real device as
// the real surfaces and the client's own back buffer takes their descriptions.
void CcUploadFrame(GfxDeviceClient& client, CcFrame& out)
{
    client.AsyncResourceUpload(5, 16, TextureID(31));
    // The version appears in the device's log line followed by the size 8, which is what the
    // search for " 3 8" finds.
    AsyncFence fence;
    fence.version = 3;
    client.SyncAsyncResourceUpload(TextureID(32), fence, 8);
    RenderSurfaceBase* color = client.AllocRenderSurface(true);
    RenderSurfaceBase* depth = client.AllocRenderSurface(false);
    // In threaded mode the real surfaces are made by the render thread, so internalHandle can be
    // read only after this wait.
    client.FinishRendering();
    // The real surfaces are the render thread's: their sizes are set there, the client's here.
    RenderSurfaceBase* realColor = static_cast<ClientDeviceRenderSurface*>(color)->internalHandle;
    RenderSurfaceBase* realDepth = static_cast<ClientDeviceRenderSurface*>(depth)->internalHandle;
    if (realColor != nullptr && realDepth != nullptr)
    {
        // Widths of 11 and 12 mark the real surfaces while the client's get 64. The logged "11 12"
        // then proves that the client passed the real surfaces on instead of its own.
        realColor->width = 11;
        realDepth->width = 12;
    }
    color->width = 64;
    color->height = 32;
    depth->width = 64;
    client.SetBackBufferColorDepthSurface(color, depth);
    // Also ends the render thread's use of the surfaces before their descriptions are read and
    // they are released.
    client.FinishRendering();
    const RenderSurfaceHandle backColor = client.GetBackBufferColorSurface();
    const RenderSurfaceHandle backDepth = client.GetBackBufferDepthSurface();
    // The back buffer must have taken the sizes given to the client's surfaces, 64 by 32, and not
    // the 11 and 12 of the real ones.
    out.display = backColor.IsValid() && backColor.object->width == 64 && backColor.object->height == 32 &&
                  backColor.object->backBuffer && backDepth.IsValid() && backDepth.object->width == 64 &&
                  backDepth.object->backBuffer;
    client.DeallocRenderSurface(color);
    client.DeallocRenderSurface(depth);
    client.FinishRendering();
}

TEST(GfxDeviceClientCompute, UploadsAndBackBufferSurfacesReachTheRealDeviceAlikeDirectAndThreaded)
{
    const CcRun direct = RunComputeFrame(false, true, CcUploadFrame);
    const CcRun threaded = RunComputeFrame(true, true, CcUploadFrame);
    std::vector<std::string> relevant;
    // Making and releasing surfaces is logged too, but only the three calls under test are looked
    // at in detail. The unfiltered lists are still compared with each other below.
    for (const std::string& call : direct.calls)
        if (call.rfind("Alloc", 0) != 0 && call.rfind("Dealloc", 0) != 0 && call.rfind("Destroy", 0) != 0)
            relevant.push_back(call);
    ASSERT_EQ(3u, relevant.size()) << testing::PrintToString(direct.calls);
    EXPECT_EQ("AsyncResourceUpload 5 16 31", relevant[0]);
    EXPECT_EQ(0u, relevant[1].rfind("SyncAsyncResourceUpload 32 ", 0)) << relevant[1];
    EXPECT_NE(std::string::npos, relevant[1].find(" 3 8")) << relevant[1];
    EXPECT_EQ("SetBackBufferColorDepthSurface 11 12", relevant[2]);
    EXPECT_EQ(direct.calls, threaded.calls);
    EXPECT_TRUE(direct.frame.display);
    EXPECT_TRUE(threaded.frame.display);
}

// One declaration cache for the process: every client gets the same declaration for a layout, and
// the last client to go takes the cache with it.
TEST(GfxDeviceClientCompute, ClientsShareOneVertexDeclarationCacheThatTheLastOneDeletes)
{
    // The reference held here keeps the cache alive after both clients are gone, so its count can
    // still be read then. The starting count includes this reference.
    ThreadedVertexDeclarationCache* probe = ThreadedVertexDeclarationCache::Acquire();
    const int32_t before = probe->GetReferenceCount();
    GfxDeviceClient* a = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
        false, uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    GfxDeviceClient* b = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
        false, uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    EXPECT_EQ(before + 2, probe->GetReferenceCount());
    // Empty braces zero the channels that are not set, so the two layouts differ in nothing but
    // the dimension, 3 against 4.
    VertexChannelsInfo first = {}, second = {};
    first.channels[0].stream = 0;
    first.channels[0].dimension = 3;
    second.channels[0].stream = 0;
    second.channels[0].dimension = 4;
    VertexDeclaration* fromA = a->GetVertexDeclaration(first);
    ASSERT_NE(nullptr, fromA);
    EXPECT_EQ(fromA, b->GetVertexDeclaration(first));
    EXPECT_NE(fromA, b->GetVertexDeclaration(second));
    // The declaration carries the layout it was made from, byte for byte.
    EXPECT_EQ(0, memcmp(&first, &reinterpret_cast<ThreadedVertexDeclaration*>(fromA)->channels, sizeof(first)));
    TAVLO_DELETE(a, kMemGfxDevice);
    EXPECT_EQ(fromA, b->GetVertexDeclaration(first)); // still there for the client left
    TAVLO_DELETE(b, kMemGfxDevice);
    EXPECT_EQ(before, probe->GetReferenceCount());
    probe->Release();
    // Made afresh for the next client.
    ThreadedVertexDeclarationCache* next = ThreadedVertexDeclarationCache::Acquire();
    // A count of 1 means that no one else holds the cache, so this test needs every other client
    // in the process to be gone.
    EXPECT_EQ(1, next->GetReferenceCount());
    next->Release();
}

// Gives a distinct layout for each index from 0 to 255. The dimension repeats every four, so the
// offset tells them apart: 1 and 5 both have dimension 2 but offsets 1 and 5. From 256 on the
// offset wraps and the layouts repeat.
VertexChannelsInfo DeclarationLayout(int index)
{
    VertexChannelsInfo info = {};
    info.channels[0].stream = 0;
    info.channels[0].dimension = uint8_t(1 + index % 4);
    info.channels[1].offset = uint8_t(index);
    return info;
}

// A cache whose making of one layout's declaration waits at a gate, so that a lookup can be held
// in flight.
class GatedDeclarationCache : public ThreadedVertexDeclarationCache
{
public:
    // Guards inside and open; both sides wait on the one condition variable, the lookup for open
    // and the test for inside.
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, open = false;
    // Index 99 lies outside the 24 layouts of the job thread test, so lookups there never stop at
    // the gate.
    VertexChannelsInfo gated = DeclarationLayout(99);

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override
    {
        if (info == gated)
        {
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            changed.notify_all();
            // Waiting gives the mutex up, so the test can take it to open the gate. If the gate
            // stays shut the check fails after the bound, and the lookup carries on so that its
            // thread can be joined.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return open; }));
        }
        return ThreadedVertexDeclarationCache::CreateVertexDeclaration(info);
    }
};

TEST(ThreadedVertexDeclarationCache, ACommitGivesUpWhileALookupIsInFlightAndMovesEverythingOnceItEnds)
{
    GatedDeclarationCache cache;
    VertexDeclaration* early = cache.GetVertexDecl(DeclarationLayout(1));
    // Written by the lookup thread and read only after the join, so it needs no lock.
    VertexDeclaration* held = nullptr;
    std::thread lookup([&] { held = cache.GetVertexDecl(cache.gated); });
    {
        std::unique_lock<std::mutex> lock(cache.mutex);
        // Once inside is set the lookup is certainly within CreateVertexDeclaration, so the commit
        // tried next meets it in flight without relying on timing.
        ASSERT_TRUE(cache.changed.wait_for(lock, std::chrono::seconds(120), [&] { return cache.inside; }));
    }
    // The lookup is reading the maps: nothing may move under it.
    EXPECT_FALSE(cache.TryCommit());
    EXPECT_EQ(0u, cache.GetCommittedCount());
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        // Set under the mutex, so the change cannot fall between the waiter's test of open and its
        // going to sleep.
        cache.open = true;
    }
    cache.changed.notify_all();
    lookup.join();
    EXPECT_EQ(early, cache.GetVertexDecl(DeclarationLayout(1))); // found while still pending
    EXPECT_EQ(0u, cache.GetCommittedCount());
    EXPECT_TRUE(cache.TryCommit());
    // Layouts 1 and 99 move together in the one commit.
    EXPECT_EQ(2u, cache.GetCommittedCount());
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(held, cache.GetVertexDecl(cache.gated));
    EXPECT_EQ(2u, cache.GetCommittedCount()); // found committed, nothing made again
}

// Job threads look layouts up while the main thread commits every frame: each layout keeps one
// declaration, and everything is committed once the lookups stop.
TEST(ThreadedVertexDeclarationCache, LookupsOnJobThreadsAgreeWhileTheMainThreadCommits)
{
    constexpr int kLayouts = 24, kThreads = 4, kRounds = 400;
    GatedDeclarationCache cache;
    std::atomic<int> running{kThreads};
    // The first declaration a thread got for each layout. A thread writes its own row alone, and
    // the rows are compared after the joins, so no lock is needed; the same holds for mismatches.
    std::vector<std::vector<VertexDeclaration*>> seen(kThreads, std::vector<VertexDeclaration*>(kLayouts));
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                    for (int i = 0; i < kLayouts; ++i)
                    {
                        // Starting at t sends the threads through the layouts in a shifted order:
                        // thread 0 begins with layout 0, thread 3 with layout 3. New layouts are
                        // thus met by several threads at about the same time.
                        VertexDeclaration* declaration = cache.GetVertexDecl(DeclarationLayout((i + t) % kLayouts));
                        VertexDeclaration*& first = seen[t][(i + t) % kLayouts];
                        if (first == nullptr)
                            first = declaration;
                        mismatches[t] += first != declaration;
                    }
                running.fetch_sub(1);
            });
    int commits = 0;
    // Commits as often as it can while lookups run. A try that meets one returns false and adds 0.
    while (running.load() > 0)
        commits += cache.TryCommit();
    for (std::thread& thread : threads)
        thread.join();
    // With the threads joined no lookup can be in flight, so this commit must succeed and take
    // whatever is still pending.
    EXPECT_TRUE(cache.TryCommit());
    EXPECT_EQ(size_t(kLayouts), cache.GetCommittedCount());
    EXPECT_EQ(0u, cache.GetPendingCount());
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(0, mismatches[t]) << t;
        // Within a thread mismatches shows that a layout kept its declaration; this shows that the
        // threads agree on it.
        EXPECT_EQ(seen[0], seen[t]) << t;
    }
    (void)commits; // how many tries met no lookup depends on the scheduler
}

// The main client commits the shared cache at the end of each frame, and a client going away
// commits what it made.
TEST(ThreadedVertexDeclarationCache, TheEndOfAFrameCommitsTheSharedCache)
{
    ThreadedVertexDeclarationCache* shared = ThreadedVertexDeclarationCache::Acquire();
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
        false, uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    // The cache may already hold layouts made elsewhere in the process, so the later counts are
    // taken relative to this one.
    const size_t committed = shared->GetCommittedCount();
    client->BeginFrame();
    VertexDeclaration* declaration = client->GetVertexDeclaration(DeclarationLayout(40));
    EXPECT_EQ(1u, shared->GetPendingCount());
    client->EndFrame();
    EXPECT_EQ(0u, shared->GetPendingCount());
    EXPECT_EQ(committed + 1, shared->GetCommittedCount());
    EXPECT_EQ(declaration, client->GetVertexDeclaration(DeclarationLayout(40)));
    // Looked up after EndFrame, so no frame end commits it. It is still pending when the client is
    // deleted, and the deletion has to commit it.
    client->GetVertexDeclaration(DeclarationLayout(41));
    TAVLO_DELETE(client, kMemGfxDevice);
    EXPECT_EQ(0u, shared->GetPendingCount());
    EXPECT_EQ(committed + 2, shared->GetCommittedCount());
    shared->Release();
}
} // namespace

