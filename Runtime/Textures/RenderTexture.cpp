/*
 * Keeps the description of a render texture and the device surfaces made from it: colour, depth
 * and, for some multisampled targets, a separate resolved colour. Setters change the description
 * only while no surfaces exist; Create checks it against the device, lowers what it can and builds
 * the surfaces, and DestroySurfaces takes them down. The SetActive overloads narrow a texture to
 * surface handles, then to a target setup that the device binds, creating surfaces on first use.
 * RenderTextureMap leads back from a bound surface to its texture. Awoken textures are linked in a
 * static live list until MainThreadCleanup.
 */
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/RenderTextureMap.h"

TAVLO_IMPLEMENT_CLASS(RenderTexture, "RenderTexture", "", 84, kClassNone);

namespace
{
// Bytes per pixel, indexed by colour format and used for size estimates. A new format needs its
// own entry here: one left out would be filled with zero and count as free.
const int kRenderTextureFormatBPP[kRTFormatValueCount] = {4, 4, 8, 4, 2, 2,  2, 4, 4, 8, 8, 16,
                                                          8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4};
const int kDepthFormatBPP[kDepthFormatValueCount] = {0, 2, 4};
// Keeps every surface flag but the two lowest when marking surfaces of a reused pool texture.
const uint32_t kSurfaceFlagKeepMask = ~3u;

// The live list, newest first.
RenderTexture* s_LiveHead = nullptr;
RenderTexture::CameraHooks s_CameraHooks;

// Zero and negative sizes count as not a power of two.
bool IsPOT(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}

// Formats whose content lives in the depth surface. Create then gives the main texture ID to depth
// instead of colour. Without the matching capability the same format is treated as an ordinary
// colour target.
bool IsDepthOnlyFormat(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (format == kRTFormatDepth && caps.hasNativeDepthTexture) ||
           (format == kRTFormatShadowMap && caps.hasNativeShadowMap);
}

// Bit n of a mask stands for n samples, so 4 samples test 1 << 4 = 16. Colour and depth must both
// allow the count, and a format outside its table gets an empty mask, which refuses every count.
bool SampleCountAllowed(int samples, int colorFormat, int depthFormat, bool srgb)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t bit = 1u << samples;
    const uint32_t colorMask =
        colorFormat >= 0 && colorFormat < kRTFormatCount
            ? (srgb ? caps.renderTextureSampleMaskSRGB : caps.renderTextureSampleMask)[colorFormat]
            : 0u;
    const uint32_t depthMask =
        depthFormat >= 0 && depthFormat < kDepthFormatValueCount ? caps.depthSampleMask[depthFormat] : 0u;
    return (colorMask & bit) != 0 && (depthMask & bit) != 0;
}

void LogCreateFailure(const char* message, int instanceID)
{
    ErrorStringObject(message, instanceID);
}
} // namespace

void RenderTexture::SetCameraHooks(const CameraHooks& hooks)
{
    // The whole set is replaced, so a hook left null in the new one is switched off; the callers
    // in this class test each hook before using it.
    s_CameraHooks = hooks;
}

const RenderTexture::CameraHooks& RenderTexture::GetCameraHooks()
{
    return s_CameraHooks;
}

// The secondary ID is reserved for the object's whole life, though only some textures use it:
// Create hands it to the depth surface when that can be sampled beside colour. Without a device
// the number comes from the static counter instead.
RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
    GfxDevice* device = GetUncheckedRealGfxDevice();
    m_SecondaryTexID = device != nullptr ? device->CreateTextureID() : GfxDevice::NextTextureID();
}

// Gives back only the secondary ID. The surfaces are expected to have gone in MainThreadCleanup.
RenderTexture::~RenderTexture()
{
    if (GfxDevice* device = GetUncheckedRealGfxDevice(); device != nullptr)
        device->FreeTextureID(m_SecondaryTexID);
}

int RenderTexture::GetTextureLayerCount() const
{
    // For these three kinds the count is the volume depth as stored; a cube array's is not
    // multiplied by 6 here.
    if (m_Dimension == kTexDim3D || m_Dimension == kTexDim2DArray || m_Dimension == kTexDimCubeArray)
        return m_VolumeDepth;
    return m_Dimension == kTexDimCUBE ? 6 : 1;
}

bool RenderTexture::IsDepthTexture() const
{
    return IsDepthRTFormat(m_ColorFormat);
}

// Walks the list, so the cost grows with the number of textures. It counts textures that were
// awoken and not yet cleaned up, with or without surfaces.
int RenderTexture::GetLiveRenderTextureCount()
{
    int count = 0;
    for (RenderTexture* texture = s_LiveHead; texture != nullptr; texture = texture->m_ListNext)
        ++count;
    return count;
}

// The guard of the setters: true means that surfaces exist, the error has been reported and the
// change must be dropped. The caller has to Release the texture first.
bool RenderTexture::IsCreatedWithError(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

// A zero side would divide by zero, so the texel sizes then keep their old values. The vertical
// size comes out positive, which undoes a sign set earlier by CorrectVerticalTexelSize.
void RenderTexture::UpdateExtents(bool mipMaps)
{
    m_MipCount = 1;
    if (m_Width != 0 && m_Height != 0)
    {
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
        m_MipCount = mipMaps ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
    }
}

// Lowers a wish for mip maps to what the device can render to; it never turns them on unasked.
bool RenderTexture::GetSupportedMipMapFlag(bool wanted) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToMipLevels)
        return false;
    if (m_Dimension == kTexDim3D && caps.noMipsOnVolumeRenderTargets)
        return false;
    return wanted;
}

// Unlike most setters here, this one does not compare with the current value first, so setting the
// same width on a created texture is still reported as an error.
void RenderTexture::SetWidth(int width)
{
    if (IsCreatedWithError("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateExtents(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreatedWithError("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateExtents(m_MipMap);
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (IsCreatedWithError("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // The answer depends on the current dimension, so a volume texture should have its dimension
    // set before its mip mode. Create asks again in any case.
    m_MipMap = GetSupportedMipMapFlag(mipMap);
    UpdateExtents(m_MipMap);
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (generate == m_GenerateMips)
        return;
    if (IsCreatedWithError("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetDimension(int dimension)
{
    // The range is checked before anything else, so a bad value is reported even when surfaces
    // exist.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        char message[160];
        snprintf(message, sizeof(message),
                 "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                 dimension);
        ErrorStringObject(message, GetInstanceID());
        return;
    }
    if (dimension == m_Dimension)
        return;
    if (IsCreatedWithError("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth)
        return;
    if (IsCreatedWithError("Setting volume depth of already created render texture is not supported!"))
        return;
    // Stored as given; AwakeFromLoad raises a value below 1 to 1.
    m_VolumeDepth = depth;
}

// Stores the requested count. Create may settle for fewer samples, but it does so in a local and
// leaves this member alone.
void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (samples == m_AntiAliasing)
        return;
    if (IsCreatedWithError("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    const int defaultHDR = device != nullptr ? device->GetDefaultHDRRTFormat() : kRTFormatARGBHalf;
    // The flag is kept only where it has an effect, so the comparison below is made with the
    // resolved value: asking for sRGB on a default HDR target that has it off changes nothing and
    // raises no error. The colour format must therefore be set first.
    const bool stored = srgb && GetActiveColorSpace() == 1 && m_ColorFormat != defaultHDR;
    if (stored == m_SRGB)
        return;
    if (IsCreatedWithError("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = stored;
}

void RenderTexture::SetVRUsage(int usage)
{
    if (usage == m_VRUsage)
        return;
    if (IsCreatedWithError("Setting VR usage of already created render texture is not supported!"))
        return;
    m_VRUsage = usage;
}

void RenderTexture::SetAsEyeTexture(bool eye)
{
    if (eye == m_EyeTexture)
        return;
    if (IsCreatedWithError("Setting eye texture of already created render texture is not supported!"))
        return;
    m_EyeTexture = eye;
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (enable == m_EnableRandomWrite)
        return;
    if (IsCreatedWithError("Setting random write mode of already created render texture is not supported!"))
        return;
    m_EnableRandomWrite = enable;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format >= kDepthFormatValueCount)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (format == m_DepthFormat)
        return;
    if (IsCreatedWithError("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

// The plain default is replaced at once by the device's format, or by ARGB32 without a device, so
// this setter never stores kRTFormatDefault itself.
void RenderTexture::SetColorFormat(int format)
{
    if (format == kRTFormatDefault)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        format = device != nullptr ? device->GetDefaultRTFormat() : kRTFormatARGB32;
    }
    if (format < 0 || format >= kRTFormatValueCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (IsCreatedWithError("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (IsDepthRTFormat(format) || m_EyeTexture)
        m_TextureSettings.m_Aniso = 0;
}

// Has an effect only on shadow maps, and is allowed while surfaces exist because it changes
// sampling alone. Create resets the mode to 0 for a shadow map, so it has to be set after
// creation.
void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (mode == m_ShadowSamplingMode || m_ColorFormat != kRTFormatShadowMap)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

bool RenderTexture::Create()
{
    // Empty handles tell the overload to make both surfaces itself instead of aliasing given ones.
    return Create(RenderSurfaceHandle(), RenderSurfaceHandle());
}

// Runs in stages: check the sizes, shrink them until the device accepts, check capabilities,
// choose the sample count, decide which surface gets which texture ID, make the surfaces, then
// register them. An existing texture returns true at once. A failure is logged and returns false,
// but members adjusted on the way, such as a halved size or an added depth format, keep their new
// values.
bool RenderTexture::Create(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle)
{
    if (IsCreated())
        return true;
    DestroySurfaces();
    const int id = GetInstanceID();
    if (m_Width <= 0 || m_Height <= 0)
    {
        LogCreateFailure("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Dimension == kTexDimCUBE && (!IsPOT(m_Width) || !IsPOT(m_Height) || m_Width != m_Height))
    {
        LogCreateFailure("RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }

    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only power-of-two sizes are shrunk, since halving keeps them powers of two. 8192 x 2048 is
    // retried as 4096 x 1024; 4096 x 8 goes to 2048 x 4 and then 1024 x 4, so the aspect ratio is
    // lost once one side reaches 4. The members themselves change, and everything below uses the
    // smaller size.
    while (!device.IsRenderTargetConfigValid(uint32_t(m_Width), uint32_t(m_Height), m_ColorFormat, m_DepthFormat))
    {
        if (!IsPOT(m_Width) || !IsPOT(m_Height))
        {
            LogCreateFailure("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (caps.maxRenderTextureSize <= 3)
        {
            char message[96];
            snprintf(message, sizeof(message), "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                     caps.maxRenderTextureSize);
            LogCreateFailure(message, id);
            return false;
        }
        // Halving stops at 4 x 4: a device that still refuses there would be asked for ever.
        if (m_Width <= 4 && m_Height <= 4)
        {
            LogCreateFailure("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        m_Width = std::max(m_Width / 2, 4);
        m_Height = std::max(m_Height / 2, 4);
    }

    char message[96];
    // The range test must come first: the capability tables here and below are indexed by this
    // format.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        snprintf(message, sizeof(message), "RenderTexture.Create failed: format unsupported - %d.", m_ColorFormat);
        LogCreateFailure(message, id);
        return false;
    }
    if (m_EnableRandomWrite && !caps.supportsRandomWriteFormat[m_ColorFormat])
    {
        snprintf(message, sizeof(message), "RenderTexture.Create failed: format unsupported for random writes - %d.",
                 m_ColorFormat);
        LogCreateFailure(message, id);
        return false;
    }
    if ((!IsPOT(m_Width) || !IsPOT(m_Height)) && caps.npotRT == 0)
    {
        LogCreateFailure("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDimCUBE && (!caps.hasRenderToCubemap || IsDepthRTFormat(m_ColorFormat)))
    {
        LogCreateFailure("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    // A device that cannot render into volumes still passes if random writes are on, as the
    // texture can be filled that way.
    if (m_Dimension == kTexDim3D && (!caps.has3DTexture || (!caps.hasRenderToTexture3D && !m_EnableRandomWrite)))
    {
        LogCreateFailure("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDim2DArray && !caps.has2DArrayTexture)
    {
        LogCreateFailure("RenderTexture.Create failed: 2DArray textures are not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDimCubeArray && !caps.hasCubeArrayTexture)
    {
        LogCreateFailure("RenderTexture.Create failed: CubeArray textures are not supported.", id);
        return false;
    }

    const bool depthOnly = IsDepthOnlyFormat(m_ColorFormat);
    // These formats keep their content in the depth surface, so having none would leave nothing to
    // render into. The change is stored in the member and therefore also counts in the size
    // estimate.
    if (depthOnly && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            id);
        m_DepthFormat = kDepthFormat16;
    }

    // Asked again because the dimension may have changed since SetMipMap, or the member may have
    // come straight from serialized data.
    const bool mipMap = GetSupportedMipMapFlag(m_MipMap);
    int colorFormat = m_ColorFormat;
    if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRTFormat();

    // Finds the highest count that both formats allow by halving: a wish for 8 with only 2 and 4
    // allowed becomes 4. One sample ends the loop without being looked up in the masks.
    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (!caps.hasMultiSample)
        samples = 1;
    while (samples >= 2 && !SampleCountAllowed(samples, colorFormat, m_DepthFormat, m_SRGB))
        samples /= 2;
    if (m_Dimension != kTexDim2D)
        samples = 1;
    // What the surface really gets. A 1024 x 1000 or a multisampled texture has a single level
    // even when m_MipMap is set.
    const bool effectiveMips = mipMap && IsPOT(m_Width) && IsPOT(m_Height) && samples < 2;

    // The main texture ID is what shaders sample, so it goes to the surface that holds readable
    // pixels: depth for a depth-only format, colour when there is one sample or the device
    // resolves by itself, otherwise the separate resolved surface. An ID left empty marks a
    // surface that is not sampled.
    TextureID colorID, resolveID, depthID;
    if (depthOnly)
    {
        if (samples == 1)
            depthID = m_TexID;
        m_SecondaryTexIDUsed = false;
    }
    else
    {
        if (samples == 1 || caps.hasMultiSampleAutoResolve)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
        // Depth becomes a second readable texture only when the main ID is taken by colour and the
        // surface is a single-sampled 2D one on a device that can sample it.
        m_SecondaryTexIDUsed = m_Dimension == kTexDim2D && samples == 1 && m_DepthFormat != kDepthFormatNone &&
                               caps.hasSampledRenderTextureDepth;
        if (m_SecondaryTexIDUsed)
            depthID = m_SecondaryTexID;
    }

    uint32_t colorFlags = 0;
    if (effectiveMips)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= kSurfaceCreateRandomWrite;
    // A colour surface is made even for a depth-only texture, because Create demands both handles;
    // this flag tells the device that nobody uses its pixels.
    if (depthOnly || (samples == 1 && !colorID.IsValid()))
        colorFlags |= kSurfaceCreateNeverUsed;
    if (m_VRUsage != 0)
        colorFlags |= kSurfaceCreateVR;

    // A handle passed in is wrapped under this texture's ID instead of allocating a new surface.
    if (colorHandle.IsValid())
        m_ColorHandle = RenderSurfaceHandle(device.AliasRenderSurface(colorID, colorHandle.object));
    else
        m_ColorHandle = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
                                                        colorFormat, colorFlags);
    // The resolve target has one sample and otherwise the same size, format and flags as the
    // colour surface, so the device can resolve one into the other.
    if (samples >= 2 && !caps.hasMultiSampleAutoResolve)
        m_ResolvedColorHandle = device.CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth,
                                                                m_Dimension, colorFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        depthFlags |= kSurfaceCreateShadowmap;
        // A new shadow map starts from mode 0; a mode chosen before creation does not survive.
        m_ShadowSamplingMode = 0;
    }
    if (m_DepthResolveSurfaceFlag)
        depthFlags |= kSurfaceCreateDepthResolve;
    if (!depthID.IsValid() && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceCreateNeverUsed;
    if (depthHandle.IsValid())
        m_DepthHandle = RenderSurfaceHandle(device.AliasRenderSurface(depthID, depthHandle.object));
    else
    {
        // Even without depth a surface object is made, marked as having none, so that the depth
        // handle is valid in every created texture.
        if (m_DepthFormat == kDepthFormatNone)
            depthFlags |= kSurfaceCreateNoDepth;
        m_DepthHandle = device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension, m_DepthFormat,
                                                        depthFlags);
    }

    if (!m_ColorHandle.IsValid() || !m_DepthHandle.IsValid())
    {
        LogCreateFailure("RenderTexture.Create failed", id);
        // Either surface may exist alone here; destroy what was made.
        for (RenderSurfaceHandle* handle : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
            if (handle->IsValid())
                device.DestroyRenderSurface(*handle);
        // No depth surface carries the secondary ID now, so ApplySettings and
        // GetNativeDepthBufferPtr must not use it.
        m_SecondaryTexIDUsed = false;
        return false;
    }

    // The amount is remembered, so DestroySurfaces subtracts exactly what was added here whatever
    // happens to the description in between.
    m_RegisteredMemorySize = int(GetRuntimeMemorySize());
    device.GetFrameStats().ChangeRenderTextureBytes(m_RegisteredMemorySize);
    Texture::AddToTextureIDMap(m_TexID, this);
    if (m_SecondaryTexIDUsed)
        Texture::AddToTextureIDMap(m_SecondaryTexID, this);
    if (m_MarkSurfacesOnCreate)
    {
        device.SetSurfaceFlags(m_ColorHandle, 2, kSurfaceFlagKeepMask);
        device.SetSurfaceFlags(m_DepthHandle, 2, kSurfaceFlagKeepMask);
    }
    device.SetRenderSurfaceName(m_ColorHandle.object, GetName());
    device.SetRenderSurfaceName(m_DepthHandle.object, GetName());
    // From here on GetActive and the resolve step in SetActive can find this texture from a bound
    // surface.
    RenderTextureMap::Update(m_ColorHandle.object, this);
    RenderTextureMap::Update(m_DepthHandle.object, this);
    SetStoredColorSpaceNoDirtyNoApply(m_SRGB ? 1 : 0);
    // Extents use the mip choice actually made, not the wish. ApplySettings comes last because it
    // needs the final size and has to know whether the secondary ID is in use.
    UpdateExtents(effectiveMips);
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    // The map entries go first, so that no lookup by surface can return this texture once its
    // surfaces are being destroyed.
    RenderTextureMap::Remove(m_ColorHandle.object);
    RenderTextureMap::Remove(m_DepthHandle.object);
    GfxDevice& device = GetGfxDevice();
    device.GetFrameStats().ChangeRenderTextureBytes(-int64_t(m_RegisteredMemorySize));
    m_RegisteredMemorySize = 0;
    for (RenderSurfaceHandle* handle : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
    {
        if (!handle->IsValid())
            continue;
        // The hook runs while the surface still exists, so it can drop its references by comparing
        // the pointer.
        if (s_CameraHooks.surfaceDestroyed != nullptr)
            s_CameraHooks.surfaceDestroyed(handle->object, this);
        device.DestroyRenderSurface(*handle);
        *handle = RenderSurfaceHandle();
    }
}

// If this texture is the first active target, the back buffer is bound before the surfaces go;
// otherwise the device would be left drawing into a destroyed surface. The description stays, so
// Create can build the texture again.
void RenderTexture::Release()
{
    if (IsCreated() && GetActive(0) == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        SetActive(nullptr);
    }
    DestroySurfaces();
}

// Returns null when creation fails, so a caller has one value to test instead of two.
RenderTexture* RenderTexture::EnsureRenderTextureIsCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::ReleaseAll()
{
    // Binding the back buffer up front spares the active texture the error that Release would
    // report. Release does not unlink textures, which is why the loop can read m_ListNext
    // afterwards.
    if (IsGfxDevice())
        SetActive(nullptr);
    for (RenderTexture* texture = s_LiveHead; texture != nullptr; texture = texture->m_ListNext)
        texture->Release();
}

// Without a device this does nothing and reports success. A texture whose surfaces cannot be made
// falls through to the back buffer, the same as a null texture, and the result does not tell the
// difference.
bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, int depthSlice, unsigned flags)
{
    if (!IsGfxDevice())
        return true;
    if (texture != nullptr)
    {
        texture->Create();
        if (texture->IsCreated())
        {
            RenderTexture* textures[1] = {texture};
            // A texture without mip maps ignores the requested level.
            return SetActive(1, &texture->m_ColorHandle, texture->m_DepthHandle, textures,
                             texture->HasMipMap() ? mipLevel : 0, face, depthSlice, flags);
        }
    }
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    RenderTexture* textures[1] = {nullptr};
    return SetActive(1, &color, device.GetBackBufferDepthSurface(), textures, 0, face, depthSlice, flags);
}

bool RenderTexture::SetActive(int count, const RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                              RenderTexture** textures, int mipLevel, int face, int depthSlice, unsigned flags)
{
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup;
    // A count of 0 becomes 1, so setup.color[0], which is read further down, is always filled in.
    count = std::clamp(count, 1, int(kMaxSupportedRenderTargets));
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        // An invalid handle stands for the back buffer.
        RenderSurfaceHandle color = colorHandles[i].IsValid() ? colorHandles[i] : device.GetBackBufferColorSurface();
        setup.color[i] = color;
        if (color.object != nullptr)
        {
            // Load and store actions are good for one bind: they move into the setup and are reset
            // on the surface. If a surface is listed twice, its second entry therefore finds the
            // store action already at 0. The flag overrides whatever load action the surface
            // carried.
            setup.colorLoadAction[i] = (flags & kRTSetActiveDontRestoreColor) ? 2 : color.object->loadAction;
            setup.colorStoreAction[i] = color.object->storeAction;
            color.object->loadAction = 0;
            color.object->storeAction = 0;
        }
    }
    RenderSurfaceHandle depth = depthHandle.IsValid() ? depthHandle : device.GetBackBufferDepthSurface();
    setup.depth = depth;
    if (depth.object != nullptr)
    {
        setup.depthLoadAction = (flags & kRTSetActiveDontRestoreDepth) ? 2 : depth.object->loadAction;
        setup.depthStoreAction = depth.object->storeAction;
        depth.object->loadAction = 0;
        depth.object->storeAction = 0;
    }
    // The level is limited by the first colour surface, so a request past the end lands on the
    // smallest level. The back buffer has only level 0.
    const RenderSurfaceBase* first = setup.color[0].object;
    if (first == nullptr || first->backBuffer)
        mipLevel = 0;
    else
        mipLevel = std::clamp(mipLevel, 0, CalculateMipMapCount3D(first->width, first->height, 1) - 1);
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    // Bits 0x10 and 0x20 pass through unchanged; the other options are translated to the setup's
    // own bits. The overload below reads 0x20 to skip resolving and 8 to resolve even targets that
    // stay bound.
    uint32_t setupFlags = flags & 0x30u;
    if (flags & kRTSetActiveDontRestoreColor)
        setupFlags |= 1;
    if (flags & kRTSetActiveDontRestoreDepth)
        setupFlags |= 2;
    if (flags & kRTSetActiveResolveSameTargets)
        setupFlags |= 8;
    setup.flags = setupFlags;
    return SetActive(setup, textures, flags);
}

// The last stage of every bind. The outgoing targets are resolved first, because they are asked
// from the device and SetRenderTargets replaces them; viewport and projection follow, as they
// depend on the new target.
bool RenderTexture::SetActive(const GfxRenderTargetSetup& setup, RenderTexture** textures, unsigned flags)
{
    GfxDevice& device = GetGfxDevice();
    if ((setup.flags & 0x20u) == 0)
    {
        // Leaving a multisampled target resolves it, unless the new setup keeps it.
        const int active = device.GetActiveRenderTargetCount();
        for (int i = 0; i < active; ++i)
        {
            RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(i);
            bool kept = false;
            for (int j = 0; j < setup.colorCount; ++j)
                kept = kept || setup.color[j] == surface;
            // A surface that is also in the new setup is still being drawn to, so its resolve
            // waits until it is left, unless bit 8 asks for it now.
            if (kept && (setup.flags & 8u) == 0)
                continue;
            // A target without a colour surface is traced to its texture through the depth
            // surface.
            if (!surface.IsValid())
                surface = device.GetActiveRenderDepthSurface();
            RenderTexture* owner = RenderTextureMap::Query(surface.object);
            if (owner != nullptr && owner->m_AntiAliasing >= 2 && owner->m_ResolvedColorHandle.IsValid())
                device.ResolveColorSurface(owner->m_ColorHandle, owner->m_ResolvedColorHandle);
        }
    }
    device.SetRenderTargets(setup);

    const RenderSurfaceBase* first = setup.color[0].object;
    const bool backBuffer = first == nullptr || first->backBuffer;
    RenderTexture* firstTexture = textures != nullptr ? textures[0] : nullptr;
    if ((flags & kRTSetActiveNoViewport) == 0)
    {
        RectInt viewport;
        // An ordinary texture gets the full size of the bound level: 1024 x 512 at level 3 gives
        // 128 x 64, and no side falls below 1. The back buffer and eye textures prefer the current
        // camera's rectangle; without one, an eye texture uses its own size and the back buffer
        // the screen's.
        if (!backBuffer && (firstTexture == nullptr || !firstTexture->m_EyeTexture))
            viewport = RectInt(0, 0, std::max(1, first->width >> setup.mipLevel),
                               std::max(1, first->height >> setup.mipLevel));
        else if (s_CameraHooks.currentCameraRect != nullptr && s_CameraHooks.currentCameraRect(viewport))
        {
        }
        else if (firstTexture != nullptr && firstTexture->m_EyeTexture)
            viewport = RectInt(0, 0, firstTexture->m_Width, firstTexture->m_Height);
        else
        {
            ScreenManager* screen = GetScreenManagerPtr();
            viewport =
                RectInt(0, 0, screen != nullptr ? screen->GetWidth() : 0, screen != nullptr ? screen->GetHeight() : 0);
        }
        device.SetViewport(viewport);
    }
    // The flip needs the texture itself, not only its surface: a caller that passes no texture for
    // target 0 gets an unflipped projection.
    const bool invert = !backBuffer && firstTexture != nullptr && firstTexture->m_AllowInvertedProjection &&
                        !GetGraphicsCaps().renderTextureRowsInScreenOrder;
    device.SetInvertProjectionMatrix(invert);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(index);
    // Covers targets that were bound with depth alone.
    if (!surface.IsValid())
        surface = device.GetActiveRenderDepthSurface();
    return RenderTextureMap::Query(surface.object);
}

void RenderTexture::DiscardContents()
{
    DiscardContents(true, true);
}

// The resolved surface follows the colour flag. Only the pixels are given up; the surfaces stay
// created, and missing ones are skipped.
void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color && m_ColorHandle.IsValid())
        device.DiscardContents(m_ColorHandle);
    if (color && m_ResolvedColorHandle.IsValid())
        device.DiscardContents(m_ResolvedColorHandle);
    if (depth && m_DepthHandle.IsValid())
        device.DiscardContents(m_DepthHandle);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice& device = GetGfxDevice();
    for (RenderSurfaceHandle handle : {m_ColorHandle, m_DepthHandle, m_ResolvedColorHandle})
        if (handle.IsValid())
            device.IgnoreNextUnresolveOnRS(handle);
}

// Discards the content with this texture bound. If it is already among the active targets, that is
// all; otherwise it is bound for a moment and the earlier targets are put back.
void RenderTexture::ForceClear()
{
    GfxDevice& device = GetGfxDevice();
    const int count = std::clamp(device.GetActiveRenderTargetCount(), 0, int(kMaxSupportedRenderTargets));
    RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
    RenderTexture* owners[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        // Surfaces and their owners are saved before SetActive replaces them; the owners are
        // needed again for the viewport and the projection flip.
        colors[i] = device.GetActiveRenderColorSurface(i);
        owners[i] = RenderTextureMap::Query(colors[i].IsValid() ? colors[i].object
                                                                : device.GetActiveRenderDepthSurface().object);
        if (owners[i] == this)
        {
            DiscardContents();
            return;
        }
    }
    const RenderSurfaceHandle depth = device.GetActiveRenderDepthSurface();
    const int face = device.GetActiveCubeFace();
    // m_MipCount is one past the last level, and SetActive clamps it: a texture with 9 levels is
    // bound at level 8, its smallest.
    SetActive(this, m_MipCount, -1, 0, 0);
    DiscardContents();
    if (count > 0)
        SetActive(count, colors, depth, owners, 0, face, 0, 0);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Without a separate resolved surface there is nothing to copy and the call does nothing.
    if (m_ResolvedColorHandle.IsValid())
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

// Needs an existing colour surface, m_MipMap on and automatic generation off. The first condition
// that does not hold is reported and the levels stay as they are.
void RenderTexture::GenerateMips()
{
    const int id = GetInstanceID();
    if (!m_ColorHandle.IsValid())
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not "
                          "have a color surface.",
                          id);
        return;
    }
    if (!m_MipMap)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap "
                          "to true).",
                          id);
        return;
    }
    if (m_GenerateMips)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                          "automatically (set autoGenerateMips to false to disable that behavior).",
                          id);
        return;
    }
    GetGfxDevice().GenerateRenderSurfaceMips(m_ColorHandle.object);
}

// Cuts off the part left of or above the origin by taking it from the size: x = -10 with width 100
// becomes x = 0 with width 90. The size is then capped to that of the texture.
void RenderTexture::FitGivenRect(int& x, int& y, int& width, int& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    // A multisampled texture takes the pixels in its resolved surface, the single-sampled one that
    // shaders read.
    RenderSurfaceHandle target = m_AntiAliasing > 1 ? m_ResolvedColorHandle : m_ColorHandle;
    if (!target.IsValid())
        return;
    GrabPixels(target, m_DepthHandle, x, y, width, height);
}

void RenderTexture::GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height)
{
    FitGivenRect(x, y, width, height);
    GetGfxDevice().GrabIntoRenderTexture(color, depth, x, y, width, height);
}

// The texture's part of the rule that SetActive applies when binding; the back buffer test is left
// to the caller.
bool RenderTexture::CalculateNeedsInvertedProjection() const
{
    return m_AllowInvertedProjection && !GetGraphicsCaps().renderTextureRowsInScreenOrder;
}

void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (GetGraphicsCaps().renderTextureRowsInScreenOrder)
        return;
    // Negates only when the sign differs from the wanted one, so repeated calls are harmless: at
    // height 512 the value switches between 1/512 and -1/512. Devices with rows in screen order
    // are left alone.
    if ((m_TexelSizeY > 0.0f) != positive)
        m_TexelSizeY = -m_TexelSizeY;
}

intptr_t RenderTexture::GetNativeDepthBufferPtr() const
{
    GfxDevice& device = GetGfxDevice();
    // Without a secondary ID the main one is used, which for a single-sampled depth-only texture
    // belongs to the depth surface.
    return device.GetNativeTexturePointer(m_SecondaryTexIDUsed ? m_SecondaryTexID : m_TexID);
}

bool RenderTexture::RenderTextureSupportsStencil(const RenderTexture* texture)
{
    // Stencil is taken to exist in formats above the 16-bit one. A null texture asks about the
    // back buffer, and without a device the answer is false.
    if (texture != nullptr)
        return texture->m_DepthFormat > kDepthFormat16;
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr && device->GetBackBufferDepthFormat() > kDepthFormat16;
}

void RenderTexture::SetGlobalProperty(const Lumivex::FastPropertyName& name, ShaderPassContext& context)
{
    context.properties.SetTextureWithPlacement(name, this, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// Narrows the settings to what the format can do and sends them to the device. The narrowing
// changes the stored settings themselves, so a dropped option does not return if the format
// changes later.
void RenderTexture::ApplySettings()
{
    if (IsDepthRTFormat(m_ColorFormat) || m_SecondaryTexIDUsed || m_EyeTexture)
        m_TextureSettings.m_Aniso = 0;
    // Half and float targets sample like half and float textures of their kind.
    if (IsHalfRTFormat(m_ColorFormat))
        m_TextureSettings.ClearUnsupportedSettingsForColorFormat(kTexFormatRGBAHalf);
    else if (IsFloatRTFormat(m_ColorFormat))
        m_TextureSettings.ClearUnsupportedSettingsForColorFormat(kTexFormatRGBAFloat);
    ++m_ApplySettingsCount;
    const bool npot = !IsPOT(m_Width) || !IsPOT(m_Height);
    // The stored colour space counts only while the active one is 1; otherwise 0 is sent.
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode, npot);
    // The sampled depth has an ID of its own and needs the same settings sent separately.
    if (m_SecondaryTexIDUsed)
        m_TextureSettings.Apply(m_SecondaryTexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode, npot);
}

// Loading writes members directly, past the checks in the setters, so the ranges are restored
// here: sides and depth at least 1, samples from 1 to 8, no mip maps on depth formats. It also
// enters the texture in the live list.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // The width wins: a cube loaded as 256 x 128 becomes 256 x 256.
    if (m_Dimension == kTexDimCUBE)
        m_Height = m_Width;
    // Wrap mode 0 is replaced on sizes that are not powers of two; depth formats get mode 1
    // whatever was stored.
    if (((!IsPOT(m_Width) || !IsPOT(m_Height)) && m_TextureSettings.m_WrapMode == 0) || IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    // A texture can be awoken more than once. Taking it out first moves it to the front; linking
    // it twice would corrupt the list. A null m_ListPrev means it is the head, so s_LiveHead is
    // updated instead of a neighbour.
    if (m_InLiveList)
    {
        (m_ListPrev != nullptr ? m_ListPrev->m_ListNext : s_LiveHead) = m_ListNext;
        if (m_ListNext != nullptr)
            m_ListNext->m_ListPrev = m_ListPrev;
    }
    m_ListPrev = nullptr;
    m_ListNext = s_LiveHead;
    if (s_LiveHead != nullptr)
        s_LiveHead->m_ListPrev = this;
    s_LiveHead = this;
    m_InLiveList = true;
    UpdateExtents(m_MipMap);
}

void RenderTexture::MainThreadCleanup()
{
    // Surfaces go first, while the texture is otherwise intact and the surface hook can still be
    // told about it; the hook for the texture follows.
    Release();
    if (s_CameraHooks.textureDestroyed != nullptr)
        s_CameraHooks.textureDestroyed(this);
    // Without this step the neighbours or s_LiveHead would keep pointing at a destroyed object.
    // Clearing the flag makes a repeated call skip it.
    if (m_InLiveList)
    {
        (m_ListPrev != nullptr ? m_ListPrev->m_ListNext : s_LiveHead) = m_ListNext;
        if (m_ListNext != nullptr)
            m_ListNext->m_ListPrev = m_ListPrev;
        m_ListPrev = m_ListNext = nullptr;
        m_InLiveList = false;
    }
    Texture::RemoveFromTextureIDMap(m_SecondaryTexID);
    Super::MainThreadCleanup();
}

// Sums colour and depth bytes for one sample per pixel. At 1024 x 1024 with 4 bytes of colour,
// colour takes 4194304 bytes, mip maps add 1398101, and 4 bytes of depth add another 4194304:
// 9786709 in all. Layers and cube faces multiply colour only. The sum is kept in 64 bits and
// capped at INT_MAX.
int RenderTexture::EstimateRenderTextureSize(int width, int height, int depth, int colorFormat, int depthFormat,
                                             int dimension, bool mipMaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t bpp = colorFormat >= 0 && colorFormat < kRTFormatValueCount ? kRenderTextureFormatBPP[colorFormat] : 0;
    // A depth-only format is counted through its depth format below; colour bytes here would count
    // it twice.
    if ((colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
        (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap))
        bpp = 0;
    int64_t color = bpp * int64_t(width) * int64_t(height);
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        color *= depth;
    else if (dimension == kTexDimCUBE)
        color *= 6;
    // Each level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (mipMaps && caps.hasRenderToMipLevels)
        color += color / 3;
    const int64_t depthBytes =
        int64_t(width) * int64_t(height) *
        (depthFormat >= 0 && depthFormat < kDepthFormatValueCount ? kDepthFormatBPP[depthFormat] : 0);
    return int(std::min<int64_t>(color + depthBytes, INT_MAX));
}

// Multiplies by the requested sample count, not by the one Create settled on: 8388608 bytes with 4
// samples give 33554432.
int64_t RenderTexture::EstimateSize64() const
{
    // The per-sample size is clamped already; multiplying by samples must not wrap either.
    return int64_t(EstimateRenderTextureSize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                             m_Dimension, m_MipMap)) *
           int64_t(m_AntiAliasing);
}

// The cap keeps the value within an int, which is how Create stores it for the frame statistics.
size_t RenderTexture::GetRuntimeMemorySize() const
{
    return size_t(std::min<int64_t>(EstimateSize64(), INT_MAX));
}

// The order of the calls is the order of the stored fields, so reading and writing share it.
// Values go straight into the members, and AwakeFromLoad has to bring them into range afterwards.
// Dimension and volume depth are not among the fields transferred here.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Pads after the run of bools, so the settings that follow start on an aligned position.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
