/*
 * Brings up and tears down the Metal device, fills the capability table and translates engine
 * blend and vertex formats into Metal's. The platform layer registers its shell first;
 * CreateMetalGfxDevice then takes the Metal API from that shell, checks the framework, fills the
 * caps and constructs the device. The constructor publishes process-wide state, namely the back
 * buffer records, the default target setup and the frame semaphore, which the destructor partly
 * withdraws again. The free functions near the end reach the live device through RealMetalDevice
 * and do nothing, or return null, when the real device is not a Metal one.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Textures/Texture.h"

namespace metal
{
// The back buffer as a render target setup: the constructor points its colour slot 0 and its depth
// at the two surface records below.
GfxRenderTargetSetup g_TavloFBO;
FBOSetup g_TavloFBOSetup;
// True while an encoder is open on the back buffer setup; the destructor then ends encoding before
// it commits.
bool g_TavloFBOActivated = false;
// The device's back buffer handles hold the addresses of these two records, so they need static
// storage. The constructor resets their contents in place.
RenderSurfaceMetal g_BackBufferColorSurface;
RenderSurfaceMetal g_BackBufferDepthSurface;

namespace
{
// Not owned: it is only stored and handed out here, never deleted.
MetalShell* s_Shell = nullptr;

// Looked up by name in InitMetalSupport; a single missing class makes device creation fail.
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
} // namespace
} // namespace metal

namespace metal
{
namespace
{
// Assigning a fresh record first drops whatever an earlier device left in the global; only then
// are the back buffer's fixed properties set.
void ResetBackBufferRecord(RenderSurfaceMetal& surface, bool color)
{
    surface = RenderSurfaceMetal();
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.backBuffer = true;
    surface.colorSurface = color;
}
} // namespace

// Has to run before CreateMetalGfxDevice, which returns null while no shell is set. The pointer is
// kept as given, so the shell must live as long as the device that uses it.
void SetMetalShell(MetalShell* shell)
{
    s_Shell = shell;
}

MetalShell* GetMetalShell()
{
    return s_Shell;
}

// Packs a vertex channel into one word, a byte per field from the low end: stream, offset, format,
// dimension. Stream 1, offset 12, format 0, dimension 3 gives 0x03000C01. Each field keeps its low
// 8 bits only.
uint32_t MakeChannelWord(int stream, int offset, int format, int dimension)
{
    return uint32_t(stream & 0xFF) | uint32_t(offset & 0xFF) << 8 | uint32_t(format & 0xFF) << 16 |
           uint32_t(dimension & 0xFF) << 24;
}

namespace
{
// The engine's factor number is the index into the table, so the order of the entries is the
// mapping: 5 gives source alpha, 10 gives one minus source alpha. A number past the table, 11 and
// above, becomes One.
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
    // 0 to 4 (add, subtract, reverse subtract, min, max) have the same numbers in Metal and pass
    // through unchanged.
    return operation <= 4 ? operation : uint8_t(kBlendOperationAdd);
}
} // namespace

// Builds one colour attachment of a pipeline descriptor. Without a blend state, or with pixel
// format 0 (Metal's invalid format, an unused slot), the attachment keeps its default blending and
// write mask.
RenderPipelineDescriptor::ColorAttachment MakeColorAttachment(uint64_t pixelFormat,
                                                              const GfxBlendState::RenderTarget* blend)
{
    RenderPipelineDescriptor::ColorAttachment attachment;
    attachment.pixelFormat = pixelFormat;
    if (blend == nullptr || pixelFormat == 0)
        return attachment;
    // One times source plus zero times destination, all channels written, is plain overwriting, so
    // blending can stay off. A state with the same factors but write mask 7 is not identity: it
    // goes on with blending enabled, which yields the same colour, and gets its mask set below.
    const bool identity = blend->srcBlend == 1 && blend->srcBlendAlpha == 1 && blend->dstBlend == 0 &&
                          blend->dstBlendAlpha == 0 && blend->blendOp == 0 && blend->blendOpAlpha == 0 &&
                          (blend->writeMask & 15) == 15;
    if (identity)
        return attachment;
    // Usual transparency arrives here as source factor 5, destination factor 10 and operation 0,
    // and leaves as source alpha, one minus source alpha and add.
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

// Relies on Metal's vertex formats of one component type being numbered consecutively by component
// count: a 32-bit float channel of dimension 3 is kVertexFormatFloat + 2. Combinations not handled
// here, such as a single 16-bit float, return the invalid format, which the caller has to expect.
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
        // The dimension is ignored: a colour is four normalized bytes whatever the channel says.
        return kVertexFormatUChar4Normalized;
    case 3: // unsigned byte
        return dimension >= 2 && dimension <= 4 ? uint8_t(kVertexFormatUChar2 + dimension - 2)
                                                : uint8_t(kVertexFormatInvalid);
    default:
        return kVertexFormatInvalid;
    }
}

// Keeps the channel description together with its packed form, one word per shader channel. The
// result is handed out as an opaque VertexDeclaration pointer and must come back through
// DestroyVertexDeclaration.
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
    // The cast back has to name the type that was allocated, so that the right destructor and the
    // same memory label are used.
    VertexDeclarationMetal* metalDeclaration = reinterpret_cast<VertexDeclarationMetal*>(declaration);
    TAVLO_DELETE(metalDeclaration, kMemGfxDevice);
}

// Stops at the first missing class and logs its name; the caller must not create a device after
// false.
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

// Only the device name and the sample counts are asked of the device; the limits and feature flags
// are fixed values for the whole backend.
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
    // The bit number is the sample count itself: a device supporting 2 and 4 but not 8 gets (1 <<
    // 2) | (1 << 4) = 20. Single sampling has no bit in the mask.
    for (int samples : {2, 4, 8})
        if (api.SupportsTextureSampleCount(samples) != 0)
            sampleMask |= 1u << samples;
    // The answer is per device, not per format, so each format gets the same mask, for sRGB as
    // well.
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.renderTextureSampleMask[format] = sampleMask;
        caps.renderTextureSampleMaskSRGB[format] = sampleMask;
    }
}

// The records are reset before handles to them are taken and put into the default setup. Plugins
// are told last, when the buffers, the semaphore and the back buffer size are in place.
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
    // Sixteen bytes, one four-component float attribute of all ones.
    m_DefaultAttributeBuffer = m_Api.NewBuffer(ones, sizeof(ones));
    // Clear sets the ring to its starting size with the index at 0; Reset then moves on to slot (0
    // + 1) % 4 = 1 and makes the first buffer there. Constants have no memory until Reset has run.
    m_ConstantBuffers.Clear();
    m_ConstantBuffers.Reset();
    m_Renderer = kGfxRendererMetal;
    // Passes reach the device as prepared parameter buffers (SetShadersThreadable); without this
    // a material's programs and values went to the main-thread path, which this device ignores.
    m_UsesThreadableShaders = true;
    m_MaxBufferedFrames = metal::FrameSemaphore::kMaxFramesInFlight;
    metal::g_TavloFrameSemaphore = &m_FrameSemaphore;
    // One signal per frame allowed in flight, so that many waits can pass before the GPU has
    // completed anything.
    for (int frame = 0; frame < metal::FrameSemaphore::kMaxFramesInFlight; ++frame)
        m_FrameSemaphore.Signal();
    double requestedWidth = 0.0, requestedHeight = 0.0;
    m_Shell.GetRequestedSize(requestedWidth, requestedHeight);
    // Gives readers the requested size from the start, with fractions cut off.
    PublishBackBufferSize(int(requestedWidth), int(requestedHeight));
    RaisePluginDeviceEvent(&m_Api, kGfxRendererMetal, kTavloGfxDeviceEventInitialize);
}

// Width goes into the high 32 bits and height into the low 32, so 1920 by 1080 is stored as (1920
// << 32) | 1080. A single atomic store means a reader on another thread cannot pair a new width
// with an old height. Negative sizes become 0.
void GfxDeviceMetal::PublishBackBufferSize(int width, int height)
{
    m_SharedBackBufferSize.store((uint64_t(uint32_t(std::max(width, 0))) << 32) | uint32_t(std::max(height, 0)),
                                 std::memory_order_release);
}

// The acquire load pairs with the release store in PublishBackBufferSize. The result is true even
// for a size of 0 by 0.
bool GfxDeviceMetal::GetSharedBackBufferSize(int& width, int& height) const
{
    const uint64_t size = m_SharedBackBufferSize.load(std::memory_order_acquire);
    width = int(size >> 32);
    height = int(size & 0xFFFFFFFFu);
    return true;
}

// The order matters: plugins hear of the shutdown while the device's objects still exist, an open
// encoder is ended before the commit because Metal does not allow committing with one open, and
// the cached objects are released after that.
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
    for (const auto& entry : m_ComputePipelines)
        if (entry.second != nullptr)
            m_Api.ReleasePipeline(entry.second);
    for (auto& entry : m_ComputeBuffers)
        metal::ReleaseBuffer(m_Api, entry.second.buffer);
    for (const auto& entry : m_DepthStencils)
        if (entry.second != nullptr)
            m_Api.ReleaseDepthStencilState(entry.second);
    m_VertexDeclarations.Clear();
    // Leaves each slot null, so the second Clear, run by the member's own destructor, releases
    // nothing twice.
    m_ConstantBuffers.Clear();
    // Withdrawn only if it is still this device's semaphore; one published by another device since
    // then stays.
    if (metal::g_TavloFrameSemaphore == &m_FrameSemaphore)
        metal::g_TavloFrameSemaphore = nullptr;
}

// Gives each command its own autorelease pool. Objects Metal autoreleases during the command are
// let go when it ends, instead of piling up on a worker thread that may have no pool of its own.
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

// A new Metal encoder inherits nothing from the one before it, so everything remembered as already
// set has to be forgotten. A binding left recorded here would let the filtered binder take a
// buffer for bound that the new encoder never received.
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
// The renderer is compared before the cast, since the real device can be absent or belong to
// another backend; both cases give null.
GfxDeviceMetal* RealMetalDevice()
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(device)
                                                                           : nullptr;
}
} // namespace

// Null without a Metal device, so callers must check before they encode into it.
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

// Returns null at the first step that fails, so the caller can tell that Metal is unavailable. The
// global caps are written only after the shell, the API and the framework classes have been found.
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
    // The device goes on using the API and the shell until its destructor has finished, so both
    // must outlive it.
    return TAVLO_NEW_ALIGNED(GfxDeviceMetal, kMemGfxDevice, 16)(*api, *shell);
}
