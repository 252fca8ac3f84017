#pragma once
// The records and enumerations that cross the graphics-device boundary. The state descriptions
// are compared as raw bytes, so callers zero what they do not use.
#include <cstddef>
#include <cstdint>
#include <vector>

// The vertex inputs a program reads and a mesh stores; -1 none.
enum ShaderChannel : int
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTexCoord2,
    kShaderChannelTexCoord3,
    kShaderChannelTangent,
    kShaderChannelCount
};

enum GfxPrimitiveType : int
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2, // four vertices a quad
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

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

// The values of the state descriptions' compare functions, stencil operations and cull modes.
enum CompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8
};
enum StencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7
};
enum CullMode : int32_t
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2
};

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

// A typed opaque device pointer: handles of different kinds do not convert into each other.
template<class Tag, class Pointer>
struct ObjectHandle
{
    Pointer object = nullptr;
    ObjectHandle() = default;
    // The null handle of every kind.
    ObjectHandle(std::nullptr_t) {}
    explicit ObjectHandle(Pointer pointer) : object(pointer) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
    bool operator==(const ObjectHandle& other) const { return object == other.object; }
    bool operator!=(const ObjectHandle& other) const { return object != other.object; }
    bool operator==(std::nullptr_t) const { return object == nullptr; }
};
// A typed pointer to a render surface; null means none.
struct RenderSurface_Tag;
using RenderSurfaceHandle = ObjectHandle<RenderSurface_Tag, RenderSurfaceBase*>;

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

// What UpdateBuffer says a buffer is for. Label 0 buffers are the ordinary ones that the device's
// buffer statistics count; label 1 marks the device's own internal buffers.
using GfxBufferMode = int32_t;
using GfxBufferLabel = int32_t;
enum
{
    kGfxBufferLabelDefault = 0,
    kGfxBufferLabelInternal = 1
};

// The link of the device's circular list of its live buffers (intrusive, so listing needs no
// allocation); the list head is a node of its own.
struct GfxBufferListNode
{
    GfxBufferListNode* m_ListPrev = nullptr;
    GfxBufferListNode* m_ListNext = nullptr;
    bool IsInList() const { return m_ListNext != nullptr; }
};

// A device buffer; every backend appends its own fields.
class GfxBuffer : public GfxBufferListNode
{
public:
    explicit GfxBuffer(GfxBufferTarget target) : m_Target(target) {}
    virtual ~GfxBuffer() = default;
    virtual void NotifyCircularBufferWrap() {}

    GfxBufferTarget GetTarget() const { return m_Target; }
    GfxBufferMode GetMode() const { return m_Mode; }
    GfxBufferLabel GetLabel() const { return m_Label; }
    uint64_t GetBufferSize() const { return m_Size; }
    // What UpdateBuffer was told; backends record it there.
    void SetBufferInfo(GfxBufferMode mode, GfxBufferLabel label, uint64_t size)
    {
        m_Mode = mode;
        m_Label = label;
        m_Size = size;
    }

protected:
    GfxBufferTarget m_Target;
    GfxBufferMode m_Mode = 0;
    GfxBufferLabel m_Label = 0;
    uint64_t m_Size = 0;
};

// Constant vertex data the device keeps for programs that read a channel no mesh supplies.
enum GfxDefaultVertexBufferType : int32_t
{
    kGfxDefaultVertexBufferWhite = 0,
    kGfxDefaultVertexBufferBlueGreen = 1,
    kGfxDefaultVertexBufferCount = 2
};

// The engine's identifier of a texture on the graphics device, 0 for none. Handed out by
// GfxDevice::CreateTextureID, from 11.
struct TextureID
{
    uint32_t m_ID = 0;
    TextureID() = default;
    explicit TextureID(uint32_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const TextureID& other) const { return m_ID == other.m_ID; }
    bool operator!=(const TextureID& other) const { return m_ID != other.m_ID; }
};

// What a sparse texture's tiles measure.
struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// The active quality tier of GraphicsCaps.
enum GraphicsTier : int32_t
{
    kGraphicsTier1 = 0,
    kGraphicsTier2 = 1,
    kGraphicsTier3 = 2,
    kGraphicsTierCount = 3
};

// Mono rendering uses the left eye.
enum StereoscopicEye : int32_t
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1
};

enum SinglePassStereo : int32_t
{
    kSinglePassStereoNone = 0,
    kSinglePassStereoSideBySide = 1,
    kSinglePassStereoInstancing = 2
};

// Identifiers the device hands out and never reuses; 0 is none.
using ComputeBufferID = uint32_t;

struct ComputeProgram_Tag;
struct ConstantBuffer_Tag;
using ComputeProgramHandle = ObjectHandle<ComputeProgram_Tag, void*>;
using ConstantBufferHandle = ObjectHandle<ConstantBuffer_Tag, void*>;

// One vertex stream of a draw.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One range of a DrawBuffers call; instancing sets the last two, other callers leave them 0. A range
// with no vertices draws nothing.
struct DrawBuffersRange
{
    int32_t topology = 0; // GfxPrimitiveType
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t baseInstance = 0;
};
static_assert(sizeof(DrawBuffersRange) == 32, "a draw range is 32 bytes");

// One texture binding of SetTextures, laid out as such in parameter buffers.
struct GfxTextureParam
{
    int32_t textureUnit = -1;
    int32_t samplerUnit = -1;
    uint32_t textureID = 0;
};
static_assert(sizeof(GfxTextureParam) == 12, "a texture binding is 12 bytes");

class GfxDevice;

// An asynchronous device command: the function, its per-job scratch record (cleaned up after the
// function runs) and its shared argument header, reference-counted and released by the device.
struct GfxDeviceAsyncCommand
{
    struct Arg
    {
        virtual ~Arg() = default;
        int refCount = 1;
    };
    struct ArgScratch
    {
        virtual ~ArgScratch() = default;
        virtual void ThreadedCleanup() {}
        GfxDevice* device = nullptr; // stored by ExecuteAsync
        // The maker's reference, plus one for each job still to run on the record; the last one
        // released (GfxDevice::ReleaseAsyncScratch) deletes it.
        int refCount = 1;
    };
    using Func = void (*)(ArgScratch* scratch, const Arg* arg);
};

// Which mesh channels feed which vertex inputs of a program. The first word is the source map: bit c
// set when mesh channel c is read.
struct ChannelAssigns
{
    enum
    {
        kVertexComponentCount = 28
    };

    uint32_t m_SourceMap = 0;
    uint32_t m_TargetMap = 0;
    int8_t m_Channels[kVertexComponentCount];

    ChannelAssigns()
    {
        for (int8_t& channel : m_Channels)
            channel = -1;
    }
    // Binds mesh channel source to vertex input target; a target of -1 only marks the channel read.
    void Bind(int source, int target)
    {
        if (source < 0 || source >= 32)
            return;
        m_SourceMap |= 1u << source;
        if (target < 0 || target >= kVertexComponentCount)
            return;
        m_TargetMap |= 1u << target;
        m_Channels[target] = int8_t(source);
    }
    int GetSourceForTarget(int target) const
    {
        return target >= 0 && target < kVertexComponentCount ? m_Channels[target] : -1;
    }
    uint32_t GetSourceMap() const { return m_SourceMap; }
    uint32_t GetTargetMap() const { return m_TargetMap; }
    bool IsEmpty() const { return m_SourceMap == 0 && m_TargetMap == 0; }
};

struct GpuProgramParameters;
class GfxDevice;

// What a backend reports about a program it made, beyond the program itself: the parameters and
// channel assignments it found (owned here until the caller takes them), the property ids it adds
// to the pass's names, and the program's display name. The shader layer, which owns the parameter
// type, defines the allocation and destruction.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() = default;
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    // Empty records, stored here and returned.
    GpuProgramParameters* CreateParams();
    ChannelAssigns* CreateChannelAssigns();

    GpuProgramParameters* params = nullptr;
    ChannelAssigns* channelAssigns = nullptr;
    std::vector<int32_t>* propertyNames = nullptr; // ids the backend appends
    const char* const* name = nullptr;
};

// A compiled GPU program of a backend. The stage kind is the ShaderType it serves (6: a program
// serving every stage at once); the eight channel slots are the vertex attribute of each mesh
// channel, filled by the sub-program once the program exists.
class GpuProgram
{
public:
    enum
    {
        kStageKindAll = 6,
        kChannelSlotCount = 8
    };
    GpuProgram()
    {
        for (int32_t& slot : m_ChannelSlots)
            slot = -1;
    }
    virtual ~GpuProgram() = default;
    virtual bool IsSupported() const { return !m_NotSupported; }
    virtual void ApplyGpuProgram() = 0;
    // Binds the texture section of a parameter buffer that starts at data (a count, then that many
    // GfxTextureParam records) to the stage; the position just after the section.
    static const uint8_t* ApplyTextureParameters(const uint8_t* data, GfxDevice& device, int stage);

    int32_t m_StageKind = -1;
    bool m_NotSupported = false;
    int32_t m_Version = 1;
    int32_t m_ChannelSlots[kChannelSlotCount];
};
