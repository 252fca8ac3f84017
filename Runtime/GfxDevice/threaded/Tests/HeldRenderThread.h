#pragma once
// A threaded client over a null device whose render thread can be held: what a caller leaves to the
// render thread (geometry jobs, cleanups) stays undone until the test lets the thread go, so that a
// test sees what the caller's own clean-up left alive in between. The same client can run over a test's
// own device.
#include <condition_variable>
#include <mutex>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"

// The render thread stops in a viewport change until Release.
class HeldRenderThreadDevice : public NullGfxDevice
{
public:
    void SetViewport(const RectInt&) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Released; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Released = false;
};

// The client, its worker thread and its real device (with a job system when none runs). Run calls
// fn on a client thread of its own with the client as that thread's device, after a viewport change:
// with the held device the render thread is held from the start, and fn lets it go with
// device->Release().
template<class Device>
struct ThreadedTestClient
{
    ThreadedTestClient()
    {
        ownJobs = !JobQueueCreated();
        if (ownJobs)
            CreateJobSystem();
        client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, 64 * 1024);
        device = TAVLO_NEW(Device, kMemGfxDevice)();
        started = client->GetGfxDeviceWorker()->StartupWithDevice(device, true) == device;
        RunClientThreadBounded([this] { client->FinishRendering(); });
        client->SetRealGfxDevice(device);
    }
    ~ThreadedTestClient()
    {
        // Destroying the client ends the render thread and destroys the device.
        TAVLO_DELETE(client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        if (ownJobs)
            DestroyJobSystem();
    }
    template<class Fn>
    void Run(Fn fn)
    {
        RunClientThreadBounded(
            [&]
            {
                SetThreadedGfxDevice(client);
                client->SetViewport(RectInt(0, 0, 1, 1));
                fn();
                SetThreadedGfxDevice(nullptr);
            });
    }

    GfxDeviceClient* client = nullptr;
    Device* device = nullptr;
    bool started = false;
    bool ownJobs = false;
};

using HeldThreadedClient = ThreadedTestClient<HeldRenderThreadDevice>;
