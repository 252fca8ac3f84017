// The worker's decoder: one case per assigned command, reading the payload in the order the writer
// wrote it (GfxCommandStream.h) and running the operation on the real device with every client-side
// proxy replaced by the real object in its slot.
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
template<class T>
T ReadItem(ThreadedStreamBuffer& stream)
{
    static_assert(alignof(T) <= 8, "stream items align to 4 or 8 bytes");
    return stream.ReadValueType<T>();
}

Matrix4x4f ReadMatrix(ThreadedStreamBuffer& stream)
{
    const GfxCmdMatrix matrix = ReadItem<GfxCmdMatrix>(stream);
    return Matrix4x4f(matrix.m);
}

template<class T>
T* ReadPointer(ThreadedStreamBuffer& stream)
{
    return reinterpret_cast<T*>(uintptr_t(stream.ReadValueType<uint64_t>()));
}

bool ReadBool32(ThreadedStreamBuffer& stream)
{
    return stream.ReadValueType<uint32_t>() != 0;
}

// Only the slot's first byte belongs to the value.
bool ReadBool8(ThreadedStreamBuffer& stream)
{
    const uint8_t* slot = static_cast<const uint8_t*>(stream.GetReadDataPointer(4, 4));
    return slot != nullptr && slot[0] != 0;
}

// count values of T read in place; null (logged) when a count cannot be right.
template<class T>
const T* ReadArray(ThreadedStreamBuffer& stream, int64_t count, uint32_t command)
{
    if (count < 0 || uint64_t(count) * sizeof(T) > 0x7FFFFFFFu)
    {
        ErrorString(Format("Gfx command %u carries an invalid element count: %lld", command, (long long)count).c_str());
        return nullptr;
    }
    if (count == 0)
        return nullptr;
    const uint32_t alignment = alignof(T) > 4 ? uint32_t(alignof(T)) : 4u;
    return static_cast<const T*>(stream.GetReadDataPointer(uint32_t(count * int64_t(sizeof(T))), alignment));
}

// A bulk size the stream can carry (its reads use 32-bit sizes).
bool IsTransportableSize(uint64_t size, uint32_t command)
{
    if (size <= 0x7FFFFFFFu)
        return true;
    ErrorString(Format("Gfx command %u carries an invalid data size: %llu", command, (unsigned long long)size).c_str());
    return false;
}

// Streamed bytes that stop short (a stream that ends) are not handed to the device.
bool ReadStreamedWhole(ThreadedStreamBuffer& stream, void* destination, uint32_t size)
{
    return destination != nullptr &&
           stream.ReadStreamingData(destination, size, kGfxStreamingAlignment, kGfxStreamingChunkSize) == size;
}

ChannelAssigns ChannelsFromWord(uint32_t word)
{
    ChannelAssigns channels;
    channels.m_SourceMap = word;
    return channels;
}

RenderSurfaceBase* RealSurface(const ClientDeviceRenderSurface* proxy)
{
    return proxy != nullptr ? proxy->internalHandle : nullptr;
}

RenderSurfaceHandle RealHandle(const ClientDeviceRenderSurface* proxy)
{
    return RenderSurfaceHandle(RealSurface(proxy));
}

GfxBuffer* RealBuffer(const ThreadedBuffer* proxy)
{
    return proxy != nullptr ? proxy->realBuffer : nullptr;
}

// The proxy's description goes to the real surface before the backend creates it.
void CopySurfaceDescription(ClientDeviceRenderSurface* proxy)
{
    if (proxy->internalHandle != nullptr)
        *proxy->internalHandle = static_cast<const RenderSurfaceBase&>(*proxy);
}

// A name travels with its NUL; anything else is not a name.
const char* ReadName(ThreadedStreamBuffer& stream, uint32_t length, uint32_t command)
{
    if (length == 0 || length > 0x7FFFFFFFu)
    {
        ErrorString(Format("Gfx command %u carries an invalid name length: %u", command, length).c_str());
        return nullptr;
    }
    const char* name = static_cast<const char*>(stream.GetReadDataPointer(length, 4));
    return name != nullptr && name[length - 1] == '\0' ? name : nullptr;
}
} // namespace

bool GfxDeviceWorker::RunAssignedCommand(uint32_t command, ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    switch (command)
    {
    case kGfxCmd_InvalidateState:
        device.InvalidateState();
        return true;
    case kGfxCmd_SetMaxBufferedFrames:
        device.SetMaxBufferedFrames(ReadItem<int32_t>(stream));
        return true;
    case kGfxCmd_Clear:
    {
        const GfxCmdClear clear = ReadItem<GfxCmdClear>(stream);
        device.Clear(clear.clearFlags, clear.color, clear.depth, clear.stencil);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetUserBackfaceMode:
        device.SetUserBackfaceMode(ReadBool32(stream));
        return true;
    case kGfxCmd_SetForceCullMode:
        device.SetForceCullMode(ReadItem<int32_t>(stream));
        return true;
    case kGfxCmd_SetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(ReadBool32(stream));
        return true;
    case kGfxCmd_RenderTargetBarrier:
        device.RenderTargetBarrier();
        return true;
    case kGfxCmd_CreateBlendState:
        if (ClientDeviceBlendState* proxy = ReadPointer<ClientDeviceBlendState>(stream))
            proxy->internalState = device.CreateBlendState(proxy->sourceState);
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_CreateDepthState:
        if (ClientDeviceDepthState* proxy = ReadPointer<ClientDeviceDepthState>(stream))
            proxy->internalState = device.CreateDepthState(proxy->sourceState);
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_CreateStencilState:
        if (ClientDeviceStencilState* proxy = ReadPointer<ClientDeviceStencilState>(stream))
            proxy->internalState = device.CreateStencilState(proxy->sourceState);
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_CreateRasterState:
        if (ClientDeviceRasterState* proxy = ReadPointer<ClientDeviceRasterState>(stream))
            proxy->internalState = device.CreateRasterState(proxy->sourceState);
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_SetBlendState:
    {
        const ClientDeviceBlendState* proxy = ReadPointer<ClientDeviceBlendState>(stream);
        device.SetBlendState(proxy != nullptr ? proxy->internalState : nullptr);
        return true;
    }
    case kGfxCmd_SetDepthState:
    {
        const ClientDeviceDepthState* proxy = ReadPointer<ClientDeviceDepthState>(stream);
        device.SetDepthState(proxy != nullptr ? proxy->internalState : nullptr);
        return true;
    }
    case kGfxCmd_SetStencilState:
    {
        const ClientDeviceStencilState* proxy = ReadPointer<ClientDeviceStencilState>(stream);
        const int32_t stencilRef = ReadItem<int32_t>(stream);
        device.SetStencilState(proxy != nullptr ? proxy->internalState : nullptr, stencilRef);
        return true;
    }
    case kGfxCmd_SetRasterState:
    {
        const ClientDeviceRasterState* proxy = ReadPointer<ClientDeviceRasterState>(stream);
        device.SetRasterState(proxy != nullptr ? proxy->internalState : nullptr);
        return true;
    }
    case kGfxCmd_SetSRGBWrite:
        device.SetSRGBWrite(ReadBool32(stream));
        return true;
    case kGfxCmd_SetWorldMatrix:
        device.SetWorldMatrix(ReadMatrix(stream));
        return true;
    case kGfxCmd_SetViewMatrix:
        device.SetViewMatrix(ReadMatrix(stream));
        return true;
    case kGfxCmd_SetProjectionMatrix:
        device.SetProjectionMatrix(ReadMatrix(stream));
        return true;
    case kGfxCmd_UpdateViewProjectionMatrix:
        device.UpdateViewProjectionMatrix();
        return true;
    case kGfxCmd_SetBackfaceMode:
        device.SetBackfaceMode(ReadBool8(stream));
        return true;
    case kGfxCmd_SetViewport:
        device.SetViewport(ReadItem<RectInt>(stream));
        return true;
    case kGfxCmd_SetScissorRect:
        device.SetScissorRect(ReadItem<RectInt>(stream));
        return true;
    case kGfxCmd_DisableScissor:
        device.DisableScissor();
        return true;
    case kGfxCmd_SetTextures:
    {
        const GfxCmdSetTextures header = ReadItem<GfxCmdSetTextures>(stream);
        const GfxTextureParam* textures = ReadArray<GfxTextureParam>(stream, header.count, command);
        if (textures != nullptr || header.count == 0)
            device.SetTextures(header.shaderType, header.count, textures);
        return true;
    }
    case kGfxCmd_SetTextureParams:
    {
        const GfxCmdSetTextureParams p = ReadItem<GfxCmdSetTextureParams>(stream);
        device.SetTextureParams(p.texture, p.dimension, p.filter, p.wrap, p.anisoLevel, p.mipBias, p.hasMipMap,
                                p.colorSpace, p.shadowSamplingMode);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetShaderPropertiesCopied:
    {
        const uint64_t size = ReadItem<uint64_t>(stream);
        if (!IsTransportableSize(size, command))
            return true;
        const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadDataPointer(uint32_t(size), 4));
        ShaderPropertySheet sheet(kMemGfxThread);
        if (bytes != nullptr && sheet.SerializeFromExternal(bytes, size_t(size)))
            device.SetShaderPropertiesCopied(sheet);
        return true;
    }
    case kGfxCmd_SetShaderPropertiesShared:
        // The sheet's reference stays with its owner: sheets are not yet shared by count.
        if (const ShaderPropertySheet* sheet = ReadPointer<const ShaderPropertySheet>(stream))
            device.SetShaderPropertiesShared(*sheet);
        return true;
    case kGfxCmd_SetShadersMainThread:
    {
        GfxCmdSetShaders shaders = ReadItem<GfxCmdSetShaders>(stream);
        const uint8_t* values[GfxDevice::kShaderTypeCount] = {};
        for (int stage = 0; stage < GfxDevice::kShaderTypeCount; ++stage)
        {
            if (shaders.programs[stage] == nullptr)
                continue;
            const uint32_t size = ReadItem<uint32_t>(stream);
            values[stage] = static_cast<const uint8_t*>(stream.GetReadDataPointer(size, 4));
        }
        device.SetShadersThreadable(shaders.programs, shaders.params, values);
        return true;
    }
    case kGfxCmd_DestroySubProgram:
        device.DestroySubProgram(ReadPointer<Lumivex::SubProgram>(stream));
        return true;
    case kGfxCmd_UpdateConstantBuffer:
    {
        const GfxCmdUpdateConstantBuffer header = ReadItem<GfxCmdUpdateConstantBuffer>(stream);
        const void* data = nullptr;
        if (header.hasData)
        {
            if (!IsTransportableSize(header.size, command))
                return true;
            data = stream.GetReadDataPointer(uint32_t(header.size), 4);
        }
        device.UpdateConstantBuffer(header.id, size_t(header.size), data);
        stream.ReadReleaseData();
        return true;
    }
    // Behind a client the fence identifiers are the client's: the real device's own generator never
    // saw them, so the tasks are put by index.
    case kGfxCmd_EndGeometryJobFrame:
        device.GetGeometryJobTasks().EndGeometryJobFrame(device);
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_PutGeometryJobFence:
        device.GetGeometryJobTasks().PutGeometryJobFence(device,
                                                         ReadItem<uint32_t>(stream) & UniqueIDGenerator::kIndexMask);
        return true;
    case kGfxCmd_ScheduleGeometryJobsInternal:
    {
        auto function = ReadPointer<void(GeometryJobData*)>(stream);
        const uint32_t count = ReadItem<uint32_t>(stream);
        const GeometryJobInstruction* instructions = ReadArray<GeometryJobInstruction>(stream, count, command);
        if (instructions != nullptr)
        {
            // The instructions name the client's buffers; the jobs write into the real ones.
            dynamic_array<GeometryJobInstruction> resolved(kMemTempAlloc);
            resolved.assign(instructions, instructions + count);
            for (GeometryJobInstruction& instruction : resolved)
            {
                instruction.vertexBuffer = RealBuffer(static_cast<const ThreadedBuffer*>(instruction.vertexBuffer));
                instruction.indexBuffer = RealBuffer(static_cast<const ThreadedBuffer*>(instruction.indexBuffer));
            }
            device.ScheduleGeometryJobsInternal(function, resolved.data(), count);
        }
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ScheduleDynamicVBOGeometryJobsInternal:
    {
        auto function = ReadPointer<void(DynamicVBOGeometryJobData*, uint32_t)>(stream);
        auto cleanup = ReadPointer<void(DynamicVBOGeometryJobData*)>(stream);
        const uint32_t count = ReadItem<uint32_t>(stream);
        DynamicVBOGeometryJobData* data = ReadPointer<DynamicVBOGeometryJobData>(stream);
        const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
        DynamicVBOChunkHandle chunk = ReadItem<DynamicVBOChunkHandle>(stream);
        device.ScheduleDynamicVBOGeometryJobsInternal(function, cleanup, data, count, topology, &chunk);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_BeginDynamicBatching:
    {
        const GfxCmdBeginDynamicBatching p = ReadItem<GfxCmdBeginDynamicBatching>(stream);
        device.BeginDynamicBatching(ChannelsFromWord(p.channels), p.availableChannels, p.stride,
                                    RealDeclarationOf(device, p.declaration), size_t(p.vertexCount),
                                    size_t(p.indexCount), GfxPrimitiveType(p.topology));
        return true;
    }
    case kGfxCmd_DynamicBatchMesh:
    {
        const GfxCmdDynamicBatchMesh* p = stream.GetReadPointer<GfxCmdDynamicBatchMesh>();
        if (p != nullptr)
            device.DynamicBatchMesh(Matrix4x4f(p->matrix.m), reinterpret_cast<const VertexBufferData&>(p->vertexData),
                                    p->firstVertex, p->vertexCount, p->indices, p->indexCount, p->transformFlags);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_EndDynamicBatching:
        device.EndDynamicBatching(TransformType(ReadItem<int32_t>(stream)));
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_AddSetPassStat:
        device.AddSetPassStat();
        return true;
    case kGfxCmd_ReleaseSharedMeshData:
        device.ReleaseSharedMeshData(ReadPointer<SharedMeshData>(stream));
        return true;
    case kGfxCmd_ReleaseSharedTextureData:
        device.ReleaseSharedTextureData(ReadPointer<SharedTextureData>(stream));
        return true;
    case kGfxCmd_ReleaseAsyncCommandHeader:
        device.ReleaseAsyncCommandHeader(ReadPointer<GfxDeviceAsyncCommand::Arg>(stream));
        return true;
    case kGfxCmd_CreateGPUSkinPoseBuffer:
        if (ThreadedGPUSkinPoseBuffer* proxy = ReadPointer<ThreadedGPUSkinPoseBuffer>(stream))
            proxy->realBuffer = device.CreateGPUSkinPoseBuffer();
        return true;
    case kGfxCmd_DeleteGPUSkinPoseBuffer:
        if (ThreadedGPUSkinPoseBuffer* proxy = ReadPointer<ThreadedGPUSkinPoseBuffer>(stream))
        {
            if (proxy->realBuffer != nullptr)
                device.DeleteGPUSkinPoseBuffer(proxy->realBuffer);
            TAVLO_DELETE(proxy, kMemGfxThread);
        }
        return true;
    case kGfxCmd_UpdateSkinPoseBuffer:
    {
        ThreadedGPUSkinPoseBuffer* proxy = ReadPointer<ThreadedGPUSkinPoseBuffer>(stream);
        const int32_t boneCount = ReadItem<int32_t>(stream);
        if (boneCount < 0 || !IsTransportableSize(uint64_t(boneCount) * sizeof(Matrix4x4f), command))
            return true;
        const uint32_t bytes = uint32_t(boneCount) * sizeof(Matrix4x4f);
        const void* bones = ReadBufferData(stream, bytes, false);
        // Inline bytes are only 4-byte aligned; the matrix type wants 16.
        if (bones != nullptr && (uintptr_t(bones) % alignof(Matrix4x4f)) != 0)
        {
            void* aligned = GrowTempBuffer(bytes);
            memmove(aligned, bones, bytes);
            bones = aligned;
        }
        if (proxy != nullptr && bones != nullptr)
            device.UpdateSkinPoseBuffer(proxy->realBuffer, static_cast<const Matrix4x4f*>(bones), boneCount);
        return true;
    }
    case kGfxCmd_SkinOnGPU:
    {
        const GfxCmdSkinOnGPU p = ReadItem<GfxCmdSkinOnGPU>(stream);
        VertexStreamSource source = p.source;
        source.buffer = RealBuffer(static_cast<const ThreadedBuffer*>(p.source.buffer));
        device.SkinOnGPU(source, RealBuffer(p.sourceBuffer),
                         p.poseBuffer != nullptr ? p.poseBuffer->realBuffer : nullptr, RealBuffer(p.destination),
                         p.vertexCount, p.boneCount, p.channelMask, p.lastThisFrame);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ReadbackImage:
    {
        const GfxCmdReadbackImage p = ReadItem<GfxCmdReadbackImage>(stream);
        const bool ok =
            p.image != nullptr && device.ReadbackImage(*p.image, p.left, p.bottom, p.width, p.height, p.destX, p.destY);
        if (p.result != nullptr)
            *p.result = ok;
        Signal();
        return true;
    }
    default:
        return RunSurfaceOrTextureCommand(command, stream);
    }
}

bool GfxDeviceWorker::RunSurfaceOrTextureCommand(uint32_t command, ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    switch (command)
    {
    case kGfxCmd_CreateColorRenderSurfacePlatform:
    case kGfxCmd_CreateDepthRenderSurfacePlatform:
    {
        ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream);
        const int32_t format = ReadItem<int32_t>(stream);
        // The description as it was when the command was written: the main thread goes on changing
        // its proxy (load and store actions) while this runs.
        const RenderSurfaceBase description = ReadItem<RenderSurfaceBase>(stream);
        if (proxy != nullptr && proxy->internalHandle != nullptr)
        {
            RenderSurfaceBase* real = proxy->internalHandle;
            *real = description;
            const bool ok = command == kGfxCmd_CreateColorRenderSurfacePlatform
                                ? device.CreateColorRenderSurfacePlatform(real, format)
                                : device.CreateDepthRenderSurfacePlatform(real, format);
            // The main thread sees the failure on its proxy.
            if (!ok)
            {
                real->createFlags |= kSurfaceCreateFailedPlatform;
                proxy->createFlags |= kSurfaceCreateFailedPlatform;
            }
        }
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_AliasRenderSurfacePlatform:
    {
        ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream);
        const TextureID texture = ReadItem<TextureID>(stream);
        if (proxy != nullptr && proxy->internalHandle != nullptr)
        {
            CopySurfaceDescription(proxy);
            device.AliasRenderSurfacePlatform(proxy->internalHandle, texture);
        }
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DestroyRenderSurfacePlatform:
        if (RenderSurfaceBase* real = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream)))
            device.DestroyRenderSurfacePlatform(real);
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_DiscardContents:
    {
        RenderSurfaceHandle handle = RealHandle(ReadPointer<ClientDeviceRenderSurface>(stream));
        device.DiscardContents(handle);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetRenderTargetsImpl:
    {
        GfxRenderTargetSetup setup = ReadItem<GfxRenderTargetSetup>(stream);
        const int colorCount = setup.colorCount < 0                            ? 0
                               : setup.colorCount > kMaxSupportedRenderTargets ? int(kMaxSupportedRenderTargets)
                                                                               : setup.colorCount;
        // A proxy without a real surface yet stands for the back buffer.
        for (int i = 0; i < colorCount; ++i)
        {
            RenderSurfaceBase* real = RealSurface(static_cast<ClientDeviceRenderSurface*>(setup.color[i].object));
            setup.color[i] = real != nullptr ? RenderSurfaceHandle(real) : device.GetBackBufferColorSurface();
        }
        RenderSurfaceBase* depth = RealSurface(static_cast<ClientDeviceRenderSurface*>(setup.depth.object));
        setup.depth = depth != nullptr ? RenderSurfaceHandle(depth) : device.GetBackBufferDepthSurface();
        device.SetRenderTargets(setup);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ResolveColorSurface:
    {
        RenderSurfaceHandle source = RealHandle(ReadPointer<ClientDeviceRenderSurface>(stream));
        RenderSurfaceHandle destination = RealHandle(ReadPointer<ClientDeviceRenderSurface>(stream));
        device.ResolveColorSurface(source, destination);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        const GfxCmdSurfacePair p = ReadItem<GfxCmdSurfacePair>(stream);
        device.ResolveDepthIntoTexture(RealHandle(p.first), RealHandle(p.second));
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetBackBufferColorDepthSurface:
    {
        RenderSurfaceBase* color = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
        RenderSurfaceBase* depth = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
        device.SetBackBufferColorDepthSurface(color, depth);
        return true;
    }
    case kGfxCmd_SetSurfaceFlags:
    {
        const GfxCmdSetSurfaceFlags p = ReadItem<GfxCmdSetSurfaceFlags>(stream);
        device.SetSurfaceFlags(RealHandle(p.surface), p.flags, p.keepFlags);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_GenerateRenderSurfaceMips:
        device.GenerateRenderSurfaceMips(RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream)));
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_RegisterNativeTexture:
    {
        const GfxCmdRegisterNativeTexture p = ReadItem<GfxCmdRegisterNativeTexture>(stream);
        device.RegisterNativeTexture(p.texture, intptr_t(p.nativeTexture), p.dimension);
        return true;
    }
    case kGfxCmd_UnregisterNativeTexture:
        device.UnregisterNativeTexture(ReadItem<TextureID>(stream));
        return true;
    case kGfxCmd_UploadTexture2D:
    {
        const GfxCmdUploadTexture2D p = ReadItem<GfxCmdUploadTexture2D>(stream);
        if (p.dataSize < 0)
            return IsTransportableSize(uint64_t(-1), command);
        const void* data = ReadBufferData(stream, uint32_t(p.dataSize), (p.uploadFlags & 1) != 0);
        if (data == nullptr && uint32_t(p.dataSize) != 0)
            return true;
        device.UploadTexture2D(p.texture, p.dimension, static_cast<const uint8_t*>(data), p.dataSize, p.width, p.height,
                               p.format, p.mipCount, p.uploadFlags, p.usageMode, p.colorSpace);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        const GfxCmdUploadTextureSubData2D p = ReadItem<GfxCmdUploadTextureSubData2D>(stream);
        if (p.dataSize < 0)
            return IsTransportableSize(uint64_t(-1), command);
        const void* data = ReadBufferData(stream, uint32_t(p.dataSize), false);
        if (data == nullptr && uint32_t(p.dataSize) != 0)
            return true;
        device.UploadTextureSubData2D(p.texture, static_cast<const uint8_t*>(data), p.dataSize, p.mipLevel, p.x, p.y,
                                      p.width, p.height, p.format, p.colorSpace);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_UploadTextureCube:
    {
        const GfxCmdUploadTextureCube p = ReadItem<GfxCmdUploadTextureCube>(stream);
        if (p.dataSize < 0)
            return IsTransportableSize(uint64_t(-1), command);
        const void* data = ReadBufferData(stream, uint32_t(p.dataSize), (p.uploadFlags & 1) != 0);
        if (data == nullptr && uint32_t(p.dataSize) != 0)
            return true;
        device.UploadTextureCube(p.texture, static_cast<const uint8_t*>(data), p.dataSize, p.faceDataSize, p.size,
                                 p.format, p.mipCount, p.uploadFlags, p.colorSpace);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_UploadTexture3D:
    {
        const GfxCmdUploadTexture3D p = ReadItem<GfxCmdUploadTexture3D>(stream);
        if (p.dataSize < 0)
            return IsTransportableSize(uint64_t(-1), command);
        const void* data = ReadBufferData(stream, uint32_t(p.dataSize), (p.uploadFlags & 1) != 0);
        if (data == nullptr && uint32_t(p.dataSize) != 0)
            return true;
        device.UploadTexture3D(p.texture, static_cast<const uint8_t*>(data), p.dataSize, p.width, p.height, p.depth,
                               p.format, p.mipCount, p.uploadFlags);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_UploadTexture2DArray:
    {
        const GfxCmdUploadTexture2DArray p = ReadItem<GfxCmdUploadTexture2DArray>(stream);
        const uint64_t size =
            p.elementCount < 0 || p.elementSize > 0x7FFFFFFFu ? ~uint64_t(0) : p.elementSize * uint64_t(p.elementCount);
        if (!IsTransportableSize(size, command))
            return true;
        const void* data = ReadBufferData(stream, uint32_t(size), (p.uploadFlags & 1) != 0);
        if (data == nullptr && uint32_t(size) != 0)
            return true;
        device.UploadTexture2DArray(p.texture, static_cast<const uint8_t*>(data), size_t(p.elementSize), p.width,
                                    p.height, p.elementCount, p.format, p.mipCount, p.uploadFlags, p.colorSpace);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_UploadTextureCubeArray:
    {
        const GfxCmdUploadTextureCubeArray p = ReadItem<GfxCmdUploadTextureCubeArray>(stream);
        const uint64_t size =
            p.cubeCount < 0 || p.elementSize > 0x7FFFFFFFu ? ~uint64_t(0) : p.elementSize * uint64_t(p.cubeCount) * 6;
        if (!IsTransportableSize(size, command))
            return true;
        const void* data = ReadBufferData(stream, uint32_t(size), (p.uploadFlags & 1) != 0);
        if (data == nullptr && uint32_t(size) != 0)
            return true;
        device.UploadTextureCubeArray(p.texture, static_cast<const uint8_t*>(data), size_t(p.elementSize), p.size,
                                      p.cubeCount, p.format, p.mipCount, p.uploadFlags, p.colorSpace);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DeleteTexture:
        device.DeleteTexture(ReadItem<TextureID>(stream));
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_CreateSparseTexture:
    {
        const GfxCmdCreateSparseTexture p = ReadItem<GfxCmdCreateSparseTexture>(stream);
        const SparseTextureInfo info =
            device.CreateSparseTexture(p.texture, p.width, p.height, p.format, p.mipCount, p.colorSpace);
        if (p.result != nullptr)
            *p.result = info;
        stream.ReadReleaseData();
        Signal();
        return true;
    }
    case kGfxCmd_UploadSparseTextureTile:
    {
        const GfxCmdUploadSparseTextureTile p = ReadItem<GfxCmdUploadSparseTextureTile>(stream);
        if (p.dataSize < 0)
            return IsTransportableSize(uint64_t(-1), command);
        const void* data = p.dataSize != 0 ? ReadBufferData(stream, uint32_t(p.dataSize), false) : nullptr;
        if (data == nullptr && p.dataSize != 0)
            return true;
        device.UploadSparseTextureTile(p.texture, p.tileX, p.tileY, p.mip, static_cast<const uint8_t*>(data),
                                       p.dataSize, p.dstPitch);
        ReadBufferDataComplete();
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_CopyTexture:
    {
        const GfxCmdCopyTexturePair p = ReadItem<GfxCmdCopyTexturePair>(stream);
        device.CopyTexture(p.source, p.destination);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_CopyTextureRegion:
    {
        const GfxCmdCopyTextureRegion p = ReadItem<GfxCmdCopyTextureRegion>(stream);
        device.CopyTexture(p.source, p.srcElement, p.srcMip, p.srcMipCount, p.destination, p.dstElement, p.dstMip,
                           p.dstMipCount);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_CopyTextureRegionMip:
    {
        const GfxCmdCopyTextureRegionMip p = ReadItem<GfxCmdCopyTextureRegionMip>(stream);
        const int32_t* s = p.srcArgs;
        const int32_t* d = p.dstArgs;
        device.CopyTexture(p.source, s[0], s[1], s[2], s[3], s[4], s[5], s[6], p.destination, d[0], d[1], d[2], d[3],
                           d[4]);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_BeginFrame:
        device.BeginFrame();
        return true;
    case kGfxCmd_EndFrame:
        device.EndFrame();
        return true;
    case kGfxCmd_PresentFrame:
    {
        const GfxCmdPresentFrame p = ReadItem<GfxCmdPresentFrame>(stream);
        if (p.withChannels)
        {
            const ChannelAssigns channels = ChannelsFromWord(ReadItem<uint32_t>(stream));
            device.PresentFrame(&channels);
        }
        else
            device.PresentFrame();
        if (p.signalEvent)
            SignalEvent(kEventTypePresent);
        // Whoever sees the number also sees what the present did. A sequentially consistent store
        // is the full barrier (a stand-alone fence would do the same, but the thread sanitizer does
        // not model fences).
        m_LastPresentedFrame.store(p.presentFrameNumber, std::memory_order_seq_cst);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_HandleInvalidState:
    {
        bool* result = ReadPointer<bool>(stream);
        const bool ok = device.HandleInvalidState();
        if (result != nullptr)
            *result = ok;
        Signal();
        return true;
    }
    case kGfxCmd_Flush:
        device.Flush();
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_FinishRendering:
        device.FinishRendering();
        Signal();
        return true;
    case kGfxCmd_InsertCPUFence:
        InsertCPUFence(stream);
        return true;
    case kGfxCmd_ImmediateVertex:
    {
        const GfxCmdVector3 v = ReadItem<GfxCmdVector3>(stream);
        device.ImmediateVertex(v.x, v.y, v.z);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ImmediateNormal:
    {
        const GfxCmdVector3 v = ReadItem<GfxCmdVector3>(stream);
        device.ImmediateNormal(v.x, v.y, v.z);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ImmediateColor:
    {
        const GfxCmdVector4 v = ReadItem<GfxCmdVector4>(stream);
        device.ImmediateColor(v.x, v.y, v.z, v.w);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ImmediateTexCoordAll:
    {
        const GfxCmdVector3 v = ReadItem<GfxCmdVector3>(stream);
        device.ImmediateTexCoordAll(v.x, v.y, v.z);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ImmediateTexCoord:
    {
        const GfxCmdImmediateTexCoord v = ReadItem<GfxCmdImmediateTexCoord>(stream);
        device.ImmediateTexCoord(v.unit, v.x, v.y, v.z);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_ImmediateBegin:
    {
        const GfxCmdImmediateBegin p = ReadItem<GfxCmdImmediateBegin>(stream);
        if (p.withChannels)
        {
            const ChannelAssigns channels = ChannelsFromWord(ReadItem<uint32_t>(stream));
            device.ImmediateBegin(GfxPrimitiveType(p.topology), &channels);
        }
        else
            device.ImmediateBegin(GfxPrimitiveType(p.topology), nullptr);
        return true;
    }
    case kGfxCmd_ImmediateEnd:
        device.ImmediateEnd();
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_CaptureScreenshot:
    {
        const GfxCmdCaptureScreenshot p = ReadItem<GfxCmdCaptureScreenshot>(stream);
        const bool ok = device.CaptureScreenshot(p.left, p.bottom, p.width, p.height, p.pixels);
        if (p.result != nullptr)
            *p.result = ok;
        stream.ReadReleaseData();
        Signal();
        return true;
    }
    case kGfxCmd_GrabIntoRenderTexture:
    {
        const GfxCmdGrabIntoRenderTexture p = ReadItem<GfxCmdGrabIntoRenderTexture>(stream);
        device.GrabIntoRenderTexture(RealHandle(p.color), RealHandle(p.depth), p.x, p.y, p.width, p.height);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetActiveContext:
    {
        void* context = ReadPointer<void>(stream);
        ClientDeviceRenderSurface* color = ReadPointer<ClientDeviceRenderSurface>(stream);
        ClientDeviceRenderSurface* depth = ReadPointer<ClientDeviceRenderSurface>(stream);
        device.SetActiveContext(context);
        if (color != nullptr)
            color->internalHandle = device.GetBackBufferColorSurface().object;
        if (depth != nullptr)
            depth->internalHandle = device.GetBackBufferDepthSurface().object;
        Signal();
        return true;
    }
    case kGfxCmd_ResetFrameStats:
        device.ResetFrameStats();
        return true;
    case kGfxCmd_BeginFrameStats:
        device.GetFrameStats().BeginFrameStats();
        m_ReaderWaitAtFrameStart = stream.GetReaderWaitTime();
        return true;
    case kGfxCmd_EndFrameStats:
        device.GetFrameStats().EndRenderFrameStats();
        // Time spent waiting for commands is not render time.
        device.GetFrameStats().ExcludeRenderWaitTime(stream.GetReaderWaitTime() - m_ReaderWaitAtFrameStart);
        return true;
    case kGfxCmd_SaveDrawStats:
        device.SaveDrawStats();
        return true;
    case kGfxCmd_RestoreDrawStats:
        device.RestoreDrawStats();
        return true;
    case kGfxCmd_SynchronizeStats:
        m_StatsLock.Lock();
        device.GetFrameStats().AccumulateUsedTextureUsage();
        m_FrameStats = device.GetFrameStats();
        m_StatsLock.Unlock();
        return true;
    case kGfxCmd_SetGlobalDepthBias:
    {
        const float bias = ReadItem<float>(stream);
        const float slope = ReadItem<float>(stream);
        device.SetGlobalDepthBias(bias, slope);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetWireframe:
        device.SetWireframe(ReadBool32(stream));
        return true;
    case kGfxCmd_Quit:
        m_Quit = true;
        Signal();
        return true;
    default:
        return RunComputeOrOtherCommand(command, stream);
    }
}

bool GfxDeviceWorker::RunComputeOrOtherCommand(uint32_t command, ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    switch (command)
    {
    case kGfxCmd_CreateIndexBuffer:
        if (ThreadedBuffer* proxy = ReadPointer<ThreadedBuffer>(stream))
            proxy->realBuffer = device.CreateIndexBuffer();
        return true;
    case kGfxCmd_CreateVertexBuffer:
        if (ThreadedBuffer* proxy = ReadPointer<ThreadedBuffer>(stream))
            proxy->realBuffer = device.CreateVertexBuffer();
        return true;
    case kGfxCmd_DeleteBuffer:
        if (ThreadedBuffer* proxy = ReadPointer<ThreadedBuffer>(stream))
        {
            if (proxy->realBuffer != nullptr)
                device.DeleteBuffer(proxy->realBuffer);
            TAVLO_DELETE(proxy, kMemGfxThread);
        }
        return true;
    case kGfxCmd_UpdateBuffer:
    {
        const GfxCmdUpdateBuffer p = ReadItem<GfxCmdUpdateBuffer>(stream);
        const void* data = nullptr;
        if (p.hasData != 0)
        {
            if (!IsTransportableSize(p.size, command))
                return true;
            data = ReadBufferData(stream, uint32_t(p.size), (p.flags & 1) != 0);
            if (data == nullptr && p.size != 0)
                return true;
        }
        device.UpdateBuffer(RealBuffer(p.buffer), p.mode, p.label, size_t(p.size), data, p.flags);
        return true;
    }
    case kGfxCmd_EndBufferWrite:
    {
        const GfxCmdEndBufferWrite p = ReadItem<GfxCmdEndBufferWrite>(stream);
        if (!IsTransportableSize(p.size, command))
            return true;
        const void* data = ReadBufferData(stream, uint32_t(p.size), false);
        if (data == nullptr && uint32_t(p.size) != 0)
            return true;
        GfxBuffer* buffer = RealBuffer(p.buffer);
        if (buffer == nullptr || data == nullptr)
            return true;
        // Compared without adding, so that a huge offset cannot wrap past the check.
        const uint64_t bufferSize = buffer->GetBufferSize();
        if (p.offset > bufferSize || p.size > bufferSize - p.offset)
        {
            ErrorString("Illegal offset/size in BeginBufferWrite()");
            return true;
        }
        if (void* target = device.BeginBufferWrite(buffer, size_t(p.offset), size_t(p.size)))
        {
            memcpy(target, data, size_t(p.size));
            device.EndBufferWrite(buffer, size_t(p.size));
        }
        return true;
    }
    case kGfxCmd_DrawBuffers:
    {
        const GfxCmdDrawBuffers p = ReadItem<GfxCmdDrawBuffers>(stream);
        const VertexStreamSource* streams = ReadArray<VertexStreamSource>(stream, p.streamCount, command);
        const DrawBuffersRange* ranges = ReadArray<DrawBuffersRange>(stream, p.rangeCount, command);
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
        if (p.streamCount > kStackStreams)
        {
            heapStreams.resize_uninitialized(size_t(p.streamCount));
            real = heapStreams.data();
        }
        for (int i = 0; i < p.streamCount; ++i)
        {
            VertexStreamSource* slot = new (&real[i]) VertexStreamSource(streams[i]);
            slot->buffer = RealBuffer(static_cast<const ThreadedBuffer*>(streams[i].buffer));
        }
        device.DrawBuffers(RealBuffer(p.indexBuffer), real, p.streamCount, ranges, p.rangeCount,
                           RealDeclarationOf(device, p.declaration), ChannelsFromWord(p.channels));
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DynamicVBOReleaseChunk:
    {
        // The chunk keeps the client's handle, so later draws name it alike on both sides. Without a
        // chunk (invalid device state, no memory) the bytes are still consumed, into nothing.
        GfxCmdDynamicVBOReleaseChunk p = ReadItem<GfxCmdDynamicVBOReleaseChunk>(stream);
        const uint64_t vertexBytes = uint64_t(p.vertexCount) * p.stride;
        if (!IsTransportableSize(vertexBytes, command) || !IsTransportableSize(uint64_t(p.indexCount) * 2, command))
            return true;
        DynamicVBO* vbo = device.IsValidState() ? &device.GetDynamicVBO() : nullptr;
        const bool got = vbo != nullptr &&
                         vbo->GetChunk(p.stride, p.vertexCount, p.indexCount, GfxPrimitiveType(p.topology), p.handle);
        if (!got)
        {
            p.handle.vbPtr = nullptr;
            p.handle.ibPtr = nullptr;
        }
        if (p.vertexCount != 0)
            stream.ReadStreamingData(p.handle.vbPtr, uint32_t(vertexBytes), kGfxStreamingAlignment,
                                     kGfxStreamingChunkSize);
        if (p.indexCount != 0)
            stream.ReadStreamingData(p.handle.ibPtr, p.indexCount * 2u, kGfxStreamingAlignment, kGfxStreamingChunkSize);
        if (got)
            vbo->ReleaseChunk(p.handle, p.vertexCount, p.indexCount);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DynamicVBODrawChunk:
    {
        const GfxCmdDynamicVBODrawChunk p = ReadItem<GfxCmdDynamicVBODrawChunk>(stream);
        const DynamicVBO::DrawParams* params = ReadArray<DynamicVBO::DrawParams>(stream, p.paramCount, command);
        if ((params != nullptr || p.paramCount == 0) && device.IsValidState())
            device.GetDynamicVBO().DrawChunk(p.handle, ChannelsFromWord(p.channels), p.availableChannels,
                                             RealDeclarationOf(device, p.declaration), params, uint32_t(p.paramCount));
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SwapDynamicVBOBuffers:
        device.SwapDynamicVBOBuffers(ReadItem<uint32_t>(stream));
        stream.ReadReleaseData();
        return true;
    case kGfxCmd_DisplayListCall:
        CallDisplayList(stream);
        return true;
    case kGfxCmd_EndDisplayList:
        EndDisplayList();
        return true;
    case kGfxCmd_AllocRenderSurface:
    {
        ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream);
        const bool color = ReadBool8(stream);
        if (proxy != nullptr)
            proxy->internalHandle = device.AllocRenderSurface(color);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_CopyRenderSurfaceDesc:
    {
        RenderSurfaceBase* destination = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
        RenderSurfaceBase* source = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
        if (destination != nullptr && source != nullptr)
            device.CopyRenderSurfaceDesc(destination, source);
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DeallocRenderSurface:
        if (ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream))
        {
            if (proxy->internalHandle != nullptr)
                device.DeallocRenderSurface(proxy->internalHandle);
            TAVLO_DELETE(proxy, kMemGfxThread);
        }
        stream.ReadReleaseData();
        return true;
    // Named from the client's side: the client handing the device back means the worker takes it.
    case kGfxCmd_ReleaseThreadOwnership:
        device.AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        Signal();
        return true;
    case kGfxCmd_AcquireThreadOwnership:
        device.ReleaseThreadOwnership();
        Signal();
        return true;
    case kGfxCmd_InsertCustomMarker:
        device.InsertCustomMarker(ReadItem<int32_t>(stream));
        return true;
    case kGfxCmd_InsertCustomMarkerCallback:
    {
        auto callback = ReadPointer<void(int)>(stream);
        const int32_t eventID = ReadItem<int32_t>(stream);
        device.InsertCustomMarkerCallback(callback, eventID);
        return true;
    }
    case kGfxCmd_SetComputeBufferData:
    {
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        const uint64_t size = ReadItem<uint64_t>(stream);
        if (!IsTransportableSize(size, command))
            return true;
        void* data = GrowTempBuffer(size_t(size));
        if (!ReadStreamedWhole(stream, data, uint32_t(size)))
            return true;
        device.SetComputeBufferData(buffer, data, size_t(size));
        return true;
    }
    case kGfxCmd_GetComputeBufferData:
    {
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        const uint64_t size = ReadItem<uint64_t>(stream);
        void* destination = ReadPointer<void>(stream);
        device.GetComputeBufferData(buffer, destination, size_t(size));
        stream.ReadReleaseData();
        Signal();
        return true;
    }
    case kGfxCmd_SetComputeBufferCounterValue:
    {
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        device.SetComputeBufferCounterValue(buffer, ReadItem<uint32_t>(stream));
        return true;
    }
    case kGfxCmd_CopyComputeBufferCount:
    {
        const ComputeBufferID source = ReadItem<ComputeBufferID>(stream);
        const ComputeBufferID destination = ReadItem<ComputeBufferID>(stream);
        device.CopyComputeBufferCount(source, destination, ReadItem<uint32_t>(stream));
        return true;
    }
    case kGfxCmd_SetRandomWriteTargetTexture:
    {
        const int32_t index = ReadItem<int32_t>(stream);
        device.SetRandomWriteTargetTexture(index, ReadItem<TextureID>(stream));
        return true;
    }
    case kGfxCmd_SetRandomWriteTargetBuffer:
    {
        const int32_t index = ReadItem<int32_t>(stream);
        device.SetRandomWriteTargetBuffer(index, ReadItem<ComputeBufferID>(stream));
        return true;
    }
    case kGfxCmd_ClearRandomWriteTargets:
        device.ClearRandomWriteTargets();
        return true;
    case kGfxCmd_CreateComputeProgram:
    {
        ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
        const uint64_t size = ReadItem<uint64_t>(stream);
        if (!IsTransportableSize(size, command))
            return true;
        void* bytes = GrowTempBuffer(size_t(size));
        if (!ReadStreamedWhole(stream, bytes, uint32_t(size)))
            return true;
        const ComputeProgramHandle program = device.CreateComputeProgram(static_cast<uint8_t*>(bytes), size_t(size));
        if (cell != nullptr)
            cell->handle = program;
        return true;
    }
    case kGfxCmd_DestroyComputeProgram:
        if (ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream))
        {
            device.DestroyComputeProgram(cell->handle);
            TAVLO_DELETE(cell, kMemGfxThread);
        }
        return true;
    case kGfxCmd_ResolveComputeProgramResources:
    {
        const GfxCmdResolveComputeProgramResources p = ReadItem<GfxCmdResolveComputeProgramResources>(stream);
        auto* constantBuffers = static_cast<dynamic_array<ComputeShaderCB, 8>*>(p.constantBuffers);
        auto* params = static_cast<dynamic_array<ComputeShaderParam, 4>*>(p.params);
        if (p.program != nullptr && p.kernel != nullptr && constantBuffers != nullptr && params != nullptr)
            device.ResolveComputeProgramResources(p.program->handle, *p.kernel, *constantBuffers, *params,
                                                  p.preResolved);
        Signal();
        return true;
    }
    case kGfxCmd_CreateComputeConstantBuffers:
    {
        const uint32_t count = ReadItem<uint32_t>(stream);
        ClientDeviceConstantBuffer* const* cells = ReadArray<ClientDeviceConstantBuffer*>(stream, count, command);
        if (cells == nullptr)
            return true;
        dynamic_array<uint32_t> sizes(kMemTempAlloc);
        dynamic_array<ConstantBufferHandle> handles(kMemTempAlloc);
        sizes.resize_initialized(count);
        handles.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
            sizes[i] = cells[i] != nullptr ? cells[i]->size : 0;
        device.CreateComputeConstantBuffers(count, sizes.data(), handles.data());
        for (uint32_t i = 0; i < count; ++i)
            if (cells[i] != nullptr)
                cells[i]->handle = handles[i];
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DestroyComputeConstantBuffers:
    {
        const uint32_t count = ReadItem<uint32_t>(stream);
        ClientDeviceConstantBuffer* const* cells = ReadArray<ClientDeviceConstantBuffer*>(stream, count, command);
        if (cells == nullptr)
            return true;
        dynamic_array<ConstantBufferHandle> handles(kMemTempAlloc);
        handles.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            ClientDeviceConstantBuffer* cell = cells[i];
            if (cell == nullptr)
                continue;
            handles[i] = cell->handle;
            TAVLO_DELETE(cell, kMemGfxThread);
        }
        device.DestroyComputeConstantBuffers(count, handles.data());
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_CreateComputeBuffer:
    {
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        const uint64_t count = ReadItem<uint64_t>(stream);
        const uint64_t stride = ReadItem<uint64_t>(stream);
        device.CreateComputeBuffer(buffer, size_t(count), size_t(stride), ReadItem<uint32_t>(stream));
        return true;
    }
    case kGfxCmd_DestroyComputeBuffer:
        device.DestroyComputeBuffer(ReadItem<ComputeBufferID>(stream));
        return true;
    case kGfxCmd_UpdateComputeConstantBuffers:
    {
        const uint32_t count = ReadItem<uint32_t>(stream);
        const uint32_t dirtyMask = ReadItem<uint32_t>(stream);
        if (count > 0xFFFFu)
            return IsTransportableSize(~uint64_t(0), command);
        dynamic_array<ConstantBufferHandle> handles(kMemTempAlloc);
        dynamic_array<uint32_t> sizes(kMemTempAlloc), offsets(kMemTempAlloc);
        dynamic_array<int> bindPoints(kMemTempAlloc);
        handles.resize_initialized(count);
        sizes.resize_initialized(count);
        offsets.resize_initialized(count);
        bindPoints.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const ClientDeviceConstantBuffer* cell = ReadPointer<ClientDeviceConstantBuffer>(stream);
            handles[i] = cell != nullptr ? cell->handle : ConstantBufferHandle();
            sizes[i] = ReadItem<uint32_t>(stream);
            offsets[i] = ReadItem<uint32_t>(stream);
            bindPoints[i] = ReadItem<int32_t>(stream);
        }
        const uint64_t dataSize = ReadItem<uint64_t>(stream);
        if (!IsTransportableSize(dataSize, command))
            return true;
        uint8_t* data = static_cast<uint8_t*>(GrowTempBuffer(size_t(dataSize)));
        if (!ReadStreamedWhole(stream, data, uint32_t(dataSize)))
            return true;
        device.UpdateComputeConstantBuffers(count, handles.data(), dirtyMask, size_t(dataSize), data, sizes.data(),
                                            offsets.data(), bindPoints.data());
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_SetComputeProgram:
    {
        const ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
        device.SetComputeProgram(cell != nullptr ? cell->handle : ComputeProgramHandle());
        return true;
    }
    case kGfxCmd_UpdateComputeResources:
    {
        using TextureEntry = GfxCmdComputeTexture;
        using InputEntry = GfxCmdComputeInput;
        using OutputEntry = GfxCmdComputeOutput;
        const uint32_t textureCount = ReadItem<uint32_t>(stream);
        const TextureEntry* textures = ReadArray<TextureEntry>(stream, textureCount, command);
        const uint32_t samplerCount = ReadItem<uint32_t>(stream);
        const uint32_t* samplers = ReadArray<uint32_t>(stream, samplerCount, command);
        const uint32_t inputCount = ReadItem<uint32_t>(stream);
        const InputEntry* inputs = ReadArray<InputEntry>(stream, inputCount, command);
        const uint32_t outputCount = ReadItem<uint32_t>(stream);
        const OutputEntry* outputs = ReadArray<OutputEntry>(stream, outputCount, command);
        if ((textures == nullptr && textureCount != 0) || (samplers == nullptr && samplerCount != 0) ||
            (inputs == nullptr && inputCount != 0) || (outputs == nullptr && outputCount != 0))
            return true;
        dynamic_array<TextureID> textureIDs(kMemTempAlloc), outputTextures(kMemTempAlloc);
        dynamic_array<int> textureDims(kMemTempAlloc), textureBinds(kMemTempAlloc), inputBinds(kMemTempAlloc),
            outputDims(kMemTempAlloc);
        dynamic_array<ComputeBufferID> inputBuffers(kMemTempAlloc), outputBuffers(kMemTempAlloc);
        dynamic_array<uint32_t> outputBinds(kMemTempAlloc);
        dynamic_array<int32_t> inputCounters(kMemTempAlloc), outputCounters(kMemTempAlloc);
        for (uint32_t i = 0; i < textureCount; ++i)
        {
            textureIDs.push_back(textures[i].texture);
            textureDims.push_back(textures[i].dimension);
            textureBinds.push_back(textures[i].bindPoint);
        }
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            inputBuffers.push_back(inputs[i].buffer);
            inputBinds.push_back(inputs[i].bindPoint);
            inputCounters.push_back(inputs[i].counter[0]);
            inputCounters.push_back(inputs[i].counter[1]);
        }
        for (uint32_t i = 0; i < outputCount; ++i)
        {
            outputBuffers.push_back(outputs[i].buffer);
            outputTextures.push_back(outputs[i].texture);
            outputDims.push_back(outputs[i].dimension);
            outputBinds.push_back(outputs[i].bindPoint);
            outputCounters.push_back(outputs[i].counter[0]);
            outputCounters.push_back(outputs[i].counter[1]);
        }
        // A counter is two 32-bit words, gathered as such.
        device.UpdateComputeResources(textureCount, textureIDs.data(), textureDims.data(), textureBinds.data(),
                                      samplerCount, samplers, inputCount, inputBuffers.data(), inputBinds.data(),
                                      reinterpret_cast<const ComputeBufferCounter*>(inputCounters.data()), outputCount,
                                      outputBuffers.data(), outputTextures.data(), outputDims.data(),
                                      outputBinds.data(),
                                      reinterpret_cast<const ComputeBufferCounter*>(outputCounters.data()));
        stream.ReadReleaseData();
        return true;
    }
    case kGfxCmd_DispatchComputeProgram:
    {
        const ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
        const uint32_t x = ReadItem<uint32_t>(stream);
        const uint32_t y = ReadItem<uint32_t>(stream);
        const uint32_t z = ReadItem<uint32_t>(stream);
        device.DispatchComputeProgram(cell != nullptr ? cell->handle : ComputeProgramHandle(), x, y, z);
        return true;
    }
    case kGfxCmd_DispatchComputeProgramIndirect:
    {
        const ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        const uint32_t offset = ReadItem<uint32_t>(stream);
        device.DispatchComputeProgram(cell != nullptr ? cell->handle : ComputeProgramHandle(), buffer, offset);
        return true;
    }
    case kGfxCmd_DrawNullGeometry:
    {
        const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
        const int32_t vertexCount = ReadItem<int32_t>(stream);
        device.DrawNullGeometry(topology, vertexCount, ReadItem<int32_t>(stream));
        return true;
    }
    case kGfxCmd_DrawNullGeometryIndirect:
    {
        const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        device.DrawNullGeometryIndirect(topology, buffer, ReadItem<uint32_t>(stream));
        return true;
    }
    case kGfxCmd_DrawIndexedNullGeometry:
    {
        const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
        GfxBuffer* indices = RealBuffer(ReadPointer<ThreadedBuffer>(stream));
        const int32_t a = ReadItem<int32_t>(stream);
        const int32_t b = ReadItem<int32_t>(stream);
        device.DrawIndexedNullGeometry(topology, indices, a, b, ReadItem<int32_t>(stream));
        return true;
    }
    case kGfxCmd_DrawIndexedNullGeometryIndirect:
    {
        const GfxPrimitiveType topology = GfxPrimitiveType(ReadItem<int32_t>(stream));
        GfxBuffer* indices = RealBuffer(ReadPointer<ThreadedBuffer>(stream));
        const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
        device.DrawIndexedNullGeometryIndirect(topology, indices, buffer, ReadItem<uint32_t>(stream));
        return true;
    }
    case kGfxCmd_DestroyGpuProgram:
        device.DestroyGpuProgram(ReadPointer<const GpuProgram>(stream));
        return true;
    case kGfxCmd_SetStereoTarget:
        device.SetStereoTarget(ReadItem<int32_t>(stream));
        return true;
    case kGfxCmd_SetSinglePassStereo:
        device.SetSinglePassStereo(SinglePassStereo(ReadItem<int32_t>(stream)));
        return true;
    case kGfxCmd_SendVRDeviceEvent:
    {
        const GfxCmdPair32 p = ReadItem<GfxCmdPair32>(stream);
        device.SendVRDeviceEvent(p.first, p.second);
        return true;
    }
    case kGfxCmd_ExecuteAsync:
        if (ThreadedStreamBuffer* jobStream = ReadPointer<ThreadedStreamBuffer>(stream))
            m_CurrentStream = jobStream;
        return true;
    case kGfxCmd_ReleaseClientDevice:
        ReleaseClientDevice(ReadPointer<GfxDevice>(stream));
        m_CurrentStream = m_MainStream;
        return true;
    case kGfxCmd_CreateGpuProgram:
        m_ProgramQueue.DequeueAll(device);
        return true;
    case kGfxCmd_SetTextureName:
    {
        const GfxCmdTextureName p = ReadItem<GfxCmdTextureName>(stream);
        if (const char* name = ReadName(stream, p.length, command))
            device.SetTextureName(p.texture, name);
        return true;
    }
    case kGfxCmd_SetRenderSurfaceName:
    case kGfxCmd_SetBufferName:
    case kGfxCmd_SetGpuProgramName:
    {
        const GfxCmdObjectName p = ReadItem<GfxCmdObjectName>(stream);
        const char* name = ReadName(stream, p.length, command);
        if (name == nullptr || p.object == nullptr)
            return true;
        if (command == kGfxCmd_SetRenderSurfaceName)
            device.SetRenderSurfaceName(RealSurface(static_cast<const ClientDeviceRenderSurface*>(p.object)), name);
        else if (command == kGfxCmd_SetBufferName)
            device.SetBufferName(RealBuffer(static_cast<const ThreadedBuffer*>(p.object)), name);
        else
            device.SetGpuProgramName(static_cast<GpuProgram*>(const_cast<void*>(p.object)), name);
        return true;
    }
    case kGfxCmd_SetDisplayTarget:
    {
        // The client answered true without waiting; a refusal is only seen here. Display 0 is the
        // player window, drawn through the main context, which has no display record of its own
        // to set up; a secondary display's refusal is said once, not every frame.
        const uint32_t display = ReadItem<uint32_t>(stream);
        if (!device.SetDisplayTarget(display) && display != 0)
        {
            const uint32_t bit = display < 32 ? 1u << display : 0u;
            if ((m_RefusedDisplays & bit) == 0)
                ErrorString(Format("The graphics device could not render to display %u", display).c_str());
            m_RefusedDisplays |= bit;
        }
        return true;
    }
    case kGfxCmd_AsyncResourceUpload:
    {
        const int32_t timeSlice = ReadItem<int32_t>(stream);
        const int32_t bufferSize = ReadItem<int32_t>(stream);
        device.AsyncResourceUpload(timeSlice, bufferSize, ReadItem<TextureID>(stream));
        return true;
    }
    case kGfxCmd_SyncAsyncResourceUpload:
    {
        const TextureID texture = ReadItem<TextureID>(stream);
        const AsyncFence fence = ReadItem<AsyncFence>(stream);
        device.SyncAsyncResourceUpload(texture, fence, ReadItem<int32_t>(stream));
        return true;
    }
    default:
        return false;
    }
}
