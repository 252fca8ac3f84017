#pragma once
// For the render loops' tests of graphics jobs: for each worker count in turn, a job queue of that
// many workers and a threaded client whose render thread plays into a WorkerTestDevice, current
// while body(client, device, workers) runs. The threading mode, the default pass context's
// graphics-jobs switch and the job system are put back afterwards, and restore becomes the current
// device again.
#include <initializer_list>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace CameraTesting
{
template<class Body>
void ForEachThreadedJobsDevice(std::initializer_list<int> workerCounts, GfxDevice& restore, Body&& body)
{
    const bool hadJobs = JobQueueCreated();
    if (hadJobs)
        DestroyJobSystem();
    const int savedMode = g_ForcedGfxThreadingMode;
    const bool savedJobified = GetDefaultPassContext().jobifiedRendering;
    g_ForcedGfxThreadingMode = kGfxThreadingModeThreaded;
    GetDefaultPassContext().jobifiedRendering = true;
    for (const int workers : workerCounts)
    {
        CreateJobQueue("Job", "Worker", workers);
        GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, 64 * 1024);
        WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        const bool started = client->GetGfxDeviceWorker()->StartupWithDevice(device, true) == device;
        EXPECT_TRUE(started) << workers << " workers";
        if (started)
        {
            client->SetRealGfxDevice(device);
            SetGfxDevice(client);
            client->FinishRendering();
            device->calls.clear();
            body(*client, *device, workers);
        }
        ReleaseThreadedDevices(client);
        SetGfxDevice(&restore);
        TAVLO_DELETE(client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        DestroyJobSystem();
    }
    g_ForcedGfxThreadingMode = savedMode;
    GetDefaultPassContext().jobifiedRendering = savedJobified;
    if (hadJobs)
        CreateJobSystem();
}
} // namespace CameraTesting
