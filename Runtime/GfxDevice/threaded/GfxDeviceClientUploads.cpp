// The client's asynchronous texture uploads and back-buffer surfaces.
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/Textures/AsyncFence.h"

namespace
{
// Maps a client surface to the real device's surface behind it. Null stays null, so either
// back-buffer argument may be absent. The cast is unchecked: a non-null argument must really be a
// ClientDeviceRenderSurface.
RenderSurfaceBase* BackBufferRealSurface(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ClientDeviceRenderSurface*>(surface)->internalHandle : nullptr;
}
} // namespace

void GfxDeviceClient::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, TextureID waitFor)
{
    // Without a render thread the call goes straight to the real device and returns, so nothing
    // enters the stream; with no real device either, it does nothing.
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->AsyncResourceUpload(timeSliceMs, bufferSizeMB, waitFor);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    // The identifier comes first and the values follow without tags, so their order and types are
    // a contract with the decoder that reads them back.
    writer.Command(kGfxCmd_AsyncResourceUpload);
    writer.Value<int32_t>(timeSliceMs);
    writer.Value<int32_t>(bufferSizeMB);
    writer.Value<TextureID>(waitFor);
    writer.Submit();
}

void GfxDeviceClient::SyncAsyncResourceUpload(TextureID texture, const AsyncFence& fence, int bufferSizeMB)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SyncAsyncResourceUpload(texture, fence, bufferSizeMB);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SyncAsyncResourceUpload);
    writer.Value<TextureID>(texture);
    writer.Value<AsyncFence>(fence);
    writer.Value<int32_t>(bufferSizeMB);
    writer.Submit();
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
        writer.Command(kGfxCmd_SetBackBufferColorDepthSurface);
        // The stream carries the client surfaces themselves; only the direct path below unwraps
        // them here.
        writer.Pointer(color);
        writer.Pointer(depth);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBackBufferColorDepthSurface(BackBufferRealSurface(color), BackBufferRealSurface(depth));
    // The client's back-buffer surfaces take the descriptions and keep their own real surfaces
    // (the real device gave its back buffer the new descriptions itself).
    for (RenderSurfaceHandle* own : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        const RenderSurfaceBase* from = own == &m_BackBufferColor ? color : depth;
        ClientDeviceRenderSurface* target = static_cast<ClientDeviceRenderSurface*>(own->object);
        // A null argument leaves that surface's description as it was: with color set and depth
        // null, only m_BackBufferColor is updated.
        if (from == nullptr || target == nullptr)
            continue;
        *static_cast<RenderSurfaceBase*>(target) = *from;
        // Set after the base-part copy, so the target ends up marked as a back buffer whatever the
        // source carried.
        target->backBuffer = true;
    }
}
