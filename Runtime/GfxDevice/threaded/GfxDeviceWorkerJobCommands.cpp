// The worker's decoders of the commands for geometry jobs, dynamic batching, statistics and shared payloads, and GPU
// skinning (GfxDevice.h sections 7 to 10). Each reads its payload in the order the client wrote it (GfxCommandStream.h)
// and runs it on the real device; GfxDeviceWorkerCommands.cpp dispatches to them from the command list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

// Behind a client the fence identifiers are the client's: the real device's own generator never
// saw them, so the tasks are put by index.
bool GfxDeviceWorker::DecodeEndGeometryJobFrame(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.GetGeometryJobTasks().EndGeometryJobFrame(device);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodePutGeometryJobFence(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Only the index bits of the client's identifier are kept. Two identifiers that differ solely
    // in the bits outside the mask therefore put the same index.
    device.GetGeometryJobTasks().PutGeometryJobFence(device,
                                                     ReadItem<uint32_t>(stream) & UniqueIDGenerator::kIndexMask);
    return true;
}

// Reads the job function, the count and that many instructions, swaps the client's buffers for the
// real ones and schedules the jobs. The function travels as a plain address, which works because
// client and worker share one process.
bool GfxDeviceWorker::DecodeScheduleGeometryJobsInternal(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    auto function = ReadPointer<void(GeometryJobData*)>(stream);
    const uint32_t count = ReadItem<uint32_t>(stream);
    const GeometryJobInstruction* instructions =
        ReadArray<GeometryJobInstruction>(stream, count, kGfxCmd_ScheduleGeometryJobsInternal);
    // When the array can't be read, nothing is scheduled, but the command still ends with the
    // release below.
    if (instructions != nullptr)
    {
        // The instructions name the client's buffers; the jobs write into the real ones.
        dynamic_array<GeometryJobInstruction> resolved(kMemTempAlloc);
        // The array from the stream is const, so the buffers are replaced in a copy. The copy
        // lives only to the end of this block, which means the device must be done with the array
        // itself when the scheduling call returns.
        resolved.assign(instructions, instructions + count);
        for (GeometryJobInstruction& instruction : resolved)
        {
            // The instruction stores its buffers under a general type. The casts rely on the
            // client having put its own ThreadedBuffer proxies there, and the real buffers then
            // take their place in the same fields.
            instruction.vertexBuffer = RealBuffer(static_cast<const ThreadedBuffer*>(instruction.vertexBuffer));
            instruction.indexBuffer = RealBuffer(static_cast<const ThreadedBuffer*>(instruction.indexBuffer));
        }
        device.ScheduleGeometryJobsInternal(function, resolved.data(), count);
    }
    stream.ReadReleaseData();
    return true;
}

// Here the job data is not in the stream: only its address travels. The client has to keep it
// alive beyond writing the command, and the cleanup function handed over with it receives a
// pointer of the same type.
bool GfxDeviceWorker::DecodeScheduleDynamicVBOGeometryJobsInternal(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    auto function = ReadPointer<void(DynamicVBOGeometryJobData*, uint32_t)>(stream);
    auto cleanup = ReadPointer<void(DynamicVBOGeometryJobData*)>(stream);
    const uint32_t count = ReadItem<uint32_t>(stream);
    DynamicVBOGeometryJobData* data = ReadPointer<DynamicVBOGeometryJobData>(stream);
    // The topology is carried as a 32-bit integer and turned back into the enumeration here; the
    // width has to match what the client writes.
    const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
    // The chunk handle is copied out of the stream and passed by address, so whatever the device
    // changes in the handle itself stays in this local and does not reach the client's copy.
    DynamicVBOChunkHandle chunk = ReadItem<DynamicVBOChunkHandle>(stream);
    device.ScheduleDynamicVBOGeometryJobsInternal(function, cleanup, data, count, topology, &chunk);
    stream.ReadReleaseData();
    return true;
}

// Opens a batch that the DecodeDynamicBatchMesh commands fill and DecodeEndDynamicBatching closes.
// The channels are unpacked from one word, and the client's vertex declaration is replaced by the
// real device's own.
bool GfxDeviceWorker::DecodeBeginDynamicBatching(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdBeginDynamicBatching p = ReadItem<GfxCmdBeginDynamicBatching>(stream);
    device.BeginDynamicBatching(ChannelsFromWord(p.channels), p.availableChannels, p.stride,
                                RealDeclarationOf(device, p.declaration), size_t(p.vertexCount), size_t(p.indexCount),
                                GfxPrimitiveType(p.topology));
    return true;
}

bool GfxDeviceWorker::DecodeDynamicBatchMesh(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Unlike most payloads here, this one is not copied out: p points at the stream's own memory.
    // It must not be used after ReadReleaseData, which is why the release comes after the device
    // call.
    const GfxCmdDynamicBatchMesh* p = stream.GetReadPointer<GfxCmdDynamicBatchMesh>();
    // The vertex description is reinterpreted in place rather than converted, so the payload's
    // vertexData must keep the same layout as VertexBufferData. Changing one means changing the
    // other.
    if (p != nullptr)
        device.DynamicBatchMesh(Matrix4x4f(p->matrix.m), reinterpret_cast<const VertexBufferData&>(p->vertexData),
                                p->firstVertex, p->vertexCount, p->indices, p->indexCount, p->transformFlags);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeEndDynamicBatching(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.EndDynamicBatching(TransformType(ReadItem<int32_t>(stream)));
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeAddSetPassStat(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.AddSetPassStat();
    return true;
}

bool GfxDeviceWorker::DecodeSetNextDrawCallType(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetNextDrawCallType(ReadItem<int32_t>(stream));
    return true;
}

// The release travels through the stream so that it runs after the commands written before it,
// which may still use the data. The texture data and the asynchronous command headers below are
// released in the same way.
bool GfxDeviceWorker::DecodeReleaseSharedMeshData(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.ReleaseSharedMeshData(ReadPointer<SharedMeshData>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeReleaseSharedTextureData(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.ReleaseSharedTextureData(ReadPointer<SharedTextureData>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeReleaseAsyncCommandHeader(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.ReleaseAsyncCommandHeader(ReadPointer<GfxDeviceAsyncCommand::Arg>(stream));
    return true;
}

// Fills in the proxy that the client already holds. The client is not signalled, so it can't count
// on realBuffer being set when it goes on; later commands in the stream can, because they run
// after this one.
bool GfxDeviceWorker::DecodeCreateGPUSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ThreadedGPUSkinPoseBuffer* proxy = ReadPointer<ThreadedGPUSkinPoseBuffer>(stream))
        proxy->realBuffer = device.CreateGPUSkinPoseBuffer();
    return true;
}

// The end of a pose buffer's life: the real buffer goes first, since the proxy holds the pointer
// to it, and then the proxy. The worker frees the proxy because earlier commands still referred to
// it, so the client must not touch it once this command is written.
bool GfxDeviceWorker::DecodeDeleteGPUSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ThreadedGPUSkinPoseBuffer* proxy = ReadPointer<ThreadedGPUSkinPoseBuffer>(stream))
    {
        // A proxy whose real buffer is null is still freed.
        if (proxy->realBuffer != nullptr)
            device.DeleteGPUSkinPoseBuffer(proxy->realBuffer);
        TAVLO_DELETE(proxy, kMemGfxThread);
    }
    return true;
}

bool GfxDeviceWorker::DecodeUpdateSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    ThreadedGPUSkinPoseBuffer* proxy = ReadPointer<ThreadedGPUSkinPoseBuffer>(stream);
    const int32_t boneCount = ReadItem<int32_t>(stream);
    // The sign is tested first, since a negative count would turn into a huge unsigned one. The
    // product is formed in 64 bits because 32 could wrap: with 64-byte matrices, 67108864 bones
    // make exactly 2^32 bytes, which would come out as 0.
    if (boneCount < 0 || !IsTransportableSize(uint64_t(boneCount) * sizeof(Matrix4x4f), kGfxCmd_UpdateSkinPoseBuffer))
        return true;
    const uint32_t bytes = uint32_t(boneCount) * sizeof(Matrix4x4f);
    const void* bones = ReadBufferData(stream, bytes, false);
    // Inline bytes are only 4-byte aligned; the matrix type wants 16.
    if (bones != nullptr && (uintptr_t(bones) % alignof(Matrix4x4f)) != 0)
    {
        // An address such as 0x1004 leaves a remainder of 4 and is copied to the temporary buffer,
        // while 0x1010 leaves 0 and is used where it lies.
        void* aligned = GrowTempBuffer(bytes);
        memmove(aligned, bones, bytes);
        bones = aligned;
    }
    // A null proxy is noticed only here, after the bones have been read, so the stream stands at
    // the right place for the next command.
    if (proxy != nullptr && bones != nullptr)
        device.UpdateSkinPoseBuffer(proxy->realBuffer, static_cast<const Matrix4x4f*>(bones), boneCount);
    return true;
}

bool GfxDeviceWorker::DecodeSkinOnGPU(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdSkinOnGPU p = ReadItem<GfxCmdSkinOnGPU>(stream);
    // The payload is const, so the stream source is copied and its client buffer replaced in the
    // copy; the other fields pass through unchanged.
    VertexStreamSource source = p.source;
    source.buffer = RealBuffer(static_cast<const ThreadedBuffer*>(p.source.buffer));
    // A null pose buffer proxy is passed on as a null buffer instead of being dereferenced, and
    // the decision what to do with it is left to the device.
    device.SkinOnGPU(source, RealBuffer(p.sourceBuffer), p.poseBuffer != nullptr ? p.poseBuffer->realBuffer : nullptr,
                     RealBuffer(p.destination), p.vertexCount, p.boneCount, p.channelMask, p.lastThisFrame);
    stream.ReadReleaseData();
    return true;
}
