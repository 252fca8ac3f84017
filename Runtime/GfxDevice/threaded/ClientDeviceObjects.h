#pragma once
// The client-side objects that travel through the threaded command stream in place of real device
// objects. The client allocates each with the GfxThread label and sends its address; the render
// thread fills the slot with the real object when it runs the creating command, passes the slot to
// the device afterwards, and frees the proxies whose destroying command it runs. The main thread
// reads a slot only after a synchronous command or while it owns the real device.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData.h"

class VertexDeclaration;
struct GPUSkinPoseBuffer;

struct ClientDeviceBlendState
{
    GfxBlendState sourceState;
    const DeviceBlendState* internalState = nullptr;
};
struct ClientDeviceDepthState
{
    GfxDepthState sourceState;
    const DeviceDepthState* internalState = nullptr;
};
struct ClientDeviceStencilState
{
    GfxStencilState sourceState;
    const DeviceStencilState* internalState = nullptr;
};
struct ClientDeviceRasterState
{
    GfxRasterState sourceState;
    const DeviceRasterState* internalState = nullptr;
};

// The description the client keeps and answers from, then the real surface.
struct ClientDeviceRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* internalHandle = nullptr;
    // While frame statistics run: 0 nothing pending, 1 cleared, 2 drawn into, 3 switched away from
    // while holding cleared or drawn contents.
    uint32_t resolveTracking = 0;

    // The real surface behind a client surface (null for null).
    static RenderSurfaceBase* RealOf(const RenderSurfaceBase* surface)
    {
        return surface != nullptr ? static_cast<const ClientDeviceRenderSurface*>(surface)->internalHandle : nullptr;
    }
};

// A vertex or index buffer as the client sees it.
class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(GfxBufferTarget target) : GfxBuffer(target) {}
    GfxBuffer* realBuffer = nullptr;

    // The real buffer behind a client buffer (null for null).
    static GfxBuffer* RealOf(GfxBuffer* buffer)
    {
        return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr;
    }
};

// A skin pose buffer as the client sees it; callers hold it as the device's opaque pose-buffer type.
struct ThreadedGPUSkinPoseBuffer
{
    GPUSkinPoseBuffer* realBuffer = nullptr;
    int32_t boneCount = 0; // as of the last update

    int GetBoneCount() const { return boneCount; }
    static ThreadedGPUSkinPoseBuffer* Of(GPUSkinPoseBuffer* buffer)
    {
        return reinterpret_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    }
    GPUSkinPoseBuffer* AsPoseBuffer() { return reinterpret_cast<GPUSkinPoseBuffer*>(this); }
};

// The render thread asks the real device for the declaration on first use and caches it here.
struct ThreadedVertexDeclaration
{
    VertexChannelsInfo channels;
    VertexDeclaration* realDeclaration = nullptr;
};

// The real declaration behind a client one, asked of the real device the first time it is used.
inline VertexDeclaration* RealDeclarationOf(GfxDevice& device, ThreadedVertexDeclaration* proxy)
{
    if (proxy == nullptr)
        return nullptr;
    if (proxy->realDeclaration == nullptr)
        proxy->realDeclaration = device.GetVertexDeclaration(proxy->channels);
    return proxy->realDeclaration;
}

// The 8-byte cell of a compute program and the 16-byte cell of a compute constant buffer.
struct ClientDeviceComputeProgram
{
    ComputeProgramHandle handle;
};
struct ClientDeviceConstantBuffer
{
    ConstantBufferHandle handle;
    uint32_t size = 0;
};
static_assert(sizeof(ClientDeviceComputeProgram) == 8, "a compute-program cell is 8 bytes");
static_assert(sizeof(ClientDeviceConstantBuffer) == 16, "a constant-buffer cell is 16 bytes");

// The arrays a kernel's resource resolution fills in place.
template<class T>
struct GfxCommandArray
{
    T* data = nullptr;
    size_t size = 0;
};
