// The threaded client's remaining forwarded operations: inverted projection and view-projection,
// constant buffers and program destruction, surface descriptions and mips, native textures,
// texture copies and sparse textures, shared-data releases, recovery, immediate mode, depth bias,
// resolve tracking, native pointers and markers.
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

namespace
{
// The cast is unchecked, so a surface passed here must be one of the client's own objects, never a
// real device's surface. Null passes through as null, which lets callers test the result.
ClientDeviceRenderSurface* ForwardedClientSurface(RenderSurfaceBase* surface)
{
    return static_cast<ClientDeviceRenderSurface*>(surface);
}

// A surface's width or height as the client knows it: its description's, else (back buffers carry
// their size only there) the real surface's. Behind the render thread the real surface is the
// worker's: a device that sizes its back buffer there answers for it instead.
int ForwardedSurfaceExtent(RenderSurfaceHandle handle, bool width, const GfxDevice* threadedReal)
{
    // The sources are tried in order and the first one that answers wins. With a description of 0
    // by 0, a real surface 1920 wide and a device sharing 1280 by 720, a threaded caller asking
    // for the width gets 1280. With no threaded device passed, the same call gets 1920.
    if (!handle.IsValid())
        return 0;
    const int own = width ? handle.object->width : handle.object->height;
    if (own != 0)
        return own;
    // A zero extent counts as not known here, so the lookup goes on to the real surface. Without
    // one the answer is 0, the same as for an invalid handle.
    const RenderSurfaceBase* real = ClientDeviceRenderSurface::RealOf(handle.object);
    if (real == nullptr)
        return 0;
    int sharedWidth = 0, sharedHeight = 0;
    if (threadedReal != nullptr && threadedReal->GetSharedBackBufferSize(sharedWidth, sharedHeight))
        return width ? sharedWidth : sharedHeight;
    return width ? real->width : real->height;
}
} // namespace

// Changes the client's own state first and then sends one command for the whole change. An
// unchanged value returns early and costs no command.
void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    // While this flag is up, UpdateViewProjectionMatrix still recomputes the client's matrices but
    // sends nothing. If the base setter calls back into it, the render thread would otherwise get
    // an extra update ahead of the inversion command that follows.
    m_InBaseMatrixUpdate = true;
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_InBaseMatrixUpdate = false;
    SendInvertProjectionMatrixCommand(enable);
}

void GfxDeviceClient::SendInvertProjectionMatrixCommand(bool enable)
{
    // m_Threaded is false in an unthreaded client and also while this thread has borrowed the
    // device through AcquireThreadOwnership. In both cases the real device is called directly.
    // Otherwise the call becomes a command that the render thread replays in stream order.
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetInvertProjectionMatrix);
        writer.Bool32(enable);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetInvertProjectionMatrix(enable);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    // The test comes after the base call on purpose: a nested update must still refresh the
    // client's matrices, and just the forwarding is left out.
    if (m_InBaseMatrixUpdate)
        return;
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_UpdateViewProjectionMatrix);
    else if (m_RealDevice != nullptr)
        m_RealDevice->UpdateViewProjectionMatrix();
}

void GfxDeviceClient::RenderTargetBarrier()
{
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_RenderTargetBarrier);
    else if (m_RealDevice != nullptr)
        m_RealDevice->RenderTargetBarrier();
}

// No command is written. The value is kept on the client and in the current context, which is null
// once the queues have been released.
void GfxDeviceClient::SetStencilRefWhenStencilWasSkipped(int stencilRef)
{
    m_StencilRefWhenSkipped = stencilRef;
    if (m_CurrentContext != nullptr)
        m_CurrentContext->stencilRef = stencilRef;
}

void GfxDeviceClient::AddSetPassStat()
{
    // Tests m_Serializing, not m_Threaded, so the command goes into the stream even while this
    // thread has borrowed the device. The count therefore keeps its place among the commands
    // already written.
    if (m_Serializing)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_AddSetPassStat);
    else if (m_RealDevice != nullptr)
        m_RealDevice->AddSetPassStat();
}

void GfxDeviceClient::SetNextDrawCallType(int type)
{
    // As with AddSetPassStat, the type stays in the stream during a borrow instead of going
    // straight to the real device.
    if (m_Serializing)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetNextDrawCallType);
        writer.Value<int32_t>(int32_t(type));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetNextDrawCallType(type);
}

// The threaded path copies the bytes into the stream after the record, so the caller may reuse its
// memory as soon as this returns. The direct path hands the caller's pointer to the real device.
void GfxDeviceClient::UpdateConstantBuffer(int id, size_t size, const void* data)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateConstantBuffer(id, size, data);
        return;
    }
    // The payload length is narrowed to 32 bits further down, so the size is checked while it is
    // still whole. 0x7FFFFFFF bytes pass and 0x80000000 are refused before anything is written,
    // which keeps a half-written command out of the stream. Without data there is no payload, and
    // the size goes out unchecked in the record.
    if (data != nullptr && uint64_t(size) > 0x7FFFFFFFu)
    {
        ErrorString(Format("UpdateConstantBuffer: %zu bytes are more than one command can carry; nothing is sent", size)
                        .c_str());
        return;
    }
    GfxCmdUpdateConstantBuffer command = {};
    command.id = id;
    command.size = size;
    // Tells the reader whether payload bytes follow the record. It must agree with the condition
    // on the Bytes call below, or the reader would take payload for the next command.
    command.hasData = data != nullptr;
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_UpdateConstantBuffer);
    writer.Value(command);
    if (data != nullptr)
        writer.Bytes(data, uint32_t(size));
}

// Either destroys the program at once or queues its address. In the queued case the program object
// has to stay alive until the render thread reaches the command.
void GfxDeviceClient::DestroyGpuProgram(const GpuProgram* program)
{
    // The thread that owns the real device can destroy directly, even in a serializing client.
    // Without a real device the base class handles the program.
    if (!m_Serializing || IsRealGfxDeviceThreadOwner())
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyGpuProgram(program);
        else
            GfxDevice::DestroyGpuProgram(program);
        return;
    }
    // The mark goes on whichever context is current, so a display list being recorded carries it
    // as well as the live queue. The command itself is still written.
    m_CurrentContext->notRecordable = true;
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_DestroyGpuProgram);
    writer.Pointer(program);
}

// Copies the description on the client right away, so later queries on this thread see it, and
// then has the real surfaces follow through a command or a direct call.
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    ClientDeviceRenderSurface* target = ForwardedClientSurface(destination);
    const ClientDeviceRenderSurface* from = static_cast<const ClientDeviceRenderSurface*>(source);
    // The description only: each client surface keeps its own real surface.
    *static_cast<RenderSurfaceBase*>(target) = static_cast<const RenderSurfaceBase&>(*from);
    // The assignment through the base type leaves out the members that ClientDeviceRenderSurface
    // adds. Resolve tracking is one of those and has to be carried over by hand, while
    // internalHandle is deliberately left alone.
    target->resolveTracking = from->resolveTracking;
    if (m_Threaded)
    {
        // The command carries the client surfaces, not their real ones, so both objects must still
        // exist when it is replayed.
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_CopyRenderSurfaceDesc);
        writer.Pointer(target);
        writer.Pointer(from);
        return;
    }
    // The direct path needs a real surface on both sides. If either is absent, just the client's
    // description has changed.
    if (m_RealDevice != nullptr && target->internalHandle != nullptr && from->internalHandle != nullptr)
        m_RealDevice->CopyRenderSurfaceDesc(target->internalHandle, from->internalHandle);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID texture)
{
    ClientDeviceRenderSurface* proxy = ForwardedClientSurface(surface);
    if (proxy == nullptr)
        return;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_AliasRenderSurfacePlatform);
        writer.Pointer(proxy);
        writer.Value(texture);
        return;
    }
    // On the direct path the real surface first takes over the client's description, so the device
    // sees the current one when it makes the alias. The slicing copy leaves the client's own
    // members out of it.
    if (m_RealDevice == nullptr || proxy->internalHandle == nullptr)
        return;
    *proxy->internalHandle = static_cast<const RenderSurfaceBase&>(*proxy);
    m_RealDevice->AliasRenderSurfacePlatform(proxy->internalHandle, texture);
}

// The stream gets the client surface as it is, while a direct call has to translate it with RealOf
// because the real device does not know client objects.
void GfxDeviceClient::GenerateRenderSurfaceMips(RenderSurfaceBase* surface)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_GenerateRenderSurfaceMips);
        writer.Pointer(surface);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->GenerateRenderSurfaceMips(ClientDeviceRenderSurface::RealOf(surface));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_Threaded)
    {
        // Holds client surfaces, and either may be null, since the cast keeps null. The direct
        // path below passes both through RealOf instead.
        GfxCmdSurfacePair command = {ForwardedClientSurface(color.object), ForwardedClientSurface(depth.object)};
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_ResolveDepthIntoTexture);
        writer.Value(command);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ResolveDepthIntoTexture(RenderSurfaceHandle(ClientDeviceRenderSurface::RealOf(color.object)),
                                              RenderSurfaceHandle(ClientDeviceRenderSurface::RealOf(depth.object)));
}

bool GfxDeviceClient::IsRenderTargetConfigValid(uint32_t width, uint32_t height, int format, int depthFormat)
{
    // The real device is asked directly from the calling thread in every mode, with no command and
    // no wait. The base class answers while there is no real device.
    return m_RealDevice != nullptr ? m_RealDevice->IsRenderTargetConfigValid(width, height, format, depthFormat)
                                   : GfxDevice::IsRenderTargetConfigValid(width, height, format, depthFormat);
}

int GfxDeviceClient::GetActiveRenderSurfaceWidth() const
{
    // The real device is passed along just while the render thread holds it. During a borrow, or
    // in an unthreaded client, the helper gets null and reads the real surface itself. Color
    // target 0 stands for the whole set of active targets.
    return ForwardedSurfaceExtent(GetActiveRenderColorSurface(0), true, m_Threaded ? m_RealDevice : nullptr);
}

int GfxDeviceClient::GetActiveRenderSurfaceHeight() const
{
    return ForwardedSurfaceExtent(GetActiveRenderColorSurface(0), false, m_Threaded ? m_RealDevice : nullptr);
}

int GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    if (m_Threaded)
    {
        GfxCmdRegisterNativeTexture command = {};
        command.texture = texture;
        command.nativeTexture = int64_t(nativeTexture);
        command.dimension = dimension;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_RegisterNativeTexture);
        writer.Value(command);
        // Submitted at once, so the render thread can pick the registration up without waiting for
        // a later command to publish it.
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->RegisterNativeTexture(texture, nativeTexture, dimension);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_UnregisterNativeTexture);
        writer.Value(texture);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->UnregisterNativeTexture(texture);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    // A borrow clears m_Threaded but leaves m_Serializing set, so a copy made during one is still
    // queued, unlike the operations that test m_Threaded alone. The direct call is left to clients
    // that do not serialize at all.
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyTexture(source, destination);
        return;
    }
    m_CurrentContext->notRecordable = true;
    GfxCmdCopyTexturePair command = {source, destination};
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_CopyTexture);
    writer.Value(command);
}

void GfxDeviceClient::CopyTexture(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination,
                                  int dstElement, int dstMip, int dstMipCount)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyTexture(source, srcElement, srcMip, srcMipCount, destination, dstElement, dstMip,
                                      dstMipCount);
        return;
    }
    // Marked before the record is written, as in the whole-texture copy. All three overloads treat
    // recording and borrowing the same way and differ just in the record they send.
    m_CurrentContext->notRecordable = true;
    GfxCmdCopyTextureRegion command = {source,      srcElement, srcMip, srcMipCount,
                                       destination, dstElement, dstMip, dstMipCount};
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_CopyTextureRegion);
    writer.Value(command);
}

void GfxDeviceClient::CopyTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
                                  int srcHeight, int srcMipCount, TextureID destination, int dstElement, int dstMip,
                                  int dstX, int dstY, int dstMipCount)
{
    if (!m_Serializing && !m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyTexture(source, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, srcMipCount,
                                      destination, dstElement, dstMip, dstX, dstY, dstMipCount);
        return;
    }
    m_CurrentContext->notRecordable = true;
    // The nested braces fill the record by position: seven source values with a width and height,
    // then five destination values without them, as the copied size is given once. Reordering the
    // record's fields would silently mix up these integers.
    GfxCmdCopyTextureRegionMip command = {source,
                                          {srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, srcMipCount},
                                          destination,
                                          {dstElement, dstMip, dstX, dstY, dstMipCount}};
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_CopyTextureRegionMip);
    writer.Value(command);
}

// Needs an answer from the device, so the threaded path is a full round trip: write, submit, wait,
// and then return what the render thread filled in.
SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format,
                                                       int mipCount, int colorSpace)
{
    if (!m_Threaded)
        return m_RealDevice != nullptr
                   ? m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace)
                   : SparseTextureInfo();
    SparseTextureInfo result;
    // The tile size starts at 1 by 1, which is also what a graphics-job client gets back, since it
    // returns before anything is sent.
    result.tileWidth = 1;
    result.tileHeight = 1;
    if ((m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString("A graphics-job device cannot wait for the render thread; CreateSparseTexture is not sent");
        return result;
    }
    m_CurrentContext->notRecordable = true;
    // The record holds the address of a local variable that the render thread writes to. This
    // function must not return before the signal arrives, or that write would land in a dead stack
    // frame.
    GfxCmdCreateSparseTexture command = {texture, width, height, format, mipCount, colorSpace, &result};
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_CreateSparseTexture);
    writer.Value(command);
    // The submit has to come before the wait. A command that is not yet published cannot be run,
    // and the wait for its signal would not end.
    writer.Submit();
    WaitForSignal();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int dstPitch)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, dstPitch);
        return;
    }
    // The size is later converted to an unsigned length, where -1 would turn into 4294967295. A
    // negative size is therefore refused before anything is written. The direct path passes the
    // size on unchanged.
    if (dataSize < 0)
    {
        ErrorString(Format("UploadSparseTextureTile: a negative data size (%d) is not uploaded", dataSize).c_str());
        return;
    }
    m_CurrentContext->notRecordable = true;
    // The record carries the number of bytes that really follow. Null data with a dataSize of 4096
    // is sent as 0, so the reader does not look for a payload that was never written.
    const int sent = data != nullptr ? dataSize : 0;
    GfxCmdUploadSparseTextureTile command = {texture, tileX, tileY, mip, sent, dstPitch};
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UploadSparseTextureTile);
    writer.Value(command);
    if (sent != 0)
        writer.BufferData(data, uint32_t(sent), false);
}

void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    // Goes through the stream whenever the client serializes, even during a borrow, so the release
    // stays behind earlier commands that may still use the data. Without a real device the base
    // class does the release.
    if (m_Serializing)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_ReleaseSharedMeshData);
        writer.Pointer(data);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseSharedMeshData(data);
    else
        GfxDevice::ReleaseSharedMeshData(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    // Queued for the same reason as the mesh data: the release must not overtake commands already
    // written. The pointer belongs to the stream's reader from here on, and the caller should not
    // use it again.
    if (m_Serializing)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_ReleaseSharedTextureData);
        writer.Pointer(data);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseSharedTextureData(data);
    else
        GfxDevice::ReleaseSharedTextureData(data);
}

void GfxDeviceClient::ReleaseAsyncCommandHeader(GfxDeviceAsyncCommand::Arg* header)
{
    // Follows the same three-way choice as the shared-data releases, so a header is let go after
    // the commands written ahead of it.
    if (m_Serializing)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_ReleaseAsyncCommandHeader);
        writer.Pointer(header);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseAsyncCommandHeader(header);
    else
        GfxDevice::ReleaseAsyncCommandHeader(header);
}

// Closes the frame, borrows the device, lets it recover on this thread, gives it back and reopens
// the frame. A valid device, or none at all, returns true without touching the frame.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    EndGeometryJobFrame();
    // Saved now because EndFrame clears m_InsideFrame, and the frame is to be reopened below just
    // when one was open.
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    // The frame is ended before this point, so its end command is already in the stream when
    // ownership is asked for, and the render thread runs it before letting go of the device.
    AcquireThreadOwnership();
    const bool ok = m_RealDevice == nullptr || m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    // Comes after the release so that the begin command goes to the render thread again. If
    // recovery failed, the frame stays closed and a later EndFrame returns without doing anything.
    if (wasInsideFrame && ok)
        BeginFrame();
    return ok;
}

void GfxDeviceClient::ResetDynamicResources()
{
    if (m_RealDevice != nullptr)
        m_RealDevice->ResetDynamicResources();
}

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateVertex(x, y, z);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateVertex);
    writer.Value(GfxCmdVector3{x, y, z});
    // The submit publishes what was written up to here, including the normal, color and texture
    // coordinates set for this vertex. The attribute calls can therefore leave their own commands
    // unsubmitted.
    writer.Submit();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateNormal(x, y, z);
        return;
    }
    // Not submitted on its own: the next ImmediateVertex publishes it.
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateNormal);
    writer.Value(GfxCmdVector3{x, y, z});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateColor(r, g, b, a);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateColor);
    writer.Value(GfxCmdVector4{r, g, b, a});
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateTexCoordAll(x, y, z);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateTexCoordAll);
    writer.Value(GfxCmdVector3{x, y, z});
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateTexCoord(unit, x, y, z);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateTexCoord);
    writer.Value(GfxCmdImmediateTexCoord{unit, x, y, z});
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateBegin(type, channels);
        return;
    }
    GfxCmdImmediateBegin command = {};
    command.topology = int32_t(type);
    // Tells the reader whether a source map follows the record. The map is sent by value, so the
    // caller's ChannelAssigns need not outlive this call.
    command.withChannels = channels != nullptr;
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateBegin);
    writer.Value(command);
    if (channels != nullptr)
        writer.Value<uint32_t>(channels->GetSourceMap());
    writer.Submit();
}

void GfxDeviceClient::ImmediateEnd()
{
    // Runs in both modes and before the end command is written, so anything it puts into the
    // stream is replayed ahead of the end.
    BeforeDrawCall();
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateEnd();
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream);
    writer.Command(kGfxCmd_ImmediateEnd);
    writer.Submit();
}

void GfxDeviceClient::SetGlobalDepthBias(float depthBias, float slopeDepthBias)
{
    // The base class keeps the client's own copy of both values, so it is updated in either mode
    // before the change is forwarded.
    GfxDevice::SetGlobalDepthBias(depthBias, slopeDepthBias);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetGlobalDepthBias);
        writer.Value<float>(depthBias);
        writer.Value<float>(slopeDepthBias);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetGlobalDepthBias(depthBias, slopeDepthBias);
}

void GfxDeviceClient::IgnoreNextUnresolveOnCurrentRenderTarget()
{
    // Clears the tracking value on all bound color targets and on the depth target.
    // IgnoreNextUnresolveOnRS does the same for a single surface.
    MarkActiveTargets(true, true, 0);
}

void GfxDeviceClient::IgnoreNextUnresolveOnRS(RenderSurfaceHandle surface)
{
    if (surface.object != nullptr)
        ForwardedClientSurface(surface.object)->resolveTracking = 0;
}

uint32_t GfxDeviceClient::GetResolveTracking(RenderSurfaceHandle surface)
{
    // A missing surface reads as 0, the same value as a surface whose tracking was cleared, so
    // callers cannot tell the two apart.
    return surface.object != nullptr ? ForwardedClientSurface(surface.object)->resolveTracking : 0;
}

// Works on the client surfaces alone and sends no command. Empty color slots are skipped rather
// than ending the loop, so targets bound after a gap are still marked.
void GfxDeviceClient::MarkActiveTargets(bool color, bool depth, uint32_t value)
{
    if (color)
        for (RenderSurfaceHandle& surface : m_ActiveColor)
            if (surface.object != nullptr)
                ForwardedClientSurface(surface.object)->resolveTracking = value;
    if (depth && m_ActiveDepth.object != nullptr)
        ForwardedClientSurface(m_ActiveDepth.object)->resolveTracking = value;
}

// Guards the native pointer getters. In a graphics-job client AcquireThreadOwnership fails and
// resets its count to 0, so the matching release would assert as unbalanced and the device would
// be used without being handed over. A client that does not serialize may proceed, as acquire and
// release do nothing there.
bool GfxDeviceClient::MayBorrowRealDevice() const
{
    // A graphics-job client cannot have the render thread hand the device over.
    return !m_Serializing || (m_CreateFlags & kCreateJobClient) == 0;
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    if (!MayBorrowRealDevice())
        return nullptr;
    // The acquire waits until the render thread has run the commands written before it, so the
    // answer reflects them. Borrows nest by count: inside an existing one the count goes from 1 to
    // 2 and back to 1, with no second handover.
    AcquireThreadOwnership();
    void* result = m_RealDevice != nullptr ? m_RealDevice->GetNativeGfxDevice() : nullptr;
    ReleaseThreadOwnership();
    return result;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (!MayBorrowRealDevice())
        return 0;
    AcquireThreadOwnership();
    const intptr_t result = m_RealDevice != nullptr ? m_RealDevice->GetNativeTexturePointer(texture) : 0;
    ReleaseThreadOwnership();
    return result;
}

intptr_t GfxDeviceClient::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    if (!MayBorrowRealDevice())
        return 0;
    // The real buffer is looked up after the acquire, when the render thread has finished the
    // earlier commands, including any that set up this buffer. Looking it up sooner could read it
    // while that thread is still working on it.
    AcquireThreadOwnership();
    const intptr_t result =
        m_RealDevice != nullptr ? m_RealDevice->GetNativeVertexBufferPointer(ThreadedBuffer::RealOf(buffer)) : 0;
    ReleaseThreadOwnership();
    return result;
}

intptr_t GfxDeviceClient::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    // A null buffer is answered before the borrow, which saves stalling this thread on the render
    // thread for nothing.
    if (buffer == nullptr)
        return 0;
    if (!MayBorrowRealDevice())
        return 0;
    AcquireThreadOwnership();
    const intptr_t result =
        m_RealDevice != nullptr ? m_RealDevice->GetNativeIndexBufferPointer(ThreadedBuffer::RealOf(buffer)) : 0;
    ReleaseThreadOwnership();
    return result;
}

intptr_t GfxDeviceClient::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    // Id 0 is treated as no buffer. Other ids go to the real device as they are, without the
    // client-to-real translation that vertex and index buffers need.
    if (buffer == 0)
        return 0;
    if (!MayBorrowRealDevice())
        return 0;
    AcquireThreadOwnership();
    const intptr_t result = m_RealDevice != nullptr ? m_RealDevice->GetNativeComputeBufferPointer(buffer) : 0;
    ReleaseThreadOwnership();
    return result;
}

intptr_t GfxDeviceClient::GetNativeRenderSurfacePointer(RenderSurfaceBase* surface)
{
    // Returns the address of the real surface object itself. The real device is not called and
    // ownership is not taken, so this does not wait for queued commands.
    return intptr_t(ClientDeviceRenderSurface::RealOf(surface));
}

void GfxDeviceClient::InsertCustomMarker(int eventID)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_InsertCustomMarker);
        // The id travels in the stream, so the marker takes effect at its place among the commands
        // around it and not when this call is made.
        writer.Value<int32_t>(eventID);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->InsertCustomMarker(eventID);
}

void GfxDeviceClient::InsertCustomMarkerCallback(void (*callback)(int), int eventID)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_InsertCustomMarkerCallback);
        // The function's address is stored as a plain data pointer, which relies on a platform
        // where the two kinds convert both ways. The function must still be callable when the
        // command is replayed, after this call has returned.
        writer.Pointer(reinterpret_cast<const void*>(callback));
        writer.Value<int32_t>(eventID);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->InsertCustomMarkerCallback(callback, eventID);
}
