// The worker's decoders of the commands for lifetime, fixed-function state, matrices, the rasterizer, textures bound
// for drawing, shader properties and programs (GfxDevice.h sections 1 to 5). Each reads its payload in the order the
// client wrote it (GfxCommandStream.h) and runs it on the real device; GfxDeviceWorkerCommands.cpp dispatches to them
// from the command list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

bool GfxDeviceWorker::DecodeInvalidateState(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.InvalidateState();
    return true;
}

bool GfxDeviceWorker::DecodeSetMaxBufferedFrames(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetMaxBufferedFrames(ReadItem<int32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeClear(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdClear clear = ReadItem<GfxCmdClear>(stream);
    device.Clear(clear.clearFlags, clear.color, clear.depth, clear.stencil);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeSetUserBackfaceMode(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Booleans travel in two widths. This one takes 32 bits, while DecodeSetBackfaceMode reads 8;
    // a mismatch with the client would shift everything read after it.
    device.SetUserBackfaceMode(ReadBool32(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetForceCullMode(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetForceCullMode(ReadItem<int32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetInvertProjectionMatrix(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetInvertProjectionMatrix(ReadBool32(stream));
    return true;
}

bool GfxDeviceWorker::DecodeRenderTargetBarrier(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.RenderTargetBarrier();
    return true;
}

// Builds the real state from the description in the proxy and stores it there for
// DecodeSetBlendState. The description is read when the command runs, not when it was written, so
// the client must leave sourceState alone in the meantime. The depth, stencil and raster decoders
// below follow the same pattern.
bool GfxDeviceWorker::DecodeCreateBlendState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // A null proxy creates nothing, and the command still ends with the release below.
    if (ClientDeviceBlendState* proxy = ReadPointer<ClientDeviceBlendState>(stream))
        proxy->internalState = device.CreateBlendState(proxy->sourceState);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCreateDepthState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ClientDeviceDepthState* proxy = ReadPointer<ClientDeviceDepthState>(stream))
        proxy->internalState = device.CreateDepthState(proxy->sourceState);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCreateStencilState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ClientDeviceStencilState* proxy = ReadPointer<ClientDeviceStencilState>(stream))
        proxy->internalState = device.CreateStencilState(proxy->sourceState);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCreateRasterState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ClientDeviceRasterState* proxy = ReadPointer<ClientDeviceRasterState>(stream))
        proxy->internalState = device.CreateRasterState(proxy->sourceState);
    stream.ReadReleaseData();
    return true;
}

// The real state is looked up here on the worker and not by the client, which may write this
// command before the state has been created. Stream order makes up for that: a create command
// written earlier has run by now and filled internalState.
bool GfxDeviceWorker::DecodeSetBlendState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceBlendState* proxy = ReadPointer<ClientDeviceBlendState>(stream);
    // A null proxy is valid and reaches the device as a null state; the other three Set decoders
    // do likewise.
    device.SetBlendState(proxy != nullptr ? proxy->internalState : nullptr);
    return true;
}

bool GfxDeviceWorker::DecodeSetDepthState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceDepthState* proxy = ReadPointer<ClientDeviceDepthState>(stream);
    device.SetDepthState(proxy != nullptr ? proxy->internalState : nullptr);
    return true;
}

bool GfxDeviceWorker::DecodeSetStencilState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceStencilState* proxy = ReadPointer<ClientDeviceStencilState>(stream);
    // The reference value follows the pointer in the stream and is read even when the proxy is
    // null. It has a statement of its own because the order of reads inside an argument list is
    // not fixed.
    const int32_t stencilRef = ReadItem<int32_t>(stream);
    device.SetStencilState(proxy != nullptr ? proxy->internalState : nullptr, stencilRef);
    return true;
}

bool GfxDeviceWorker::DecodeSetRasterState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceRasterState* proxy = ReadPointer<ClientDeviceRasterState>(stream);
    device.SetRasterState(proxy != nullptr ? proxy->internalState : nullptr);
    return true;
}

bool GfxDeviceWorker::DecodeSetSRGBWrite(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetSRGBWrite(ReadBool32(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetWorldMatrix(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetWorldMatrix(ReadMatrix(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetViewMatrix(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetViewMatrix(ReadMatrix(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetProjectionMatrix(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetProjectionMatrix(ReadMatrix(stream));
    return true;
}

// Carries no matrices: the device works from the view and projection it was given by earlier
// commands, so this has to come after them in the stream.
bool GfxDeviceWorker::DecodeUpdateViewProjectionMatrix(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.UpdateViewProjectionMatrix();
    return true;
}

bool GfxDeviceWorker::DecodeSetBackfaceMode(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Eight bits here, unlike the 32-bit booleans of the decoders around it.
    device.SetBackfaceMode(ReadBool8(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetViewport(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetViewport(ReadItem<RectInt>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetScissorRect(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetScissorRect(ReadItem<RectInt>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeDisableScissor(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.DisableScissor();
    return true;
}

bool GfxDeviceWorker::DecodeSetTextures(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdSetTextures header = ReadItem<GfxCmdSetTextures>(stream);
    const GfxTextureParam* textures = ReadArray<GfxTextureParam>(stream, header.count, kGfxCmd_SetTextures);
    // An empty list is a valid call and goes through even with a null array. A count of 3 with a
    // null array means that the array could not be read, and the device's textures are then left
    // as they were.
    if (textures != nullptr || header.count == 0)
        device.SetTextures(header.shaderType, header.count, textures);
    return true;
}

bool GfxDeviceWorker::DecodeSetTextureParams(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdSetTextureParams p = ReadItem<GfxCmdSetTextureParams>(stream);
    device.SetTextureParams(p.texture, p.dimension, p.filter, p.wrap, p.anisoLevel, p.mipBias, p.hasMipMap,
                            p.colorSpace, p.shadowSamplingMode);
    stream.ReadReleaseData();
    return true;
}

// Carries the properties by value: the client's sheet is in the stream as bytes and is rebuilt
// here, so the client can change or free its own once the command is written.
// DecodeSetShaderPropertiesShared passes a pointer instead.
bool GfxDeviceWorker::DecodeSetShaderPropertiesCopied(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const uint64_t size = ReadItem<uint64_t>(stream);
    // The size has 64 bits, but the read below takes 32. Without this check a size of 0x100000010
    // would be cut to 0x10, and the sheet would be rebuilt from the wrong number of bytes.
    if (!IsTransportableSize(size, kGfxCmd_SetShaderPropertiesCopied))
        return true;
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadDataPointer(uint32_t(size), 4));
    ShaderPropertySheet sheet(kMemGfxThread);
    // The device is called only when the bytes were there and the sheet could be rebuilt from
    // them; otherwise its properties remain as they were. The sheet is destroyed when the function
    // ends, so the device must not keep a reference to it.
    if (bytes != nullptr && sheet.SerializeFromExternal(bytes, size_t(size)))
        device.SetShaderPropertiesCopied(sheet);
    return true;
}

bool GfxDeviceWorker::DecodeSetShaderPropertiesShared(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The sheet's reference stays with its owner: sheets are not yet shared by count.
    if (const ShaderPropertySheet* sheet = ReadPointer<const ShaderPropertySheet>(stream))
        device.SetShaderPropertiesShared(*sheet);
    return true;
}

// Sets the programs of all shader stages in one call. Behind the fixed payload comes a size and a
// block of parameter values for each stage that has a program, in stage order.
bool GfxDeviceWorker::DecodeSetShadersMainThread(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    GfxCmdSetShaders shaders = ReadItem<GfxCmdSetShaders>(stream);
    // Starts out as all nulls, so a stage without a program hands the device a null block.
    const uint8_t* values[GfxDevice::kShaderTypeCount] = {};
    for (int stage = 0; stage < GfxDevice::kShaderTypeCount; ++stage)
    {
        // A stage without a program has nothing in the stream, not even a size. With programs in
        // stages 0 and 2 only, the stream holds the size and bytes of stage 0 directly followed by
        // those of stage 2, so reading a size for stage 1 would take the one that belongs to stage
        // 2.
        if (shaders.programs[stage] == nullptr)
            continue;
        const uint32_t size = ReadItem<uint32_t>(stream);
        values[stage] = static_cast<const uint8_t*>(stream.GetReadDataPointer(size, 4));
    }
    // The entries of values were obtained from the stream and not copied, so the device has to use
    // them during this call.
    device.SetShadersThreadable(shaders.programs, shaders.params, values);
    return true;
}

// Going through the stream puts the destruction behind the commands written earlier that may still
// use the program. DecodeDestroyGpuProgram works the same way.
bool GfxDeviceWorker::DecodeDestroySubProgram(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.DestroySubProgram(ReadPointer<Lumivex::SubProgram>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeUpdateConstantBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUpdateConstantBuffer header = ReadItem<GfxCmdUpdateConstantBuffer>(stream);
    const void* data = nullptr;
    // Without data the device still gets the identifier and the size, together with a null
    // pointer. The size then describes no bytes in the stream, which is why it is checked only
    // inside this branch.
    if (header.hasData)
    {
        // Has to come before the cast below, which keeps just the low 32 bits of the size.
        if (!IsTransportableSize(header.size, kGfxCmd_UpdateConstantBuffer))
            return true;
        data = stream.GetReadDataPointer(uint32_t(header.size), 4);
    }
    device.UpdateConstantBuffer(header.id, size_t(header.size), data);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeSetWireframe(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SetWireframe(ReadBool32(stream));
    return true;
}

bool GfxDeviceWorker::DecodeDestroyGpuProgram(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.DestroyGpuProgram(ReadPointer<const GpuProgram>(stream));
    return true;
}

// The command has no payload and serves as a prompt: the requests wait in m_ProgramQueue, and all
// that are there are handled at once. One command can therefore take requests meant for later
// ones, which then find the queue empty, and that is harmless.
bool GfxDeviceWorker::DecodeCreateGpuProgram(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    m_ProgramQueue.DequeueAll(device);
    return true;
}
