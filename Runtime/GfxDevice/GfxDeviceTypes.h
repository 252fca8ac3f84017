#pragma once
// The records and enumerations that cross the graphics-device boundary. The state descriptions
// are compared as raw bytes, so callers zero what they do not use.
#include <cstdint>

enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererVulkan = 21,
    kGfxRendererCount = 22
};

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
    kGfxThreadingModeNone = 3 // "not forced"
};

enum GfxCreateDeviceFlags : uint32_t
{
    kGfxCreateDeviceThreaded = 0x01,
    kGfxCreateDeviceDirect = 0x04,
    kGfxCreateDeviceAdditionalClient = 0x20
};

// "Unknown device type" above 21; empty for the values without a name.
const char* GetGfxDeviceTypeName(int renderer);

struct GfxBlendState
{
    struct RenderTarget
    {
        uint8_t writeMask;
        uint8_t srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
        uint8_t blendOp, blendOpAlpha;
        uint8_t zero;
    } renderTarget[8];
    uint32_t flags; // bit 0: each target blends separately
};
static_assert(sizeof(GfxBlendState) == 68, "blend description layout");

struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
};

struct GfxStencilState
{
    uint8_t stencilEnable, readMask, writeMask, zero;
    uint8_t stencilFuncFront, stencilPassOpFront, stencilFailOpFront, stencilZFailOpFront;
    uint8_t stencilFuncBack, stencilPassOpBack, stencilFailOpBack, stencilZFailOpBack;
};

struct GfxRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
};

// Every device state object begins with a copy of its description.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// The backend-independent head of a render surface; backends allocate more behind it.
struct RenderSurfaceBase
{
    uint32_t textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t samples = 1;
    uint32_t createFlags = 0;
    int32_t dim = 2;
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    bool colorSurface = false;
    bool backBuffer = false;
};

// A typed pointer to a render surface; null means none.
struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;
    RenderSurfaceHandle() = default;
    explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
    bool IsValid() const { return object != nullptr; }
    bool operator==(const RenderSurfaceHandle& other) const { return object == other.object; }
};

enum
{
    kMaxSupportedRenderTargets = 8
};

struct GfxRenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets] = {};
    uint8_t colorStoreAction[kMaxSupportedRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

enum GfxBufferTarget
{
    kGfxBufferTargetVertex = 0,
    kGfxBufferTargetIndex = 1
};

// A device buffer; every backend appends its own fields.
class GfxBuffer
{
public:
    explicit GfxBuffer(GfxBufferTarget target) : m_Target(target) {}
    virtual ~GfxBuffer() = default;
    virtual void NotifyCircularBufferWrap() {}

    GfxBufferTarget GetTarget() const { return m_Target; }
    int GetMode() const { return m_Mode; }
    int GetLabel() const { return m_Label; }
    uint64_t GetBufferSize() const { return m_Size; }

protected:
    GfxBufferTarget m_Target;
    int m_Mode = 0;
    int m_Label = 0;
    uint64_t m_Size = 0;
};

// A compiled GPU program of a backend.
class GpuProgram
{
public:
    virtual ~GpuProgram() = default;
    virtual void ApplyGpuProgram() = 0;
};
