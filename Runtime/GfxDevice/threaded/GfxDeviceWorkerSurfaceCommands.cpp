// The worker's decoders of the commands for render surfaces (GfxDevice.h section 11).
// Each reads its payload in the order the client wrote it (GfxCommandStream.h) and runs it on the
// real device; GfxDeviceWorkerCommands.cpp dispatches to them from the command list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

namespace
{
// CreateColorRenderSurfacePlatform, CreateDepthRenderSurfacePlatform: one payload, one operation each.
bool CreateRenderSurfaceOnDevice(GfxThreadableDevice& device, uint32_t command, ThreadedStreamBuffer& stream)
{
    // All three parts of the payload are read before the proxy is tested, so a null proxy or one
    // without a real surface does not leave unread bytes behind.
    ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream);
    const int32_t format = ReadItem<int32_t>(stream);
    // The description as it was when the command was written: the main thread goes on changing
    // its proxy (load and store actions) while this runs.
    const RenderSurfaceBase description = ReadItem<RenderSurfaceBase>(stream);
    // The real surface comes from an earlier DecodeAllocRenderSurface; this command only describes
    // it and has the device create what lies behind it.
    if (proxy != nullptr && proxy->internalHandle != nullptr)
    {
        RenderSurfaceBase* real = proxy->internalHandle;
        *real = description;
        // Whatever command is not the colour one is treated as depth, so this helper must be
        // called with one of these two only.
        const bool ok = command == kGfxCmd_CreateColorRenderSurfacePlatform
                            ? device.CreateColorRenderSurfacePlatform(real, format)
                            : device.CreateDepthRenderSurfacePlatform(real, format);
        // The main thread sees the failure on its proxy.
        if (!ok)
        {
            // The flag is added to those already set and goes on both objects: the worker's later
            // commands see the real surface, the client its proxy.
            real->createFlags |= kSurfaceCreateFailedPlatform;
            proxy->createFlags |= kSurfaceCreateFailedPlatform;
        }
    }
    stream.ReadReleaseData();
    return true;
}

} // namespace

bool GfxDeviceWorker::DecodeCreateColorRenderSurfacePlatform(ThreadedStreamBuffer& stream)
{
    return CreateRenderSurfaceOnDevice(*m_Device, kGfxCmd_CreateColorRenderSurfacePlatform, stream);
}

bool GfxDeviceWorker::DecodeCreateDepthRenderSurfacePlatform(ThreadedStreamBuffer& stream)
{
    return CreateRenderSurfaceOnDevice(*m_Device, kGfxCmd_CreateDepthRenderSurfacePlatform, stream);
}

// This payload holds no description, unlike those of the create commands. It is taken from the
// proxy when the command runs.
bool GfxDeviceWorker::DecodeAliasRenderSurfacePlatform(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream);
    const TextureID texture = ReadItem<TextureID>(stream);
    if (proxy != nullptr && proxy->internalHandle != nullptr)
    {
        // The real surface has to carry the current description before the device ties it to the
        // texture, so the copy comes first.
        CopySurfaceDescription(proxy);
        device.AliasRenderSurfacePlatform(proxy->internalHandle, texture);
    }
    stream.ReadReleaseData();
    return true;
}

// Has the device destroy what it created for the surface, but leaves both the real surface object
// and the proxy in place. DecodeDeallocRenderSurface frees those later.
bool GfxDeviceWorker::DecodeDestroyRenderSurfacePlatform(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (RenderSurfaceBase* real = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream)))
        device.DestroyRenderSurfacePlatform(real);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDiscardContents(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    RenderSurfaceHandle handle = RealHandle(ReadPointer<ClientDeviceRenderSurface>(stream));
    device.DiscardContents(handle);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeSetRenderTargetsImpl(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Not const, because the client's handles are replaced by real ones in this same structure
    // before it goes to the device.
    GfxRenderTargetSetup setup = ReadItem<GfxRenderTargetSetup>(stream);
    // Bounds the loop that indexes setup.color: a count of -1 becomes 0 and the loop does not run,
    // and a count above the maximum becomes the maximum.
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
    // Depth falls back on its own, so a real colour target can be combined with the back buffer's
    // depth.
    setup.depth = depth != nullptr ? RenderSurfaceHandle(depth) : device.GetBackBufferDepthSurface();
    device.SetRenderTargets(setup);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeResolveColorSurface(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Source and destination are two separate items of the same type. Reading them in one argument
    // list could exchange them unnoticed, since the order of evaluation there is not fixed.
    RenderSurfaceHandle source = RealHandle(ReadPointer<ClientDeviceRenderSurface>(stream));
    RenderSurfaceHandle destination = RealHandle(ReadPointer<ClientDeviceRenderSurface>(stream));
    device.ResolveColorSurface(source, destination);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeResolveDepthIntoTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdSurfacePair p = ReadItem<GfxCmdSurfacePair>(stream);
    device.ResolveDepthIntoTexture(RealHandle(p.first), RealHandle(p.second));
    stream.ReadReleaseData();
    return true;
}

// There is no fallback here as in DecodeSetRenderTargetsImpl: a surface that resolves to null is
// passed on as null, for this command is what sets the back buffer.
bool GfxDeviceWorker::DecodeSetBackBufferColorDepthSurface(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    RenderSurfaceBase* color = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
    RenderSurfaceBase* depth = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
    device.SetBackBufferColorDepthSurface(color, depth);
    return true;
}

bool GfxDeviceWorker::DecodeSetSurfaceFlags(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdSetSurfaceFlags p = ReadItem<GfxCmdSetSurfaceFlags>(stream);
    device.SetSurfaceFlags(RealHandle(p.surface), p.flags, p.keepFlags);
    stream.ReadReleaseData();
    return true;
}

// The first step in a surface's life on the worker: it gives the proxy the real surface that the
// other decoders look up. The client is not signalled, so only commands later in the stream can
// rely on internalHandle.
bool GfxDeviceWorker::DecodeAllocRenderSurface(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream);
    // Read before the proxy is tested, so that the flag leaves the stream in either case.
    const bool color = ReadBool8(stream);
    if (proxy != nullptr)
        proxy->internalHandle = device.AllocRenderSurface(color);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCopyRenderSurfaceDesc(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The destination comes first in the stream, then the source. Both are plain surface pointers,
    // so a swap would compile and copy the wrong way.
    RenderSurfaceBase* destination = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
    RenderSurfaceBase* source = RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream));
    // The copy needs both real surfaces; if one is missing, the destination keeps its description.
    if (destination != nullptr && source != nullptr)
        device.CopyRenderSurfaceDesc(destination, source);
    stream.ReadReleaseData();
    return true;
}

// The last step in a surface's life. Freeing the proxy here, behind the earlier commands that
// still refer to it, means that neither the client nor a later command may use it afterwards.
bool GfxDeviceWorker::DecodeDeallocRenderSurface(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ClientDeviceRenderSurface* proxy = ReadPointer<ClientDeviceRenderSurface>(stream))
    {
        // The real surface goes first, while the proxy that points to it still exists. A proxy
        // that never received one is freed all the same.
        if (proxy->internalHandle != nullptr)
            device.DeallocRenderSurface(proxy->internalHandle);
        TAVLO_DELETE(proxy, kMemGfxThread);
    }
    stream.ReadReleaseData();
    return true;
}
