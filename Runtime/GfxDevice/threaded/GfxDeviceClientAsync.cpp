// The threaded client's graphics jobs: ExecuteAsync on the calling thread and ExecuteAsyncSetup,
// the body each job runs on a job thread.
#include <atomic>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// One job's command: what to run and the pool device it records into.
struct AsyncCommandRecord : GfxDeviceAsyncCommand
{
    Func function = nullptr;
    ArgScratch* scratch = nullptr;
    const Arg* arg = nullptr;
    GfxDeviceClient* device = nullptr;
};

void ExecuteAsyncSetup(GfxDeviceAsyncCommand* command)
{
    AsyncCommandRecord* record = static_cast<AsyncCommandRecord*>(command);
    GfxDeviceClient& device = *record->device;
    GfxDevice* previous = GetThreadedGfxDevice();
    SetThreadedGfxDevice(&device);
    static_cast<ThreadedDynamicVBO&>(device.GetDynamicVBO()).SetOwnerThread();
    device.RestoreCommandQueueValues();
    record->function(record->scratch, record->arg);
    record->scratch->ThreadedCleanup();
    // The render thread gives the device back to the pool and returns to the main stream.
    GfxCommandWriter writer(*device.GetCurrentStream());
    writer.Command(kGfxCmd_ReleaseClientDevice);
    writer.Pointer(static_cast<GfxDevice*>(&device));
    writer.Submit();
    record->scratch->device = nullptr;
    GfxDevice::ReleaseAsyncScratch(record->scratch);
    device.GfxDevice::ReleaseAsyncCommandHeader(const_cast<GfxDeviceAsyncCommand::Arg*>(record->arg));
    SetThreadedGfxDevice(previous);
    TAVLO_DELETE(record, kMemTempJobAlloc);
}
} // namespace

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice* other)
{
    if (other == nullptr || other == this)
        return;
    GfxDevice::CopyContextDataFrom(other);
    // A reused job client must not answer the targets of its previous job.
    for (RenderSurfaceHandle& color : m_ActiveColor)
        color = RenderSurfaceHandle();
    m_ActiveDepth = RenderSurfaceHandle();
    m_ActiveColorCount = 0;
    if (const GfxDeviceClient* client = dynamic_cast<const GfxDeviceClient*>(other))
        m_SRGBWrite = client->m_SRGBWrite;
}

void GfxDeviceClient::SubmitCleanupToQueue(ThreadedStreamBuffer* stream)
{
    if (stream == nullptr)
        return;
    ThreadedStreamBuffer* previous = m_CurrentStream;
    const bool threaded = m_Threaded;
    m_CurrentStream = stream;
    m_Threaded = true;
    CleanupSharedBuffers();
    GfxCommandWriter(*stream).Submit();
    m_CurrentStream = previous;
    m_Threaded = threaded;
}

void GfxDeviceClient::RestoreCommandQueueValues()
{
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_SetInvertProjectionMatrix);
    writer.Bool32(m_InvertProjectionMatrix);
    writer.Command(kGfxCmd_SetUserBackfaceMode);
    writer.Bool32(m_UserBackfaceMode);
    writer.Command(kGfxCmd_SetForceCullMode);
    writer.Value<int32_t>(m_ForceCullMode);
    writer.Command(kGfxCmd_SetGlobalDepthBias);
    writer.Value<float>(m_GlobalDepthBias);
    writer.Value<float>(m_GlobalSlopeDepthBias);
    writer.Command(kGfxCmd_SetSRGBWrite);
    writer.Bool32(m_SRGBWrite);
}

void GfxDeviceClient::ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function,
                                   GfxDeviceAsyncCommand::ArgScratch** scratches, const GfxDeviceAsyncCommand::Arg* arg,
                                   JobFence& dependsOn)
{
    // Without job workers a job would run only when someone waits for it, while the render thread
    // waits for its stream: the work is done here instead.
    const bool jobs = m_Threaded && !m_IsRecording && (m_CreateFlags & kCreateJobClient) == 0 &&
                      GetDefaultPassContext().jobifiedRendering && GetJobQueueThreadCount() > 0;
    if (!jobs || function == nullptr || scratches == nullptr)
    {
        GfxDevice::ExecuteAsync(count, function, scratches, arg, dependsOn);
        return;
    }
    // Nothing is kicked until every command is in the main stream.
    JobBatchDispatcher dispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);
    GfxCommandWriter writer(*m_CurrentStream);
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncCommand::ArgScratch* scratch = scratches[i];
        if (scratch == nullptr)
            continue;
        GfxDeviceClient* reserved = nullptr;
        if (GfxDevice* device = ReserveClientDevice())
            reserved = GfxDeviceClient::FromDevice(*device);
        if (reserved == nullptr || reserved->GetCurrentStream() == nullptr)
        {
            // No pool device: this record runs here, in its place in the stream.
            ErrorString("ExecuteAsync: no graphics-job device could be had; the work runs on the calling thread");
            if (!dependsOn.IsEmpty())
                CompleteFenceInternal(dependsOn);
            scratch->device = this;
            function(scratch, arg);
            scratch->ThreadedCleanup();
            continue;
        }
        reserved->CopyContextDataFrom(this);
        AsyncCommandRecord* record = TAVLO_NEW(AsyncCommandRecord, kMemTempJobAlloc)();
        record->function = function;
        record->scratch = scratch;
        record->arg = arg;
        record->device = reserved;
        if (arg != nullptr)
            std::atomic_ref<int>(const_cast<GfxDeviceAsyncCommand::Arg*>(arg)->refCount).fetch_add(1);
        std::atomic_ref<int>(scratch->refCount).fetch_add(1);
        scratch->device = reserved;
        // The job's stream runs here in the main stream's order, however late the job writes it.
        writer.Command(kGfxCmd_ExecuteAsync);
        writer.Pointer(reserved->GetCurrentStream());
        ScheduleAsyncJob(ExecuteAsyncSetup, record, dependsOn, dispatcher);
    }
    RestoreCommandQueueValues();
    writer.Submit();
}
