#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Containers/AtomicQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

// GPU-program requests -------------------------------------------------------------------------------

void CreateGpuProgramQueue::Init()
{
    if (m_Queue == nullptr)
        m_Queue = CreateAtomicQueue();
}

void CreateGpuProgramQueue::Cleanup()
{
    if (m_Queue == nullptr)
        return;
    DestroyAtomicQueue(m_Queue);
    m_Queue = nullptr;
}

CreateGpuProgramQueue::Command* CreateGpuProgramQueue::Enqueue(int shaderType, const dynamic_array<uint8_t>& source,
                                                               CreateGpuProgramOutput& output, GpuProgram** result)
{
    Command* command = TAVLO_NEW(Command, kMemGfxThread);
    command->shaderType = shaderType;
    command->source.assign(source.begin(), source.end());
    command->output = &output;
    command->result = result;
    command->semaphore.Create();
    command->semaphore.Reset();
    AtomicNode* node = CreateAtomicNode();
    node->data[0] = command;
    m_Queue->Enqueue(node);
    return command;
}

void CreateGpuProgramQueue::DequeueAll(GfxDevice& device)
{
    while (m_Queue != nullptr && !m_Queue->IsEmpty())
    {
        AtomicNode* node = m_Queue->Dequeue();
        if (node == nullptr)
            break;
        Command* command = static_cast<Command*>(node->data[0].Load());
        DestroyAtomicNode(node);
        GpuProgram* program = device.CreateGpuProgram(command->shaderType, command->source, *command->output);
        if (command->result != nullptr)
            *command->result = program;
        // The caller frees the request once woken: nothing of it is touched after the signal.
        command->semaphore.Signal();
    }
}

GpuProgram* CreateGpuProgramQueue::WaitAndDestroy(Command* command)
{
    command->semaphore.WaitForSignal();
    GpuProgram* program = command->result != nullptr ? *command->result : nullptr;
    command->semaphore.Destroy();
    TAVLO_DELETE(command, kMemGfxThread);
    return program;
}

// The worker -------------------------------------------------------------------------------------------

GfxDeviceWorker* CreateGfxDeviceWorker(int nestingCapacity, ThreadedStreamBuffer* mainStream)
{
    return TAVLO_NEW(GfxDeviceWorker, kMemGfxThread)(nestingCapacity, mainStream);
}

GfxDeviceWorker::GfxDeviceWorker(int nestingCapacity, ThreadedStreamBuffer* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream),
      m_NestingCapacity(nestingCapacity > 0 ? nestingCapacity : 0)
{
    for (PlatformSemaphore& semaphore : m_EventSemaphores)
        semaphore.Create();
    m_CPUFenceSemaphore.Create();
    m_LockstepEvent.Create();
    m_ReplySignal.Create();
    m_FrameStats.ResetFrame();
    m_ProgramQueue.Init();
    if (m_NestingCapacity > 0)
    {
        m_PlaybackStreams = static_cast<ThreadedStreamBuffer**>(
            TAVLO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedStreamBuffer*) * m_NestingCapacity, 16));
        m_DisplayLists = static_cast<ThreadedDisplayList**>(
            TAVLO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedDisplayList*) * m_NestingCapacity, 16));
        for (int level = 0; level < m_NestingCapacity; ++level)
        {
            m_PlaybackStreams[level] = TAVLO_NEW(ThreadedStreamBuffer, kMemGfxThread)();
            m_DisplayLists[level] = nullptr;
        }
    }
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    const bool ranThread = m_Thread != nullptr;
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        TAVLO_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_Device != nullptr)
    {
        if (ranThread)
            m_Device->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        if (GetUncheckedRealGfxDevice() == m_Device)
            DestroyRealGfxDevice();
        else
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    for (int level = 0; level < m_NestingCapacity; ++level)
    {
        if (m_DisplayLists[level] != nullptr)
            m_DisplayLists[level]->Release();
        TAVLO_DELETE(m_PlaybackStreams[level], kMemGfxThread);
    }
    if (m_PlaybackStreams != nullptr)
        TAVLO_FREE(kMemGfxThread, m_PlaybackStreams);
    if (m_DisplayLists != nullptr)
        TAVLO_FREE(kMemGfxThread, m_DisplayLists);
    m_ProgramQueue.Cleanup();
    for (PlatformSemaphore& semaphore : m_EventSemaphores)
        semaphore.Destroy();
    m_CPUFenceSemaphore.Destroy();
    m_LockstepEvent.Destroy();
    m_ReplySignal.Destroy();
    ReadBufferDataComplete();
}

GfxThreadableDevice* GfxDeviceWorker::Startup(int renderer, bool threaded, bool forceRef)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, forceRef);
    if (device == nullptr)
        return nullptr;
    // Every device this build creates derives from the threadable base.
    return StartupWithDevice(static_cast<GfxThreadableDevice*>(device), threaded);
}

GfxThreadableDevice* GfxDeviceWorker::StartupWithDevice(GfxThreadableDevice* device, bool threaded)
{
    if (device == nullptr)
        return nullptr;
    m_Device = device;
    SetRealGfxDevice(device);
    if (!threaded)
        return device;
    m_Thread = TAVLO_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName("TavloGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(kRenderThreadTempAllocatorSize);
    device->ReleaseThreadOwnership();
    if (!m_Thread->Run(RunGfxDeviceWorker, this, 0, GetDeviceWorkerProcessor()))
    {
        // The device stays with the calling thread, which destroys it with the worker.
        TAVLO_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
        device->AcquireThreadOwnership();
        return device;
    }
    m_Thread->SetPriority(GetDeviceWorkerPriority());
    return device;
}

void* GfxDeviceWorker::RunGfxDeviceWorker(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    worker->m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    SetThreadedGfxDevice(worker->m_Device);
    worker->m_Device->OnDeviceCreated(true);
    worker->Run();
    // The thread that destroys the device takes it (and its GL context) over once this one has ended.
    worker->m_Device->ReleaseThreadOwnership();
    return nullptr;
}

namespace
{
void RunOneCommand(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    worker.RunCommand(stream);
}
} // namespace

void GfxDeviceWorker::Run()
{
    if (m_CurrentStream == nullptr)
        return;
    // Each command inside the device's own scope for it.
    GfxThreadableDevice& device = *m_Device;
    if (m_CurrentStream->GetMode() != ThreadedStreamBuffer::kModeThreaded)
    {
        while (!m_Quit)
            device.RunWorkerCommand(*this, &RunOneCommand, *m_CurrentStream);
        return;
    }
    uint32_t count = 0;
    while (!m_Quit)
    {
        device.RunWorkerCommand(*this, &RunOneCommand, *m_CurrentStream);
        // After Quit the client may destroy the stream at once: touch nothing more.
        if (m_Quit)
            break;
        // Only a ring is released: when an interval ends inside a replayed list, the ring's release
        // waits for the next command read from a ring, which the list's end brings back. The
        // release is a full barrier, which waits for every read in flight: it is not paid per
        // command.
        ++count;
        if (m_CurrentStream->GetMode() != ThreadedStreamBuffer::kModeThreaded)
            continue;
        const uint32_t releaseBytes = std::min<uint32_t>(kReleaseBytes, m_CurrentStream->GetCurrentSize() / 16);
        if (count >= kReleaseInterval || m_CurrentStream->GetUnreleasedReadBytes() >= releaseBytes)
        {
            m_CurrentStream->ReadReleaseData();
            count = 0;
        }
    }
}

void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t command = stream.ReadValueType<uint32_t>();
    if (command < kGfxCommandFirst || command > kGfxCommandLast || !RunAssignedCommand(command, stream))
        RunCommandExt(m_LastCommand, int(command), stream);
    m_LastCommand = int(command);
}

void GfxDeviceWorker::RunCommandExt(int lastCommand, int command, ThreadedStreamBuffer&)
{
    ErrorString(Format("Gfx command not handled: %d (Last command: %d)", command, lastCommand).c_str());
    // Writer and reader disagree about the stream: what follows is payload, not commands, and
    // running it would call the device with garbage. Nothing can resynchronise the stream.
    fflush(nullptr);
    abort();
}

const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool pointerForm)
{
    if (pointerForm)
    {
        const void* data = reinterpret_cast<const void*>(uintptr_t(stream.ReadValueType<uint64_t>()));
        stream.ReadReleaseData();
        return data;
    }
    // A display list's bytes are inline whatever their size: the recording stream does not wrap.
    if (size > stream.GetMaxNonStreamSize() && !IsReplaying())
    {
        void* data = GrowTempBuffer(size);
        // A stream that ends before the bytes do gives no data rather than a partly filled buffer.
        if (data == nullptr ||
            stream.ReadStreamingData(data, size, kGfxStreamingAlignment, kGfxStreamingChunkSize) != size)
            return nullptr;
        return data;
    }
    stream.ReadReleaseData();
    return stream.GetReadDataPointer(size, 4);
}

void GfxDeviceWorker::ReadBufferDataComplete()
{
    if (m_TempBuffer != nullptr)
        TAVLO_FREE(kMemGfxThread, m_TempBuffer);
    m_TempBuffer = nullptr;
    m_TempBufferSize = 0;
    m_TempBufferCapacity = 0;
}

void* GfxDeviceWorker::GrowTempBuffer(size_t size)
{
    if (size > m_TempBufferCapacity)
    {
        uint8_t* grown = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemGfxThread, size, 16));
        if (m_TempBuffer != nullptr)
            TAVLO_FREE(kMemGfxThread, m_TempBuffer);
        m_TempBuffer = grown;
        m_TempBufferCapacity = grown != nullptr ? size : 0;
    }
    m_TempBufferSize = size;
    return m_TempBuffer;
}

// Fences, statistics and lockstep ---------------------------------------------------------------------

void GfxDeviceWorker::InsertCPUFence(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
    uint32_t next = m_CPUFenceCounter.load(std::memory_order_relaxed) + 1;
    // 0 is never a reached fence.
    if (next == 0)
        next = 1;
    m_CPUFenceCounter.store(next, std::memory_order_release);
    m_CPUFenceSemaphore.Signal();
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // The signed difference keeps the order right when the counter wraps.
    while (int32_t(fence - m_CPUFenceCounter.load(std::memory_order_acquire)) > 0)
        m_CPUFenceSemaphore.WaitForSignal();
}

void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    m_StatsLock.Lock();
    stats.CopyAllDrawStats(m_FrameStats);
    m_StatsLock.Unlock();
}

void GfxDeviceWorker::DoLockstep(int, int)
{
    if (m_NestingLevel == 0)
        m_LockstepEvent.Signal();
}

// Display lists -----------------------------------------------------------------------------------------

void GfxDeviceWorker::CallDisplayList(ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(uintptr_t(stream.ReadValueType<uint64_t>()));
    if (list == nullptr)
        return;
    // The call's values follow the address whether or not the list runs: read them to stay in step.
    list->Patch(stream);
    if (list->GetData() == nullptr)
    {
        list->Release(); // its bytes could not be had: nothing to replay
        return;
    }
    if (m_NestingLevel >= m_NestingCapacity)
    {
        ErrorString(Format("Display list nested deeper than %d levels is not replayed", m_NestingCapacity).c_str());
        list->Release();
        return;
    }
    m_DisplayLists[m_NestingLevel] = list;
    ThreadedStreamBuffer* playback = m_PlaybackStreams[m_NestingLevel];
    playback->CreateReadOnly(list->GetData(), list->GetSize());
    m_CurrentStream = playback;
    ++m_NestingLevel;
}

void GfxDeviceWorker::EndDisplayList()
{
    if (m_NestingLevel <= 0)
    {
        ErrorString("EndDisplayList without a display list being replayed");
        return;
    }
    --m_NestingLevel;
    ThreadedDisplayList* list = m_DisplayLists[m_NestingLevel];
    m_DisplayLists[m_NestingLevel] = nullptr;
    m_CurrentStream = m_NestingLevel > 0 ? m_PlaybackStreams[m_NestingLevel - 1] : m_MainStream;
    if (list != nullptr)
        list->Release();
}

void GfxDeviceWorker::CallImmediate(ThreadedDisplayList* list)
{
    if (list == nullptr || list->GetData() == nullptr || m_NestingCapacity == 0)
        return;
    if (m_NestingLevel != 0)
    {
        ErrorString("CallImmediate while a display list is replayed");
        return;
    }
    list->Retain();
    m_DisplayLists[0] = list;
    m_PlaybackStreams[0]->CreateReadOnly(list->GetData(), list->GetSize());
    m_CurrentStream = m_PlaybackStreams[0];
    m_NestingLevel = 1;
    while (m_NestingLevel > 0)
    {
        // Recorded bytes end with EndDisplayList; bytes that do not are not run past their end.
        if (!m_CurrentStream->HasDataToRead())
        {
            ErrorString("Display list ends without EndDisplayList");
            while (m_NestingLevel > 0)
                EndDisplayList();
            break;
        }
        RunCommand(*m_CurrentStream);
    }
}
