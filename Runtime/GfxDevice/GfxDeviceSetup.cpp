#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceStartupHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

int g_ForcedGfxRenderer = -1;
int g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
int g_ForcedGLLevel = 0;

__thread GfxDevice* GfxDeviceSetupDetail::t_ThreadGfxDevice __attribute__((tls_model("initial-exec"))) = nullptr;
using GfxDeviceSetupDetail::t_ThreadGfxDevice;

namespace
{
GfxDevice* s_GfxDevice = nullptr;
GfxDevice* s_RealGfxDevice = nullptr;
ThreadId s_RealDeviceOwner;
int s_GfxThreadingMode = kGfxThreadingModeDirect;

struct ForcedGLOption
{
    const char* name;
    int level;
};
// In the order they are examined: the first one present wins.
const ForcedGLOption kForcedGLOptions[] = {{"force-glcore32", 5},  {"force-glcore33", 6},  {"force-glcore40", 7},
                                           {"force-glcore41", 8},  {"force-glcore42", 9},  {"force-glcore43", 10},
                                           {"force-glcore44", 11}, {"force-glcore45", 12}, {"force-glcore", 12},
                                           {"force-opengl", 12}};

GfxDevice* (*s_RealDeviceFactoryForTesting)(int renderer) = nullptr;

void EndGraphicsJobsLate()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // A pure-threaded device may still be running this frame's jobs; only one that lets them run on
    // into the next frame is asked to complete them here.
    if (!device->IsPureThreaded() || device->PureThreadedWorkMayRunIntoNextFrame())
        device->EndAsyncJobFrame();
}

constinit GfxDeviceStartupHooks s_StartupHooks;

// The renderers the build lists, in order (none without build settings).
struct BuiltRenderers
{
    const int32_t* list = nullptr;
    size_t count = 0;
};

BuiltRenderers GetBuiltRenderers()
{
    BuiltRenderers built;
    if (s_StartupHooks.builtRenderers != nullptr)
        built.list = s_StartupHooks.builtRenderers(&built.count);
    if (built.list == nullptr)
        built.count = 0;
    return built;
}

bool BuildListsRenderer(const BuiltRenderers& built, int renderer)
{
    for (size_t i = 0; i < built.count; ++i)
        if (built.list[i] == renderer)
            return true;
    return false;
}

// The null device needs no build support; the newer Direct3D comes with the older one's shaders.
bool IsForcedRendererBuilt(const BuiltRenderers& built, int renderer)
{
    return renderer == kGfxRendererNull || BuildListsRenderer(built, renderer) ||
           (renderer == kGfxRendererD3D12 && BuildListsRenderer(built, kGfxRendererD3D11));
}
} // namespace

void SetGfxDeviceStartupHooks(const GfxDeviceStartupHooks& hooks)
{
    s_StartupHooks = hooks;
}

void SetRealGfxDeviceFactoryForTesting(GfxDevice* (*factory)(int renderer))
{
    s_RealDeviceFactoryForTesting = factory;
}

uint32_t GetGfxDeviceWorkingFlags(uint32_t flags)
{
    const int forced = g_ForcedGfxThreadingMode;
    uint32_t working = flags;
    if (forced == kGfxThreadingModeThreaded ||
        (forced != kGfxThreadingModeNonThreaded && IsHumanControllingUs() && systeminfo::GetProcessorCount() >= 2))
        working |= kGfxCreateDeviceThreaded;
    if (forced == kGfxThreadingModeDirect)
        working |= kGfxCreateDeviceDirect;
    return working;
}

void ParseGfxDeviceArgs()
{
    if (HasARGV("force-gfx-direct"))
        g_ForcedGfxThreadingMode = kGfxThreadingModeDirect;
    else if (HasARGV("force-gfx-st"))
        g_ForcedGfxThreadingMode = kGfxThreadingModeNonThreaded;
    else if (HasARGV("force-gfx-mt"))
        g_ForcedGfxThreadingMode = kGfxThreadingModeThreaded;
#if defined(__APPLE__)
    // Metal exists only on the macOS player; a GL option below still overrides it.
    if (HasARGV("force-metal"))
        g_ForcedGfxRenderer = kGfxRendererMetal;
#endif
    for (const ForcedGLOption& option : kForcedGLOptions)
    {
        if (HasARGV(option.name))
        {
            g_ForcedGfxRenderer = kGfxRendererOpenGLCore;
            g_ForcedGLLevel = option.level;
            break;
        }
    }
}

bool IsThreadableGfxDevice(int renderer)
{
    switch (renderer)
    {
    case 1:
    case 2:
    case 8:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 20:
    case 21:
        return true;
    default:
        return false;
    }
}

GfxDevice* CreateRealGfxDevice(int renderer, bool)
{
    if (s_RealDeviceFactoryForTesting != nullptr)
        return s_RealDeviceFactoryForTesting(renderer);
    if (renderer == kGfxRendererNull)
        return CreateNullGfxDevice();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
        return CreateGLESGfxDevice(renderer);
    if (renderer == kGfxRendererMetal)
        return CreateMetalGfxDevice();
    return nullptr;
}

GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags)
{
    if ((flags & kGfxCreateDeviceDirect) != 0)
        return CreateRealGfxDevice(renderer, false);
    const bool threaded = (flags & kGfxCreateDeviceThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                                32)(threaded, flags, size_t(GfxDeviceClient::kDefaultQueueSize));

    if ((flags & kGfxCreateDeviceAdditionalClient) != 0)
    {
        // A graphics job's client feeds the render thread of the current device.
        GfxDeviceClient* main = nullptr;
        if (GfxDevice* current = GetUncheckedGfxDevice())
            main = GfxDeviceClient::FromDevice(*current);
        GfxDeviceWorker* worker = main != nullptr ? main->GetGfxDeviceWorker() : nullptr;
        client->ShareWorker(worker);
        client->SetRealGfxDevice(worker != nullptr ? worker->GetRealDevice() : nullptr);
        // A ring that no render thread reads would never drain: without that thread the job's
        // client calls the device itself, as job clients of an unthreaded device do.
        if (client->IsSerializingClient() && (worker == nullptr || !worker->IsThreaded()))
            client->RunOnCallingThread();
        if (!client->HasLiveQueue())
        {
            ErrorString("GfxDevice: no memory for a graphics job's command queue");
            TAVLO_DELETE(client, kMemGfxDevice);
            return nullptr;
        }
        return client;
    }

    // Without its ring the render thread would wait for commands that are never written, and the
    // creating thread for its answers: the device runs on the creating thread instead.
    bool renderThread = threaded;
    if (renderThread && !client->HasLiveQueue())
    {
        ErrorString("GfxDevice: no memory for the render thread's command queue; rendering on the main thread");
        client->RunOnCallingThread();
        SetGfxThreadingMode(kGfxThreadingModeNonThreaded);
        renderThread = false;
    }
    GfxDeviceWorker* worker = client->GetGfxDeviceWorker();
    GfxThreadableDevice* real = worker != nullptr ? worker->Startup(renderer, renderThread, false) : nullptr;
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        TAVLO_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    if (renderThread && !worker->IsThreaded())
    {
        // The worker kept the device on this thread; nothing was written to the ring yet.
        ErrorString("GfxDevice: the render thread could not start; rendering on the main thread");
        client->RunOnCallingThread();
        SetGfxThreadingMode(kGfxThreadingModeNonThreaded);
    }
    client->SetRealGfxDevice(real);
    // The render thread tells the device it was made from there; the creating side says so too.
    client->AcquireThreadOwnership();
    real->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* InitializeGfxDevice(uint32_t flags)
{
    if (HasARGV("force-gfx-jobs") && s_StartupHooks.forceGraphicsJobs != nullptr)
        s_StartupHooks.forceGraphicsJobs();
    if ((flags & kGfxCreateDeviceAdditionalClient) == 0)
        GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();

    const uint32_t working = GetGfxDeviceWorkingFlags(flags);
    const auto flagsFor = [working](int renderer)
    { return IsThreadableGfxDevice(renderer) ? working : working | kGfxCreateDeviceDirect; };

    const BuiltRenderers built = GetBuiltRenderers();
    GfxDevice* device = nullptr;
    if (g_ForcedGfxRenderer >= 0 && g_ForcedGfxRenderer < kGfxRendererCount)
    {
        const char* name = GetGfxDeviceTypeName(g_ForcedGfxRenderer);
        printf_console("Forcing GfxDevice: %s\n", name);
        if (!IsForcedRendererBuilt(built, g_ForcedGfxRenderer))
        {
            ErrorString(Format("Forced GfxDevice '%s' was not built from editor, shaders will not be available\n", name)
                            .c_str());
            if (!HasARGV("force-gfx-without-build"))
                return nullptr;
        }
        device = CreateClientGfxDevice(g_ForcedGfxRenderer, flagsFor(g_ForcedGfxRenderer));
    }
    // A forced renderer that failed is tried again here when the build lists it.
    if (device == nullptr)
    {
        for (size_t i = 0; i < built.count && device == nullptr; ++i)
        {
            const int renderer = built.list[i];
            device = CreateClientGfxDevice(renderer, flagsFor(renderer));
        }
    }
    if (device == nullptr)
        device = CreateClientGfxDevice(kGfxRendererOpenGLCore, working);
    if (device == nullptr)
        return nullptr;

    if ((flags & kGfxCreateDeviceAdditionalClient) != 0)
    {
        GetGraphicsCaps().SharedCapsPostInitialize();
        return device;
    }
    SetGfxDevice(device);
    GetGraphicsCaps().SharedCapsPostInitialize();
    TextureIdMap::Initialize();
    RenderTextureMap::Initialize();
    // The back buffer is the active target until something else is set.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    if (s_StartupHooks.installEndGraphicsJobsLate != nullptr)
        s_StartupHooks.installEndGraphicsJobsLate(EndGraphicsJobsLate);
    return device;
}

void DestroyGfxDevice()
{
    ReleaseThreadedDevices(s_GfxDevice);
    if (s_GfxDevice == nullptr)
        return;
    if (t_ThreadGfxDevice == s_GfxDevice)
        t_ThreadGfxDevice = nullptr;
    TAVLO_DELETE(s_GfxDevice, kMemGfxDevice);
    s_GfxDevice = nullptr;
    GetGraphicsCaps().CleanupGraphicsCapsMemory();
    TextureIdMap::Cleanup();
    RenderTextureMap::Cleanup();
}

void GfxDeviceWaitForAllRenderJobsToComplete()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->EndAsyncJobFrame();
}

// What a thread without a device is handed after the assert: a device that draws nothing, so that
// the misuse is reported and harmless instead of a null reference. Made once, kept to the end.
__attribute__((noinline, cold)) GfxDevice& GfxDeviceSetupDetail::DeviceOfAThreadWithoutOne()
{
    AssertString("GetGfxDevice called on a thread without a graphics device");
    static GfxDevice* s_Device = TAVLO_NEW_ALIGNED(NullGfxDevice, kMemGfxDevice, 32)();
    return *s_Device;
}

GfxDevice* GetUncheckedGfxDevice()
{
    return t_ThreadGfxDevice != nullptr ? t_ThreadGfxDevice : s_GfxDevice;
}

GfxDevice* GetThreadedGfxDevice()
{
    return t_ThreadGfxDevice;
}

void SetThreadedGfxDevice(GfxDevice* device)
{
    t_ThreadGfxDevice = device;
}

GfxDevice* GetMainThreadGfxDevice()
{
    return s_GfxDevice;
}

bool IsGfxDevice()
{
    return s_GfxDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice = device;
    t_ThreadGfxDevice = device;
    if (s_RealGfxDevice == nullptr)
        SetRealGfxDeviceThreadOwnership();
}

GfxDevice& GetRealGfxDevice()
{
    return *GetUncheckedRealGfxDevice();
}

GfxDevice* GetUncheckedRealGfxDevice()
{
    return s_RealGfxDevice != nullptr ? s_RealGfxDevice : s_GfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice = device;
    SetRealGfxDeviceThreadOwnership();
}

void DestroyRealGfxDevice()
{
    if (s_RealGfxDevice == nullptr)
        return;
    if (t_ThreadGfxDevice == s_RealGfxDevice)
        t_ThreadGfxDevice = nullptr;
    TAVLO_DELETE(s_RealGfxDevice, kMemGfxDevice);
    s_RealGfxDevice = nullptr;
}

void SetRealGfxDeviceThreadOwnership()
{
    s_RealDeviceOwner = Thread::GetCurrentThreadID();
}

bool IsRealGfxDeviceThreadOwner()
{
    return s_RealGfxDevice == nullptr || Thread::EqualsCurrentThreadID(s_RealDeviceOwner);
}

int GetGfxThreadingMode()
{
    return s_GfxThreadingMode;
}

void SetGfxThreadingMode(int mode)
{
    s_GfxThreadingMode = mode;
}

// The scope borrows the device from the thread recorded as its owner (the one that set the device,
// or the real device's owner), also while no separate real device exists.
// Behind a render thread the main thread borrows through its client, which has the render thread
// let go of the device first: taking the real device directly would share the GL context between
// the two threads.
GfxDeviceOwnershipScope::GfxDeviceOwnershipScope()
{
    if (!IsGfxDevice())
        return;
    if (GfxDeviceClient* client = GfxDeviceClient::FromDevice(*s_GfxDevice))
    {
        if (client->IsSerializingClient() && Thread::CurrentThreadIsMainThread())
            m_Device = client;
    }
    else if (!Thread::EqualsCurrentThreadID(s_RealDeviceOwner))
        m_Device = GetUncheckedRealGfxDevice();
    m_Acquired = m_Device != nullptr;
    if (m_Acquired)
        m_Device->AcquireThreadOwnership();
}

GfxDeviceOwnershipScope::~GfxDeviceOwnershipScope()
{
    if (m_Acquired)
        m_Device->ReleaseThreadOwnership();
}
