/*
 * Runs one scripted VR session twice, first with the client device calling the real device
 * directly and then through a worker thread, and checks that both give the same events. The
 * plug-in's initialize function hands over two callbacks, which append "type:data" strings to two
 * global lists under one mutex. RunThreeFrames clears the lists, plays the session and returns
 * copies. The test builds the expected lists by hand, holds the direct run to them and the
 * threaded run to the direct one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/VR/VRDevice.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Each thread's events, apart: the render thread's arrive while the main thread goes on.
std::mutex s_EventsMutex;
std::vector<std::string> s_MainThreadEvents;
std::vector<std::string> s_RenderThreadEvents;

void RecordMainThreadEvent(int32_t type, uint32_t data)
{
    std::lock_guard<std::mutex> lock(s_EventsMutex);
    s_MainThreadEvents.push_back(std::to_string(type) + ":" + std::to_string(data));
}

void RecordRenderThreadEvent(int32_t type, uint32_t data)
{
    std::lock_guard<std::mutex> lock(s_EventsMutex);
    s_RenderThreadEvents.push_back(std::to_string(type) + ":" + std::to_string(data));
}

bool InitializeWithoutEyeTextures(TavloVRDeviceSpecificConfiguration* configuration)
{
    configuration->eventCallback = &RecordMainThreadEvent;
    configuration->eventGfxThreadCallback = &RecordRenderThreadEvent;
    configuration->gpuSyncMode = 2;
    return true;
}

bool PluggedIn()
{
    return true;
}

// Copies of the two global lists, so that a second run can clear the globals without losing the
// first run's result.
struct ThreadEvents
{
    std::vector<std::string> main, render;
};

ThreadEvents RunThreeFrames(bool threaded)
{
    s_MainThreadEvents.clear();
    s_RenderThreadEvents.clear();
    // With kCreateNoWorker there is no worker to start, so GetGfxDeviceWorker is used in the
    // threaded branch only.
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
        threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    NullGfxDevice* real = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
    if (threaded)
    {
        EXPECT_EQ(real, client->GetGfxDeviceWorker()->StartupWithDevice(real, true));
        RunClientThreadBounded([&] { client->FinishRendering(); });
    }
    client->SetRealGfxDevice(real);
    SetRealGfxDevice(real);
    // Kept because both globals are pointed at objects of this run, and the VRDevice lives only as
    // long as the lambda below.
    GfxDevice* savedMain = GetMainThreadGfxDevice();
    IVRDevice* savedVR = GetIVRDevice();

    TavloVRDeviceDefinition definition = {};
    std::strncpy(definition.deviceName, "threaded", sizeof(definition.deviceName));
    definition.initialize = &InitializeWithoutEyeTextures;
    definition.getDeviceConnected = &PluggedIn;
    RunClientThreadBounded(
        [&]
        {
            SetGfxDevice(client);
            VRDevice device(&definition);
            SetIVRDevice(&device);
            device.Initialize(true);
            device.StartRenderingToDevice();
            for (int frame = 0; frame < 3; ++frame)
            {
                device.EarlyUpdate();
                device.Update();
                device.BeforeRendering();
                device.EndEye(nullptr, 0);
                device.EndEye(nullptr, 1);
                device.AfterRendering();
                device.PostPresent();
            }
            device.SetPause(true);
            device.StopRenderingToDevice();
            device.Shutdown(); // waits for the render thread
            // Put back while the device still exists, so the global does not point at a destroyed
            // local.
            SetIVRDevice(savedVR);
            SetGfxDevice(savedMain);
        });
    if (!threaded)
    {
        // The client lets go of the real device before it is deleted, as the client itself is
        // deleted only afterwards.
        client->SetRealGfxDevice(nullptr);
        TAVLO_DELETE(real, kMemGfxDevice);
    }
    TAVLO_DELETE(client, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
    std::lock_guard<std::mutex> lock(s_EventsMutex);
    // The returned copies are built before the lock is released.
    return {s_MainThreadEvents, s_RenderThreadEvents};
}

class VRDeviceThreadedEventsTest : public RuntimeStartupTest
{
};

TEST_F(VRDeviceThreadedEventsTest, BothThreadsHearTheSameEventsDirectAndThreaded)
{
    const ThreadEvents direct = RunThreeFrames(false);
    const ThreadEvents threaded = RunThreeFrames(true);
    std::vector<std::string> render = {"4:0"};
    std::vector<std::string> main = {"7:0"};
    for (int frame = 0; frame < 3; ++frame)
    {
        const std::string f = std::to_string(frame);
        // A bare prefix of two characters takes the frame number, while "1:0" and "1:1" stay as
        // they are, one for each EndEye call. Frame 2 gives 0:2, 1:0, 1:1, 2:2, 3:2.
        for (const char* event : {"0:", "1:0", "1:1", "2:", "3:"})
            render.push_back(std::string(event) + (std::string(event).size() == 2 ? f : ""));
        // Here only "3:0" is fixed, so frame 2 gives 0:2, 2:2, 3:0, 5:2, 6:2.
        for (const char* event : {"0:", "2:", "3:0", "5:", "6:"})
            main.push_back(std::string(event) + (std::string(event) == "3:0" ? "" : f));
    }
    // The tails are expected once, after the third frame, when the session is paused, stopped and
    // shut down.
    render.insert(render.end(), {"6:1", "5:0", "7:0"});
    main.insert(main.end(), {"8:0", "12:0"});
    EXPECT_EQ(render, direct.render);
    EXPECT_EQ(main, direct.main);
    EXPECT_EQ(direct.render, threaded.render);
    EXPECT_EQ(direct.main, threaded.main);
}
} // namespace
