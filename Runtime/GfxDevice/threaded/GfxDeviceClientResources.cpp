// The threaded client's buffers, draws, render surfaces and array uploads.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

namespace
{
// Looks through a proxy to the real device's buffer. The cast is unchecked, so the buffer must
// come from this client's Create functions. Null stays null, which lets a draw without an index
// buffer pass through. Used on the direct path, where realBuffer is filled as soon as the proxy is
// made.
GfxBuffer* RealBufferOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr;
}

ClientDeviceRenderSurface* ClientSurface(RenderSurfaceBase* surface)
{
    // Unchecked as well: the surface must be one that AllocRenderSurface returned.
    return static_cast<ClientDeviceRenderSurface*>(surface);
}

// The most bytes one command's bulk data may hold: the reader's sizes are 31-bit.
const uint64_t kMaxCommandDataSize = 0x7FFFFFFFu;

// elementSize × count × factor, or false (logged) when it does not fit a command.
bool ArrayUploadSize(const char* operation, size_t elementSize, int count, uint64_t factor, uint32_t& size)
{
    uint64_t total = 0;
    // The negative count is tested first, because the cast to unsigned would turn -1 into a huge
    // number. The overflow built-ins return true when the product does not fit 64 bits. For
    // example, 4194304 bytes × 100 × 6 is 2516582400, which fits 64 bits but exceeds 2147483647
    // and is refused. A count of zero passes with a size of zero.
    if (count < 0 || __builtin_mul_overflow(uint64_t(elementSize), uint64_t(count), &total) ||
        __builtin_mul_overflow(total, factor, &total) || total > kMaxCommandDataSize)
    {
        ErrorString(Format("%s: the pixel data (%zu bytes × %d × %llu) is larger than an upload can carry; nothing "
                           "is uploaded",
                           operation, elementSize, count, (unsigned long long)factor)
                        .c_str());
        return false;
    }
    // The limit tested above is below the 32-bit maximum, so the narrowing loses nothing. size is
    // written only on success.
    size = uint32_t(total);
    return true;
}
} // namespace

// Returns a proxy at once, whichever path is taken. When threaded, the real buffer is made later
// and stored through the pointer in the command, so client code must not rely on realBuffer after
// this returns. The proxy itself can already be used in later commands, since they come after this
// one in the stream.
GfxBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    ThreadedBuffer* proxy = TAVLO_NEW(ThreadedBuffer, kMemGfxThread)(kGfxBufferTargetIndex);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_CreateIndexBuffer);
        writer.Pointer(proxy);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateIndexBuffer();
    return proxy;
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    // The same scheme as CreateIndexBuffer; the target passed to the constructor is what tells the
    // two kinds of proxy apart.
    ThreadedBuffer* proxy = TAVLO_NEW(ThreadedBuffer, kMemGfxThread)(kGfxBufferTargetVertex);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_CreateVertexBuffer);
        writer.Pointer(proxy);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateVertexBuffer();
    return proxy;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (m_Threaded)
    {
        // The render thread frees the real buffer and the proxy.
        GfxCommandWriter writer(*m_CurrentStream);
        // Deletion travels in the same stream as the draws, so commands written earlier still find
        // the buffer. After this the proxy belongs to the render thread and must not be touched or
        // deleted again by the client.
        writer.Command(kGfxCmd_DeleteBuffer);
        writer.Pointer(proxy);
        writer.Submit();
        return;
    }
    // The real buffer goes first, since the only pointer to it used here is inside the proxy that
    // is deleted next.
    if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
        m_RealDevice->DeleteBuffer(proxy->realBuffer);
    TAVLO_DELETE(proxy, kMemGfxThread);
}

// Frees the real buffer and then its proxy on the device passed in. It writes no command and does
// not look at m_Threaded, so it must run where that device may be called directly. A proxy whose
// real buffer was never made is still deleted.
void GfxDeviceClient::DeleteBufferOnRealDevice(GfxDevice& realDevice, GfxBuffer* buffer)
{
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (proxy == nullptr)
        return;
    if (proxy->realBuffer != nullptr)
        realDevice.DeleteBuffer(proxy->realBuffer);
    TAVLO_DELETE(proxy, kMemGfxThread);
}

// Checks the arguments, then either writes one command with its streams and ranges behind it or
// translates the proxies and draws at once. An invalid call is logged and draws nothing, and it is
// refused before any byte reaches the stream, so no partial command is left. Null arrays are
// accepted only with a count of zero.
void GfxDeviceClient::DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const ChannelAssigns& channels)
{
    // The render thread and the direct path copy the streams into room for four; a stream without
    // a buffer has nothing to draw from.
    if (streamCount < 0 || streamCount > kMaxDrawStreams || rangeCount < 0 || (streamCount > 0 && streams == nullptr) ||
        (rangeCount > 0 && ranges == nullptr))
    {
        ErrorString(Format("DrawBuffers with %d vertex streams and %d ranges is not drawn (at most %d streams)",
                           streamCount, rangeCount, int(kMaxDrawStreams))
                        .c_str());
        return;
    }
    for (int i = 0; i < streamCount; ++i)
    {
        if (streams[i].buffer == nullptr)
        {
            ErrorString(Format("DrawBuffers: vertex stream %d has no buffer; nothing is drawn", i).c_str());
            return;
        }
    }
    // The declaration handle is really the client's ThreadedVertexDeclaration. The threaded path
    // sends it unchanged, and the direct path resolves it with RealDeclarationOf.
    ThreadedVertexDeclaration* threadedDeclaration = reinterpret_cast<ThreadedVertexDeclaration*>(declaration);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DrawBuffers);
        // Filled in the stream: a record built aside and copied in is read back in wider pieces than
        // it was stored, which waits for the stores to land.
        if (GfxCmdDrawBuffers* command = m_CurrentStream->GetWritePointer<GfxCmdDrawBuffers>())
        {
            command->indexBuffer = static_cast<ThreadedBuffer*>(indices);
            command->streamCount = streamCount;
            command->rangeCount = rangeCount;
            command->declaration = threadedDeclaration;
            command->channels = channels.GetSourceMap();
            // The record is filled in place and is not zeroed first, so each field has to be
            // assigned, this one included; otherwise old stream bytes would be sent. A field added
            // to the record needs its own line here.
            command->pad = 0;
        }
        // Streams come first, then ranges, in the order of the counts in the record; the reader
        // depends on both. The streams keep their proxy pointers, because the real buffers may not
        // exist yet.
        for (int i = 0; i < streamCount; ++i)
            writer.Value(streams[i]);
        for (int i = 0; i < rangeCount; ++i)
            writer.Value(ranges[i]);
        writer.Submit();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // A fixed array is enough because streamCount was checked against kMaxDrawStreams above. The
    // copy is needed since the caller's streams are const and hold proxies.
    VertexStreamSource real[kMaxDrawStreams];
    for (int i = 0; i < streamCount; ++i)
    {
        real[i] = streams[i];
        real[i].buffer = RealBufferOf(streams[i].buffer);
    }
    m_RealDevice->DrawBuffers(RealBufferOf(indices), real, streamCount, ranges, rangeCount,
                              RealDeclarationOf(*m_RealDevice, threadedDeclaration), channels);
}

// Opens a batch that DynamicBatchMesh fills and EndDynamicBatching closes, so the three must be
// called in that order. The layout, topology and the vertex and index counts are given here once;
// the meshes carry only their own data and ranges.
void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                           VertexDeclaration* declaration, size_t vertexCount, size_t indexCount,
                                           GfxPrimitiveType topology)
{
    ThreadedVertexDeclaration* threadedDeclaration = reinterpret_cast<ThreadedVertexDeclaration*>(declaration);
    if (m_Threaded)
    {
        // Left unsubmitted: the render thread takes it up with the first mesh.
        GfxCmdBeginDynamicBatching command = {};
        command.channels = channels.GetSourceMap();
        command.availableChannels = channelMask;
        command.stride = stride;
        command.declaration = threadedDeclaration;
        command.vertexCount = vertexCount;
        command.indexCount = indexCount;
        command.topology = int32_t(topology);
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_BeginDynamicBatching);
        writer.Value(command);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->BeginDynamicBatching(channels, channelMask, stride,
                                           RealDeclarationOf(*m_RealDevice, threadedDeclaration), vertexCount,
                                           indexCount, topology);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices,
                                       uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, uint32_t transformFlags)
{
    if (m_Threaded)
    {
        // The vertex description is copied as raw bytes into a record of another type, so the two
        // sizes must agree. A change to either type stops the build here and not in a corrupted
        // command.
        static_assert(sizeof(GfxCmdVertexBufferData) == sizeof(VertexBufferData));
        GfxCmdDynamicBatchMesh command = {};
        memcpy(command.matrix.m, matrix.GetPtr(), sizeof(command.matrix.m));
        memcpy(command.vertexData.bytes, &vertices, sizeof(command.vertexData.bytes));
        command.firstVertex = firstVertex;
        command.vertexCount = vertexCount;
        // Only the address of the indices is stored, so the array must remain valid and unchanged
        // until the render thread has handled this command.
        command.indices = indices;
        command.indexCount = indexCount;
        command.transformFlags = transformFlags;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DynamicBatchMesh);
        writer.Value(command);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount,
                                       transformFlags);
}

void GfxDeviceClient::EndDynamicBatching(TransformType transformType)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_EndDynamicBatching);
        // Closes the batch; the transform type is fixed only now, after the last mesh.
        writer.Value<int32_t>(int32_t(transformType));
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->EndDynamicBatching(transformType);
}

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    ThreadedGPUSkinPoseBuffer* proxy = TAVLO_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_CreateGPUSkinPoseBuffer);
        writer.Pointer(proxy);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateGPUSkinPoseBuffer();
    // Callers get the proxy under the GPUSkinPoseBuffer type. ThreadedGPUSkinPoseBuffer::Of is the
    // way back and is used wherever the buffer returns to this class.
    return proxy->AsPoseBuffer();
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    // Tested before the handle is converted, so deleting null does nothing and sends no command.
    if (buffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = ThreadedGPUSkinPoseBuffer::Of(buffer);
    if (m_Threaded)
    {
        // The render thread frees the real pose buffer and the proxy.
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DeleteGPUSkinPoseBuffer);
        writer.Pointer(proxy);
        writer.Submit();
        return;
    }
    // As with DeleteBuffer, the real object is freed before the proxy that holds its pointer.
    if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
        m_RealDevice->DeleteGPUSkinPoseBuffer(proxy->realBuffer);
    TAVLO_DELETE(proxy, kMemGfxThread);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    // Computed in 64 bits with a negative count taken as zero, so the size cannot wrap before the
    // test below. With 64-byte matrices, 60 bones give 3840 bytes.
    const uint64_t bytes = uint64_t(boneCount < 0 ? 0 : boneCount) * sizeof(Matrix4x4f);
    // A null bones pointer is allowed only with zero bones, in which case an empty update is still
    // sent. The upper limit equals kMaxCommandDataSize, so the cast to 32 bits further down keeps
    // the full value.
    if (buffer == nullptr || boneCount < 0 || (boneCount > 0 && bones == nullptr) || bytes > 0x7FFFFFFFu)
    {
        ErrorString(Format("UpdateSkinPoseBuffer with %d bones is refused", boneCount).c_str());
        return;
    }
    ThreadedGPUSkinPoseBuffer* proxy = ThreadedGPUSkinPoseBuffer::Of(buffer);
    // Recorded on the proxy straight away, ahead of the upload itself when threaded.
    proxy->boneCount = boneCount;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_UpdateSkinPoseBuffer);
        writer.Pointer(proxy);
        writer.Value<int32_t>(boneCount);
        // By value: the caller reuses its pose array as soon as this returns.
        writer.BufferData(bones, uint32_t(bytes), false);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->UpdateSkinPoseBuffer(proxy->realBuffer, bones, boneCount);
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* sourceBuffer,
                                GPUSkinPoseBuffer* poseBuffer, GfxBuffer* destination, int vertexCount,
                                int boneCount, uint32_t channelMask, bool lastThisFrame)
{
    ThreadedGPUSkinPoseBuffer* pose = ThreadedGPUSkinPoseBuffer::Of(poseBuffer);
    if (m_Threaded)
    {
        GfxCmdSkinOnGPU command = {};
        // The source is copied with its proxy buffer still in it; like the other buffers in this
        // record, it is resolved only when the command is handled.
        command.source = source;
        command.sourceBuffer = static_cast<ThreadedBuffer*>(sourceBuffer);
        command.poseBuffer = pose;
        command.destination = static_cast<ThreadedBuffer*>(destination);
        command.vertexCount = vertexCount;
        command.boneCount = boneCount;
        command.channelMask = channelMask;
        command.lastThisFrame = lastThisFrame;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SkinOnGPU);
        writer.Value(command);
        writer.Submit();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // Works on a copy because source is const and its buffer must be replaced by the real one.
    VertexStreamSource real = source;
    real.buffer = RealBufferOf(source.buffer);
    m_RealDevice->SkinOnGPU(real, RealBufferOf(sourceBuffer), pose != nullptr ? pose->realBuffer : nullptr,
                            RealBufferOf(destination), vertexCount, boneCount, channelMask, lastThisFrame);
}

// The argument is ignored: color and depth surfaces use the same proxy type, so their size is the
// same.
size_t GfxDeviceClient::RenderSurfaceStructMemorySize(bool)
{
    return sizeof(ClientDeviceRenderSurface);
}

// Makes the proxy for a color or depth surface and asks for the real one. The platform surface is
// not created here; that takes a later call to the matching Create function. The command is not
// submitted by this method, so it can stay in the stream until a later command is.
RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colorSurface)
{
    ClientDeviceRenderSurface* proxy = TAVLO_NEW(ClientDeviceRenderSurface, kMemGfxThread)();
    proxy->colorSurface = colorSurface;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_AllocRenderSurface);
        writer.Pointer(proxy);
        writer.Bool8(colorSurface);
    }
    else if (m_RealDevice != nullptr)
        proxy->internalHandle = m_RealDevice->AllocRenderSurface(colorSurface);
    return proxy;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // A null surface is ignored before any cast or command.
    if (surface == nullptr)
        return;
    ClientDeviceRenderSurface* proxy = ClientSurface(surface);
    if (m_Threaded)
    {
        // The render thread frees the real surface and the proxy.
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DeallocRenderSurface);
        writer.Pointer(proxy);
        writer.Submit();
        return;
    }
    // The handle is null when no real surface was allocated; the proxy is deleted in either case.
    if (m_RealDevice != nullptr && proxy->internalHandle != nullptr)
        m_RealDevice->DeallocRenderSurface(proxy->internalHandle);
    TAVLO_DELETE(proxy, kMemGfxThread);
}

// When threaded, the return value says only that the request was written, and true comes back
// before the real device has tried. On the direct path it is the real device's own answer, or
// false when there is no device or no real surface.
bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    ClientDeviceRenderSurface* proxy = ClientSurface(surface);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_CreateColorRenderSurfacePlatform);
        writer.Pointer(proxy);
        writer.Value<int32_t>(format);
        // The base part of the proxy is sent by value, so the render thread sees the surface as it
        // was at this call, even if the client changes it afterwards.
        writer.Value(static_cast<const RenderSurfaceBase&>(*proxy));
        writer.Submit();
        return true;
    }
    // Both are needed: the handle is dereferenced in the next statement to receive the
    // description.
    if (m_RealDevice == nullptr || proxy->internalHandle == nullptr)
        return false;
    *proxy->internalHandle = static_cast<const RenderSurfaceBase&>(*proxy);
    return m_RealDevice->CreateColorRenderSurfacePlatform(proxy->internalHandle, format);
}

// Follows the color version step by step, with the depth format in place of the color format, and
// its threaded result likewise means only that the command was written.
bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    ClientDeviceRenderSurface* proxy = ClientSurface(surface);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_CreateDepthRenderSurfacePlatform);
        writer.Pointer(proxy);
        writer.Value<int32_t>(depthFormat);
        // A snapshot of the base part, so later changes on the client do not reach this command.
        writer.Value(static_cast<const RenderSurfaceBase&>(*proxy));
        writer.Submit();
        return true;
    }
    if (m_RealDevice == nullptr || proxy->internalHandle == nullptr)
        return false;
    *proxy->internalHandle = static_cast<const RenderSurfaceBase&>(*proxy);
    return m_RealDevice->CreateDepthRenderSurfacePlatform(proxy->internalHandle, depthFormat);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                           int height, int elementCount, int format, int mipCount, uint32_t uploadFlags,
                                           int colorSpace)
{
    // Both flags matter: BeginRecording sets m_Threaded even on a client that is not serializing,
    // and the upload must then go into the list rather than straight to the device.
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format,
                                               mipCount, uploadFlags, colorSpace);
        return;
    }
    uint32_t size = 0;
    // Refused before notRecordable is set, so an upload that is too large does not spoil a list
    // being recorded. The factor is 1 because elementCount already counts each layer.
    if (!ArrayUploadSize("UploadTexture2DArray", elementSize, elementCount, 1, size))
        return;
    // Makes EndRecording run the recorded work once and then release the list instead of returning
    // it.
    m_CurrentContext->notRecordable = true;
    GfxCmdUploadTexture2DArray command = {};
    command.texture = texture;
    command.elementSize = elementSize;
    command.width = width;
    command.height = height;
    command.elementCount = elementCount;
    command.format = format;
    command.mipCount = mipCount;
    command.uploadFlags = uploadFlags;
    command.colorSpace = colorSpace;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadTexture2DArray);
    writer.Value(command);
    // With bit 0 of the flags clear, the last argument is false, the by-value form that
    // UpdateSkinPoseBuffer also uses, so the caller may then reuse data on return. The bytes
    // follow the record, which must be written first.
    writer.BufferData(data, size, (uploadFlags & 1) != 0);
    writer.Submit();
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size,
                                             int cubeCount, int format, int mipCount, uint32_t uploadFlags,
                                             int colorSpace)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCubeArray(texture, data, elementSize, size, cubeCount, format, mipCount,
                                                 uploadFlags, colorSpace);
        return;
    }
    // Six faces of every cube, counted in 64 bits: a 32-bit product wraps to a small size that the
    // render thread, counting in 64 bits, would not read.
    uint32_t dataSize = 0;
    // elementSize is the bytes of one face. At 262144 bytes a face, two cubes need 262144 × 2 × 6
    // = 3145728 bytes. With 67108864 bytes and 11 cubes the product is 4429185024, which 32 bits
    // would wrap to 134217728; here it is refused.
    if (!ArrayUploadSize("UploadTextureCubeArray", elementSize, cubeCount, 6, dataSize))
        return;
    m_CurrentContext->notRecordable = true;
    GfxCmdUploadTextureCubeArray command = {};
    command.texture = texture;
    command.elementSize = elementSize;
    // The edge length of a face, not a byte count; the byte count is dataSize and is passed with
    // the data.
    command.size = size;
    command.cubeCount = cubeCount;
    command.format = format;
    command.mipCount = mipCount;
    command.uploadFlags = uploadFlags;
    command.colorSpace = colorSpace;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadTextureCubeArray);
    writer.Value(command);
    // The length is the checked total for all six faces of each cube, and bit 0 of the flags picks
    // the way of passing it as in UploadTexture2DArray.
    writer.BufferData(data, dataSize, (uploadFlags & 1) != 0);
    writer.Submit();
}
