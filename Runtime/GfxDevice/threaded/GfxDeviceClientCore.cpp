// The threaded client's construction, queues and the operations that pace the calling thread
// against the render thread.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"

GfxDeviceClient::GfxDeviceClient() : m_VertexDeclarationCache(ThreadedVertexDeclarationCache::Acquire()) {}

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags, size_t queueSize)
    : m_CreateFlags(flags), m_Serializing(threaded), m_Threaded(threaded)
{
    m_VertexDeclarationCache = ThreadedVertexDeclarationCache::Acquire();
    // The two contexts live as long as the client, so the worker's stream pointer stays valid
    // whenever the queues are made again; their memory comes from AllocCommandQueue.
    m_Contexts[0] = TAVLO_NEW(DisplayListContext, kMemGfxThread)(ThreadedStreamBuffer::kModeGrowable, 0);
    m_Contexts[1] = TAVLO_NEW(DisplayListContext, kMemGfxThread)(ThreadedStreamBuffer::kModeGrowable, 0);
    AllocCommandQueue(queueSize);
    GfxDevice::InvalidateState();
    // The client's own back-buffer surfaces; their real surfaces come with the real device.
    for (int i = 0; i < 2; ++i)
    {
        ClientDeviceRenderSurface* surface = TAVLO_NEW(ClientDeviceRenderSurface, kMemGfxThread)();
        surface->colorSurface = i == 0;
        surface->backBuffer = true;
        (i == 0 ? m_BackBufferColor : m_BackBufferDepth) = RenderSurfaceHandle(surface);
    }
    if ((flags & (kCreateNoWorker | kCreateJobClient)) == 0)
    {
        m_Worker = CreateGfxDeviceWorker(4, m_CurrentStream);
        m_OwnsWorker = true;
    }
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Contexts[0] == nullptr)
    {
        DestroyVertexDeclarations();
        return; // a test client without queues
    }
    CleanupSharedBuffers();
    if (m_Serializing && m_RealDevice != nullptr && !m_WorkerShared && m_CurrentStream != nullptr)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_Quit);
        writer.Submit();
        WaitForSignal();
    }
    // Nothing is serialized from here on: the real device is destroyed below on this thread, and
    // what its destruction calls (a shell letting go of its surfaces) must not ask this client for
    // the device's ownership.
    m_Serializing = false;
    ReleaseCommandQueue();
    // The worker's destruction ends the render thread and destroys the real device.
    if (m_OwnsWorker && m_Worker != nullptr)
        TAVLO_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    DestroyClientStates();
    DestroyVertexDeclarations();
    for (RenderSurfaceHandle* handle : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        ClientDeviceRenderSurface* surface = static_cast<ClientDeviceRenderSurface*>(handle->object);
        TAVLO_DELETE(surface, kMemGfxThread);
        handle->object = nullptr;
    }
    TAVLO_DELETE(m_Contexts[1], kMemGfxThread);
    TAVLO_DELETE(m_Contexts[0], kMemGfxThread);
}

void GfxDeviceClient::AllocCommandQueue(size_t queueSize)
{
    // Only a serializing client has a live ring; a display list always records into a growable one.
    // A client that does not serialize keeps context 0 growable without memory.
    if (m_Contexts[0] == nullptr || m_Contexts[1] == nullptr)
        return;
    ThreadedStreamBuffer& live = *m_Contexts[0]->stream;
    if (m_Serializing)
    {
        live.Create(ThreadedStreamBuffer::kModeThreaded, uint32_t(queueSize));
        m_Contexts[0]->ClearState();
    }
    else if (live.GetMode() != ThreadedStreamBuffer::kModeGrowable)
        live.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_Contexts[1]->stream->Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentContext = m_Contexts[0];
    m_CurrentStream = m_Contexts[0]->stream;
}

bool GfxDeviceClient::HasLiveQueue() const
{
    return !m_Serializing ||
           (m_Contexts[0] != nullptr && m_Contexts[0]->stream->GetMode() == ThreadedStreamBuffer::kModeThreaded);
}

void GfxDeviceClient::RunOnCallingThread()
{
    m_Serializing = false;
    m_Threaded = false;
    // Frees the ring: context 0 becomes growable without memory, as in a client made unthreaded.
    AllocCommandQueue(0);
}

void GfxDeviceClient::ReleaseCommandQueue()
{
    for (DisplayListContext* context : m_Contexts)
    {
        if (context != nullptr)
            context->stream->Destroy();
    }
    m_CurrentStream = nullptr;
    m_CurrentContext = nullptr;
}

void GfxDeviceClient::SetRealGfxDevice(GfxThreadableDevice* device)
{
    m_RealDevice = device;
    if (device == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_CurrentGPU = 0;
        return;
    }
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_BackBufferDepthFormat = device->GetBackBufferDepthFormat();
    m_CurrentGPU = device->GetCurrentGPU();
    const RenderSurfaceHandle realColor = device->GetBackBufferColorSurface();
    const RenderSurfaceHandle realDepth = device->GetBackBufferDepthSurface();
    if (m_BackBufferColor.IsValid())
    {
        ClientDeviceRenderSurface* color = static_cast<ClientDeviceRenderSurface*>(m_BackBufferColor.object);
        color->internalHandle = realColor.object;
        if (realColor.IsValid())
            *static_cast<RenderSurfaceBase*>(color) = *realColor.object;
    }
    if (m_BackBufferDepth.IsValid())
    {
        ClientDeviceRenderSurface* depth = static_cast<ClientDeviceRenderSurface*>(m_BackBufferDepth.object);
        depth->internalHandle = realDepth.object;
        if (realDepth.IsValid())
            *static_cast<RenderSurfaceBase*>(depth) = *realDepth.object;
    }
    m_BackBufferWidth = device->GetBackBufferWidth();
    m_BackBufferHeight = device->GetBackBufferHeight();
}

void GfxDeviceClient::SetBackBufferSize(int width, int height, int colorBytes, int depthBytes, int stencilBytes,
                                        int samples)
{
    GfxDevice::SetBackBufferSize(width, height, colorBytes, depthBytes, stencilBytes, samples);
    if (m_RealDevice == nullptr)
        return;
    // No command carries it: the device is borrowed from the render thread for the call.
    const bool borrow = m_Serializing && m_Threaded && (m_CreateFlags & kCreateJobClient) == 0;
    if (borrow)
        AcquireThreadOwnership();
    m_RealDevice->SetBackBufferSize(width, height, colorBytes, depthBytes, stencilBytes, samples);
    if (borrow)
        ReleaseThreadOwnership();
}

void GfxDeviceClient::ShareWorker(GfxDeviceWorker* worker)
{
    if (m_OwnsWorker && m_Worker != nullptr)
        TAVLO_DELETE(m_Worker, kMemGfxThread);
    m_OwnsWorker = false;
    m_Worker = worker;
    m_WorkerShared = true;
}

void GfxDeviceClient::SubmitCommands()
{
    if (m_CurrentStream != nullptr)
        m_CurrentStream->WriteSubmitData();
}

void GfxDeviceClient::WaitForSignal()
{
    if (m_Worker != nullptr && (m_CreateFlags & kCreateJobClient) == 0)
        m_Worker->WaitForSignal();
}

bool GfxDeviceClient::WriteSynchronousCommand(GfxCommand command)
{
    if ((m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString(Format("A graphics-job device cannot wait for the render thread; %s is not sent",
                            GetGfxCommandName(command))
                         .c_str());
        return false;
    }
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(command);
    writer.Submit();
    WaitForSignal();
    return true;
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_InvalidateState);
    else if (m_RealDevice != nullptr)
        m_RealDevice->InvalidateState();
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetMaxBufferedFrames);
        writer.Value<int32_t>(frames);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetMaxBufferedFrames(frames);
}

int GfxDeviceClient::GetPresentMode()
{
    if (m_Serializing)
        return 1;
    return m_RealDevice != nullptr ? m_RealDevice->GetPresentMode() : 0;
}

void GfxDeviceClient::WaitForPendingPresent()
{
    if (!m_PresentPending)
        return;
    if (m_Worker != nullptr)
        m_Worker->WaitForEvent(GfxDeviceWorker::kEventTypePresent);
    m_PresentPending = false;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Threaded)
    {
        // A VR device that paces frames itself is not waited for; the present stays pending.
        IVRDevice* vr = GetIVRDevice();
        if (vr == nullptr || !vr->GetDisableVSync())
            WaitForPendingPresent();
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_BeginFrame);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->BeginFrame();
    if (m_RealDevice != nullptr)
        m_CurrentGPU = m_RealDevice->GetCurrentGPU();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_EndFrame);
    else if (m_RealDevice != nullptr)
        m_RealDevice->EndFrame();
    // The frame's new declarations become lock-free to find (unless a job is looking one up now).
    if (m_VertexDeclarationCache != nullptr)
        m_VertexDeclarationCache->TryCommit();
}

void GfxDeviceClient::PresentFrame(const ChannelAssigns* channels)
{
    IgnoreNextUnresolveOnRS(m_BackBufferColor);
    IgnoreNextUnresolveOnRS(m_BackBufferDepth);
    if (!m_Threaded)
    {
        // As the render thread replays it: without channels the plain present.
        if (m_RealDevice != nullptr && channels != nullptr)
            m_RealDevice->PresentFrame(channels);
        else if (m_RealDevice != nullptr)
            m_RealDevice->PresentFrame();
        return;
    }
    // Only the first present of a pending period asks for the event: one signal per wait.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentFrameNumber;
    GfxCmdPresentFrame command = {};
    command.signalEvent = !wasPending;
    command.withChannels = channels != nullptr;
    command.presentFrameNumber = m_PresentFrameNumber;
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_PresentFrame);
    writer.Value(command);
    if (channels != nullptr)
        writer.Value<uint32_t>(channels->GetSourceMap());
    writer.Submit();
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

void GfxDeviceClient::Flush()
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_Flush);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->Flush();
}

void GfxDeviceClient::FinishRendering()
{
    if (m_Threaded)
        WriteSynchronousCommand(kGfxCmd_FinishRendering);
    else if (m_RealDevice != nullptr)
        m_RealDevice->FinishRendering();
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    if (!m_Serializing)
        return 0;
    const uint32_t next = m_LastIssuedFence + 1;
    return next == 0 ? 1 : next;
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Serializing)
        return 0;
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_InsertCPUFence);
    writer.Submit();
    m_LastIssuedFence = GetNextCPUFence();
    return m_LastIssuedFence;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Serializing)
        return;
    // Compared by the signed difference, so the order holds across the counter's wrap.
    if (int32_t(fence - m_LastIssuedFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker != nullptr)
        m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::DoLockstep()
{
    // Only the main client's own thread waits, and never into a recording: the list would carry the
    // fence and the wait would end only when the list is replayed.
    if (!m_Serializing || m_RecordingDepth != 0 || m_Worker == nullptr || (m_CreateFlags & kCreateJobClient) != 0 ||
        !Thread::CurrentThreadIsMainThread())
        return;
    // The worker passes the fence once it has run every command written before it.
    WaitOnCPUFence(InsertCPUFence());
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Serializing)
        return;
    if (m_ThreadOwnershipCount++ > 0)
        return;
    // The worker lets go of the device (its command runs the real device's release).
    if (!WriteSynchronousCommand(kGfxCmd_AcquireThreadOwnership))
    {
        m_ThreadOwnershipCount = 0;
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    m_Threaded = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Serializing)
        return;
    // An unbalanced release would hand the device to the render thread a second time.
    if (m_ThreadOwnershipCount <= 0)
    {
        AssertString("ReleaseThreadOwnership without a matching AcquireThreadOwnership is ignored");
        return;
    }
    if (--m_ThreadOwnershipCount > 0)
        return;
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_Threaded = true;
    WriteSynchronousCommand(kGfxCmd_ReleaseThreadOwnership);
}

void GfxDeviceClient::WakeRenderThread()
{
    if (m_CurrentStream != nullptr)
        m_CurrentStream->SendWriteSignal();
}
