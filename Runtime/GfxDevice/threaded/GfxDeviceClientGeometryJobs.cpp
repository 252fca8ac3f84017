// The threaded client's geometry jobs and dynamic-buffer swap: forwarded to the real device's
// tasks, by command when threaded (the render thread maps, schedules and puts) or directly.
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

// Forwards geometry-job work and the dynamic vertex-buffer swap from the client to the real
// device. While m_Threaded is set, a method writes a command and its arguments to m_CurrentStream
// and returns before the work is done; otherwise it calls the real device or its geometry job
// tasks at once, and does nothing without a real device. Scheduling comes first, a put retires one
// fence, and the end of the frame drops the remaining fences together. The fence IDs live on the
// client, so a stale fence is filtered out before a command is written.
void GfxDeviceClient::SwapDynamicVBOBuffers(uint32_t frameIndex)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
        writer.Command(kGfxCmd_SwapDynamicVBOBuffers);
        writer.Value<uint32_t>(frameIndex);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SwapDynamicVBOBuffers(frameIndex);
}

void GfxDeviceClient::ScheduleGeometryJobsInternal(void (*function)(GeometryJobData*),
                                                   const GeometryJobInstruction* instructions, uint32_t count)
{
    if (function == nullptr || instructions == nullptr || count == 0)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GetGeometryJobTasks().ScheduleGeometryJobs(*m_RealDevice, function, instructions, count,
                                                                     true);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_ScheduleGeometryJobsInternal);
    writer.Pointer(reinterpret_cast<const void*>(function));
    writer.Value<uint32_t>(count);
    // The instructions are copied one by one behind their count, so the reader knows how many
    // follow and the caller's array need not outlive this call.
    for (uint32_t i = 0; i < count; ++i)
        writer.Value(instructions[i]);
    writer.Submit();
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobsInternal(void (*function)(DynamicVBOGeometryJobData*, uint32_t),
                                                             void (*cleanup)(DynamicVBOGeometryJobData*),
                                                             DynamicVBOGeometryJobData* data, uint32_t count,
                                                             GfxPrimitiveType primitiveType,
                                                             DynamicVBOChunkHandle* chunk)
{
    // cleanup is not checked here and is passed on as it is, null included.
    if (function == nullptr || data == nullptr || count == 0 || chunk == nullptr)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GetGeometryJobTasks().ScheduleDynamicVBOGeometryJobs(*m_RealDevice, function, cleanup, data,
                                                                               count, primitiveType, chunk);
        return;
    }
    // The handle is the client's, so that its draws name the chunk the render thread takes.
    *chunk = GetDynamicVBO().AllocateHandle();
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_ScheduleDynamicVBOGeometryJobsInternal);
    writer.Pointer(reinterpret_cast<const void*>(function));
    writer.Pointer(reinterpret_cast<const void*>(cleanup));
    writer.Value<uint32_t>(count);
    // Only the address of the job data is sent, unlike the instructions above, so the data must
    // stay alive until the jobs have used it.
    writer.Pointer(data);
    writer.Value<int32_t>(primitiveType);
    writer.Value(*chunk);
    writer.Submit();
}

void GfxDeviceClient::PutGeometryJobFence(UniqueSmallID fence)
{
    // A fence that was already put, or dropped at the end of the frame, stops here, so putting it
    // twice sends one command.
    if (!m_GeometryJobFenceIDs.Exists(fence))
        return;
    m_GeometryJobFenceIDs.DestroyID(fence);
    const uint32_t index = GeometryJobTasks::TaskIndex(fence);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
        writer.Command(kGfxCmd_PutGeometryJobFence);
        writer.Value<uint32_t>(index);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().PutGeometryJobFence(*m_RealDevice, index);
}

void GfxDeviceClient::EndGeometryJobFrame()
{
    // The IDs go before the command is written: a put that arrives later for one of this frame's
    // fences finds no ID.
    m_GeometryJobFenceIDs.DestroyAllIndices();
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
        writer.Command(kGfxCmd_EndGeometryJobFrame);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().EndGeometryJobFrame(*m_RealDevice);
}
