// The threaded client's textures, shader properties and programs, buffer contents, render targets
// and readback.
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/SubPrograms.h"

namespace
{
RenderSurfaceBase* RealSurfaceOf(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ClientDeviceRenderSurface*>(surface)->internalHandle : nullptr;
}

RenderSurfaceHandle RealHandleOf(RenderSurfaceHandle handle)
{
    return RenderSurfaceHandle(RealSurfaceOf(handle.object));
}

GfxBuffer* RealBufferOfProxy(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr;
}

// A negative size would read as a huge one on the render thread.
bool IsSendableDataSize(const char* operation, int dataSize)
{
    if (dataSize >= 0)
        return true;
    ErrorString(Format("%s: a negative data size (%d) is not uploaded", operation, dataSize).c_str());
    return false;
}
} // namespace

void GfxDeviceClient::SetTextures(int shaderType, int count, const GfxTextureParam* textures)
{
    if (count < 0 || (count > 0 && textures == nullptr))
        return;
    if (m_Threaded)
    {
        GfxCmdSetTextures header = {shaderType, count};
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetTextures);
        writer.Value(header);
        for (int i = 0; i < count; ++i)
            writer.Value(textures[i]);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->SetTextures(shaderType, count, textures);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                       float mipBias, bool hasMipMap, int colorSpace, int shadowSamplingMode)
{
    if (m_Serializing || m_Threaded)
    {
        GfxCmdSetTextureParams command = {};
        command.texture = texture;
        command.dimension = dimension;
        command.filter = filter;
        command.wrap = wrap;
        command.anisoLevel = anisoLevel;
        command.mipBias = mipBias;
        command.hasMipMap = hasMipMap;
        command.colorSpace = colorSpace;
        command.shadowSamplingMode = shadowSamplingMode;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetTextureParams);
        writer.Value(command);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->SetTextureParams(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, colorSpace,
                                       shadowSamplingMode);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetShaderPropertiesCopied(properties);
        return;
    }
    const size_t size = properties.GetSerializeSize();
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_SetShaderPropertiesCopied);
    writer.Value<uint64_t>(size);
    if (void* target = m_CurrentStream->GetWriteDataPointer(uint32_t(size), 4))
        properties.SerializeTo(static_cast<uint8_t*>(target));
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int shaderImplType, const dynamic_array<uint8_t>& source,
                                              CreateGpuProgramOutput& output)
{
    if (!m_Serializing || IsRealGfxDeviceThreadOwner())
        return m_RealDevice != nullptr ? m_RealDevice->CreateGpuProgram(shaderImplType, source, output) : nullptr;
    if (m_Worker == nullptr || (m_CreateFlags & kCreateJobClient) != 0)
    {
        // A graphics-job client's queue is read only when its work is run: waiting there would never end.
        ErrorString("CreateGpuProgram: this device cannot reach the render thread; no program is made");
        return nullptr;
    }
    GpuProgram* result = nullptr;
    CreateGpuProgramQueue::Command* request =
        m_Worker->GetGpuProgramQueue().Enqueue(shaderImplType, source, output, &result);
    // Always the live queue, also while a display list records: the program is needed now.
    GfxCommandWriter writer(*m_Contexts[0]->stream);
    writer.Command(kGfxCmd_CreateGpuProgram);
    writer.Submit();
    return CreateGpuProgramQueue::WaitAndDestroy(request);
}

void GfxDeviceClient::SetShadersMainThread(const SubPrograms& programs, const ShaderPropertySheet* localProps,
                                           const ShaderPropertySheet* globalProps)
{
    static const ShaderPropertySheet s_EmptySheet(kMemGfxThread);
    const ShaderPropertySheet& local = localProps != nullptr ? *localProps : s_EmptySheet;
    const ShaderPropertySheet& global = globalProps != nullptr ? *globalProps : s_EmptySheet;

    // A threaded client fills the command's record in the stream itself: a record built aside and
    // copied in is read back in wider pieces than it was stored, which waits for the stores to land.
    GfxCmdSetShaders aside;
    GfxCmdSetShaders* command = &aside;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetShadersMainThread);
        command = m_CurrentStream->GetWritePointer<GfxCmdSetShaders>();
        if (command == nullptr)
            command = &aside;
    }
    // Each stage's parameters kept here too: reading them back from the record would wait the same way.
    const GpuProgramParameters* stageParams[kShaderTypeCount];
    DisplayListContext& context = *m_CurrentContext;
    for (bool& active : context.stageActive)
        active = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const Lumivex::SubProgram* subProgram = programs[stage];
        GpuProgram* program = subProgram != nullptr ? subProgram->GetGpuProgram() : nullptr;
        stageParams[stage] = program != nullptr ? &subProgram->GetParams() : nullptr;
        command->programs[stage] = program;
        command->params[stage] = stageParams[stage];
        if (program == nullptr)
            continue;
        // A later stage rewrites its own flag; one program for both vertex and fragment sets both.
        context.stageActive[stage] = program->m_StageKind == stage;
        if (program->m_StageKind == GpuProgram::kStageKindAll)
        {
            context.stageActive[1] = true;
            context.stageActive[2] = true;
        }
    }
    UpdateShadersActive(context.stageActive);
    context.shaderStateRecorded = true;

    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return;
        if (!m_RealDevice->UsesThreadableShaders())
        {
            m_RealDevice->SetShadersMainThread(programs, &local, &global);
            return;
        }
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        GpuProgram* realPrograms[kShaderTypeCount];
        const GpuProgramParameters* params[kShaderTypeCount];
        const uint8_t* data[kShaderTypeCount];
        GraphicsHelper::PrepareShaderParameterBuffer(buffer, realPrograms, params, data, programs, local, global);
        m_RealDevice->SetShadersThreadable(realPrograms, params, data);
        return;
    }

    // From here on the values may grow (and move) a recording stream: the record is not touched again.
    GfxCommandWriter writer(*m_CurrentStream);
    dynamic_array<uint8_t>& values = m_ShaderValues;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (stageParams[stage] == nullptr)
            continue;
        values.clear();
        bool usedDefaultTexture = false;
        const GpuProgramParameters& params = *stageParams[stage];
        if (m_IsRecording)
        {
            // A replay patches the values it did not take from the local sheet, at their place in the list.
            const size_t valuesStart = size_t(m_CurrentStream->GetCurrentSize()) + sizeof(uint32_t);
            params.PrepareValues(local, global, values, valuesStart, &context.patchInfo, &usedDefaultTexture);
        }
        else
            params.PrepareValues(local, global, values, 0, nullptr, nullptr);
        writer.Value<uint32_t>(uint32_t(values.size()));
        if (void* target = m_CurrentStream->GetWriteDataPointer(uint32_t(values.size()), 4))
            memcpy(target, values.data(), values.size());
    }
}

void GfxDeviceClient::DestroySubProgram(Lumivex::SubProgram* subProgram)
{
    if (m_Threaded)
    {
        m_CurrentContext->notRecordable = true;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DestroySubProgram);
        writer.Pointer(subProgram);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroySubProgram(subProgram);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                      int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                      int colorSpace)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                          uploadFlags, usageMode, colorSpace);
        return;
    }
    if (!IsSendableDataSize("UploadTexture2D", dataSize))
        return;
    m_CurrentContext->notRecordable = true;
    GfxCmdUploadTexture2D command = {};
    command.texture = texture;
    command.dimension = dimension;
    command.dataSize = dataSize;
    command.width = width;
    command.height = height;
    command.format = format;
    command.mipCount = mipCount;
    command.uploadFlags = uploadFlags;
    command.usageMode = usageMode;
    command.colorSpace = colorSpace;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadTexture2D);
    writer.Value(command);
    writer.BufferData(data, uint32_t(dataSize), (uploadFlags & 1) != 0);
    writer.Submit();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, int format, int colorSpace)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                 colorSpace);
        return;
    }
    if (!IsSendableDataSize("UploadTextureSubData2D", dataSize))
        return;
    m_CurrentContext->notRecordable = true;
    GfxCmdUploadTextureSubData2D command = {};
    command.texture = texture;
    command.dataSize = dataSize;
    command.mipLevel = mipLevel;
    command.x = x;
    command.y = y;
    command.width = width;
    command.height = height;
    command.format = format;
    command.colorSpace = colorSpace;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadTextureSubData2D);
    writer.Value(command);
    // The caller may reuse its bytes at once: sub-data never goes by pointer.
    writer.BufferData(data, uint32_t(dataSize), false);
    writer.Submit();
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                            colorSpace);
        return;
    }
    if (!IsSendableDataSize("UploadTextureCube", dataSize))
        return;
    m_CurrentContext->notRecordable = true;
    GfxCmdUploadTextureCube command = {};
    command.texture = texture;
    command.dataSize = dataSize;
    command.faceDataSize = faceDataSize;
    command.size = size;
    command.format = format;
    command.mipCount = mipCount;
    command.uploadFlags = uploadFlags;
    command.colorSpace = colorSpace;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadTextureCube);
    writer.Value(command);
    writer.BufferData(data, uint32_t(dataSize), (uploadFlags & 1) != 0);
    writer.Submit();
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    if (!IsSendableDataSize("UploadTexture3D", dataSize))
        return;
    m_CurrentContext->notRecordable = true;
    GfxCmdUploadTexture3D command = {};
    command.texture = texture;
    command.dataSize = dataSize;
    command.width = width;
    command.height = height;
    command.depth = depth;
    command.format = format;
    command.mipCount = mipCount;
    command.uploadFlags = uploadFlags;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadTexture3D);
    writer.Value(command);
    writer.BufferData(data, uint32_t(dataSize), (uploadFlags & 1) != 0);
    writer.Submit();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // A graphics job of this frame may still read the texture.
    GfxDeviceWaitForAllRenderJobsToComplete();
    if (m_Serializing || m_Threaded)
    {
        m_CurrentContext->notRecordable = true;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DeleteTexture);
        writer.Value(texture);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DeleteTexture(texture);
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                   const void* data, uint32_t flags)
{
    if (buffer == nullptr)
        return;
    // The client's proxy answers size, mode and label queries itself.
    buffer->SetBufferInfo(mode, label, size);
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateBuffer(RealBufferOfProxy(buffer), mode, label, size, data, flags);
        return;
    }
    if (data != nullptr && uint64_t(size) > 0x7FFFFFFFu)
    {
        ErrorString(
            Format("UpdateBuffer: %zu bytes are more than one command can carry; nothing is sent", size).c_str());
        return;
    }
    GfxCmdUpdateBuffer command = {};
    command.buffer = static_cast<ThreadedBuffer*>(buffer);
    command.mode = mode;
    command.label = label;
    command.size = size;
    // The caller's bytes are free again once this returns: always by value.
    command.flags = flags & ~1u;
    command.hasData = data != nullptr ? 1u : 0u;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UpdateBuffer);
    writer.Value(command);
    if (data != nullptr)
        writer.BufferData(data, uint32_t(size), false);
    writer.Submit();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    const size_t bufferSize = buffer->GetBufferSize();
    if (offset == 0 && size == 0)
        size = bufferSize;
    if (!m_Threaded)
        return m_RealDevice != nullptr ? m_RealDevice->BeginBufferWrite(RealBufferOfProxy(buffer), offset, size)
                                       : nullptr;
    if (offset > bufferSize || size > bufferSize - offset || size > 0x7FFFFFFFu)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    m_WriteStaging.resize_uninitialized(size);
    m_WriteBuffer = buffer;
    m_WriteOffset = offset;
    return m_WriteStaging.data();
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndBufferWrite(RealBufferOfProxy(buffer), bytesWritten);
        return;
    }
    if (buffer != m_WriteBuffer)
    {
        ErrorString("EndBufferWrite without a matching BeginBufferWrite is ignored");
        return;
    }
    if (bytesWritten > m_WriteStaging.size())
        bytesWritten = m_WriteStaging.size();
    if (bytesWritten > 0)
    {
        GfxCmdEndBufferWrite command = {};
        command.buffer = static_cast<ThreadedBuffer*>(buffer);
        command.offset = m_WriteOffset;
        command.size = bytesWritten;
        GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
        writer.Command(kGfxCmd_EndBufferWrite);
        writer.Value(command);
        writer.BufferData(m_WriteStaging.data(), uint32_t(bytesWritten), false);
        writer.Submit();
    }
    m_WriteStaging.clear();
    m_WriteBuffer = nullptr;
    m_WriteOffset = 0;
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    // No command: the render thread asks the real device for the real declaration on first use.
    return m_VertexDeclarationCache != nullptr ? m_VertexDeclarationCache->GetVertexDecl(channels) : nullptr;
}

void GfxDeviceClient::DestroyVertexDeclarations()
{
    if (m_VertexDeclarationCache != nullptr)
    {
        m_VertexDeclarationCache->TryCommit();
        m_VertexDeclarationCache->Release();
    }
    m_VertexDeclarationCache = nullptr;
}

void GfxDeviceClient::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    const int colorCount = setup.colorCount < 0                            ? 0
                           : setup.colorCount > kMaxSupportedRenderTargets ? int(kMaxSupportedRenderTargets)
                                                                           : setup.colorCount;
    // Targets switched away from while holding cleared or drawn contents.
    if (m_Stats.IsInsideFrame())
    {
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        {
            RenderSurfaceBase* next = i < colorCount ? setup.color[i].object : nullptr;
            ClientDeviceRenderSurface* active = static_cast<ClientDeviceRenderSurface*>(m_ActiveColor[i].object);
            if (active != nullptr && active != next && active->resolveTracking != 0)
                active->resolveTracking = 3;
        }
        ClientDeviceRenderSurface* activeDepth = static_cast<ClientDeviceRenderSurface*>(m_ActiveDepth.object);
        if (activeDepth != nullptr && activeDepth != setup.depth.object && activeDepth->resolveTracking != 0)
            activeDepth->resolveTracking = 3;
    }
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < colorCount ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = colorCount;
    const RenderSurfaceBase* color0 = m_ActiveColor[0].object;
    const RenderSurfaceBase* depth0 = m_ActiveDepth.object;
    if (color0 != nullptr && !color0->backBuffer && depth0 != nullptr &&
        (color0->width != depth0->width || color0->height != depth0->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetRenderTargetsImpl);
        writer.Value(setup);
        writer.Submit();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    GfxRenderTargetSetup real = setup;
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceBase* surface = RealSurfaceOf(setup.color[i].object);
        real.color[i] = surface != nullptr ? RenderSurfaceHandle(surface) : m_RealDevice->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealSurfaceOf(setup.depth.object);
    real.depth = depth != nullptr ? RenderSurfaceHandle(depth) : m_RealDevice->GetBackBufferDepthSurface();
    m_RealDevice->SetRenderTargets(real);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (index < 0 || index >= kMaxSupportedRenderTargets || m_ActiveColor[index].object == nullptr)
        return m_BackBufferColor;
    return m_ActiveColor[index];
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth.object != nullptr ? m_ActiveDepth : m_BackBufferDepth;
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_ResolveColorSurface);
        writer.Pointer(source.object);
        writer.Pointer(destination.object);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->ResolveColorSurface(RealHandleOf(source), RealHandleOf(destination));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& handle)
{
    if (handle.object == nullptr)
        return;
    static_cast<ClientDeviceRenderSurface*>(handle.object)->resolveTracking = 0;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DiscardContents);
        writer.Pointer(handle.object);
        writer.Submit();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    RenderSurfaceHandle real = RealHandleOf(handle);
    m_RealDevice->DiscardContents(real);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_DestroyRenderSurfacePlatform);
        writer.Pointer(surface);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        if (RenderSurfaceBase* real = RealSurfaceOf(surface))
            m_RealDevice->DestroyRenderSurfacePlatform(real);
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags)
{
    if (m_Threaded)
    {
        GfxCmdSetSurfaceFlags command = {};
        command.surface = static_cast<ClientDeviceRenderSurface*>(surface.object);
        command.flags = flags;
        command.keepFlags = keepFlags;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetSurfaceFlags);
        writer.Value(command);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->SetSurfaceFlags(RealHandleOf(surface), flags, keepFlags);
}

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (!m_Threaded)
        return m_RealDevice != nullptr && m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    if ((m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString("A graphics-job device cannot wait for the render thread; CaptureScreenshot is not sent");
        return false;
    }
    bool result = false;
    GfxCmdCaptureScreenshot command = {left, bottom, width, height, rgba32, &result};
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_CaptureScreenshot);
    writer.Value(command);
    writer.Submit();
    WaitForSignal();
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    if (!m_Threaded)
        return m_RealDevice != nullptr && m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    if ((m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString("A graphics-job device cannot wait for the render thread; ReadbackImage is not sent");
        return false;
    }
    bool result = false;
    GfxCmdReadbackImage command = {&image, left, bottom, width, height, destX, destY, &result};
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ReadbackImage);
    writer.Value(command);
    writer.Submit();
    WaitForSignal();
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (m_Threaded)
    {
        GfxCmdGrabIntoRenderTexture command = {};
        command.color = static_cast<ClientDeviceRenderSurface*>(color.object);
        command.depth = static_cast<ClientDeviceRenderSurface*>(depth.object);
        command.x = x;
        command.y = y;
        command.width = width;
        command.height = height;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_GrabIntoRenderTexture);
        writer.Value(command);
        writer.Submit();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->GrabIntoRenderTexture(RealHandleOf(color), RealHandleOf(depth), x, y, width, height);
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    if (m_RealDevice == nullptr)
        return;
    ClientDeviceRenderSurface* color = static_cast<ClientDeviceRenderSurface*>(m_BackBufferColor.object);
    ClientDeviceRenderSurface* depth = static_cast<ClientDeviceRenderSurface*>(m_BackBufferDepth.object);
    if (!m_Threaded)
    {
        m_RealDevice->SetActiveContext(context);
        if (color != nullptr)
            color->internalHandle = m_RealDevice->GetBackBufferColorSurface().object;
        if (depth != nullptr)
            depth->internalHandle = m_RealDevice->GetBackBufferDepthSurface().object;
        return;
    }
    if ((m_CreateFlags & kCreateJobClient) != 0)
        return; // the main client carries context changes
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_SetActiveContext);
    writer.Pointer(context);
    writer.Pointer(color);
    writer.Pointer(depth);
    writer.Submit();
    WaitForSignal();
}

void GfxDeviceClient::BeforeDrawCall()
{
    if (m_Stats.IsInsideFrame())
        MarkActiveTargets(true, true, 2);
    // Threaded, the render thread's draw does its own preparation.
    if (!m_Threaded && m_RealDevice != nullptr)
        m_RealDevice->BeforeDrawCall();
}

void GfxDeviceClient::ReloadResources()
{
    if (!m_Threaded && m_RealDevice != nullptr)
        m_RealDevice->ReloadResources();
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return TAVLO_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this);
}
