// The worker's decoders of the commands for frames and presentation, immediate-mode geometry, recording and readback,
// statistics and debugging names (GfxDevice.h sections 13 to 16). Each reads its payload in the order the client wrote
// it (GfxCommandStream.h) and runs it on the real device; GfxDeviceWorkerCommands.cpp dispatches to them from the
// command list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

namespace
{
// SetRenderSurfaceName, SetBufferName, SetGpuProgramName: one payload, one operation each.
bool SetObjectNameOnDevice(GfxThreadableDevice& device, uint32_t command, ThreadedStreamBuffer& stream)
{
    // The name's characters follow the fixed payload, so both are read before the null checks
    // below. A command that turns out to name nothing has still been taken off the stream up to
    // where the next one begins.
    const GfxCmdObjectName p = ReadItem<GfxCmdObjectName>(stream);
    const char* name = ReadName(stream, p.length, command);
    // A name that could not be read or a null object skips the naming and still returns true.
    if (name == nullptr || p.object == nullptr)
        return true;
    // The payload carries an untyped pointer, and the command alone tells which type it is cast
    // back to. Surfaces and buffers arrive as client proxies and are resolved to the real object
    // first; a GPU program is passed on as it is. The last branch takes whatever command is not
    // one of the first two, so a further kind of object needs a branch of its own before it.
    if (command == kGfxCmd_SetRenderSurfaceName)
        device.SetRenderSurfaceName(RealSurface(static_cast<const ClientDeviceRenderSurface*>(p.object)), name);
    else if (command == kGfxCmd_SetBufferName)
        device.SetBufferName(RealBuffer(static_cast<const ThreadedBuffer*>(p.object)), name);
    else
        device.SetGpuProgramName(static_cast<GpuProgram*>(const_cast<void*>(p.object)), name);
    return true;
}

} // namespace

bool GfxDeviceWorker::DecodeBeginFrame(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.BeginFrame();
    return true;
}

bool GfxDeviceWorker::DecodeEndFrame(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.EndFrame();
    return true;
}

// Presents, signals the event if the client asked for it, and then publishes the frame number. The
// number is stored after PresentFrame has returned, so a thread that polls m_LastPresentedFrame
// does not see a frame counted before its present call is done.
bool GfxDeviceWorker::DecodePresentFrame(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdPresentFrame p = ReadItem<GfxCmdPresentFrame>(stream);
    // The channel word is in the stream only when withChannels is set. Reading it without the flag
    // would take four bytes of the next command, and skipping it with the flag set would leave
    // them to be decoded as one.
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

// The answer travels back through a pointer into the client's memory. It is written before Signal,
// so a client that waits for the signal finds it in place.
bool GfxDeviceWorker::DecodeHandleInvalidState(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    bool* result = ReadPointer<bool>(stream);
    const bool ok = device.HandleInvalidState();
    if (result != nullptr)
        *result = ok;
    // The signal lies outside the null check: a client that passed no result pointer is released
    // as well.
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeFlush(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.Flush();
    stream.ReadReleaseData();
    return true;
}

// Signal must follow FinishRendering. Swapped, the client would go on while the device was still
// finishing.
bool GfxDeviceWorker::DecodeFinishRendering(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.FinishRendering();
    Signal();
    return true;
}

// Nothing is read here. The stream goes to InsertCPUFence untouched, which does its own decoding.
bool GfxDeviceWorker::DecodeInsertCPUFence(ThreadedStreamBuffer& stream)
{
    InsertCPUFence(stream);
    return true;
}

bool GfxDeviceWorker::DecodeImmediateVertex(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdVector3 v = ReadItem<GfxCmdVector3>(stream);
    device.ImmediateVertex(v.x, v.y, v.z);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeImmediateNormal(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdVector3 v = ReadItem<GfxCmdVector3>(stream);
    device.ImmediateNormal(v.x, v.y, v.z);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeImmediateColor(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdVector4 v = ReadItem<GfxCmdVector4>(stream);
    device.ImmediateColor(v.x, v.y, v.z, v.w);
    stream.ReadReleaseData();
    return true;
}

// Unlike DecodeImmediateTexCoord, this payload has no unit, because the one coordinate is meant
// for all of them. The two payloads therefore differ in size and can't share a decoder.
bool GfxDeviceWorker::DecodeImmediateTexCoordAll(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdVector3 v = ReadItem<GfxCmdVector3>(stream);
    device.ImmediateTexCoordAll(v.x, v.y, v.z);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeImmediateTexCoord(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdImmediateTexCoord v = ReadItem<GfxCmdImmediateTexCoord>(stream);
    device.ImmediateTexCoord(v.unit, v.x, v.y, v.z);
    stream.ReadReleaseData();
    return true;
}

// Opens a run of immediate-mode geometry; the vertex, normal, colour and coordinate decoders above
// feed it one command at a time until DecodeImmediateEnd.
bool GfxDeviceWorker::DecodeImmediateBegin(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdImmediateBegin p = ReadItem<GfxCmdImmediateBegin>(stream);
    // As in DecodePresentFrame, the channel word follows only when the flag is set. Without it the
    // device gets an explicit null for the channels.
    if (p.withChannels)
    {
        // The device receives the address of this local, which is gone at the end of the block, so
        // ImmediateBegin has to take what it needs before it returns.
        const ChannelAssigns channels = ChannelsFromWord(ReadItem<uint32_t>(stream));
        device.ImmediateBegin(GfxPrimitiveType(p.topology), &channels);
    }
    else
        device.ImmediateBegin(GfxPrimitiveType(p.topology), nullptr);
    return true;
}

bool GfxDeviceWorker::DecodeImmediateEnd(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.ImmediateEnd();
    stream.ReadReleaseData();
    return true;
}

// The pixels and result pointers lead to memory that the client provides, so that memory has to
// stay valid until Signal is sent. Both the capture and the success flag come before the signal
// for the same reason.
bool GfxDeviceWorker::DecodeCaptureScreenshot(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdCaptureScreenshot p = ReadItem<GfxCmdCaptureScreenshot>(stream);
    const bool ok = device.CaptureScreenshot(p.left, p.bottom, p.width, p.height, p.pixels);
    if (p.result != nullptr)
        *p.result = ok;
    stream.ReadReleaseData();
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeReadbackImage(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdReadbackImage p = ReadItem<GfxCmdReadbackImage>(stream);
    // The null test comes first and stops the evaluation, so a missing image is not dereferenced.
    // It counts as a failed readback: false is written to the result, and the client is still
    // signalled.
    const bool ok =
        p.image != nullptr && device.ReadbackImage(*p.image, p.left, p.bottom, p.width, p.height, p.destX, p.destY);
    if (p.result != nullptr)
        *p.result = ok;
    Signal();
    return true;
}

// The payload names the target by its client proxies; RealHandle turns them into handles that the
// real device knows.
bool GfxDeviceWorker::DecodeGrabIntoRenderTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdGrabIntoRenderTexture p = ReadItem<GfxCmdGrabIntoRenderTexture>(stream);
    device.GrabIntoRenderTexture(RealHandle(p.color), RealHandle(p.depth), p.x, p.y, p.width, p.height);
    stream.ReadReleaseData();
    return true;
}

// Switches the context and then refreshes the client's two back buffer proxies, which would
// otherwise go on pointing at the surfaces of the context before. The client is signalled once
// both are up to date.
bool GfxDeviceWorker::DecodeSetActiveContext(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    void* context = ReadPointer<void>(stream);
    ClientDeviceRenderSurface* color = ReadPointer<ClientDeviceRenderSurface>(stream);
    ClientDeviceRenderSurface* depth = ReadPointer<ClientDeviceRenderSurface>(stream);
    // The back buffer surfaces are asked for after the switch, since they are those of the context
    // that is now active.
    device.SetActiveContext(context);
    // The colour and depth proxies are tested separately, so a client may pass one and leave the
    // other null.
    if (color != nullptr)
        color->internalHandle = device.GetBackBufferColorSurface().object;
    if (depth != nullptr)
        depth->internalHandle = device.GetBackBufferDepthSurface().object;
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeResetFrameStats(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.ResetFrameStats();
    return true;
}

// Opens the measured stretch that DecodeEndFrameStats closes. The stream's wait time is a running
// total, so its value at the start is kept to find the share of this frame later.
bool GfxDeviceWorker::DecodeBeginFrameStats(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.GetFrameStats().BeginFrameStats();
    m_ReaderWaitAtFrameStart = stream.GetReaderWaitTime();
    return true;
}

bool GfxDeviceWorker::DecodeEndFrameStats(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The stretch is closed first and the waiting is taken out afterwards. With a running wait
    // total of 12 at the start of the frame and 15 at its end, 3 is excluded.
    device.GetFrameStats().EndRenderFrameStats();
    // Time spent waiting for commands is not render time.
    device.GetFrameStats().ExcludeRenderWaitTime(stream.GetReaderWaitTime() - m_ReaderWaitAtFrameStart);
    return true;
}

bool GfxDeviceWorker::DecodeSaveDrawStats(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.SaveDrawStats();
    return true;
}

bool GfxDeviceWorker::DecodeRestoreDrawStats(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.RestoreDrawStats();
    return true;
}

// Publishes the device's statistics as a copy in m_FrameStats. Readers of the copy have to hold
// m_StatsLock too, or they could see it half written.
bool GfxDeviceWorker::DecodeSynchronizeStats(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    m_StatsLock.Lock();
    // Texture usage is accumulated before the copy is made, so that the published figures include
    // it.
    device.GetFrameStats().AccumulateUsedTextureUsage();
    m_FrameStats = device.GetFrameStats();
    m_StatsLock.Unlock();
    return true;
}

bool GfxDeviceWorker::DecodeSetGlobalDepthBias(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The two floats are read in separate statements on purpose. C++ does not fix the order in
    // which call arguments are evaluated, so reading both inside the call could swap bias and
    // slope.
    const float bias = ReadItem<float>(stream);
    const float slope = ReadItem<float>(stream);
    device.SetGlobalDepthBias(bias, slope);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeSwapDynamicVBOBuffers(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.SwapDynamicVBOBuffers(ReadItem<uint32_t>(stream));
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDisplayListCall(ThreadedStreamBuffer& stream)
{
    CallDisplayList(stream);
    return true;
}

bool GfxDeviceWorker::DecodeEndDisplayList(ThreadedStreamBuffer&)
{
    EndDisplayList();
    return true;
}

// Named from the client's side: the client handing the device back means the worker takes it.
bool GfxDeviceWorker::DecodeReleaseThreadOwnership(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    // Ownership is taken and recorded before the signal, so the client does not go on until the
    // worker holds the device.
    device.AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    Signal();
    return true;
}

// The mirror image of DecodeReleaseThreadOwnership: the client wants the device, so the worker
// lets go of it. The release has to precede Signal, or the client could try to take a device that
// the worker still owns.
bool GfxDeviceWorker::DecodeAcquireThreadOwnership(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.ReleaseThreadOwnership();
    Signal();
    return true;
}

// Textures are named by an identifier that the device takes directly, with no proxy to resolve, so
// this does not go through SetObjectNameOnDevice.
bool GfxDeviceWorker::DecodeSetTextureName(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdTextureName p = ReadItem<GfxCmdTextureName>(stream);
    if (const char* name = ReadName(stream, p.length, kGfxCmd_SetTextureName))
        device.SetTextureName(p.texture, name);
    return true;
}

// The command constant passed on here selects the branch in SetObjectNameOnDevice and is handed to
// ReadName as well; it must be the command that this decoder is dispatched for.
bool GfxDeviceWorker::DecodeSetRenderSurfaceName(ThreadedStreamBuffer& stream)
{
    return SetObjectNameOnDevice(*m_Device, kGfxCmd_SetRenderSurfaceName, stream);
}

bool GfxDeviceWorker::DecodeSetBufferName(ThreadedStreamBuffer& stream)
{
    return SetObjectNameOnDevice(*m_Device, kGfxCmd_SetBufferName, stream);
}

bool GfxDeviceWorker::DecodeSetGpuProgramName(ThreadedStreamBuffer& stream)
{
    return SetObjectNameOnDevice(*m_Device, kGfxCmd_SetGpuProgramName, stream);
}
