#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Matrix4x4Lanes.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace metal
{
GfxRenderTargetSetup g_TavloFBO;
FBOSetup g_TavloFBOSetup;
bool g_TavloFBOActivated = false;
RenderSurfaceMetal g_BackBufferColorSurface;
RenderSurfaceMetal g_BackBufferDepthSurface;

namespace
{
MetalShell* s_Shell = nullptr;

const char* const kDescriptorClasses[] = {"MTLDepthStencilDescriptor",
                                          "MTLStencilDescriptor",
                                          "MTLRenderPipelineDescriptor",
                                          "MTLComputePipelineDescriptor",
                                          "MTLRenderPipelineColorAttachmentDescriptor",
                                          "MTLRenderPassDescriptor",
                                          "MTLRenderPassAttachmentDescriptor",
                                          "MTLRenderPassColorAttachmentDescriptor",
                                          "MTLRenderPassDepthAttachmentDescriptor",
                                          "MTLRenderPassStencilAttachmentDescriptor",
                                          "MTLSamplerDescriptor",
                                          "MTLVertexDescriptor",
                                          "MTLVertexAttributeDescriptor",
                                          "MTLVertexBufferLayoutDescriptor",
                                          "MTLTextureDescriptor",
                                          "MTLCompileOptions"};

RenderSurfaceMetal* AsMetal(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceMetal*>(handle.object);
}

// Level, slice and depth plane of an attachment for the setup's mip, face and depth slice.
void GetMetalMipSlicePlane(const RenderSurfaceMetal& surface, TextureHandle texture, int mip, int face, int depthSlice,
                           RenderPassAttachment& attachment)
{
    attachment.level = texture != nullptr ? std::clamp(mip, 0, std::max(surface.mipCount - 1, 0)) : 0;
    attachment.slice = 0;
    attachment.depthPlane = 0;
    const int s = std::max(depthSlice, 0);
    if (surface.dim == kTexDim3D)
        attachment.depthPlane = s;
    else if (surface.dim == kTexDim2DArray)
        attachment.slice = s;
    else if (surface.dim == kTexDimCUBE)
        attachment.slice = std::clamp(face, 0, 5);
}

// Metal rejects a scissor that leaves the attachment: keep it inside colour surface 0 at the mip.
ScissorRect ClampScissor(const RectT<int>& rect)
{
    const RenderSurfaceMetal* color = AsMetal(g_TavloFBO.color[0]);
    const int mip = std::max(g_TavloFBO.mipLevel, 0);
    const int width = color != nullptr ? std::max(color->width >> mip, 1) : rect.x + rect.width;
    const int height = color != nullptr ? std::max(color->height >> mip, 1) : rect.y + rect.height;
    ScissorRect out;
    out.x = std::clamp(rect.x, 0, width);
    out.y = std::clamp(rect.y, 0, height);
    out.width = std::clamp(rect.x + rect.width, out.x, width) - out.x;
    out.height = std::clamp(rect.y + rect.height, out.y, height) - out.y;
    return out;
}

} // namespace
} // namespace metal

namespace
{
// Programs the engine hands over may come from another backend (or a test): only Metal's write values.
const GpuProgramMetal* AsMetalProgram(const GpuProgram* program)
{
    return dynamic_cast<const GpuProgramMetal*>(program);
}
} // namespace

namespace metal
{
namespace
{
Viewport ToViewport(const RectT<int>& rect)
{
    Viewport viewport;
    viewport.x = rect.x;
    viewport.y = rect.y;
    viewport.width = rect.width;
    viewport.height = rect.height;
    return viewport;
}

void ResetBackBufferRecord(RenderSurfaceMetal& surface, bool color)
{
    surface = RenderSurfaceMetal();
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.backBuffer = true;
    surface.colorSurface = color;
}
} // namespace

void SetMetalShell(MetalShell* shell)
{
    s_Shell = shell;
}

MetalShell* GetMetalShell()
{
    return s_Shell;
}

uint32_t MakeChannelWord(int stream, int offset, int format, int dimension)
{
    return uint32_t(stream & 0xFF) | uint32_t(offset & 0xFF) << 8 | uint32_t(format & 0xFF) << 16 |
           uint32_t(dimension & 0xFF) << 24;
}

namespace
{
uint8_t ToMetalBlendFactor(uint8_t factor)
{
    static const uint8_t kFactors[] = {kBlendFactorZero,
                                       kBlendFactorOne,
                                       kBlendFactorDestinationColor,
                                       kBlendFactorSourceColor,
                                       kBlendFactorOneMinusDestinationColor,
                                       kBlendFactorSourceAlpha,
                                       kBlendFactorOneMinusSourceColor,
                                       kBlendFactorDestinationAlpha,
                                       kBlendFactorOneMinusDestinationAlpha,
                                       kBlendFactorSourceAlphaSaturated,
                                       kBlendFactorOneMinusSourceAlpha};
    return factor < sizeof(kFactors) ? kFactors[factor] : uint8_t(kBlendFactorOne);
}

// The logical and advanced operations (5 and above) have no Metal counterpart: they add.
uint8_t ToMetalBlendOperation(uint8_t operation)
{
    return operation <= 4 ? operation : uint8_t(kBlendOperationAdd);
}
} // namespace

RenderPipelineDescriptor::ColorAttachment MakeColorAttachment(uint64_t pixelFormat,
                                                              const GfxBlendState::RenderTarget* blend)
{
    RenderPipelineDescriptor::ColorAttachment attachment;
    attachment.pixelFormat = pixelFormat;
    if (blend == nullptr || pixelFormat == 0)
        return attachment;
    const bool identity = blend->srcBlend == 1 && blend->srcBlendAlpha == 1 && blend->dstBlend == 0 &&
                          blend->dstBlendAlpha == 0 && blend->blendOp == 0 && blend->blendOpAlpha == 0 &&
                          (blend->writeMask & 15) == 15;
    if (identity)
        return attachment;
    attachment.blendingEnabled = true;
    attachment.rgbBlendOperation = ToMetalBlendOperation(blend->blendOp);
    attachment.alphaBlendOperation = ToMetalBlendOperation(blend->blendOpAlpha);
    attachment.sourceRGBBlendFactor = ToMetalBlendFactor(blend->srcBlend);
    attachment.destinationRGBBlendFactor = ToMetalBlendFactor(blend->dstBlend);
    attachment.sourceAlphaBlendFactor = ToMetalBlendFactor(blend->srcBlendAlpha);
    attachment.destinationAlphaBlendFactor = ToMetalBlendFactor(blend->dstBlendAlpha);
    attachment.writeMask = blend->writeMask & 15;
    return attachment;
}

uint8_t GetVertexFormat(int format, int dimension)
{
    switch (format)
    {
    case 0: // 32-bit float
        return dimension >= 1 && dimension <= 4 ? uint8_t(kVertexFormatFloat + dimension - 1)
                                                : uint8_t(kVertexFormatInvalid);
    case 1: // 16-bit float
        return dimension >= 2 && dimension <= 4 ? uint8_t(kVertexFormatHalf2 + dimension - 2)
                                                : uint8_t(kVertexFormatInvalid);
    case 2: // colour, four unsigned bytes
        return kVertexFormatUChar4Normalized;
    case 3: // unsigned byte
        return dimension >= 2 && dimension <= 4 ? uint8_t(kVertexFormatUChar2 + dimension - 2)
                                                : uint8_t(kVertexFormatInvalid);
    default:
        return kVertexFormatInvalid;
    }
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& info)
{
    VertexDeclarationMetal* declaration = TAVLO_NEW(VertexDeclarationMetal, kMemGfxDevice)();
    declaration->info = info;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& channel = info.channels[i];
        declaration->channels[i] = MakeChannelWord(channel.stream, channel.offset, channel.format, channel.dimension);
    }
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationMetal* metalDeclaration = reinterpret_cast<VertexDeclarationMetal*>(declaration);
    TAVLO_DELETE(metalDeclaration, kMemGfxDevice);
}

bool InitMetalSupport(MetalApi& api)
{
    for (const char* name : kDescriptorClasses)
    {
        if (!api.HasClass(name))
        {
            printf_console("Metal: class %s is missing from the Metal framework\n", name);
            return false;
        }
    }
    return true;
}
} // namespace metal

void InitMetalGraphicsCaps(GraphicsCaps& caps, metal::MetalApi& api)
{
    const core::string name = api.GetDeviceName();
    printf_console("Initializing Metal device caps: %s\n", name.c_str());
    caps.shaderCaps = 40;
    caps.maxTextureSize = 16384;
    caps.maxCubeMapSize = 16384;
    caps.maxRenderTextureSize = 16384;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = 8;
    caps.maxRandomWriteTargets = 8;
    caps.maxAnisoLevel = 16;
    caps.maxTexUnits = 16;
    caps.maxTexImageUnits = 16;
    caps.videoMemoryMB = 1024.0f;
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.npot = 2;
    caps.npotRT = 2;
    caps.maxVSyncInterval = 1;
    caps.requiredShaderChannels = 134;

    caps.hasAnisoFilter = true;
    caps.hasMipMaxLevel = true;
    caps.hasIndependentBlending = true;
    caps.hasBlendMinMax = true;
    caps.hasMultiSample = true;
    caps.hasMixedBitDepthRenderTargets = true;
    caps.usesReverseZ = true;
    caps.has3DTexture = true;
    caps.has2DArrayTexture = true;
    caps.hasInstancing = true;
    caps.hasSRGBReadWrite = true;
    caps.hasNativeDepthTexture = true;
    caps.hasNativeShadowMap = true;
    caps.hasHalfFloatVertexData = true;
    caps.hasTimerQuery = false;
    caps.hasGPUSkinning = false;
    caps.needsToSwizzleVertexColors = false;
    caps.hasRenderTo3DAndArray = true;
    caps.hasImageEffects = true;
    caps.hasNonFullscreenClear = true;
    caps.clearByDrawingQuad = false;

    caps.rendererString = name;
    caps.vendorString = "Apple";
    caps.deviceVersionString = "Metal";
    caps.fixedVersionString = "Metal";
    caps.driverVersionString = "Metal";

    for (int format = 0; format < kTexFormatCount; ++format)
        caps.supportsTextureFormat[format] =
            (format >= 1 && format <= 8) || (format >= 10 && format <= 21) || (format >= 24 && format <= 27);
    for (int format = 0; format < kRTFormatCount; ++format)
        caps.supportsRenderTextureFormat[format] =
            format <= 3 || format == 8 || (format >= 11 && format <= 19) || format == 22;

    // A device that does not answer is taken to support the count.
    uint32_t sampleMask = 0;
    for (int samples : {2, 4, 8})
        if (api.SupportsTextureSampleCount(samples) != 0)
            sampleMask |= 1u << samples;
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.renderTextureSampleMask[format] = sampleMask;
        caps.renderTextureSampleMaskSRGB[format] = sampleMask;
    }
}

GfxDeviceMetal::GfxDeviceMetal(metal::MetalApi& api, metal::MetalShell& shell)
    : m_Api(api), m_Shell(shell), m_Context(api), m_ConstantBuffers(api), m_Textures(api)
{
    metal::ResetBackBufferRecord(metal::g_BackBufferColorSurface, true);
    metal::ResetBackBufferRecord(metal::g_BackBufferDepthSurface, false);
    m_BackBufferColor = RenderSurfaceHandle(&metal::g_BackBufferColorSurface);
    m_BackBufferDepth = RenderSurfaceHandle(&metal::g_BackBufferDepthSurface);
    metal::g_TavloFBO = GfxRenderTargetSetup();
    metal::g_TavloFBO.color[0] = m_BackBufferColor;
    metal::g_TavloFBO.depth = m_BackBufferDepth;
    metal::g_TavloFBO.colorCount = 1;
    metal::g_TavloFBOSetup = metal::FBOSetup();
    metal::g_TavloFBOActivated = false;
    InvalidateState();
    ResetFrameStats();
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_DefaultAttributeBuffer = m_Api.NewBuffer(ones, sizeof(ones));
    m_ConstantBuffers.Clear();
    m_ConstantBuffers.Reset();
    m_Renderer = kGfxRendererMetal;
    // Passes reach the device as prepared parameter buffers (SetShadersThreadable); without this
    // a material's programs and values went to the main-thread path, which this device ignores.
    m_UsesThreadableShaders = true;
    m_MaxBufferedFrames = metal::FrameSemaphore::kMaxFramesInFlight;
    metal::g_TavloFrameSemaphore = &m_FrameSemaphore;
    for (int frame = 0; frame < metal::FrameSemaphore::kMaxFramesInFlight; ++frame)
        m_FrameSemaphore.Signal();
    double requestedWidth = 0.0, requestedHeight = 0.0;
    m_Shell.GetRequestedSize(requestedWidth, requestedHeight);
    PublishBackBufferSize(int(requestedWidth), int(requestedHeight));
    RaisePluginDeviceEvent(&m_Api, kGfxRendererMetal, kTavloGfxDeviceEventInitialize);
}

void GfxDeviceMetal::PublishBackBufferSize(int width, int height)
{
    m_SharedBackBufferSize.store((uint64_t(uint32_t(std::max(width, 0))) << 32) | uint32_t(std::max(height, 0)),
                                 std::memory_order_release);
}

bool GfxDeviceMetal::GetSharedBackBufferSize(int& width, int& height) const
{
    const uint64_t size = m_SharedBackBufferSize.load(std::memory_order_acquire);
    width = int(size >> 32);
    height = int(size & 0xFFFFFFFFu);
    return true;
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    m_Shell.DestroySurface();
    RaisePluginDeviceEvent(nullptr, kGfxRendererMetal, kTavloGfxDeviceEventShutdown);
    if (metal::g_TavloFBOActivated)
        m_Context.EndEncoding();
    metal::g_TavloFBOActivated = false;
    // A command buffer still recording is committed so that its completion is not left pending.
    m_Context.CommitCommandBuffer(true);
    metal::UninitializeClearFramebuffer(m_ClearQuad);
    if (m_DefaultAttributeBuffer != nullptr)
        m_Api.ReleaseBuffer(m_DefaultAttributeBuffer);
    for (const auto& entry : m_Pipelines)
        if (entry.second != nullptr)
            m_Api.ReleasePipeline(entry.second);
    for (const auto& entry : m_DepthStencils)
        if (entry.second != nullptr)
            m_Api.ReleaseDepthStencilState(entry.second);
    m_VertexDeclarations.Clear();
    m_ConstantBuffers.Clear();
    if (metal::g_TavloFrameSemaphore == &m_FrameSemaphore)
        metal::g_TavloFrameSemaphore = nullptr;
}

void GfxDeviceMetal::RunWorkerCommand(GfxDeviceWorker& worker, WorkerCommand command, ThreadedStreamBuffer& stream)
{
    const metal::AutoreleasePoolHandle pool = m_Api.PushAutoreleasePool();
    command(worker, stream);
    m_Api.PopAutoreleasePool(pool);
}

void GfxDeviceMetal::InvalidateState()
{
    GfxDevice::InvalidateState();
    InvalidateEncoderState();
}

void GfxDeviceMetal::InvalidateEncoderState()
{
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_TexturesDirty = true;
    m_LastPipeline = nullptr;
    for (auto& target : m_Bindings)
        for (BufferBinding& binding : target)
            binding = BufferBinding();
}

namespace
{
template<class Device, class Record, class Map>
Device* Intern(Map& map, const Record& record)
{
    auto found = map.find(record);
    if (found == map.end())
        found = map.emplace(record, Device{record}).first;
    return &found->second;
}

// Engine compare functions (0: no test) as Metal's, depth mirrored for the reversed range.
uint8_t DepthCompare(int engine)
{
    static const uint8_t kTable[9] = {metal::kCompareAlways,   metal::kCompareNever,        metal::kCompareGreater,
                                      metal::kCompareEqual,    metal::kCompareGreaterEqual, metal::kCompareLess,
                                      metal::kCompareNotEqual, metal::kCompareLessEqual,    metal::kCompareAlways};
    return engine >= 0 && engine < 9 ? kTable[engine] : uint8_t(metal::kCompareAlways);
}

uint8_t StencilCompare(int engine)
{
    static const uint8_t kTable[9] = {metal::kCompareAlways,   metal::kCompareNever,        metal::kCompareLess,
                                      metal::kCompareEqual,    metal::kCompareLessEqual,    metal::kCompareGreater,
                                      metal::kCompareNotEqual, metal::kCompareGreaterEqual, metal::kCompareAlways};
    return engine >= 0 && engine < 9 ? kTable[engine] : uint8_t(metal::kCompareAlways);
}

// The engine's stencil operations are numbered as Metal's; others keep.
uint8_t StencilOperation(int engine)
{
    return engine >= 0 && engine <= metal::kStencilDecrementWrap ? uint8_t(engine) : uint8_t(metal::kStencilKeep);
}

metal::StencilDescriptor MakeStencilFace(const GfxStencilState& state, int compare, int pass, int fail, int depthFail)
{
    metal::StencilDescriptor face;
    face.compare = StencilCompare(compare);
    face.depthStencilPass = StencilOperation(pass);
    face.stencilFail = StencilOperation(fail);
    face.depthFail = StencilOperation(depthFail);
    face.readMask = state.readMask;
    face.writeMask = state.writeMask;
    return face;
}

bool SurfaceHasDepth(const metal::RenderSurfaceMetal* surface)
{
    return surface != nullptr && !surface->colorSurface && surface->texture != nullptr;
}

bool SurfaceHasStencil(const metal::RenderSurfaceMetal* surface)
{
    return surface != nullptr && !surface->colorSurface && surface->stencilTexture != nullptr;
}
} // namespace

metal::DepthStencilDescriptor metal::MakeDepthStencilDescriptor(const DepthStencilKey& key)
{
    DepthStencilDescriptor descriptor;
    if (key.stencilState != nullptr && key.stencilPresent != 0)
    {
        const GfxStencilState& stencil = key.stencilState->sourceState;
        descriptor.hasFront = stencil.stencilFuncFront != 0;
        descriptor.hasBack = stencil.stencilFuncBack != 0;
        if (descriptor.hasFront)
            descriptor.front = MakeStencilFace(stencil, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                                               stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
        if (descriptor.hasBack)
            descriptor.back = MakeStencilFace(stencil, stencil.stencilFuncBack, stencil.stencilPassOpBack,
                                              stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
    }
    if (key.depthState != nullptr)
    {
        descriptor.depthCompare = DepthCompare(key.depthState->sourceState.depthFunc);
        descriptor.depthWrite = key.depthPresent != 0 && key.depthState->sourceState.depthWrite != 0;
    }
    return descriptor;
}

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return Intern<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return Intern<DeviceDepthState>(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return Intern<DeviceStencilState>(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return Intern<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_DepthState)
        m_DepthStencilDirty = true;
    m_DepthState = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int reference)
{
    if (state != m_StencilState || reference != m_StencilReference)
        m_DepthStencilDirty = true;
    m_StencilState = state;
    m_StencilReference = reference;
}

metal::DepthStencilHandle GfxDeviceMetal::GetDepthStencil(const metal::DepthStencilKey& key)
{
    const auto found = m_DepthStencils.find(key);
    if (found != m_DepthStencils.end())
        return found->second;
    metal::DepthStencilDescriptor descriptor = metal::MakeDepthStencilDescriptor(key);
    descriptor.label = Format("DepthState_#%i", int(m_DepthStencils.size())).c_str();
    const metal::DepthStencilHandle state = m_Api.NewDepthStencilState(descriptor);
    m_DepthStencils.emplace(key, state);
    return state;
}

void GfxDeviceMetal::ApplyDepthStencilState()
{
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (!m_DepthStencilDirty || encoder == nullptr)
        return;
    m_DepthStencilDirty = false;
    const metal::RenderSurfaceMetal* depth = metal::AsMetal(metal::g_TavloFBO.depth);
    metal::DepthStencilKey key;
    key.depthState = m_DepthState;
    key.stencilState = m_StencilState;
    key.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
    key.depthPresent = SurfaceHasDepth(depth) ? 1 : 0;
    key.stencilPresent = SurfaceHasStencil(depth) ? 1 : 0;
    // Without a depth state there is nothing to build from.
    if (key.depthPresent != 0 && m_DepthState != nullptr)
        m_Api.SetDepthStencilState(encoder, GetDepthStencil(key));
    m_Api.SetStencilReferenceValue(encoder, uint32_t(m_StencilReference));
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    if (state != m_RasterState)
        m_RasterDirty = true;
    m_RasterState = state;
}

void GfxDeviceMetal::SetBackfaceMode(bool backface)
{
    m_Backface = backface;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    GfxDevice::m_UserBackfaceMode = enable;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetForceCullMode(int mode)
{
    m_ForceCullMode = mode;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetGlobalDepthBias(float depthBias, float slopeDepthBias)
{
    GfxDevice::SetGlobalDepthBias(depthBias, slopeDepthBias);
    m_RasterDirty = true;
}

void GfxDeviceMetal::ApplyRasterState()
{
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (!m_RasterDirty || m_RasterState == nullptr || encoder == nullptr)
        return;
    m_RasterDirty = false;
    const GfxRasterState& state = m_RasterState->sourceState;
    const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : state.cullMode;
    m_Api.SetCullMode(encoder, cull);
    const bool counterClockwise =
        cull != 0 && ((m_Backface == GfxDevice::m_UserBackfaceMode) == m_InvertProjectionMatrix);
    m_Api.SetFrontFacingWinding(encoder, counterClockwise);
    // The depth range is reversed: biases push towards 0.
    m_Api.SetDepthBias(encoder, -(float(state.depthBias) + m_GlobalDepthBias),
                       -(state.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
    m_Api.SetTriangleFillMode(encoder, m_Wireframe);
}

void GfxDeviceMetal::SetBufferFiltered(int target, metal::BufferHandle buffer, size_t offset, int index)
{
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (target < 1 || target >= kBindingTargets || index < 0 || index >= kBufferIndices || encoder == nullptr)
        return;
    BufferBinding& binding = m_Bindings[target][index];
    if (binding.buffer == buffer && buffer != nullptr)
    {
        if (binding.offset != int64_t(offset))
            m_Api.SetBufferOffset(encoder, target, offset, index);
    }
    else
    {
        m_Api.SetBuffer(encoder, target, buffer, offset, index);
    }
    binding.buffer = buffer;
    binding.offset = int64_t(offset);
}

void GfxDeviceMetal::SetupMetalFBO(uint32_t clearFlags, const float color[4], double depth, uint32_t stencil)
{
    GfxRenderTargetSetup& fbo = metal::g_TavloFBO;
    metal::RenderPassDescriptor pass;
    for (int i = 0; i < fbo.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        metal::RenderSurfaceMetal* surface = metal::AsMetal(fbo.color[i]);
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        metal::RenderPassAttachment& attachment = pass.color[i];
        attachment.texture = surface->texture;
        if (surface->samples >= 2 && surface->resolveTexture != nullptr)
        {
            if (surface->UseResolvedBuffer())
                attachment.texture = surface->resolveTexture;
            else
                attachment.resolveTexture = surface->resolveTexture;
        }
        metal::GetMetalMipSlicePlane(*surface, attachment.texture, fbo.mipLevel, fbo.cubemapFace, fbo.depthSlice,
                                     attachment);
        std::copy(color, color + 4, pass.clearColor[i]);
        if (fbo.depthSlice < 0 && (surface->dim != kTexDim3D || fbo.mipLevel == 0))
        {
            const int layers = surface->dim == kTexDimCUBE ? std::max(surface->depth, 6) : surface->depth;
            pass.renderTargetArrayLength = std::max(pass.renderTargetArrayLength, layers);
        }
        if ((clearFlags & 1) != 0 || fbo.colorLoadAction[i] == 1)
            attachment.loadAction = metal::kLoadActionClear;
        else
            attachment.loadAction = fbo.colorLoadAction[i] == 2 ? metal::kLoadActionDontCare : metal::kLoadActionLoad;
        if (attachment.resolveTexture != nullptr)
            attachment.storeAction = metal::kStoreActionMultisampleResolve;
        else
            attachment.storeAction =
                fbo.colorStoreAction[i] == 1 ? metal::kStoreActionDontCare : metal::kStoreActionStore;
    }

    metal::RenderSurfaceMetal* depthSurface = metal::AsMetal(fbo.depth);
    if (depthSurface != nullptr)
    {
        // A multisampled surface marked to render into its resolved depth gets that texture when
        // first bound so (the back buffer's textures are the shell's).
        if (depthSurface->samples > 1 && depthSurface->UseResolvedBuffer() && !depthSurface->backBuffer &&
            depthSurface->resolvedDepthTexture == nullptr)
            metal::CreateResolvedDepthRenderSurface(
                *this, *depthSurface, depthSurface->depthFormat != 0 ? depthSurface->depthFormat : kDepthFormat24);
        // A multisampled depth surface is never stored; its contents do not outlive the pass.
        if (depthSurface->samples >= 2)
            fbo.depthStoreAction = 1;
        const uint8_t store = fbo.depthStoreAction == 1 ? metal::kStoreActionDontCare : metal::kStoreActionStore;
        const uint8_t load = fbo.depthLoadAction == 2 ? metal::kLoadActionDontCare : metal::kLoadActionLoad;
        if (depthSurface->texture != nullptr)
        {
            metal::RenderPassAttachment& attachment = pass.depth;
            attachment.texture = depthSurface->UseResolvedBuffer() && depthSurface->resolvedDepthTexture != nullptr
                                     ? depthSurface->resolvedDepthTexture
                                     : depthSurface->texture;
            metal::GetMetalMipSlicePlane(*depthSurface, attachment.texture, fbo.mipLevel, fbo.cubemapFace,
                                         fbo.depthSlice, attachment);
            pass.clearDepth = depth;
            attachment.loadAction =
                ((clearFlags & 2) != 0 || fbo.depthLoadAction == 1) ? uint8_t(metal::kLoadActionClear) : load;
            attachment.storeAction = store;
            if (depthSurface->resolvedDepthTexture != nullptr && !depthSurface->UseResolvedBuffer())
            {
                attachment.storeAction = metal::kStoreActionMultisampleResolve;
                attachment.resolveTexture = depthSurface->resolvedDepthTexture;
            }
        }
        if (depthSurface->stencilTexture != nullptr)
        {
            metal::RenderPassAttachment& attachment = pass.stencil;
            attachment.texture = depthSurface->UseResolvedBuffer() && depthSurface->resolvedStencilTexture != nullptr
                                     ? depthSurface->resolvedStencilTexture
                                     : depthSurface->stencilTexture;
            metal::GetMetalMipSlicePlane(*depthSurface, attachment.texture, fbo.mipLevel, fbo.cubemapFace,
                                         fbo.depthSlice, attachment);
            pass.clearStencil = stencil;
            attachment.loadAction =
                ((clearFlags & 4) != 0 || fbo.depthLoadAction == 1) ? uint8_t(metal::kLoadActionClear) : load;
            attachment.storeAction = store;
            if (depthSurface->resolvedStencilTexture != nullptr && depthSurface->UseResolvedBuffer())
                attachment.loadAction = metal::kLoadActionClear;
        }
    }

    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    m_Context.CreateNewEncoder(pass);
    InvalidateEncoderState();
    metal::g_TavloFBOActivated = true;
    if (metal::EncoderHandle encoder = m_Context.GetRenderEncoder())
    {
        m_Api.SetViewport(encoder, metal::ToViewport(metal::g_TavloFBOSetup.viewport));
        m_Api.SetScissorRect(encoder, metal::ClampScissor(metal::g_TavloFBOSetup.scissor));
    }
}

void GfxDeviceMetal::PrepareRenderTargetIfNeeded()
{
    if (metal::g_TavloFBOActivated)
        return;
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetupMetalFBO(0, none, 1.0, 0);
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    // The depth range is reversed on this device.
    const double metalDepth = 1.0 - double(depth);
    // Before anything was drawn the clear is the next pass's load action; inside an open pass a
    // quad is drawn over what is there.
    if (!metal::g_TavloFBOActivated)
    {
        SetupMetalFBO(clearFlags, color, metalDepth, stencil);
        return;
    }
    if (metal::InitializeClearFramebuffer(m_ClearQuad, *this))
        metal::ClearFramebuffer(m_ClearQuad, *this, clearFlags, color);
}

void GfxDeviceMetal::FinishCurrentRenderTarget()
{
    if (!metal::g_TavloFBOActivated)
        return;
    m_Context.EndEncoding();
    // Surfaces made with mipmaps (bit 1) generated automatically (bit 7) get them once drawn.
    const uint32_t autoMips = (1u << 1) | (1u << 7);
    for (int i = 0; i < metal::g_TavloFBO.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const metal::RenderSurfaceMetal* surface = metal::AsMetal(metal::g_TavloFBO.color[i]);
        if (surface != nullptr && surface->texture != nullptr && (surface->createFlags & autoMips) == autoMips &&
            m_Context.GetCommandBuffer() != nullptr)
            m_Api.GenerateMipmaps(m_Context.GetCommandBuffer(), surface->texture);
    }
    metal::g_TavloFBO.color[0] = m_BackBufferColor;
    metal::g_TavloFBO.depth = m_BackBufferDepth;
    metal::g_TavloFBO.mipLevel = 0;
    const RectT<int> full(0, 0, metal::g_BackBufferColorSurface.width, metal::g_BackBufferColorSurface.height);
    metal::g_TavloFBOSetup.viewport = full;
    metal::g_TavloFBOSetup.scissor = full;
    metal::g_TavloFBOActivated = false;
}

void GfxDeviceMetal::SetRenderTarget(const GfxRenderTargetSetup& setup)
{
    metal::ResetSurfaceUseResolvedBuffer(metal::g_TavloFBO, setup, false);
    FinishCurrentRenderTarget();
    metal::g_TavloFBO = setup;
    const metal::RenderSurfaceMetal* color = metal::AsMetal(setup.color[0]);
    const int mip = std::max(setup.mipLevel, 0);
    const int width = color != nullptr ? color->width >> mip : 0;
    const int height = color != nullptr ? color->height >> mip : 0;
    metal::g_TavloFBOSetup.viewport = RectT<int>(0, 0, width, height);
    metal::g_TavloFBOSetup.scissor = metal::g_TavloFBOSetup.viewport;
}

void GfxDeviceMetal::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    const GfxRenderTargetSetup& active = metal::g_TavloFBO;
    bool same = setup.colorCount == active.colorCount && setup.depth == active.depth &&
                setup.mipLevel == active.mipLevel && setup.cubemapFace == active.cubemapFace &&
                setup.depthSlice == active.depthSlice;
    for (int i = 0; same && i < kMaxSupportedRenderTargets; ++i)
        same = setup.color[i] == active.color[i];
    if (same)
        return;
    if (GetFrameStats().IsInsideFrame())
        ++GetFrameStats().GetStateStats().renderTexture;
    InvalidateEncoderState();
    SetRenderTarget(setup);
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    metal::g_TavloFBOSetup.viewport = rect;
    if (metal::g_TavloFBOActivated && m_Context.GetRenderEncoder() != nullptr)
        m_Api.SetViewport(m_Context.GetRenderEncoder(), metal::ToViewport(rect));
}

RectInt GfxDeviceMetal::GetViewport() const
{
    return metal::g_TavloFBOSetup.viewport;
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_ScissorEnabled = true;
    metal::g_TavloFBOSetup.scissor = rect;
    if (metal::g_TavloFBOActivated && m_Context.GetRenderEncoder() != nullptr)
        m_Api.SetScissorRect(m_Context.GetRenderEncoder(), metal::ClampScissor(rect));
}

void GfxDeviceMetal::DisableScissor()
{
    m_ScissorEnabled = false;
    const metal::RenderSurfaceMetal* color = metal::AsMetal(metal::g_TavloFBO.color[0]);
    metal::g_TavloFBOSetup.scissor = color != nullptr ? RectT<int>(0, 0, color->width, color->height) : RectT<int>();
    if (metal::g_TavloFBOActivated && m_Context.GetRenderEncoder() != nullptr)
        m_Api.SetScissorRect(m_Context.GetRenderEncoder(), metal::ClampScissor(metal::g_TavloFBOSetup.scissor));
}

RectInt GfxDeviceMetal::GetScissorRect() const
{
    return metal::g_TavloFBOSetup.scissor;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? metal::g_TavloFBO.color[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return metal::g_TavloFBO.depth;
}

void GfxDeviceMetal::StartFrameRendering()
{
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
}

void GfxDeviceMetal::BeginFrame()
{
    const uint32_t frame = metal::g_FrameCounter.load();
    if (m_BackBufferFrame != int64_t(frame))
    {
        m_Shell.StartFrameRendering();
        if (metal::RenderSurfaceMetal* color = m_Shell.GetBackbufferColor())
        {
            metal::RefreshBackBufferSurface(metal::g_BackBufferColorSurface, *color);
            PublishBackBufferSize(color->width, color->height);
        }
        if (metal::RenderSurfaceMetal* depth = m_Shell.GetBackbufferDepth())
            metal::RefreshBackBufferSurface(metal::g_BackBufferDepthSurface, *depth);
        m_BackBufferFrame = frame;
    }
    m_InsideFrame = true;
    StartFrameRendering();
}

void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDeviceMetal::PrepareEndFrame()
{
    m_ConstantBuffers.Sync();
    m_FrameSemaphore.Wait();
    metal::CommandBufferHandle buffer = m_Context.GetCommandBuffer();
    if (buffer == nullptr)
    {
        m_FrameSemaphore.Signal();
        return;
    }
    const uint32_t frame = metal::g_FrameCounter.load();
    metal::FrameSemaphore* semaphore = &m_FrameSemaphore;
    m_Api.AddCompletedHandler(buffer,
                              [frame, semaphore]()
                              {
                                  metal::g_SafeFrame.store(frame);
                                  semaphore->Signal();
                              });
    m_Context.CommitCommandBuffer(false);
}

void GfxDeviceMetal::StartFrame()
{
    metal::g_FrameCounter.fetch_add(1);
    StartFrameRendering();
    m_ConstantBuffers.Reset();
    metal::g_BackBufferColorSurface.loadAction = 1;
    metal::g_BackBufferDepthSurface.loadAction = 1;
    metal::SetRenderSurfaceFlags(metal::g_BackBufferColorSurface, 0, ~metal::kMetalFlagUseResolvedBuffer);
    metal::SetRenderSurfaceFlags(metal::g_BackBufferDepthSurface, 0, ~metal::kMetalFlagUseResolvedBuffer);
    GfxRenderTargetSetup setup;
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
    SetRenderTargets(setup);
}

metal::EncoderHandle GfxDeviceMetal::BeginOwnPass(const metal::RenderPassDescriptor& pass)
{
    if (metal::g_TavloFBOActivated)
        m_Context.EndEncoding();
    metal::g_TavloFBOActivated = false;
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    m_Context.CreateNewEncoder(pass);
    InvalidateEncoderState();
    return m_Context.GetRenderEncoder();
}

void GfxDeviceMetal::EndOwnPass()
{
    m_Context.EndEncoding();
    InvalidateEncoderState();
}

GfxDeviceMetal::SuspendedSetup GfxDeviceMetal::SuspendActiveSetup()
{
    const SuspendedSetup suspended{metal::g_TavloFBO, metal::g_TavloFBOSetup};
    FinishCurrentRenderTarget();
    InvalidateEncoderState();
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    return suspended;
}

void GfxDeviceMetal::ResumeSetup(const SuspendedSetup& suspended)
{
    metal::g_TavloFBO = suspended.setup;
    metal::g_TavloFBOSetup = suspended.rectangles;
    GfxRenderTargetSetup& setup = metal::g_TavloFBO;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        setup.colorLoadAction[i] = 0;
        if (metal::RenderSurfaceMetal* color = metal::AsMetal(setup.color[i]))
            color->loadAction = 0;
    }
    setup.depthLoadAction = 0;
    if (metal::RenderSurfaceMetal* depth = metal::AsMetal(setup.depth))
        depth->loadAction = 0;
}

bool GfxDeviceMetal::ReadColorSurface(const metal::RenderSurfaceMetal* surface, int level, int slice, int left,
                                      int bottom, int width, int height, dynamic_array<uint8_t>& out,
                                      TextureFormat& format)
{
    if (surface == nullptr || IsDummySurface(surface) || width <= 0 || height <= 0)
        return false;
    // A multisampled target is read from its resolve target, which the finished pass filled.
    const metal::TextureHandle texture = surface->resolveTexture != nullptr ? surface->resolveTexture
                                         : surface->samples > 1             ? nullptr
                                                                            : surface->texture;
    switch (surface->pixelFormat)
    {
    case 70: // RGBA8Unorm
    case 71: // RGBA8Unorm_sRGB
        format = kTexFormatRGBA32;
        break;
    case 80: // BGRA8Unorm
    case 81: // BGRA8Unorm_sRGB
        format = kTexFormatBGRA32;
        break;
    default:
        return false;
    }
    const int mip = std::max(level, 0);
    const int surfaceWidth = std::max(surface->width >> mip, 1);
    const int surfaceHeight = std::max(surface->height >> mip, 1);
    if (texture == nullptr || left < 0 || bottom < 0 || int64_t(left) + width > surfaceWidth ||
        int64_t(bottom) + height > surfaceHeight)
        return false;
    const size_t rowBytes = size_t(width) * 4;
    const size_t imageBytes = rowBytes * size_t(height);
    metal::BufferHandle staging = m_Api.NewBuffer(nullptr, imageBytes);
    if (staging == nullptr)
        return false;

    const SuspendedSetup suspended = SuspendActiveSetup();
    metal::Region region;
    region.x = left;
    region.y = surfaceHeight - bottom - height;
    region.width = width;
    region.height = height;
    m_Api.CopyTextureToBuffer(m_Context.GetCommandBuffer(), texture, std::max(slice, 0), mip, region, staging, 0,
                              rowBytes, imageBytes);
    m_ConstantBuffers.Sync();
    m_Context.CommitCommandBuffer(true);
    m_Context.CreateCommandBuffer();
    ResumeSetup(suspended);

    // Metal's rows run top down, the engine's bottom up.
    const uint8_t* contents = m_Api.GetContents(staging);
    if (contents != nullptr)
    {
        out.resize_uninitialized(imageBytes);
        for (int row = 0; row < height; ++row)
            memcpy(out.data() + size_t(height - 1 - row) * rowBytes, contents + size_t(row) * rowBytes, rowBytes);
    }
    m_Api.ReleaseBuffer(staging);
    return contents != nullptr;
}

bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = kTexFormatNone;
    if (rgba32 == nullptr)
        return false;
    m_Shell.PrepareScreenshot();
    if (!ReadColorSurface(&metal::g_BackBufferColorSurface, 0, 0, left, bottom, width, height, pixels, format))
        return false;
    ImageReference target(width, height, width * 4, kTexFormatRGBA32, rgba32);
    target.BlitImage(0, 0, ImageReference(width, height, width * 4, format, pixels.data()));
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = kTexFormatNone;
    const GfxRenderTargetSetup& active = metal::g_TavloFBO;
    const int slice = std::max(active.cubemapFace, 0) + std::max(active.depthSlice, 0);
    if (image.GetImageData() == nullptr || !ReadColorSurface(metal::AsMetal(active.color[0]), active.mipLevel, slice,
                                                             left, bottom, width, height, pixels, format))
        return false;
    // Clipped to the image, converted to its format.
    image.BlitImage(destX, destY, ImageReference(width, height, width * 4, format, pixels.data()));
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                           int height)
{
    metal::RenderSurfaceMetal* destination = metal::AsMetal(color);
    const metal::RenderSurfaceMetal* source = metal::AsMetal(metal::g_TavloFBO.color[0]);
    if (!metal::g_TavloFBOActivated || destination == nullptr || destination->texture == nullptr || source == nullptr ||
        IsDummySurface(destination))
        return;
    const metal::TextureHandle sourceTexture = source->resolveTexture != nullptr ? source->resolveTexture
                                               : source->samples > 1             ? nullptr
                                                                                 : source->texture;
    // Clipped to the source and to the destination, which Metal's copies must stay inside.
    const int left = std::max(x, 0), bottom = std::max(y, 0);
    width = int(std::min<int64_t>({int64_t(x) + width, source->width, int64_t(left) + destination->width}) - left);
    height =
        int(std::min<int64_t>({int64_t(y) + height, source->height, int64_t(bottom) + destination->height}) - bottom);
    if (sourceTexture == nullptr || width <= 0 || height <= 0 || destination->samples > 1)
        return;
    if (source->pixelFormat == destination->pixelFormat)
    {
        const SuspendedSetup suspended = SuspendActiveSetup();
        metal::Region region;
        region.x = left;
        region.y = source->height - bottom - height;
        region.width = width;
        region.height = height;
        m_Api.CopyTexture(m_Context.GetCommandBuffer(), sourceTexture, 0, 0, region, destination->texture, 0, 0);
        ResumeSetup(suspended);
        return;
    }
    TextureFormat destinationFormat = kTexFormatNone;
    if (destination->pixelFormat == 70 || destination->pixelFormat == 71)
        destinationFormat = kTexFormatRGBA32;
    else if (destination->pixelFormat == 80 || destination->pixelFormat == 81)
        destinationFormat = kTexFormatBGRA32;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = kTexFormatNone;
    if (destinationFormat == kTexFormatNone ||
        !ReadColorSurface(source, 0, 0, left, bottom, width, height, pixels, format))
        return;
    // Converted, and turned back to Metal's top-down rows.
    Image converted(width, height, destinationFormat);
    converted.BlitImage(0, 0, ImageReference(width, height, width * 4, format, pixels.data()));
    converted.FlipImageY();
    metal::Region region;
    region.width = width;
    region.height = height;
    m_Api.ReplaceRegion(destination->texture, region, 0, 0, converted.GetImageData(), size_t(converted.GetRowBytes()),
                        size_t(converted.GetRowBytes()) * size_t(height));
}

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool colorSurface)
{
    void* memory = TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(metal::RenderSurfaceMetal), 16);
    metal::RenderSurfaceMetal* surface = new (memory) metal::RenderSurfaceMetal();
    surface->colorSurface = colorSurface;
    return surface;
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (surface != nullptr)
        metal::CreateColorRenderSurface(*this, *metal::AsMetal(RenderSurfaceHandle(surface)), format);
    return true;
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (surface != nullptr)
        metal::CreateDepthRenderSurface(*this, *metal::AsMetal(RenderSurfaceHandle(surface)), depthFormat);
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    metal::RenderSurfaceMetal* metalSurface = metal::AsMetal(RenderSurfaceHandle(surface));
    if (metalSurface == nullptr)
        return;
    // A pass that still names the surface would attach a released texture.
    GfxRenderTargetSetup& active = metal::g_TavloFBO;
    bool named = active.depth.object == surface;
    for (int i = 0; i < active.colorCount && i < kMaxSupportedRenderTargets; ++i)
        named = named || active.color[i].object == surface;
    if (named)
        FinishCurrentRenderTarget();
    metal::DestroyRenderSurface(*this, metalSurface);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    metal::RenderSurfaceMetal& to = *metal::AsMetal(RenderSurfaceHandle(destination));
    const metal::RenderSurfaceMetal& from = *static_cast<const metal::RenderSurfaceMetal*>(source);
    // The back-buffer records borrow the shell's textures; every other record owns references.
    if (&to == &metal::g_BackBufferColorSurface || &to == &metal::g_BackBufferDepthSurface)
        metal::RefreshBackBufferSurface(to, from);
    else
        metal::CopyRenderSurfaceDesc(m_Api, to, from);
}

void GfxDeviceMetal::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags)
{
    if (metal::RenderSurfaceMetal* metalSurface = metal::AsMetal(surface))
        metal::SetRenderSurfaceFlags(*metalSurface, flags, keepFlags);
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface.IsValid())
        surface.object->loadAction = 2;
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    metal::RenderSurfaceMetal* from = metal::AsMetal(source);
    metal::RenderSurfaceMetal* to = metal::AsMetal(destination);
    if (from == nullptr || to == nullptr || from == to || from->resolveTexture == nullptr)
        return;
    metal::SetSurfaceTexture(m_Api, to->texture, from->resolveTexture);
    to->pixelFormat = from->pixelFormat;
    if (to->textureID != 0)
        m_Textures.AddCreatedTexture(TextureID(to->textureID), to->texture, true);
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    const metal::RenderSurfaceMetal* source = metal::AsMetal(metal::g_TavloFBO.depth);
    const metal::RenderSurfaceMetal* destination = metal::AsMetal(depth);
    if (source == nullptr || destination == nullptr || source == destination || source->texture == nullptr ||
        destination->texture == nullptr)
        return;
    // Metal copies only between textures of one format and sample count, inside both.
    if (source->pixelFormat != destination->pixelFormat || source->samples != destination->samples ||
        destination->width < source->width || destination->height < source->height)
        return;
    const SuspendedSetup suspended = SuspendActiveSetup();
    metal::Region region;
    region.width = source->width;
    region.height = source->height;
    m_Api.CopyTexture(m_Context.GetCommandBuffer(), source->texture, 0, 0, region, destination->texture, 0, 0);
    ResumeSetup(suspended);
}

void GfxDeviceMetal::GenerateRenderSurfaceMips(RenderSurfaceBase* surface)
{
    const metal::RenderSurfaceMetal* metalSurface = metal::AsMetal(RenderSurfaceHandle(surface));
    if (metalSurface == nullptr || metalSurface->texture == nullptr ||
        (metalSurface->createFlags & metal::kSurfaceCreateMipChain) == 0)
        return;
    const SuspendedSetup suspended = SuspendActiveSetup();
    m_Api.GenerateMipmaps(m_Context.GetCommandBuffer(), metalSurface->texture);
    ResumeSetup(suspended);
}

void GfxDeviceMetal::PresentFrame()
{
    FinishCurrentRenderTarget();
    m_Shell.PresentContextCallback(m_Context.GetCommandBuffer());
    InvalidateEncoderState();
    PrepareEndFrame();
    m_Shell.EndFrame();
    StartFrame();
}

namespace metal
{
BufferMetal::~BufferMetal()
{
    for (BufferDescriptor& descriptor : descriptors)
        ReleaseDescriptor(descriptor);
}

void BufferMetal::ReleaseDescriptor(BufferDescriptor& descriptor)
{
    if (descriptor.buffer != nullptr)
        m_Api.ReleaseBuffer(descriptor.buffer);
    descriptor.buffer = nullptr;
    descriptor.writeOffset = descriptor.writeSize = -1;
}

size_t BufferMetal::UpdateDescriptor(BufferDescriptor& descriptor, bool forceNew, const void* data, size_t size)
{
    if (descriptor.buffer != nullptr && !forceNew && uint64_t(GetBufferSize()) == size)
    {
        if (data != nullptr && size > 0)
        {
            memcpy(m_Api.GetContents(descriptor.buffer), data, size);
            m_Api.DidModifyRange(descriptor.buffer, 0, size);
        }
        descriptor.writeOffset = descriptor.writeSize = -1;
        return size;
    }
    ReleaseDescriptor(descriptor);
    if (size == 0)
        return 0;
    descriptor.buffer = m_Api.NewBuffer(data, size);
    return descriptor.buffer != nullptr ? size : 0;
}

void BufferMetal::NotifyCircularBufferWrap()
{
    BufferDescriptor& descriptor = descriptors[current];
    ReleaseDescriptor(descriptor);
    if (GetBufferSize() > 0)
        descriptor.buffer = m_Api.NewBuffer(nullptr, size_t(GetBufferSize()));
}

uint8_t* BufferMetal::BeginWrite(size_t offset, size_t size)
{
    const int32_t frame = int32_t(g_FrameCounter.load());
    if (dynamic && frame != lastRotationFrame)
    {
        lastRotationFrame = frame;
        const int32_t previous = current;
        current = (current + 1) % 4;
        BufferDescriptor& next = descriptors[current];
        // One the GPU may still read is replaced by a copy that the CPU can write at once.
        if (next.frame > int32_t(g_SafeFrame.load()) || next.buffer == nullptr)
        {
            const BufferHandle source = next.buffer != nullptr ? next.buffer : descriptors[previous].buffer;
            const size_t length = size_t(GetBufferSize());
            BufferHandle copy =
                length > 0 ? m_Api.NewBuffer(source != nullptr ? m_Api.GetContents(source) : nullptr, length) : nullptr;
            ReleaseDescriptor(next);
            next.buffer = copy;
        }
        next.frame = frame;
    }
    BufferDescriptor& descriptor = descriptors[current];
    if (descriptor.buffer == nullptr || uint64_t(offset) + size > GetBufferSize())
        return nullptr;
    descriptor.writeOffset = int64_t(offset);
    descriptor.writeSize = int64_t(size);
    return m_Api.GetContents(descriptor.buffer) + offset;
}

void BufferMetal::EndWrite(size_t written)
{
    BufferDescriptor& descriptor = descriptors[current];
    if (descriptor.buffer == nullptr || descriptor.writeOffset < 0)
        return;
    const size_t length = std::min<size_t>(written, size_t(descriptor.writeSize));
    if (length > 0)
        m_Api.DidModifyRange(descriptor.buffer, size_t(descriptor.writeOffset), length);
    descriptor.writeOffset = descriptor.writeSize = -1;
}
} // namespace metal

GfxBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    GfxBuffer* buffer = TAVLO_NEW(metal::BufferMetal, kMemGfxDevice)(kGfxBufferTargetIndex, m_Api);
    OnCreateBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    GfxBuffer* buffer = TAVLO_NEW(metal::BufferMetal, kMemGfxDevice)(kGfxBufferTargetVertex, m_Api);
    OnCreateBuffer(buffer);
    return buffer;
}

namespace
{
void CountUpload(GfxDeviceStats& stats, const GfxBuffer& buffer, size_t bytes)
{
    if (!stats.IsInsideFrame())
        return;
    GfxDeviceStats::StateStats& state = stats.GetStateStats();
    if (buffer.GetTarget() == kGfxBufferTargetIndex)
    {
        ++state.ibUploads;
        state.ibUploadBytes += int32_t(bytes);
    }
    else
    {
        ++state.vboUploads;
        state.vboUploadBytes += int32_t(bytes);
    }
}
} // namespace

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                  const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    metal::BufferMetal& metalBuffer = *static_cast<metal::BufferMetal*>(buffer);
    // Modes 1 and 2 rewrite their Metal buffers in place while the size stays; every other update
    // takes new ones.
    const bool forceNew = mode != buffer->GetMode() || (mode != 1 && mode != 2);
    metalBuffer.dynamic = mode != 0;
    size_t length = metalBuffer.UpdateDescriptor(metalBuffer.descriptors[0], forceNew, data, size);
    if (metalBuffer.dynamic)
        for (int i = 1; i < 4; ++i)
            metalBuffer.UpdateDescriptor(metalBuffer.descriptors[i], forceNew, data, size);
    else
    {
        for (int i = 1; i < 4; ++i)
            metalBuffer.ReleaseDescriptor(metalBuffer.descriptors[i]);
        metalBuffer.current = 0;
    }
    buffer->SetBufferInfo(mode, label, length);
    if (data != nullptr)
        CountUpload(GetFrameStats(), *buffer, size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    CountUpload(GetFrameStats(), *buffer, size_t(buffer->GetBufferSize()));
    return static_cast<metal::BufferMetal*>(buffer)->BeginWrite(offset, size);
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t written)
{
    if (buffer != nullptr)
        static_cast<metal::BufferMetal*>(buffer)->EndWrite(written);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return TAVLO_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kCircularMode, 4194304, 65536);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    metal::BufferMetal* metalBuffer = static_cast<metal::BufferMetal*>(buffer);
    // A binding of it would otherwise look current to a later buffer at the same address.
    for (const metal::BufferDescriptor& descriptor : metalBuffer->descriptors)
        for (auto& target : m_Bindings)
            for (BufferBinding& binding : target)
                if (binding.buffer == descriptor.buffer && binding.buffer != nullptr)
                    binding = BufferBinding();
    OnDeleteBuffer(buffer);
    TAVLO_DELETE(metalBuffer, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarations.GetVertexDecl(channels);
}

metal::PipelineHandle GfxDeviceMetal::GetPipeline(const metal::PipeKey& key)
{
    const auto found = m_Pipelines.find(key);
    if (found != m_Pipelines.end())
        return found->second;
    metal::RenderPipelineDescriptor descriptor;
    const GpuProgramMetal* vertexProgram = AsMetalProgram(key.vertexProgram);
    const GpuProgramMetal* fragmentProgram = AsMetalProgram(key.fragmentProgram);
    descriptor.vertexFunction = vertexProgram != nullptr ? vertexProgram->GetFunction() : nullptr;
    descriptor.fragmentFunction = fragmentProgram != nullptr ? fragmentProgram->GetFunction() : nullptr;
    descriptor.sampleCount = key.sampleCount;
    descriptor.depthAttachmentPixelFormat = key.depthFormat;
    descriptor.stencilAttachmentPixelFormat = key.stencilFormat;
    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    if (key.sampleCount > 1 && blend != nullptr)
        descriptor.alphaToCoverageEnabled = (blend->flags & 2) != 0;
    // The active table says how many targets there are; the key's formats beyond are 0.
    descriptor.colorCount = std::min<int>(metal::g_TavloFBO.colorCount, kMaxSupportedRenderTargets);
    for (int i = 0; i < descriptor.colorCount; ++i)
    {
        const GfxBlendState::RenderTarget* target =
            blend == nullptr ? nullptr : &blend->renderTarget[(blend->flags & 1) != 0 ? i : 0];
        descriptor.colors[i] = metal::MakeColorAttachment(key.colorFormats[i], target);
    }
    if (fragmentProgram != nullptr && !fragmentProgram->GetName().empty())
        descriptor.label = fragmentProgram->GetName();
    bool streamUsed[5] = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((key.channelMask & (1u << i)) == 0)
            continue;
        uint32_t word = key.declaration != nullptr ? key.declaration->channels[i] : 0;
        // A channel the mesh lacks reads the constant (1, 1, 1, 1) of stream 4.
        if ((word >> 24) == 0)
            word = metal::MakeChannelWord(4, 0, 0, 4);
        const int stream = int(word & 0xFF);
        if (stream > 4)
            continue;
        // The vertex program says where it reads each channel; without one, attribute i is channel i.
        const int location = vertexProgram != nullptr ? vertexProgram->m_ChannelSlots[i] : i;
        if (location < 0 || location >= metal::RenderPipelineDescriptor::kMaxAttributes)
            continue;
        metal::RenderPipelineDescriptor::Attribute& attribute = descriptor.attributes[location];
        attribute.format = metal::GetVertexFormat(int(word >> 16 & 0xFF), int(word >> 24));
        attribute.offset = int(word >> 8 & 0xFF);
        attribute.bufferIndex = key.vertexBufferBase + stream;
        streamUsed[stream] = true;
    }
    for (int stream = 0; stream < 4; ++stream)
    {
        if (key.strides[stream] == 0 || !streamUsed[stream] ||
            key.vertexBufferBase + stream >= metal::RenderPipelineDescriptor::kMaxLayouts)
            continue;
        descriptor.layouts[key.vertexBufferBase + stream] = {key.strides[stream], 1, 1};
    }
    if (streamUsed[4] && key.vertexBufferBase + 4 < metal::RenderPipelineDescriptor::kMaxLayouts)
        descriptor.layouts[key.vertexBufferBase + 4] = {16, 0, 0};
    core::string error;
    core::string reason;
    metal::PipelineHandle pipeline = m_Api.NewRenderPipelineState(descriptor, error, reason);
    if (pipeline == nullptr)
        printf_console("Metal: Error creating pipeline state: %s\n%s\n", error.c_str(), reason.c_str());
    // A failing combination is not tried again.
    m_Pipelines.emplace(key, pipeline);
    return pipeline;
}

void GfxDeviceMetal::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                                          const uint8_t* const* values)
{
    PrepareRenderTargetIfNeeded();
    m_ConstantBuffers.BeginAllocConstants();
    m_MatrixPlanDirty = true;
    for (int stage = 1; stage < kShaderStages; ++stage)
    {
        m_ActivePrograms[stage] = programs != nullptr ? programs[stage] : nullptr;
        m_ActiveParams[stage] = params != nullptr ? params[stage] : nullptr;
        if (m_ActivePrograms[stage] == nullptr || m_ActiveParams[stage] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : m_ActiveParams[stage]->GetConstantBuffers())
            m_ConstantBuffers.AllocConstantSpace(stage, buffer.m_Size, buffer.m_BindIndex);
    }
    m_ConstantBuffers.EndAllocConstants();
    if (values == nullptr)
        return;
    for (int stage = 1; stage < kShaderStages; ++stage)
        if (m_ActivePrograms[stage] != nullptr && m_ActiveParams[stage] != nullptr)
            if (const GpuProgramMetal* program = AsMetalProgram(m_ActivePrograms[stage]))
                program->ApplyGpuProgram(*m_ActiveParams[stage], values[stage], *this);
}

void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (sheet.GetPropertyCount() == 0)
        return;
    PrepareRenderTargetIfNeeded();
    for (int stage = 1; stage < kShaderStages; ++stage)
    {
        const GpuProgramMetal* program = AsMetalProgram(m_ActivePrograms[stage]);
        if (program == nullptr || m_ActiveParams[stage] == nullptr)
            continue;
        m_OverrideValues.clear();
        m_ActiveParams[stage]->PrepareOverridingValues(sheet, m_OverrideValues);
        program->ApplyGpuProgram(*m_ActiveParams[stage], m_OverrideValues.data(), *this);
    }
}

GpuProgram* GfxDeviceMetal::CreateGpuProgram(int programType, const dynamic_array<uint8_t>& blob,
                                             CreateGpuProgramOutput& output)
{
    if (programType == Lumivex::kGpuProgramMetalVS || programType == Lumivex::kGpuProgramMetalFS)
    {
        GpuProgramMetal* program = CreateMetalShaderLumivex(m_Api, programType, blob);
        if (output.name != nullptr)
            program->SetName(*output.name);
        return program;
    }
    return GfxDevice::CreateGpuProgram(programType, blob, output);
}

void GfxDeviceMetal::DestroyGpuProgram(const GpuProgram* program)
{
    if (program == nullptr)
        return;
    for (int stage = 0; stage < kShaderStages; ++stage)
        if (m_ActivePrograms[stage] == program)
        {
            m_ActivePrograms[stage] = nullptr;
            m_ActiveParams[stage] = nullptr;
            m_MatrixPlanDirty = true;
        }
    m_ReportedMatrixOffsets.erase(program);
    // Pipelines made with its function go with it; a later program at the same address gets its own.
    for (auto it = m_Pipelines.begin(); it != m_Pipelines.end();)
    {
        if (it->first.vertexProgram == program || it->first.fragmentProgram == program)
        {
            if (it->second == m_LastPipeline)
                m_LastPipeline = nullptr;
            if (it->second != nullptr)
                m_Api.ReleasePipeline(it->second);
            it = m_Pipelines.erase(it);
        }
        else
            ++it;
    }
    GfxDevice::DestroyGpuProgram(program);
}

bool GfxDeviceMetal::IsShaderActive(int stage) const
{
    return stage >= 0 && stage < kShaderStages && m_ActivePrograms[stage] != nullptr;
}

namespace
{
bool IsAffine(const Matrix4x4f& m)
{
    return m.m_Data[3] == 0.0F && m.m_Data[7] == 0.0F && m.m_Data[11] == 0.0F && m.m_Data[15] == 1.0F;
}
} // namespace

void GfxDeviceMetal::InverseViewCache::Update(const Matrix4x4f& view)
{
    if (valid && matrixlanes::BitEqual(matrixlanes::Load(view.m_Data), matrixlanes::Load(source.m_Data)))
        return;
    source = view;
    valid = true;
    invertible = IsAffine(view) && InvertMatrix4x4_General3D(view.m_Data, inverse.m_Data);
}

void GfxDeviceMetal::BuildMatrixPlan()
{
    MatrixPlan& plan = m_MatrixPlan;
    plan = MatrixPlan();
    plan.layout = m_ConstantBuffers.GetLayout();
    m_MatrixPlanDirty = false;
    for (int stage = 1; stage < kShaderStages; ++stage)
    {
        const GpuProgramParameters* params = m_ActiveParams[stage];
        if (m_ActivePrograms[stage] == nullptr || params == nullptr)
            continue;
        const BuiltinShaderParamIndices::MatrixParamData* slots = params->GetBuiltinParams().mat;
        for (const GpuProgramParameters::ConstantBuffer& buffer : params->GetConstantBuffers())
        {
            if (buffer.m_BindIndex < 0 || buffer.m_BindIndex > 255)
                continue;
            // The ring holds (and binds) buffers up to its last index only.
            const bool inRing = buffer.m_BindIndex < metal::ConstantBuffersMetal::kBindIndices;
            const int start = m_ConstantBuffers.GetBlockOffset(stage, buffer.m_BindIndex);
            const int identity = int(uint32_t(buffer.m_Size) << 16 | uint32_t(buffer.m_Name.index));
            for (int which = 0; which < kShaderInstanceMatCount; ++which)
            {
                const BuiltinShaderParamIndices::MatrixParamData& slot = slots[which];
                if (slot.gpuIndex < 0 || slot.cbKey != identity)
                    continue;
                // The offset comes from the shader asset: a matrix past its buffer would land in the
                // next buffer of the block, or past the ring's end.
                if (int64_t(slot.gpuIndex) + 64 > int64_t(buffer.m_Size))
                {
                    if (m_ReportedMatrixOffsets.insert(m_ActivePrograms[stage]).second)
                        ErrorString(
                            Format("Built-in matrix %d at offset %d does not fit in its constant buffer of %d bytes",
                                   which, slot.gpuIndex, buffer.m_Size)
                                .c_str());
                    continue;
                }
                if (!inRing)
                    continue;
                const MatrixWrite write{uint8_t(which), start + slot.gpuIndex};
                plan.inOrder.push_back(write);
                if (plan.first[which] < 0)
                    plan.first[which] = write.offset;
                else
                    plan.again.push_back(write);
            }
            if (inRing)
                plan.binds.push_back(BufferBind{uint8_t(stage), uint8_t(buffer.m_BindIndex)});
        }
    }
    plan.writes = !plan.inOrder.empty();
    std::vector<metal::ConstantBuffersMetal::BlockSpan> written;
    for (const MatrixWrite& write : plan.inOrder)
        written.push_back({write.offset, write.offset + 64});
    std::sort(written.begin(), written.end(),
              [](const metal::ConstantBuffersMetal::BlockSpan& a, const metal::ConstantBuffersMetal::BlockSpan& b)
              { return a.begin < b.begin; });
    for (size_t i = 1; i < written.size(); ++i)
        plan.overlapping = plan.overlapping || written[i].begin < written[i - 1].end;
    // Each constant buffer's bytes less the matrices written into them.
    const metal::ConstantBuffersMetal::BlockSpan* buffers = m_ConstantBuffers.GetBufferSpans();
    for (int b = 0; b < m_ConstantBuffers.GetBufferSpanCount(); ++b)
    {
        int from = buffers[b].begin;
        for (const metal::ConstantBuffersMetal::BlockSpan& span : written)
        {
            if (span.end <= from || span.begin >= buffers[b].end)
                continue;
            if (span.begin > from)
                plan.copySpans.push_back({from, span.begin});
            from = std::max(from, span.end);
        }
        if (from < buffers[b].end)
            plan.copySpans.push_back({from, buffers[b].end});
    }
}

void GfxDeviceMetal::WriteBuiltinMatrices(float* const out[6])
{
    using namespace matrixlanes;
    // The device base's own transforms (the null device's hide behind its names).
    // The world's inverse is a long chain of dependent steps: begun first, it runs beside the
    // products instead of after them.
    const Columns world = Load(GfxDevice::m_WorldMatrix.m_Data);
    Columns inverseWorld{};
    bool worldAffine = false;
    if (out[3] != nullptr || out[5] != nullptr)
        worldAffine = InvertGeneral3D(world, inverseWorld) && IsAffine(GfxDevice::m_WorldMatrix);
    // World-view into the device base's record when world or view changed.
    const Matrix4x4f& view = m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
    Columns worldView;
    if ((GfxDevice::m_MatrixDirtyFlags & (kWorldMatrixDirty | kViewMatrixDirty)) != 0)
    {
        worldView = Multiply(Load(view.m_Data), world);
        Store(worldView, GfxDevice::m_WorldViewMatrix.m_Data);
        ClearMatrixDirtyFlags(kWorldMatrixDirty | kViewMatrixDirty);
    }
    else
    {
        worldView = Load(GfxDevice::m_WorldViewMatrix.m_Data);
    }
    if (out[0] != nullptr)
        Store(Multiply(Load(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj).m_Data), worldView), out[0]);
    if (out[1] != nullptr)
        Store(worldView, out[1]);
    if (out[2] != nullptr)
        Store(world, out[2]);
    if (out[3] != nullptr)
        Store(inverseWorld, out[3]);
    if (out[4] != nullptr)
        Store(Transpose(worldView), out[4]);
    if (out[5] == nullptr)
        return;
    // World-view is view x world, so while both are affine its inverse is world⁻¹ x view⁻¹ (the
    // four-wide product keeps the last row (0, 0, 0, 1) exactly), the view's kept until the view
    // changes; otherwise, or for what the affine inverse cannot invert (so that a singular matrix
    // gives what it always gave), world-view's general inverse.
    m_InverseView.Update(view);
    if (worldAffine && m_InverseView.invertible)
    {
        Store(Transpose(Multiply(inverseWorld, Load(m_InverseView.inverse.m_Data))), out[5]);
        return;
    }
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(GfxDevice::m_WorldViewMatrix.m_Data, inverse.m_Data);
    Store(Transpose(Load(inverse.m_Data)), out[5]);
}

void GfxDeviceMetal::BeforeDrawCall()
{
    PrepareRenderTargetIfNeeded();
    if (m_MatrixPlanDirty || m_MatrixPlan.layout != m_ConstantBuffers.GetLayout())
        BuildMatrixPlan();
    const MatrixPlan& plan = m_MatrixPlan;
    // The previous draw's block is copied forward around the matrices this draw writes over it.
    m_ConstantBuffers.CopyForwardOnly(plan.copySpans.data(), plan.copySpans.size(), plan.layout);
    uint8_t* block = m_ConstantBuffers.GetBlock();
    if (block != nullptr && plan.writes)
    {
        // Straight into the block (the products and transposes store unaligned); when places
        // overlap, into a record first and out in program order.
        alignas(16) float record[6][16];
        float* out[6];
        for (int which = 0; which < 6; ++which)
            out[which] = plan.first[which] < 0 ? nullptr
                         : plan.overlapping    ? record[which]
                                               : reinterpret_cast<float*>(block + plan.first[which]);
        WriteBuiltinMatrices(out);
        for (const MatrixWrite& write : plan.overlapping ? plan.inOrder : plan.again)
            memcpy(block + write.offset, out[write.which], 64);
    }
    for (const BufferBind& bind : plan.binds)
        m_ConstantBuffers.BindBuffer(*this, bind.stage, bind.bindIndex);
    m_ConstantBuffers.CopyPreviousBlockForNewDrawCall();
}

metal::PipeKey GfxDeviceMetal::CommonDrawSetup(const metal::VertexDeclarationMetal* declaration,
                                               const VertexStreamSource* streams, int streamCount, uint32_t channelMask)
{
    metal::PipeKey key;
    key.vertexProgram = m_ActivePrograms[1];
    key.fragmentProgram = m_ActivePrograms[2];
    key.declaration = declaration;
    key.blendState = m_BlendState;
    key.channelMask = channelMask & 0xFF;
    for (int i = 0; i < streamCount && i < 4; ++i)
        key.strides[i] = uint8_t(std::min<uint32_t>(streams[i].stride, 255));
    for (int i = 0; i < metal::g_TavloFBO.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (const metal::RenderSurfaceMetal* target = metal::AsMetal(metal::g_TavloFBO.color[i]))
            key.colorFormats[i] = target->pixelFormat;
    const metal::RenderSurfaceMetal* color = metal::AsMetal(metal::g_TavloFBO.color[0]);
    key.sampleCount = color == nullptr || color->UseResolvedBuffer() ? 1 : std::max(color->samples, 1);
    if (const metal::RenderSurfaceMetal* depth = metal::AsMetal(metal::g_TavloFBO.depth))
    {
        key.depthFormat = depth->texture != nullptr ? depth->pixelFormat : 0;
        // A stencil in the depth texture (equal formats) or in a texture of its own.
        const bool sharedStencil = depth->texture != nullptr && depth->stencilFormat == depth->pixelFormat;
        key.stencilFormat = sharedStencil || depth->stencilTexture != nullptr ? depth->stencilFormat : 0;
    }
    key.depthWrite = m_DepthState != nullptr && m_DepthState->sourceState.depthWrite != 0 && key.depthFormat != 0;
    key.stencilPresent = key.stencilFormat != 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((key.channelMask & (1u << i)) != 0 && (declaration == nullptr || (declaration->channels[i] >> 24) == 0))
            key.missingChannels = 1;
    // Vertex streams follow the vertex program's own buffers.
    if (const GpuProgramParameters* vertexParams = m_ActiveParams[1])
        key.vertexBufferBase =
            int32_t(vertexParams->GetConstantBuffers().size() + vertexParams->GetBufferParams().size());

    metal::PipelineHandle pipeline = GetPipeline(key);
    BeforeDrawCall();
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder != nullptr && pipeline != m_LastPipeline && pipeline != nullptr)
    {
        m_Api.SetRenderPipelineState(encoder, pipeline);
        m_LastPipeline = pipeline;
    }
    ApplyDepthStencilState();
    ApplyRasterState();
    ApplyPendingTextures();
    return key;
}

void GfxDeviceMetal::ApplyPendingTextures()
{
    if (!m_TexturesDirty)
        return;
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr)
        return;
    for (int stage = 1; stage < kShaderStages; ++stage)
        for (int slot = 0; slot < kTextureSlots; ++slot)
            if (m_PendingTextures[stage][slot] != uint32_t(-1))
                m_Textures.SetTexture(stage, slot, slot, TextureID(m_PendingTextures[stage][slot]), encoder);
    m_TexturesDirty = false;
}

void GfxDeviceMetal::SetTextures(int stage, int count, const GfxTextureParam* textures)
{
    if (stage < 0 || stage >= kShaderStages || textures == nullptr)
        return;
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& param = textures[i];
        if (param.textureUnit < 0 || param.textureUnit >= kTextureSlots)
            continue;
        uint32_t& pending = m_PendingTextures[stage][param.textureUnit];
        if ((m_TexturesDirty || param.textureID != pending) &&
            m_Textures.SetTexture(stage, param.textureUnit, param.samplerUnit, TextureID(param.textureID), encoder))
            pending = param.textureID;
    }
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, float,
                                      bool hasMipMap, int, int)
{
    m_Textures.SetTextureParams(texture, filter, wrap, anisoLevel, hasMipMap);
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                     int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    if (width == 0 || height == 0 || dataSize < 0)
        return;
    m_Textures.UploadTexture(texture, dimension, format, data, size_t(dataSize), size_t(dataSize), width, height, 1,
                             mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                            int y, int width, int height, int format, int)
{
    if (dataSize > 0)
        m_Textures.UploadTextureSubData2D(texture, data, size_t(dataSize), mipLevel, x, y, width, height, format);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       int format, int mipCount, uint32_t, int colorSpace)
{
    if (dataSize < 0 || faceDataSize < 0)
        return;
    m_Textures.UploadTexture(texture, kTexDimCUBE, format, data, size_t(dataSize), size_t(faceDataSize), size, size, 1,
                             mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    if (dataSize < 0)
        return;
    m_Textures.UploadTexture(texture, kTexDim3D, format, data, size_t(dataSize), size_t(dataSize), width, height, depth,
                             mipCount, kTexColorSpaceLinear);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width,
                                          int height, int sliceCount, int format, int mipCount, uint32_t,
                                          int colorSpace)
{
    if (sliceCount < 1)
        return;
    m_Textures.UploadTexture(texture, kTexDim2DArray, format, data, sliceSize * size_t(sliceCount), sliceSize, width,
                             height, sliceCount, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t sliceSize, int size,
                                            int faceCount, int format, int mipCount, uint32_t, int colorSpace)
{
    if (faceCount < 6)
        return;
    m_Textures.UploadTexture(texture, kTexDimCubeArray, format, data, sliceSize * size_t(faceCount), sliceSize, size,
                             size, faceCount, mipCount, colorSpace);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    m_Textures.RemoveCreatedTexture(texture);
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int)
{
    m_Textures.AddCreatedTexture(texture, reinterpret_cast<metal::TextureHandle>(nativeTexture), false);
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    m_Textures.RemoveCreatedTexture(texture);
}

intptr_t GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    return reinterpret_cast<intptr_t>(m_Textures.GetNativeTexture(texture));
}

namespace
{
int ToMetalPrimitive(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return metal::kPrimitiveTypeTriangleStrip;
    case kPrimitiveLines:
        return metal::kPrimitiveTypeLine;
    case kPrimitiveLineStrip:
        return metal::kPrimitiveTypeLineStrip;
    case kPrimitivePoints:
        return metal::kPrimitiveTypePoint;
    default: // triangles, and quads, which arrive as triangle lists
        return metal::kPrimitiveTypeTriangle;
    }
}
} // namespace

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    const auto* metalDeclaration = reinterpret_cast<const metal::VertexDeclarationMetal*>(declaration);
    const metal::PipeKey key = CommonDrawSetup(metalDeclaration, streams, streamCount, channels.GetSourceMap());
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || key.declaration == nullptr || GetPipeline(key) == nullptr)
        return;
    const metal::BufferHandle indexBuffer =
        indices != nullptr ? static_cast<metal::BufferMetal*>(indices)->Current() : nullptr;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (r == 0 || range.baseVertex != ranges[r - 1].baseVertex)
        {
            for (int j = 0; j < streamCount && key.vertexBufferBase + j < kBufferIndices; ++j)
            {
                const metal::BufferMetal* stream = static_cast<const metal::BufferMetal*>(streams[j].buffer);
                if (stream != nullptr && stream->Current() != nullptr)
                    SetBufferFiltered(1, stream->Current(), size_t(streams[j].stride) * range.baseVertex,
                                      key.vertexBufferBase + j);
            }
        }
        if (key.missingChannels != 0)
            SetBufferFiltered(1, m_DefaultAttributeBuffer, 0, key.vertexBufferBase + 4);
        const int instances = std::max<int>(int(range.instanceCount), 1);
        const int primitive = ToMetalPrimitive(range.topology);
        uint32_t elements = range.vertexCount;
        if (indices != nullptr)
        {
            if (indexBuffer == nullptr)
                continue;
            m_Api.DrawIndexedPrimitives(encoder, primitive, int(range.indexCount), indexBuffer, range.firstIndexByte,
                                        instances);
            elements = range.indexCount;
        }
        else
        {
            m_Api.DrawPrimitives(encoder, primitive, int(range.firstVertex), int(range.vertexCount), instances);
        }
        GetFrameStats().AddDrawRange(range.topology, elements, range.vertexCount, uint32_t(instances), r == 0);
    }
}

void GfxDeviceMetal::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    const metal::PipeKey key = CommonDrawSetup(nullptr, nullptr, 0, 0);
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || GetPipeline(key) == nullptr || vertexCount <= 0)
        return;
    const int instances = std::max(instanceCount, 1);
    m_Api.DrawPrimitives(encoder, ToMetalPrimitive(topology), 0, vertexCount, instances);
    GetFrameStats().AddDrawRange(topology, uint32_t(vertexCount), uint32_t(vertexCount), uint32_t(instances), true);
}

void GfxDeviceMetal::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount,
                                             int instanceCount, int firstIndex)
{
    const metal::BufferHandle indexBuffer =
        indices != nullptr ? static_cast<metal::BufferMetal*>(indices)->Current() : nullptr;
    if (indexBuffer == nullptr || indexCount <= 0 || firstIndex < 0)
        return;
    const metal::PipeKey key = CommonDrawSetup(nullptr, nullptr, 0, 0);
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    if (encoder == nullptr || GetPipeline(key) == nullptr)
        return;
    const int instances = std::max(instanceCount, 1);
    m_Api.DrawIndexedPrimitives(encoder, ToMetalPrimitive(topology), indexCount, indexBuffer, size_t(firstIndex) * 2,
                                instances);
    GetFrameStats().AddDrawRange(topology, uint32_t(indexCount), uint32_t(indexCount), uint32_t(instances), true);
}

namespace
{
GfxDeviceMetal* RealMetalDevice()
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(device)
                                                                           : nullptr;
}
} // namespace

metal::CommandBufferHandle TavloCurrentMTLCommandBuffer()
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? device->GetContext().GetCommandBuffer() : nullptr;
}

void Metal_UpdateNativeTexture(TextureID id, metal::TextureHandle texture)
{
    if (GfxDeviceMetal* device = RealMetalDevice())
        device->GetTextures().AddCreatedTexture(id, texture, false);
}

void Metal_RegisterDummyTexture2D(TextureID id)
{
    if (GfxDeviceMetal* device = RealMetalDevice())
        device->GetTextures().RegisterDummyTexture2D(id);
}

GfxDevice* CreateMetalGfxDevice()
{
    metal::MetalShell* shell = metal::GetMetalShell();
    if (shell == nullptr)
        return nullptr;
    shell->InitMainScreenRenderingCallback();
    double width = 0.0;
    double height = 0.0;
    shell->GetRequestedSize(width, height);
    printf_console("Init: screen size %ux%u\n", unsigned(width), unsigned(height));
    metal::MetalApi* api = shell->GetMetalDevice();
    if (api == nullptr)
        return nullptr;
    if (!metal::InitMetalSupport(*api))
        return nullptr;
    InitMetalGraphicsCaps(GetGraphicsCaps(), *api);
    return TAVLO_NEW_ALIGNED(GfxDeviceMetal, kMemGfxDevice, 16)(*api, *shell);
}
