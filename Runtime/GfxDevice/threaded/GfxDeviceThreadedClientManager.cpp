/*
 * Recycles client devices through two lists, one for devices in use and one for idle devices.
 * Reserving takes an idle device or creates one, then records it as in use; releasing moves it
 * back. Both lists own their devices until ReleaseThreadedDevices deletes them, after which no
 * pointer handed out earlier may be used.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
struct ClientDevicePool
{
    Mutex m_ReserveReleaseMutex;
    dynamic_array<GfxDevice*> m_ReservedDevices{kMemGfxDevice};
    dynamic_array<GfxDevice*> m_ReleasedDevices{kMemGfxDevice};
};

// Made on first use and kept: job threads may still hold devices while statics are destroyed.
ClientDevicePool& GetPool()
{
    // A local static is initialised once even if several threads arrive together, so they all
    // share one pool and one mutex.
    static ClientDevicePool* s_Pool = TAVLO_NEW(ClientDevicePool, kMemGfxDevice)();
    return *s_Pool;
}

// The lists grow by doubling from 1: only as far as the jobs in flight at once.
void Append(dynamic_array<GfxDevice*>& list, GfxDevice* device)
{
    list.push_back(device);
}
} // namespace

GfxDevice* ReserveClientDevice()
{
    ClientDevicePool& pool = GetPool();
    GfxDevice* device = nullptr;
    pool.m_ReserveReleaseMutex.Lock();
    if (!pool.m_ReleasedDevices.empty())
    {
        // Taken from the back: with A then B released, B is handed out and A stays.
        device = pool.m_ReleasedDevices.back();
        pool.m_ReleasedDevices.pop_back();
    }
    pool.m_ReserveReleaseMutex.Unlock();
    if (device == nullptr)
        device = InitializeGfxDevice(kGfxCreateDeviceAdditionalClient);
    if (device == nullptr)
        return nullptr;
    // From the first unlock until this append the device is on neither list, so neither count
    // includes it.
    pool.m_ReserveReleaseMutex.Lock();
    Append(pool.m_ReservedDevices, device);
    pool.m_ReserveReleaseMutex.Unlock();
    return device;
}

void ReleaseClientDevice(GfxDevice* device)
{
    // The main thread never gives a job's device back: only the render thread knows the job is done.
    if (Thread::CurrentThreadIsMainThread() || device == nullptr)
        return;
    ClientDevicePool& pool = GetPool();
    pool.m_ReserveReleaseMutex.Lock();
    // A device that is not found changes nothing. A second release of the same device therefore
    // cannot list it twice and hand it to two jobs.
    for (size_t i = 0; i < pool.m_ReservedDevices.size(); ++i)
    {
        if (pool.m_ReservedDevices[i] != device)
            continue;
        Append(pool.m_ReleasedDevices, device);
        // Erasing shifts the later entries down, and the loop stops at once. Releasing B from {A,
        // B, C} leaves {A, C} reserved.
        pool.m_ReservedDevices.erase(pool.m_ReservedDevices.begin() + i);
        break;
    }
    pool.m_ReserveReleaseMutex.Unlock();
}

void ReleaseThreadedDevices(GfxDevice* mainDevice)
{
    ClientDevicePool& pool = GetPool();
    GfxDeviceClient* main = mainDevice != nullptr ? GfxDeviceClient::FromDevice(*mainDevice) : nullptr;
    // Stays null unless the main device is a serializing client; the job devices are then deleted
    // without queuing any cleanup.
    ThreadedStreamBuffer* mainStream =
        main != nullptr && main->IsSerializingClient() ? main->GetCurrentStream() : nullptr;
    pool.m_ReserveReleaseMutex.Lock();
    for (dynamic_array<GfxDevice*>* list : {&pool.m_ReleasedDevices, &pool.m_ReservedDevices})
    {
        for (GfxDevice*& device : *list)
        {
            // The render thread deletes what the job client made, in the main client's stream.
            GfxDeviceClient* job = device != nullptr ? GfxDeviceClient::FromDevice(*device) : nullptr;
            // Has to come before the delete, while the job client still exists to submit its
            // cleanup.
            if (job != nullptr && mainStream != nullptr && job->IsSerializingClient())
                job->SubmitCleanupToQueue(mainStream);
            TAVLO_DELETE(device, kMemGfxDevice);
            device = nullptr;
        }
        // The pool itself survives, so a later reserve finds empty lists and creates a new device.
        list->clear_dealloc();
    }
    pool.m_ReserveReleaseMutex.Unlock();
}

int GetReservedClientDeviceCount()
{
    ClientDevicePool& pool = GetPool();
    pool.m_ReserveReleaseMutex.Lock();
    // A snapshot: other threads may change the list as soon as the lock is dropped.
    const int count = int(pool.m_ReservedDevices.size());
    pool.m_ReserveReleaseMutex.Unlock();
    return count;
}

int GetReleasedClientDeviceCount()
{
    ClientDevicePool& pool = GetPool();
    pool.m_ReserveReleaseMutex.Lock();
    const int count = int(pool.m_ReleasedDevices.size());
    pool.m_ReserveReleaseMutex.Unlock();
    return count;
}
