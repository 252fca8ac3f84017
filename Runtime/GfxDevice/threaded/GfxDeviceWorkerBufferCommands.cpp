// The worker's decoders of the commands for buffers and drawing, the dynamic vertex buffer's chunks and drawing without
// vertex input (GfxDevice.h sections 6 and 19). Each reads its payload in the order the client wrote it
// (GfxCommandStream.h) and runs it on the real device; GfxDeviceWorkerCommands.cpp dispatches to them from the command
// list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

#include "Runtime/GfxDevice/GfxDeviceClient.h"

// Replays buffer and draw commands on the real device, turning the client's buffer proxies into
// the objects held in their realBuffer slots. The create decoders fill that slot, so they must run
// before an update, write or draw that names the same proxy. Payload items are taken strictly in
// sequence, because a skipped or reordered read would shift all that follow. These decoders return
// true even when they drop a command: the identifier was known, and the problem lies in its
// contents. Dynamic vertex data takes two steps, one command filling a chunk and a later one
// drawing it by handle.
bool GfxDeviceWorker::DecodeCreateIndexBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The pointer is consumed from the stream even if it is null; in that case no buffer is
    // created, since there would be no slot to keep it in.
    if (ThreadedBuffer* proxy = ReadPointer<ThreadedBuffer>(stream))
        proxy->realBuffer = device.CreateIndexBuffer();
    return true;
}

bool GfxDeviceWorker::DecodeCreateVertexBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ThreadedBuffer* proxy = ReadPointer<ThreadedBuffer>(stream))
        proxy->realBuffer = device.CreateVertexBuffer();
    return true;
}

bool GfxDeviceWorker::DecodeDeleteBuffer(ThreadedStreamBuffer& stream)
{
    // The proxy itself is passed on here, not the real buffer as in the draw and update decoders.
    GfxDeviceClient::DeleteBufferOnRealDevice(*m_Device, ReadPointer<ThreadedBuffer>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeUpdateBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUpdateBuffer p = ReadItem<GfxCmdUpdateBuffer>(stream);
    const void* data = nullptr;
    // Without data the device still gets the update, with a null pointer and the requested size.
    // The size is checked only when bytes follow, because only then is it narrowed to 32 bits for
    // the stream.
    if (p.hasData != 0)
    {
        if (!IsTransportableSize(p.size, kGfxCmd_UpdateBuffer))
            return true;
        data = ReadBufferData(stream, uint32_t(p.size), (p.flags & 1) != 0);
        // Null is acceptable for a zero size; for any other size it means the bytes did not
        // arrive, so the device is not called.
        if (data == nullptr && p.size != 0)
            return true;
    }
    device.UpdateBuffer(RealBuffer(p.buffer), p.mode, p.label, size_t(p.size), data, p.flags);
    return true;
}

bool GfxDeviceWorker::DecodeEndBufferWrite(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdEndBufferWrite p = ReadItem<GfxCmdEndBufferWrite>(stream);
    if (!IsTransportableSize(p.size, kGfxCmd_EndBufferWrite))
        return true;
    // The bytes are read before the buffer is examined, so a command whose buffer turns out to be
    // missing has still consumed its payload and the next command starts at the right place.
    const void* data = ReadBufferData(stream, uint32_t(p.size), false);
    if (data == nullptr && uint32_t(p.size) != 0)
        return true;
    GfxBuffer* buffer = RealBuffer(p.buffer);
    if (buffer == nullptr || data == nullptr)
        return true;
    // Compared without adding, so that a huge offset cannot wrap past the check.
    const uint64_t bufferSize = buffer->GetBufferSize();
    // The first test guarantees that the subtraction in the second cannot go below zero. With a
    // 256-byte buffer, offset 200 leaves 56 bytes, so a size of 100 is refused while 56 is
    // accepted.
    if (p.offset > bufferSize || p.size > bufferSize - p.offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return true;
    }
    // The client's begin and end of a write arrive as this single command, so mapping, copying and
    // unmapping happen together. When the device returns no memory, EndBufferWrite is not called
    // either.
    if (void* target = device.BeginBufferWrite(buffer, size_t(p.offset), size_t(p.size)))
    {
        memcpy(target, data, size_t(p.size));
        device.EndBufferWrite(buffer, size_t(p.size));
    }
    return true;
}

bool GfxDeviceWorker::DecodeDrawBuffers(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdDrawBuffers p = ReadItem<GfxCmdDrawBuffers>(stream);
    const VertexStreamSource* streams = ReadArray<VertexStreamSource>(stream, p.streamCount, kGfxCmd_DrawBuffers);
    const DrawBuffersRange* ranges = ReadArray<DrawBuffersRange>(stream, p.rangeCount, kGfxCmd_DrawBuffers);
    // ReadArray gives null both for an empty array and for a failed read, so the count decides
    // which it was. A negative count is non-zero and ends here too, before it can size anything
    // below.
    if ((streams == nullptr && p.streamCount != 0) || (ranges == nullptr && p.rangeCount != 0))
        return true;
    enum
    {
        kStackStreams = 8
    };
    // Left unconstructed: clearing all eight slots on every draw cost more than the draw's
    // own dispatch; only the slots in use are written.
    union StackStreams
    {
        StackStreams() {}
        VertexStreamSource items[kStackStreams];
    } stackStreams;
    dynamic_array<VertexStreamSource> heapStreams(kMemTempAlloc);
    VertexStreamSource* real = stackStreams.items;
    // Up to eight streams use the stack slots and nine or more use the heap array. Both start as
    // raw memory, which is why the loop constructs each element in place before changing it.
    if (p.streamCount > kStackStreams)
    {
        heapStreams.resize_uninitialized(size_t(p.streamCount));
        real = heapStreams.data();
    }
    for (int i = 0; i < p.streamCount; ++i)
    {
        VertexStreamSource* slot = new (&real[i]) VertexStreamSource(streams[i]);
        // The buffer field arrives holding a client proxy behind the base type, and the cast back
        // is valid only for that. The change is made in the copy, leaving the stream's own bytes
        // untouched.
        slot->buffer = RealBuffer(static_cast<const ThreadedBuffer*>(streams[i].buffer));
    }
    device.DrawBuffers(RealBuffer(p.indexBuffer), real, p.streamCount, ranges, p.rangeCount,
                       RealDeclarationOf(device, p.declaration), ChannelsFromWord(p.channels));
    return true;
}

bool GfxDeviceWorker::DecodeDynamicVBOReleaseChunk(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The chunk keeps the client's handle, so later draws name it alike on both sides. Without a
    // chunk (invalid device state, no memory) the bytes are still consumed, into nothing.
    GfxCmdDynamicVBOReleaseChunk p = ReadItem<GfxCmdDynamicVBOReleaseChunk>(stream);
    // Widened before multiplying so the product is not cut to 32 bits: 65536 vertices of stride
    // 65536 would otherwise give 0 and pass the check.
    const uint64_t vertexBytes = uint64_t(p.vertexCount) * p.stride;
    if (!IsTransportableSize(vertexBytes, kGfxCmd_DynamicVBOReleaseChunk) ||
        !IsTransportableSize(uint64_t(p.indexCount) * 2, kGfxCmd_DynamicVBOReleaseChunk))
        return true;
    DynamicVBO* vbo = device.IsValidState() ? &device.GetDynamicVBO() : nullptr;
    const bool got =
        vbo != nullptr && vbo->GetChunk(p.stride, p.vertexCount, p.indexCount, GfxPrimitiveType(p.topology), p.handle);
    if (!got)
    {
        // The handle arrived in the payload, so without a chunk its pointers must not serve as
        // destinations for the reads below.
        p.handle.vbPtr = nullptr;
        p.handle.ibPtr = nullptr;
    }
    if (p.vertexCount != 0)
        stream.ReadStreamingData(p.handle.vbPtr, uint32_t(vertexBytes), kGfxStreamingAlignment, kGfxStreamingChunkSize);
    // Indices are 16-bit, two bytes each: 6 indices take 12 bytes. They follow the vertices in the
    // stream, so the two reads cannot be swapped.
    if (p.indexCount != 0)
        stream.ReadStreamingData(p.handle.ibPtr, p.indexCount * 2u, kGfxStreamingAlignment, kGfxStreamingChunkSize);
    if (got)
        vbo->ReleaseChunk(p.handle, p.vertexCount, p.indexCount);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDynamicVBODrawChunk(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdDynamicVBODrawChunk p = ReadItem<GfxCmdDynamicVBODrawChunk>(stream);
    const DynamicVBO::DrawParams* params =
        ReadArray<DynamicVBO::DrawParams>(stream, p.paramCount, kGfxCmd_DynamicVBODrawChunk);
    // A draw without parameters is valid and passes a null array. In an invalid device state the
    // draw is dropped, but its payload has been read and is still released.
    if ((params != nullptr || p.paramCount == 0) && device.IsValidState())
        device.GetDynamicVBO().DrawChunk(p.handle, ChannelsFromWord(p.channels), p.availableChannels,
                                         RealDeclarationOf(device, p.declaration), params, uint32_t(p.paramCount));
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDrawNullGeometry(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // C++ does not fix the order in which arguments are evaluated, so at most one stream read may
    // sit inside a call. The earlier items go into locals first; the decoders below follow the
    // same pattern.
    const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
    const int32_t vertexCount = ReadItem<int32_t>(stream);
    device.DrawNullGeometry(topology, vertexCount, ReadItem<int32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeDrawNullGeometryIndirect(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    device.DrawNullGeometryIndirect(topology, buffer, ReadItem<uint32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeDrawIndexedNullGeometry(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
    // Index buffers travel as proxies and need resolving, and a null proxy becomes a null buffer.
    // The compute buffer of the indirect variant is an ID and goes to the device as it is.
    GfxBuffer* indices = RealBuffer(ReadPointer<ThreadedBuffer>(stream));
    const int32_t a = ReadItem<int32_t>(stream);
    const int32_t b = ReadItem<int32_t>(stream);
    device.DrawIndexedNullGeometry(topology, indices, a, b, ReadItem<int32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeDrawIndexedNullGeometryIndirect(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
    GfxBuffer* indices = RealBuffer(ReadPointer<ThreadedBuffer>(stream));
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    device.DrawIndexedNullGeometryIndirect(topology, indices, buffer, ReadItem<uint32_t>(stream));
    return true;
}
