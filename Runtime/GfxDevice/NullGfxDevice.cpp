/*
 * A graphics device that accepts calls without drawing, for running with no window or graphics
 * hardware. Creation calls return shared state objects or small stand-alone ones, and buffer
 * updates record the description but drop the data. Render targets are still remembered, so
 * queries give back what was set or else the empty back buffer. CreateNullGfxDevice fills the
 * global capabilities first, then logs them and builds the device.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

namespace
{
// One state object per kind, shared by every null device: the null device keeps no state.
DeviceBlendState s_BlendState;
DeviceDepthState s_DepthState;
DeviceStencilState s_StencilState;
DeviceRasterState s_RasterState;
// The back buffer of a device without a window: two empty surfaces.
RenderSurfaceBase s_BackBufferColor;
RenderSurfaceBase s_BackBufferDepth;

class NullGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram() override {}
};

class NullIndexBuffer : public GfxBuffer
{
public:
    NullIndexBuffer() : GfxBuffer(kGfxBufferTargetIndex) {}
};

class NullVertexBuffer : public GfxBuffer
{
public:
    NullVertexBuffer() : GfxBuffer(kGfxBufferTargetVertex) {}
};

// Overwrites just the fields named here; the others keep what the structure held before.
void FillNullGraphicsCaps(GraphicsCaps& caps)
{
    caps.rendererString = "Null Device";
    caps.vendorString = "Tavlo Null Device";
    caps.driverVersionString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverLibraryString = "(null)";
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.videoMemoryMB = 128.0f;
    caps.maxTextureSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxCubeMapSize = 512;
    caps.maxTexImageUnits = 16;
    caps.maxTexUnits = 8;
    caps.maxAnisoLevel = 0;
    caps.hasAnisoFilter = false;
    caps.hasMultiSample = false;
    caps.hasDepthTextures = false;
    caps.hasDepthStencilTextures = false;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    // Has to follow the loop that clears the table, leaving the first render texture format as the
    // one supported.
    caps.supportsRenderTextureFormat[0] = true;
    caps.has3DTexture = false;
    caps.hasRenderToCubemap = false;
    caps.npot = 1;
    caps.hasImageEffects = true;
}
} // namespace

NullGfxDevice::NullGfxDevice()
{
    InvalidateState();
    ResetFrameStats();
    m_WorldMatrix.SetIdentity();
    m_ViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    s_BackBufferColor.colorSurface = true;
    s_BackBufferColor.backBuffer = true;
    s_BackBufferDepth.backBuffer = true;
    // The handles point at file-level objects, so they do not dangle when a device is destroyed,
    // and a second device shares the same two surfaces.
    m_BackBufferColor = RenderSurfaceHandle(&s_BackBufferColor);
    m_BackBufferDepth = RenderSurfaceHandle(&s_BackBufferDepth);
    m_Renderer = kGfxRendererNull;
    // With no target set, colour queries fall back to the back buffer, which counts as the one
    // active colour target.
    m_ActiveColorCount = 1;
}

// Once this body ends, virtual calls no longer reach the overrides of this class, so the clean-up
// cannot be left to the base destructor.
NullGfxDevice::~NullGfxDevice()
{
    // While this device's buffer calls still work.
    CleanupSharedBuffers();
    DeleteDynamicVBO();
}

// The description is ignored and the same address comes back for any blend state, so pointers
// cannot tell two states apart. The other three state kinds work the same way.
DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    return &s_BlendState;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return &s_DepthState;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return &s_StencilState;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return &s_RasterState;
}

// Ignores the program data and leaves the output untouched. The object is new on each call and is
// freed through DestroyGpuProgram, which uses the same memory label.
GpuProgram* NullGfxDevice::CreateGpuProgram(int, const dynamic_array<uint8_t>&, CreateGpuProgramOutput&)
{
    return TAVLO_NEW(NullGpuProgram, kMemGfxDevice)();
}

// Nothing runs later on this device: the variant can go at once.
void NullGfxDevice::DestroySubProgram(Lumivex::SubProgram* subProgram)
{
    Lumivex::DeleteSubProgram(subProgram);
}

void NullGfxDevice::DestroyGpuProgram(const GpuProgram* program)
{
    if (program != nullptr)
        TAVLO_DELETE(const_cast<GpuProgram*>(program), kMemGfxDevice);
}

// The mode, label and size are kept so that the buffer can still report them; the contents are not
// stored and cannot be read back.
void NullGfxDevice::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void*,
                                 uint32_t)
{
    if (buffer != nullptr)
        buffer->SetBufferInfo(mode, label, size);
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO()
{
    return TAVLO_NEW(RefusingDynamicVBO, kMemGfxDevice)();
}

GfxBuffer* NullGfxDevice::CreateIndexBuffer()
{
    GfxBuffer* buffer = TAVLO_NEW(NullIndexBuffer, kMemGfxDevice)();
    // Pairs with OnDeleteBuffer in DeleteBuffer, so a buffer freed any other way would leave the
    // base class's bookkeeping unbalanced.
    OnCreateBuffer(buffer);
    return buffer;
}

GfxBuffer* NullGfxDevice::CreateVertexBuffer()
{
    GfxBuffer* buffer = TAVLO_NEW(NullVertexBuffer, kMemGfxDevice)();
    OnCreateBuffer(buffer);
    return buffer;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Comes before the delete because the base class is handed the buffer and it must still exist.
    OnDeleteBuffer(buffer);
    TAVLO_DELETE(buffer, kMemGfxDevice);
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    // An index out of range, an unset slot and a slot past the current count all end at the back
    // buffer.
    if (index >= 0 && index < kMaxSupportedRenderTargets && m_ActiveColor[index].IsValid())
        return m_ActiveColor[index];
    return m_BackBufferColor;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth.IsValid() ? m_ActiveDepth : m_BackBufferDepth;
}

void NullGfxDevice::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    // A count outside 0..8 comes from a faulty caller: keep the stored slots inside the array.
    const int count = setup.colorCount < 0 ? 0
                                           : (setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                                            : setup.colorCount);
    m_ActiveColorCount = count;
    // All slots are rewritten, not just the first count: going from three targets to one clears
    // slots 1 and 2, so stale handles are not reported. A count of 0 clears them all.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepth = setup.depth;
}

GfxDevice* CreateNullGfxDevice()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Done before the log lines below, which print strings set here.
    FillNullGraphicsCaps(caps);
    printf_console("NullGfxDevice:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    return TAVLO_NEW_ALIGNED(NullGfxDevice, kMemGfxDevice, 32)();
}
